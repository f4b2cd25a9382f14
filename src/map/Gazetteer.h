#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace kavrel {

// One populated place of the gazetteer.
struct Place {
    quint32 index = 0; // position in the file, stable for one file
    QString name;      // as the place writes it ("Zürich")
    QString asciiName; // plain ASCII ("Zurich")
    QString countryCode; // ISO 3166-1 alpha-2
    QString country;     // English short name ("Switzerland")
    double latitude = 0;
    double longitude = 0;
    quint32 population = 0; // 0 where the source gives none
    bool capital = false;
};

struct NearbyPlace {
    Place place;
    double distanceKm = 0;
    double bearingFromPlace = 0; // degrees clockwise from true north, from the place to the point
};

// A latitude / longitude box. Longitudes may run past 180 (west 170, east 200 is the same box as
// west 170, east -160); west above east crosses the antimeridian; 360 degrees or more of
// longitude is every longitude.
struct GeoBox {
    double south = -90, west = -180, north = 90, east = 180;
};

// The offline gazetteer: GeoNames populated places, memory-mapped from the file tools/mapdata
// makes, opened at first use so that a program that never asks pays nothing. A missing,
// truncated or otherwise unusable file is no gazetteer: every query answers nothing. Not for
// use from two threads at once.
class Gazetteer {
public:
    static constexpr const char *FileName = "places.kgaz";

    // The installed or built file (see defaultFilePath), found at first use.
    Gazetteer();
    explicit Gazetteer(QString filePath);
    ~Gazetteer();
    Gazetteer(const Gazetteer &) = delete;
    Gazetteer &operator=(const Gazetteer &) = delete;

    // Installed: <prefix>/share/kavrel/map beside <prefix>/libexec/kavrel or <prefix>/bin;
    // built: build/data/map beside build/bin, build/tests and build/bench. Empty when none.
    static QString defaultFilePath();

    bool isAvailable() const;
    quint32 placeCount() const;
    // A place by its index (below placeCount()); an empty place otherwise.
    Place place(quint32 index) const;

    // The place the point is best described from: the one with the lowest score(), so a larger
    // place wins over a nearer small one only when it is not much farther. Across the poles and
    // the antimeridian as anywhere else. Nothing without data or for a point that is not one.
    std::optional<NearbyPlace> nearest(double latitude, double longitude) const;

    // Places whose name or ASCII name starts with what was typed, compared by placeSearchKey
    // (case and accents ignored); the most populous first, at most `limit`.
    QList<Place> complete(QStringView typed, int limit) const;

    // Places inside the box with at least `minPopulation` inhabitants, and every capital inside
    // it whatever its size; the most populous first, at most `limit`.
    QList<Place> placesIn(const GeoBox &box, quint32 minPopulation, int limit) const;

    // How much a place's size counts against its distance: the fourth root of its population
    // in thousands, and 1 for anything below a thousand (a city of a million weighs 5.6).
    static double weight(quint32 population);
    // What nearest() minimises: the distance divided by the weight, where the weight's pull
    // fades with distance, d / (1 + (w - 1) * R / (R + d)) with R = ReachKm. Close by it is
    // d / w: a village 2 km away (score 2) beats a city of a million at 40 km (10), which
    // beats the village at 15 km (6.4 against 15). Far out at sea or at a pole the nearest
    // place wins unless a larger one is not much farther. Rises with d, falls with w.
    static constexpr double ReachKm = 100;
    static double score(double distanceKm, quint32 population) { return scoreFor(distanceKm, weight(population)); }
    static double scoreFor(double distanceKm, double weight)
    {
        return distanceKm * (ReachKm + distanceKm) / (distanceKm + weight * ReachKm);
    }

private:
    struct Data;
    const Data *data() const;

    mutable QString m_path;
    mutable bool m_pathResolved = false;
    mutable std::unique_ptr<Data> m_data;
};

} // namespace kavrel
