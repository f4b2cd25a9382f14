/*
 * Simulates a moving GPS fix. The constructor puts the position on the first loop waypoint and
 * aims at the second. advanceTo turns elapsed milliseconds into whole-second steps, and each step
 * moves the position by one second of speed along the heading, using flat-earth offsets. While
 * following the loop, each step re-aims at the target waypoint, lands on it when it is within one
 * step, then moves on to the next waypoint, wrapping at the end. positionReport encodes the
 * current state as a "g" text packet.
 */
#include "r72sim/GpsTrack.h"

#include "r72sim/Wire.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace kavrel::sim {

namespace {

struct Waypoint {
    double lat, lon, knots; // knots: speed on the leg towards this point
};

// About 8 km round, so a lap takes a quarter of an hour.
constexpr std::array<Waypoint, 4> Loop{{
    {50.7600, -1.2900, 6},
    {50.7800, -1.3000, 12},
    {50.7800, -1.2700, 8},
    {50.7650, -1.2600, 15},
}};

constexpr double MetresPerDegree = 111320.0;
// 1852 metres per knot-hour over 3600 seconds; 12 knots gives about 6.17 metres per step.
constexpr double MetresPerSecondPerKnot = 1852.0 / 3600.0;
constexpr qint64 MaxStepsPerCall = 86400; // a clock jump must not hang the simulator

// Local flat-earth offsets in metres from (lat, lon) to (lat2, lon2).
void offsets(double lat, double lon, double lat2, double lon2, double *north, double *east)
{
    *north = (lat2 - lat) * MetresPerDegree;
    *east = (lon2 - lon) * MetresPerDegree * std::cos(qDegreesToRadians(lat));
}

} // namespace

GpsTrack::GpsTrack()
{
    // m_target starts at 1, so the first steer aims from waypoint 0 towards waypoint 1.
    m_lat = Loop[0].lat;
    m_lon = Loop[0].lon;
    steerToWaypoint();
}

void GpsTrack::setFollowsTrack(bool on)
{
    m_follow = on;
    if (on)
        steerToWaypoint();
}

void GpsTrack::setPosition(double lat, double lon)
{
    m_lat = lat;
    m_lon = lon;
    if (m_follow)
        steerToWaypoint();
}

int GpsTrack::heading() const
{
    // lround can give 360, for example from 359.6, and % 360 folds that to 0; negative values are
    // moved up into 0..359.
    const int h = int(std::lround(m_heading)) % 360;
    return h < 0 ? h + 360 : h;
}

void GpsTrack::setHeading(double deg)
{
    m_follow = false;
    // The double fmod folds any input into [0, 360); for example -90 gives -90, then 270, then
    // 270.
    m_heading = std::fmod(std::fmod(deg, 360.0) + 360.0, 360.0);
}

void GpsTrack::setSpeedKnots(double knots)
{
    m_follow = false;
    m_speed = std::max(0.0, knots);
}

void GpsTrack::steerToWaypoint()
{
    const Waypoint &w = Loop[size_t(m_target)];
    double north = 0, east = 0;
    offsets(m_lat, m_lon, w.lat, w.lon, &north, &east);
    // atan2(east, north) measures clockwise from north, so a target due east gives 90.
    m_heading = std::fmod(qRadiansToDegrees(std::atan2(east, north)) + 360.0, 360.0);
    m_speed = w.knots;
}

void GpsTrack::advanceTo(qint64 elapsedMs)
{
    // m_stepped moves on even while the GPS is off or the clock went back, so time spent off is
    // never made up later, and a backward jump only resets the baseline.
    const qint64 seconds = elapsedMs / 1000;
    qint64 steps = seconds - m_stepped;
    m_stepped = seconds;
    if (steps <= 0 || !m_on)
        return;
    steps = std::min(steps, MaxStepsPerCall);
    while (steps-- > 0)
        stepOneSecond();
}

void GpsTrack::stepOneSecond()
{
    double metres = m_speed * MetresPerSecondPerKnot;
    if (m_follow) {
        const Waypoint &w = Loop[size_t(m_target)];
        double north = 0, east = 0;
        offsets(m_lat, m_lon, w.lat, w.lon, &north, &east);
        // When the target is within this step's distance, the position lands exactly on it and the
        // rest of the step is dropped rather than overshooting.
        if (std::hypot(north, east) <= metres) {
            m_lat = w.lat;
            m_lon = w.lon;
            m_target = (m_target + 1) % int(Loop.size());
            steerToWaypoint();
            return;
        }
        // Heading and speed are re-aimed every second, because the bearing from the new position
        // changes as the position moves.
        steerToWaypoint();
    }
    const double rad = qDegreesToRadians(m_heading);
    m_lat += metres * std::cos(rad) / MetresPerDegree;
    // A degree of longitude shrinks with cos(latitude), and the newly updated latitude is used
    // here.
    m_lon += metres * std::sin(rad) / (MetresPerDegree * std::cos(qDegreesToRadians(m_lat)));
    if (m_lat > 89.9 || m_lat < -89.9) // flat earth stops short of the poles
        m_lat = std::clamp(m_lat, -89.9, 89.9);
    if (m_lon > 180.0)
        m_lon -= 360.0;
    else if (m_lon < -180.0)
        m_lon += 360.0;
}

QByteArray GpsTrack::positionReport(const QDateTime &now) const
{
    static const QDateTime epoch(QDate(1989, 12, 31), QTime(0, 0), Qt::UTC);
    // An invalid time reports 0 seconds.
    const qint64 secs = now.isValid() ? epoch.secsTo(now) : 0;
    // The same on/off flag fills both validity fields, and the satellite count reads 0 while the
    // GPS is off.
    const char *valid = m_on ? "1" : "0";
    // Coordinates go out in hundred-thousandths of a degree; for example 50.76 becomes 5076000.
    return wire::textPacket({"g", valid, QByteArray::number(secs), valid,
                             QByteArray::number(std::llround(m_lat * 100000)),
                             QByteArray::number(std::llround(m_lon * 100000)),
                             QByteArray::number(heading()),
                             QByteArray::number(std::llround(m_speed)),
                             QByteArray::number(m_altitude),
                             QByteArray::number(m_on ? m_satellites : 0), "0", "0", "0", "0"});
}

} // namespace kavrel::sim
