#pragma once

#include <QByteArray>
#include <QDateTime>

namespace kavrel::sim {

// The unit's GPS: a position that moves once a second along its heading at its speed.
// By default it follows a built-in loop of waypoints in the Solent, so heading and speed
// change by themselves; setting a heading or speed by hand takes the helm.
class GpsTrack {
public:
    GpsTrack();

    // Moves the position one step for each whole second of elapsed time.
    void advanceTo(qint64 elapsedMs);

    // "g": fix time as seconds since 1989-12-31 00:00:00 UTC of `now`.
    QByteArray positionReport(const QDateTime &now) const;

    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    bool followsTrack() const { return m_follow; }
    void setFollowsTrack(bool on);

    double latitude() const { return m_lat; }
    double longitude() const { return m_lon; }
    void setPosition(double lat, double lon);
    int heading() const;          // whole degrees 0..359, as reported
    void setHeading(double deg);  // takes the helm
    double speedKnots() const { return m_speed; }
    void setSpeedKnots(double knots); // takes the helm
    int altitude() const { return m_altitude; }
    void setAltitude(int metres) { m_altitude = metres; }
    int satellites() const { return m_satellites; }
    void setSatellites(int n) { m_satellites = n; }

private:
    void stepOneSecond();
    void steerToWaypoint();

    bool m_on = true;
    bool m_follow = true;
    double m_lat = 0;
    double m_lon = 0;
    double m_heading = 0;
    double m_speed = 0;
    int m_altitude = 12;
    int m_satellites = 9;
    int m_target = 1;     // waypoint index being steered to
    qint64 m_stepped = 0; // whole seconds already moved
};

} // namespace kavrel::sim
