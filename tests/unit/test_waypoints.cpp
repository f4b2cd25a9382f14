/*
 * Checks how Waypoints loads a binary waypoint file and keeps its table. The helpers build files
 * as one version byte followed by 28-byte little-endian records: two doubles for latitude and
 * longitude, then three 32-bit integers for the identifier and the low and high range. Each test
 * writes such a file into a temporary folder, loads it, and compares the entries, the log lines
 * and the file bytes afterwards. The cases are files without records, an unknown version,
 * duplicate identifiers, cut tails, the entry limit, clamping of out-of-range values, reloading,
 * slot allocation, and read-only or unwritable locations, where the disk must stay as it was.
 */
#include "Fakes.h"
#include "Waypoints.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace kavrel;
using kavrel::test::LogLines;

namespace {

// One record as the tests write it; fileBytes writes the fields in this order and expectEntry
// compares them in the same order.
struct Rec {
    double lat = 0, lon = 0;
    qint32 id = 0, low = 0, high = 0;
};

// Appends the double's exact bit pattern in little-endian order, so NaN and infinity reach the
// file unchanged and the layout does not depend on the host.
void putDouble(QByteArray &out, double v)
{
    char b[8];
    qToLittleEndian<quint64>(std::bit_cast<quint64>(v), b);
    out.append(b, 8);
}

void putInt(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

// The version byte comes first and each record adds 8 + 8 + 4 + 4 + 4 = 28 bytes, so two records
// make 1 + 2 × 28 = 57 bytes, the size asserted in RecordCountsAndFileLengths.
QByteArray fileBytes(const std::vector<Rec> &recs, char version = 0)
{
    QByteArray out(1, version);
    for (const Rec &r : recs) {
        putDouble(out, r.lat);
        putDouble(out, r.lon);
        putInt(out, r.id);
        putInt(out, r.low);
        putInt(out, r.high);
    }
    return out;
}

// Records with identifiers 1..n and valid values.
std::vector<Rec> numbered(int n)
{
    std::vector<Rec> recs;
    // Latitude i % 90 stays in 0..89 and longitude -(i % 180) in -179..0, and ranges of 100..200
    // are valid, so no value is clamped and the loaded entries match the records exactly.
    for (int i = 1; i <= n; ++i)
        recs.push_back({double(i % 90), -double(i % 180), i, 100, 200});
    return recs;
}

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own temporary folder, table and log collector; write creates the named file
// and returns its full path for LoadWaypoints.
class WaypointsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Waypoints w;
    LogLines log;

    QString path(const QString &name = QStringLiteral("waypoint.dat")) const
    {
        return dir.filePath(name);
    }

    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("waypoint.dat"))
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Entries are addressed from 1, and the three extra fields are expected to be zero after any
    // load because the records carry no value for them.
    void expectEntry(int n, const Rec &r) const
    {
        SCOPED_TRACE(n);
        const Waypoint &e = w.entry(n);
        EXPECT_EQ(e.latitude, r.lat);
        EXPECT_EQ(e.longitude, r.lon);
        EXPECT_EQ(e.identifier, r.id);
        EXPECT_EQ(e.rangeLow, r.low);
        EXPECT_EQ(e.rangeHigh, r.high);
        EXPECT_EQ(e.extra1, 0);
        EXPECT_EQ(e.extra2, 0);
        EXPECT_EQ(e.extra3, 0);
    }
};

TEST_F(WaypointsTest, FilesWithoutRecordsGiveEmptyTableSilently)
{
    struct Row {
        const char *name;
        std::optional<QByteArray> content; // nullopt: no file at all
    };
    const Row rows[] = {
        {"version byte only", QByteArray(1, '\0')},
        {"missing file", std::nullopt},
        {"empty file", QByteArray()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name) + QStringLiteral(".dat");
        if (row.content)
            write(*row.content, name);
        // A fresh table and log for each row, so one row's warning or leftover entries cannot pass
        // for another's.
        Waypoints fresh;
        LogLines rowLog;
        fresh.LoadWaypoints(path(name), rowLog.fn());
        EXPECT_EQ(fresh.count(), 0);
        EXPECT_TRUE(rowLog.lines.isEmpty());
        // For the missing-file row the load itself creates the file: afterwards it exists and is
        // empty, which value_or turns into the expected content.
        ASSERT_TRUE(QFile::exists(path(name)));
        EXPECT_EQ(readAll(path(name)), row.content.value_or(QByteArray()));
    }
}

