/*
 * Implements the sphere geometry declared in MapGeometry.h with stateless free functions. project
 * and unproject convert between degrees and the Web Mercator unit square. greatCircleKm,
 * initialBearing and alongGreatCircle work on the mean Earth sphere, and alongGreatCircle takes
 * its central angle from greatCircleKm.
 */
#include "MapGeometry.h"

#include <algorithm>
#include <cmath>

namespace kavrel::geo {

namespace {
constexpr double Rad = Pi / 180;
}

QPointF project(double latitude, double longitude)
{
    const double lat = std::clamp(latitude, -MaxLatitude, MaxLatitude) * Rad;
    const double y = std::log(std::tan(Pi / 4 + lat / 2));
    // Example: (0, 0) gives y = log(tan(pi/4)) = 0 and returns (0.5, 0.5); longitude 180 gives x =
    // 1.
    return {(longitude + 180) / 360, (1 - y / Pi) / 2};
}

LatLon unproject(QPointF world)
{
    double lon = world.x() * 360 - 180;
    // Folds the longitude into [-180, 180): x = 1 gives 180, then 180 - 360 * floor(360 / 360) =
    // -180; x = 1.25 gives 270, folded to -90.
    lon = lon - 360 * std::floor((lon + 180) / 360);
    const double lat = std::atan(std::sinh(Pi * (1 - 2 * world.y()))) / Rad;
    return {lat, lon};
}

// The atan2 form of the central angle: well conditioned for tiny and antipodal distances.
double greatCircleKm(LatLon a, LatLon b)
{
    const double p1 = a.latitude * Rad, p2 = b.latitude * Rad;
    const double dl = (b.longitude - a.longitude) * Rad;
    const double x = std::cos(p2) * std::sin(dl);
    const double y = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double z = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    return EarthRadiusKm * std::atan2(std::hypot(x, y), z);
}

double initialBearing(LatLon from, LatLon to)
{
    const double p1 = from.latitude * Rad, p2 = to.latitude * Rad;
    const double dl = (to.longitude - from.longitude) * Rad;
    const double deg = std::atan2(std::sin(dl) * std::cos(p2),
                                  std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl))
        / Rad;
    // Maps atan2's (-180, 180] into [0, 360): -90 becomes fmod(270, 360) = 270.
    const double wrapped = std::fmod(deg + 360, 360);
    return wrapped >= 360 ? 0 : wrapped;
}

LatLon alongGreatCircle(LatLon a, LatLon b, double f)
{
    const double d = greatCircleKm(a, b) / EarthRadiusKm;
    // Coincident points would make sin(d) zero in the divisions below, so the start point is
    // returned as is.
    if (d < 1e-12)
        return a;
    const double p1 = a.latitude * Rad, l1 = a.longitude * Rad;
    const double p2 = b.latitude * Rad, l2 = b.longitude * Rad;
    const double s = std::sin(d);
    // Spherical interpolation of the two unit vectors: f = 0 gives ka = 1, kb = 0 and so point a;
    // f = 1 gives point b.
    const double ka = std::sin((1 - f) * d) / s, kb = std::sin(f * d) / s;
    const double x = ka * std::cos(p1) * std::cos(l1) + kb * std::cos(p2) * std::cos(l2);
    const double y = ka * std::cos(p1) * std::sin(l1) + kb * std::cos(p2) * std::sin(l2);
    const double z = ka * std::sin(p1) + kb * std::sin(p2);
    return {std::atan2(z, std::hypot(x, y)) / Rad, std::atan2(y, x) / Rad};
}

} // namespace kavrel::geo
