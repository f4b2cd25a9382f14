/*
 * Computes the sun's elevation for an instant and a place with the solar-position series shown.
 * The instant becomes Julian centuries from J2000. From these come the sun's mean longitude and
 * anomaly, its apparent longitude, the obliquity and the declination. The equation of time and the
 * longitude turn UTC into true solar time and so into the hour angle. The zenith angle then
 * follows from latitude, declination and hour angle by spherical trigonometry.
 */
#include "SunPosition.h"

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Rad = Pi / 180;

double wrap360(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

double sunElevation(const QDateTime &when, double latitude, double longitude)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    // Julian centuries since J2000.0 (2000-01-01 12:00 UTC); the difference of TT and UTC,
    // about a minute, moves the sun by far less than the tables' rounding.
    const double julianDay = 2440587.5 + double(ms) / 86400000.0;
    const double t = (julianDay - 2451545.0) / 36525.0;

    // Only the mean longitude is wrapped into 0–360. The anomaly feeds sine terms that are
    // periodic anyway.
    const double meanLongitude = wrap360(280.46646 + t * (36000.76983 + t * 0.0003032));
    const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double m = meanAnomaly * Rad;
    const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t))
        + std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double trueLongitude = meanLongitude + centre;
    const double omega = (125.04 - 1934.136 * t) * Rad;
    const double apparentLongitude = trueLongitude - 0.00569 - 0.00478 * std::sin(omega);
    const double meanObliquity = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
    const double obliquity = (meanObliquity + 0.00256 * std::cos(omega)) * Rad;
    const double declination = std::asin(std::sin(obliquity) * std::sin(apparentLongitude * Rad));

    // The equation of time, in minutes.
    const double y = std::pow(std::tan(obliquity / 2), 2);
    const double l0 = meanLongitude * Rad;
    const double equationOfTime = 4 / Rad
        * (y * std::sin(2 * l0) - 2 * eccentricity * std::sin(m) + 4 * eccentricity * y * std::sin(m) * std::cos(2 * l0)
           - 0.5 * y * y * std::sin(4 * l0) - 1.25 * eccentricity * eccentricity * std::sin(2 * m));

    // Minutes since UTC midnight. Before 1970 fmod gives a negative value, which the 2880 added
    // below brings back into range.
    const double minutesUtc = std::fmod(double(ms) / 60000.0, 1440.0);
    // The sun crosses one degree of longitude every 4 minutes. At 12:00 UTC, 15° east, with an
    // equation of time near 0, the result is 780 minutes, and the hour angle below is (195 - 180)
    // = 15°.
    const double trueSolarMinutes = std::fmod(minutesUtc + equationOfTime + 4 * longitude + 2880.0, 1440.0);
    const double hourAngle = (trueSolarMinutes / 4 - 180) * Rad;

    const double phi = latitude * Rad;
    const double cosZenith = std::sin(phi) * std::sin(declination) + std::cos(phi) * std::cos(declination) * std::cos(hourAngle);
    // The clamp keeps rounding just past ±1 from making acos return NaN.
    return 90 - std::acos(std::clamp(cosZenith, -1.0, 1.0)) / Rad;
}

} // namespace kavrel