TEST_F(WaypointsTest, UnknownVersionWarnsAndReadsNothing)
{
    // The only record is valid, so an empty table can come only from rejecting version byte 1, and
    // the file must keep its bytes.
    const QByteArray bytes = fileBytes({{1, 2, 3, 100, 200}}, 1);
    w.LoadWaypoints(write(bytes), log.fn());
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("<WARNING> Invalid waypoints file version")});
    EXPECT_EQ(w.count(), 0);
    EXPECT_EQ(readAll(path()), bytes);
}

TEST_F(WaypointsTest, FirstRecordOfAnIdentifierWins)
{
    // Identifier 7 appears twice: the first record's position and ranges are kept and the second
    // is dropped without a warning, leaving two entries in file order.
    w.LoadWaypoints(write(fileBytes({{10.5, 20.25, 7, 300, 400},
                                     {-1, -2, 7, 500, 600},
                                     {3, 4, 8, 60, 70}})),
                    log.fn());
    ASSERT_EQ(w.count(), 2);
    expectEntry(1, {10.5, 20.25, 7, 300, 400});
    expectEntry(2, {3, 4, 8, 60, 70});
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(WaypointsTest, RecordCountsAndFileLengths)
{
    // Many duplicates first, so reading has to carry on past them to find the rest.
    std::vector<Rec> dupsThenTwo(600, Rec{1, 1, 5, 100, 100});
    // The 600 records with identifier 5 exceed MaxEntries before identifier 6 appears, so the
    // limit must count distinct entries kept, not records read.
    dupsThenTwo.push_back({2, 2, 6, 100, 100});

    struct Row {
        const char *name;
        QByteArray bytes;
        int expected;
        qint32 lastId; // identifier of the last entry kept
    };
    const QByteArray two = fileBytes(numbered(2));
    // Traces: 57 bytes hold exactly two records; a 3-byte tail is too short for a third; cutting 5
    // bytes off the 85-byte three-record file leaves 80, still two whole records; 250 or 10000
    // records stop at MaxEntries, which these rows expect to be 200, since the last kept
    // identifier is 200.
    const Row rows[] = {
        {"two records, 57 bytes", two, 2, 2},
        {"three-byte tail, 60 bytes", two + QByteArray(3, '\x7f'), 2, 2},
        {"cut inside the third record", fileBytes(numbered(3)).chopped(5), 2, 2},
        {"250 records", fileBytes(numbered(250)), Waypoints::MaxEntries, 200},
        {"10000 records", fileBytes(numbered(10000)), Waypoints::MaxEntries, 200},
        {"duplicates then a new identifier", fileBytes(dupsThenTwo), 2, 6},
    };
    ASSERT_EQ(rows[0].bytes.size(), 57);
    ASSERT_EQ(rows[1].bytes.size(), 60);

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Waypoints fresh;
        fresh.LoadWaypoints(write(row.bytes), log.fn());
        ASSERT_EQ(fresh.count(), row.expected);
        // Entries keep the file's order.
        EXPECT_EQ(fresh.entry(row.expected).identifier, row.lastId);
        // Loading never rewrites an existing file, whatever its length.
        EXPECT_EQ(readAll(path()), row.bytes);
    }
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(WaypointsTest, ValuesAreClampedIntoRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char *name;
        Rec in, out;
    };
    // Rules the rows fix: a low range below 50 becomes 50; a high range above 65535 becomes 65535;
    // a high range below the low one is raised to it (low 70000 is capped to 65535 and high 100
    // follows it); a latitude outside ±90 or a longitude outside ±180, NaN or infinity becomes 0
    // while the other coordinate is kept.
    const Row rows[] = {
        {"valid values untouched", {-90, 180, 1, 50, 65535}, {-90, 180, 1, 50, 65535}},
        {"low ranges raised", {0, 0, 1, 10, 20}, {0, 0, 1, 50, 50}},
        {"negative low range", {0, 0, 1, -5, 1000}, {0, 0, 1, 50, 1000}},
        {"high ranges capped", {0, 0, 1, 70000, 100}, {0, 0, 1, 65535, 65535}},
        {"high below low", {0, 0, 1, 300, 299}, {0, 0, 1, 300, 300}},
        {"latitude above 90", {95, 10, 1, 100, 200}, {0, 10, 1, 100, 200}},
        {"latitude below -90", {-90.5, 10, 1, 100, 200}, {0, 10, 1, 100, 200}},
        {"longitude below -180", {10, -181, 1, 100, 200}, {10, 0, 1, 100, 200}},
        {"longitude above 180", {10, 180.001, 1, 100, 200}, {10, 0, 1, 100, 200}},
        {"not-a-number position", {nan, nan, 1, 100, 200}, {0, 0, 1, 100, 200}},
        {"infinite position", {-inf, inf, 1, 100, 200}, {0, 0, 1, 100, 200}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // w is reloaded for each row, and a reload replaces the table, so a single entry is
        // expected every time.
        w.LoadWaypoints(write(fileBytes({row.in})), log.fn());
        ASSERT_EQ(w.count(), 1);
        expectEntry(1, row.out);
    }
}

TEST_F(WaypointsTest, ReloadReplacesTheTable)
{
    w.LoadWaypoints(write(fileBytes(numbered(3)), QStringLiteral("a.dat")), log.fn());
    ASSERT_EQ(w.count(), 3);
    w.LoadWaypoints(write(fileBytes({{1, 1, 42, 100, 100}}), QStringLiteral("b.dat")), log.fn());
    ASSERT_EQ(w.count(), 1);
    EXPECT_EQ(w.entry(1).identifier, 42);
    // entry() past count returns a blank entry instead of failing, and the earlier load's second
    // entry is gone.
    EXPECT_EQ(w.entry(2).identifier, 0); // past count: the blank entry
}

TEST_F(WaypointsTest, SlotsRefuseDuplicatesAndOverflow)
{
    // AddWaypointSlot returns the new 1-based slot; once MaxEntries slots exist, a new identifier
    // gets 0 and the count stays the same.
    for (int i = 1; i <= Waypoints::MaxEntries; ++i)
        ASSERT_EQ(w.AddWaypointSlot(1000 + i), i);
    EXPECT_EQ(w.AddWaypointSlot(5), 0);
    EXPECT_EQ(w.count(), Waypoints::MaxEntries);

    Waypoints small;
    EXPECT_EQ(small.AddWaypointSlot(9), 1);
    EXPECT_EQ(small.AddWaypointSlot(9), 0);
    EXPECT_EQ(small.count(), 1);
    // Outside 1..count nothing is touched.
    small.CheckWaypoint(0);
    small.CheckWaypoint(2);
    EXPECT_EQ(small.entry(0).rangeLow, 0);
    EXPECT_EQ(small.entry(1).rangeLow, 0);
}

TEST_F(WaypointsTest, ReadOnlyFileIsReadAndLeftAlone)
{
    // Three records plus a 5-byte tail: the records must be read while the file, made read-only
    // below, keeps every byte.
    const QByteArray bytes = fileBytes(numbered(3)) + QByteArray(5, '\x01');
    const QString file = write(bytes);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    w.LoadWaypoints(file, log.fn());
    EXPECT_EQ(w.count(), 3);
    expectEntry(3, numbered(3)[2]);
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(WaypointsTest, UnwritableFolderWithoutFileGivesEmptyTable)
{
    const QString sub = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(sub));
    // The subfolder is made unwritable and the parent gains search permission for others, so the
    // unprivileged run below can reach the path but cannot create the file; the load must still
    // give an empty table without logging.
    ASSERT_TRUE(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    const QString file = sub + QStringLiteral("/waypoint.dat");
    EXPECT_TRUE(test::asUnprivileged([&] {
        w.LoadWaypoints(file, log.fn());
        return w.count() == 0 && log.lines.isEmpty() && !QFile::exists(file);
    }));
    // Owner write permission is restored so the temporary folder can be removed.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
