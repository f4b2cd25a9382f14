#include "Fakes.h"
#include "QtPrinters.h"
#include "Records.h"
#include "Track.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kavrel;
using kavrel::test::FakeClock;

namespace {

constexpr qint64 Day = 24 * 60 * 60 * 1000;

// One report from the unit: `afterMs` after the previous one.
struct Fix {
    qint64 afterMs;
    bool valid;
    double latitude, longitude;
    std::optional<double> altitude = 0;
};

struct Kept {
    double latitude, longitude;
    QString utc;
    std::optional<double> altitude = 0;
};

struct TrackRow {
    const char *name;
    QDateTime start;
    std::vector<Fix> fixes;
    std::vector<Kept> kept;
};

const QDateTime Morning(QDate(2026, 12, 15), QTime(9, 30, 5), Qt::UTC);
// 23:59:59 at UTC+02:00 is 21:59:59 UTC.
const QDateTime LocalNight(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, 2 * 3600);
const QDateTime UtcNight(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC);

// The unit reports its altitude with each fix; a point without one is added directly.
void feed(Track &track, const Fix &f)
{
    if (f.valid && !f.altitude) {
        track.add(f.latitude, f.longitude, std::nullopt);
        return;
    }
    GpsFix fix;
    fix.valid = f.valid;
    fix.latitude = f.latitude;
    fix.longitude = f.longitude;
    fix.altitude = qint16(f.altitude.value_or(0));
    track.add(fix);
}

class TrackTable : public testing::TestWithParam<TrackRow> {};

TEST_P(TrackTable, KeepsWhatItShould)
{
    const TrackRow &row = GetParam();
    FakeClock clock;
    clock.t = row.start;
    Track track(clock);
    for (const Fix &f : row.fixes) {
        clock.t = clock.t.addMSecs(f.afterMs);
        feed(track, f);
    }
    ASSERT_EQ(track.size(), row.kept.size());
    for (size_t i = 0; i < row.kept.size(); ++i) {
        const TrackPoint &p = track.points()[i];
        const Kept &k = row.kept[i];
        EXPECT_EQ(p.latitude, k.latitude) << i;
        EXPECT_EQ(p.longitude, k.longitude) << i;
        EXPECT_EQ(p.time.toString(Qt::ISODate), k.utc) << i;
        EXPECT_EQ(p.altitude, k.altitude) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrackTable,
    testing::Values(
        TrackRow{"FirstValidFix", Morning, {{0, true, 51.5, -0.12, 35}}, {{51.5, -0.12, "2026-12-15T09:30:05Z", 35}}},
        TrackRow{"SamePlaceAgainAddsNothing",
                 Morning,
                 {{0, true, 51.5, -0.12}, {5000, true, 51.5, -0.12}, {5000, true, 51.5, -0.12}},
                 {{51.5, -0.12, "2026-12-15T09:30:05Z"}}},
        TrackRow{"BackToAnEarlierPlaceIsKept",
                 Morning,
                 {{0, true, 1, 2}, {1000, true, 1, 3}, {1000, true, 1, 2}},
                 {{1, 2, "2026-12-15T09:30:05Z"}, {1, 3, "2026-12-15T09:30:06Z"}, {1, 2, "2026-12-15T09:30:07Z"}}},
        TrackRow{"InvalidFixesAreNotKept",
                 Morning,
                 {{0, false, 10, 20}, {1000, true, 10, 21}, {1000, false, 10, 22}},
                 {{10, 21, "2026-12-15T09:30:06Z"}}},
        TrackRow{"ZeroZeroIsNoPosition", Morning, {{0, true, 0, 0}, {1000, true, 0, 0.5}}, {{0, 0.5, "2026-12-15T09:30:06Z"}}},
        TrackRow{"OffTheEarthIsNotKept", Morning, {{0, true, 91, 10}, {1000, true, 10, 180.5}}, {}},
        TrackRow{"AtMostOneASecond",
                 Morning,
                 {{0, true, 1, 1}, {400, true, 1, 2}, {599, true, 1, 3}, {1, true, 1, 4}},
                 {{1, 1, "2026-12-15T09:30:05Z"}, {1, 4, "2026-12-15T09:30:06Z"}}},
        TrackRow{"AltitudeWhereKnown",
                 Morning,
                 {{0, true, 1, 1, 120}, {1000, true, 1, 2, std::nullopt}, {1000, true, 1, 3, -12}},
                 {{1, 1, "2026-12-15T09:30:05Z", 120},
                  {1, 2, "2026-12-15T09:30:06Z", std::nullopt},
                  {1, 3, "2026-12-15T09:30:07Z", -12}}},
        // A point exactly a day old stays; a second more and it drops off.
        TrackRow{"TheLastDayOnly",
                 Morning,
                 {{0, true, 1, 1}, {1000, true, 1, 2}, {Day - 1000, true, 1, 3}, {1000, true, 1, 4}},
                 {{1, 2, "2026-12-15T09:30:06Z"}, {1, 3, "2026-12-16T09:30:05Z"}, {1, 4, "2026-12-16T09:30:06Z"}}},
        TrackRow{"OldPointsDropWhileTheFixIsLost", Morning, {{0, true, 1, 1}, {Day + 1000, false, 1, 2}}, {}},
        TrackRow{"LocalMidnightIsUtc",
                 LocalNight,
                 {{0, true, 1, 1}, {1000, true, 1, 2}},
                 {{1, 1, "2026-12-31T21:59:59Z"}, {1, 2, "2026-12-31T22:00:00Z"}}},
        TrackRow{"UtcMidnight",
                 UtcNight,
                 {{0, true, 1, 1}, {1000, true, 1, 2}},
                 {{1, 1, "2026-12-31T23:59:59Z"}, {1, 2, "2027-01-01T00:00:00Z"}}},
        // 180 E is kept as 180 W: GPX longitudes stop short of 180.
        TrackRow{"AcrossTheDateLine",
                 Morning,
                 {{0, true, -17, 179.9999}, {1000, true, -17, -179.9999}, {1000, true, -17, 180}},
                 {{-17, 179.9999, "2026-12-15T09:30:05Z"},
                  {-17, -179.9999, "2026-12-15T09:30:06Z"},
                  {-17, -180, "2026-12-15T09:30:07Z"}}}),
    [](const testing::TestParamInfo<TrackRow> &row) { return std::string(row.param.name); });

TEST(Track, ClockSetBackKeepsPositionsUpToTheCap)
{
    FakeClock clock;
    Track track(clock);
    const size_t extra = 5;
    for (size_t i = 0; i < Track::MaxPoints + extra; ++i) {
        clock.t = clock.t.addSecs(-1);
        ASSERT_TRUE(track.add(1, 0.0001 * double(i + 1), std::nullopt));
    }
    EXPECT_EQ(track.size(), Track::MaxPoints);
    EXPECT_DOUBLE_EQ(track.points().front().longitude, 0.0001 * double(extra + 1));
}

TEST(Track, ClearForgetsEverything)
{
    FakeClock clock;
    Track track(clock);
    track.add(1, 1, 10);
    track.clear();
    EXPECT_TRUE(track.empty());
    clock.t = clock.t.addMSecs(10); // the one-a-second rule starts afresh too
    EXPECT_TRUE(track.add(1, 1, 10));
}

// ---- GPX ------------------------------------------------------------------------------

class TrackGpx : public testing::Test {
protected:
    void SetUp() override
    {
        // Numbers must not follow the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        clock.t = UtcNight;
        track.add(-33.86785, 151.20732, 58);
        clock.t = clock.t.addSecs(1);
        track.add(0.00001, -0.00001, std::nullopt);
        clock.t = clock.t.addSecs(1);
        track.add(-16.5, -179.99999, -3);
        clock.t = clock.t.addSecs(30);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    FakeClock clock;
    Track track{clock};
    QTemporaryDir dir;
};

TEST_F(TrackGpx, PointsInUtcWithElevationWhereKnown)
{
    const QString gpx = QString::fromUtf8(trackGpx(track));
    EXPECT_TRUE(gpx.contains(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="Kavrel R72">)"))
        << gpx.toStdString();
    EXPECT_TRUE(gpx.contains("<time>2027-01-01T00:00:31Z</time>\n    </metadata>"));
    EXPECT_EQ(gpx.count("<trk>"), 1);
    EXPECT_EQ(gpx.count("<trkseg>"), 1);
    const QString points[] = {
        R"(<trkpt lat="-33.86785" lon="151.20732">
                <ele>58</ele>
                <time>2026-12-31T23:59:59Z</time>)",
        R"(<trkpt lat="0.00001" lon="-0.00001">
                <time>2027-01-01T00:00:00Z</time>)",
        R"(<trkpt lat="-16.5" lon="-179.99999">
                <ele>-3</ele>
                <time>2027-01-01T00:00:01Z</time>)",
    };
    for (const QString &p : points)
        EXPECT_TRUE(gpx.contains(p)) << p.toStdString() << "\n" << gpx.toStdString();
}

TEST_F(TrackGpx, ValidAgainstTheSchema)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils)";
    const QString path = dir.filePath(QStringLiteral("track.gpx"));
    const TrackExportResult result = exportTrackGpx(track, path);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.points, 3);
    EXPECT_EQ(result.message, QStringLiteral("3 points exported to '%1'.").arg(path));

    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                         QStringLiteral(KAVREL_TEST_DATA_DIR "/gpx-1.1.xsd"), path});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(TrackGpx, UnwritablePlaceIsToldAndNothingIsLeft)
{
    const QString path = dir.filePath(QStringLiteral("missing/track.gpx"));
    const TrackExportResult result = exportTrackGpx(track, path);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Could not write the track to '%1': ").arg(path)))
        << result.message.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
