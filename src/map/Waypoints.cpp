#include "Waypoints.h"

#include "Paths.h"

#include <QFile>
#include <QtEndian>
#include <bit>

namespace kavrel {

namespace {

// Records read per call: bounded, so a huge file never sits in memory whole.
constexpr qint64 ChunkRecords = 256;

double doubleAt(const char *p)
{
    return std::bit_cast<double>(qFromLittleEndian<quint64>(p));
}

qint32 int32At(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

} // namespace

void Waypoints::clear()
{
    m_table.fill(Waypoint{});
    m_count = 0;
}

const Waypoint &Waypoints::entry(int n) const
{
    if (n < 1 || n > m_count)
        return m_table[0];
    return m_table[n];
}

int Waypoints::AddWaypointSlot(qint32 identifier)
{
    for (int i = 1; i <= m_count; ++i) {
        if (m_table[i].identifier == identifier)
            return 0;
    }
    if (m_count >= MaxEntries)
        return 0;
    ++m_count;
    m_table[m_count] = Waypoint{};
    m_table[m_count].identifier = identifier;
    return m_count;
}

void Waypoints::CheckWaypoint(int n)
{
    if (n < 1 || n > m_count)
        return;
    Waypoint &w = m_table[n];
    if (w.rangeLow < 50)
        w.rangeLow = 50;
    if (w.rangeLow > 65535)
        w.rangeLow = 65535;
    if (w.rangeHigh < w.rangeLow)
        w.rangeHigh = w.rangeLow;
    // Written as "not inside" so a NaN, which fails every comparison, is reset too.
    if (!(w.latitude >= -90.0 && w.latitude <= 90.0))
        w.latitude = 0;
    if (!(w.longitude >= -180.0 && w.longitude <= 180.0))
        w.longitude = 0;
}

void Waypoints::LoadWaypoints(const QString &filePath,
                              const std::function<void(const QString &)> &report)
{
    QFile file(filePath);
    // ReadWrite creates a missing file and never truncates an existing one; nothing is
    // written. A read-only file is still worth reading.
    if (!file.open(QIODevice::ReadWrite, OwnerOnlyFile) && !file.open(QIODevice::ReadOnly))
        return;

    char version = 0;
    if (file.read(&version, 1) == 1 && version != 0) {
        if (report)
            report(QStringLiteral("<WARNING> Invalid waypoints file version"));
        return;
    }

    clear();

    QByteArray chunk(ChunkRecords * RecordSize, Qt::Uninitialized);
    while (m_count < MaxEntries) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got <= 0)
            break;
        const qint64 records = got / RecordSize;
        for (qint64 r = 0; r < records && m_count < MaxEntries; ++r) {
            const char *p = chunk.constData() + r * RecordSize;
            const int n = AddWaypointSlot(int32At(p + 16));
            if (n == 0)
                continue;
            Waypoint &w = m_table[n];
            w.latitude = doubleAt(p);
            w.longitude = doubleAt(p + 8);
            w.rangeLow = int32At(p + 20);
            w.rangeHigh = int32At(p + 24);
            CheckWaypoint(n);
        }
        // A short read means the end of the file; any partial record there is ignored.
        if (got < chunk.size())
            break;
    }
}

} // namespace kavrel
