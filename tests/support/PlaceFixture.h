#pragma once

// A handful of real places, written by the gazetteer writer into a temporary place-name
// file, for tests that want place names without the installed data.
#include "GazetteerWriter.h"
#include "MapGeometry.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <utility>

namespace kavrel::test {

struct PlaceFixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("places.kgaz"));

    PlaceFixture()
    {
        namespace gz = kavrel::gazetteer;
        const std::vector<gz::PlaceInput> places{
            {QStringLiteral("Kandahār"), QStringLiteral("Kandahar"), "AF", 31.61332, 65.71013, 391190, false},
            {QStringLiteral("Kabul"), QStringLiteral("Kabul"), "AF", 34.52813, 69.17233, 3043532, true},
            {QStringLiteral("Zürich"), QStringLiteral("Zurich"), "CH", 47.36667, 8.55, 341730, false},
            // Beside the simulator's loop in the Solent.
            {QStringLiteral("Cowes"), QStringLiteral("Cowes"), "GB", 50.76259, -1.29787, 10405, false},
            {QStringLiteral("Southampton"), QStringLiteral("Southampton"), "GB", 50.90395, -1.40428, 246201, false},
        };
        const std::vector<gz::CountryInput> countries{{"AF", QStringLiteral("Afghanistan")},
                                                      {"CH", QStringLiteral("Switzerland")},
                                                      {"GB", QStringLiteral("United Kingdom")}};
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(gz::buildGazetteer(places, countries));
    }
};

// The point `km` from (latitude, longitude) on the initial bearing `bearing` (degrees from
// true north), on the sphere the gazetteer measures on.
inline std::pair<double, double> pointFrom(double latitude, double longitude, double km, double bearing)
{
    const double rad = geo::Pi / 180, d = km / geo::EarthRadiusKm, b = bearing * rad, lat = latitude * rad;
    const double lat2 = std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(b));
    const double lon2 = longitude * rad
                        + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat), std::cos(d) - std::sin(lat) * std::sin(lat2));
    return {lat2 / rad, lon2 / rad};
}

} // namespace kavrel::test
