/*
 * Builds place lists for label tests and writes them as a place-name file through the gazetteer
 * writer. labelWorld() starts with hand-placed cities and capitals, including pairs on either side
 * of the date line. It then adds seeded random suburbs, worldwide towns and edge clusters.
 * writePlaceFile() encodes such a list with three country names and fails loudly if the file
 * cannot be written.
 */
#pragma once

#include "GazetteerWriter.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace kavrel::test {

// A made-up world of places for map labels: capitals, cities with crowded suburbs, towns and
// villages scattered everywhere, and clusters at the date line and near both poles.
inline std::vector<gazetteer::PlaceInput> labelWorld()
{
    std::vector<gazetteer::PlaceInput> out;
    // Leaves the second field of each PlaceInput empty.
    auto add = [&](const QString &name, const char *country, double lat, double lon, quint32 pop, bool capital = false) {
        out.push_back({name, {}, country, lat, lon, pop, capital});
    };
    add(QStringLiteral("Paris"), "FR", 48.8566, 2.3522, 2138551, true);
    add(QStringLiteral("Lyon"), "FR", 45.7485, 4.8467, 522969);
    add(QStringLiteral("Tours"), "FR", 47.3936, 0.6848, 136463);
    add(QStringLiteral("Suva"), "FJ", -18.1416, 178.4415, 77366, true);
    add(QStringLiteral("Labasa"), "FJ", -16.4167, 179.3833, 24187);
    // These two places sit at longitudes -179.98 and 179.95, on opposite sides of the date line.
    add(QStringLiteral("Wainikoro"), "FJ", -16.5, -179.98, 1000);
    add(QStringLiteral("Taveuni"), "FJ", -16.85, 179.95, 1200);
    add(QStringLiteral("Apia"), "WS", -13.8333, -171.7667, 40407, true);
    add(QStringLiteral("Anadyr"), "RU", 64.7337, 177.5089, 13053);
    add(QStringLiteral("Longyearbyen"), "SJ", 78.2232, 15.6267, 2060, true);
    add(QStringLiteral("Pole Camp"), "XX", 89.99, -45, 1500);
    add(QStringLiteral("Tokyo"), "JP", 35.6895, 139.6917, 8336599, true);
    add(QStringLiteral("São Paulo"), "BR", -23.5475, -46.6361, 10021295);
    // The fixed seed makes the world the same on every run, so tests can rely on its places.
    std::mt19937 rng(72);
    std::uniform_real_distribution<double> unit(0, 1);
    // Suburbs: many places of all sizes within 30 km of Paris.
    for (int i = 0; i < 300; ++i) {
        // Taking the square root of the uniform draw spreads the points evenly over the disc
        // rather than bunching them at the centre. The 1.5 below roughly makes up for degrees of
        // longitude being shorter at Paris (1/cos 48.9° ≈ 1.52).
        const double a = 2 * 3.14159265358979 * unit(rng), d = 0.3 * std::sqrt(unit(rng));
        // Raising the draw to the fourth power skews populations small: a draw of 0.5 gives 1000 +
        // 9375 = 10375.
        add(QStringLiteral("Suburb %1").arg(i), "FR", 48.8566 + d * std::sin(a), 2.3522 + 1.5 * d * std::cos(a),
            quint32(1000 + 150000 * std::pow(unit(rng), 4)));
    }
    for (int i = 0; i < 1500; ++i) {
        // The asin of a uniform value in [-1, 1] spreads towns evenly by area, so the poles are
        // not overcrowded.
        const double lat = std::asin(2 * unit(rng) - 1) * 180 / 3.14159265358979, lon = 360 * unit(rng) - 180;
        // Populations run from 1000 to 10 million, and the product of two draws favours small
        // towns: 0.5 × 0.5 gives 1000 × 10 = 10000.
        const quint32 pop = quint32(1000 * std::pow(10, 4 * unit(rng) * unit(rng)));
        // Towns alternate between FR and JP. Indices 0, 151, …, 1359 are capitals, which makes
        // ten.
        add(QStringLiteral("Town %1").arg(i), i % 2 ? "FR" : "JP", lat, lon, pop, i % 151 == 0);
    }
    for (int i = 0; i < 300; ++i) {
        const double centres[3][2] = {{-17, 180}, {84, 20}, {-84, -60}};
        const auto &c = centres[i % 3];
        // Latitude is spread ±3° around the centre and clamped to the poles. Longitude is spread
        // ±15° and may leave the range.
        const double lat = std::clamp(c[0] + 6 * (unit(rng) - 0.5), -90.0, 90.0), lon = c[1] + 30 * (unit(rng) - 0.5);
        // Wraps longitude into [-180, 180): 190 gives floor(370/360) = 1 and becomes -170.
        add(QStringLiteral("Edge %1").arg(i), "FJ", lat, lon - 360 * std::floor((lon + 180) / 360),
            quint32(1000 + 400000 * std::pow(unit(rng), 3)));
    }
    return out;
}

// Writes the place-name file of `places` to `path`.
inline void writePlaceFile(const QString &path, const std::vector<gazetteer::PlaceInput> &places = labelWorld())
{
    // Only three of the codes in use are given country names.
    const QByteArray bytes = gazetteer::buildGazetteer(places, {{"FR", QStringLiteral("France")},
                                                                {"FJ", QStringLiteral("Fiji")},
                                                                {"JP", QStringLiteral("Japan")}});
    QFile f(path);
    // A short write throws just as a failed open does, so a test never reads a truncated file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the place-name file");
}

} // namespace kavrel::test
