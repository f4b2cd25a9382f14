#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

// Sphere geometry of the map: Web Mercator on the unit square and great circles on the mean
// Earth sphere. The projection uses the same sphere as the distances, so the scale bar and
// the measured distances agree.
namespace kavrel::geo {

inline constexpr double Pi = 3.14159265358979323846;
inline constexpr double EarthRadiusKm = 6371.0088;
inline constexpr double KmPerMile = 1.609344;
// Where Web Mercator makes the world a square.
inline constexpr double MaxLatitude = 85.05112877980659;
inline constexpr double WorldWidthKm = 2 * Pi * EarthRadiusKm;

struct LatLon {
    double latitude = 0;
    double longitude = 0;
};

// Unit square: x 0 at 180 W to 1 at 180 E, y 0 at the northern limit to 1 at the southern.
// Latitudes beyond the limit are clamped to it.
QPointF project(double latitude, double longitude);
// Longitude wrapped into [-180, 180); y outside [0, 1] gives latitudes beyond the limit.
LatLon unproject(QPointF world);

double greatCircleKm(LatLon a, LatLon b);
// Degrees clockwise from true north, in [0, 360).
double initialBearing(LatLon from, LatLon to);
// The point a fraction f of the way along the great circle from a to b.
LatLon alongGreatCircle(LatLon a, LatLon b, double f);

} // namespace kavrel::geo

namespace kavrel {

// What the screen shows of the unit-square Web Mercator world.
struct Viewport {
    QPointF centre;         // unit square
    double unitsPerPixel = 1;
    QSize size;

    QPointF toPixel(QPointF world) const
    {
        return {(world.x() - centre.x()) / unitsPerPixel + size.width() / 2.0,
                (world.y() - centre.y()) / unitsPerPixel + size.height() / 2.0};
    }
    QPointF toWorld(QPointF pixel) const
    {
        return {centre.x() + (pixel.x() - size.width() / 2.0) * unitsPerPixel,
                centre.y() + (pixel.y() - size.height() / 2.0) * unitsPerPixel};
    }
    QRectF worldRect() const { return {toWorld({0, 0}), toWorld(QPointF(size.width(), size.height()))}; }
    bool operator==(const Viewport &) const = default;
};

} // namespace kavrel
