#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>

namespace kavrel {

struct Waypoint {
    double latitude = 0, longitude = 0;
    qint32 identifier = 0, rangeLow = 0, rangeHigh = 0;
    // Kept for the map code; always 0 when an entry is made.
    qint32 extra1 = 0;
    qint16 extra2 = 0, extra3 = 0;
};

// The waypoint table read from "waypoint.dat": a version byte (0) followed by packed
// little-endian records of latitude, longitude (doubles), identifier, rangeLow and
// rangeHigh (int32). Entries are numbered from 1; entry 0 is a blank that is never used.
class Waypoints {
public:
    static constexpr int MaxEntries = 200;
    static constexpr int RecordSize = 28;

    // Fills the table from the file. A missing file is created empty; a read-only file is
    // read as it is. The file's content is never changed.
    void LoadWaypoints(const QString &filePath, const std::function<void(const QString &)> &report);

    // Number of a new entry carrying `identifier`, or 0 when that identifier is already in
    // the table or the table is full.
    int AddWaypointSlot(qint32 identifier);

    // Brings entry n's ranges and position into their valid bounds; nothing when n is not
    // a used entry.
    void CheckWaypoint(int n);

    int count() const { return m_count; }

    // 1-based; any number outside 1..count gives the blank entry 0.
    const Waypoint &entry(int n) const;

private:
    void clear();

    std::array<Waypoint, MaxEntries + 1> m_table{};
    int m_count = 0;
};

} // namespace kavrel
