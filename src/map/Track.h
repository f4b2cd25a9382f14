#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>

namespace kavrel {

class Clock;
struct GpsFix;

struct TrackPoint {
    QDateTime time; // UTC
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude; // metres, where the unit reported one
};

// Where the unit has been: each distinct valid position, at most one a second, for the last
// day. A fix at the same place as the last point adds nothing, so a parked unit costs
// nothing; a clock set back must not lose positions, so the count has a cap of its own.
class Track {
public:
    static constexpr qint64 KeptSeconds = 24 * 60 * 60;
    static constexpr size_t MaxPoints = KeptSeconds;

    explicit Track(const Clock &clock) : m_clock(clock) {}

    // True when the position was kept. The unit reports its altitude with every valid fix.
    bool add(const GpsFix &fix);
    bool add(double latitude, double longitude, std::optional<double> altitude);
    void clear() { m_points.clear(); }

    const std::deque<TrackPoint> &points() const { return m_points; }
    size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }
    QDateTime now() const;

private:
    void dropOld(const QDateTime &now);

    const Clock &m_clock;
    std::deque<TrackPoint> m_points;
};

// The track as a GPX 1.1 document: one track of one segment, times in UTC.
QByteArray trackGpx(const Track &track);

struct TrackExportResult {
    bool ok = false;
    int points = 0;
    QString message; // for the crew: what was written where, or why not
};

// Replaces the file at `path` only once the new one is complete.
TrackExportResult exportTrackGpx(const Track &track, const QString &path);

} // namespace kavrel
