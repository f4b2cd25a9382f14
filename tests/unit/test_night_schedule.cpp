#include "Fakes.h"
#include "NightSchedule.h"
#include "SunPosition.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>

using namespace kavrel;

namespace {

// The first moment in [from, from + hours) at which the sun's centre passes `elevation`
// upwards (or downwards), to the second.
std::optional<QDateTime> crossing(const QDateTime &from, int hours, double lat, double lon, double elevation, bool rising)
{
    const auto above = [&](const QDateTime &t) { return sunElevation(t, lat, lon) > elevation; };
    QDateTime a = from;
    for (int minute = 0; minute < hours * 60; ++minute) {
        QDateTime b = a.addSecs(60);
        if (above(a) != rising && above(b) == rising) {
            while (a.secsTo(b) > 1) {
                const QDateTime mid = a.addSecs(a.secsTo(b) / 2);
                (above(mid) == rising ? b : a) = mid;
            }
            return b;
        }
        a = b;
    }
    return std::nullopt;
}

struct SunTable {
    const char *place;
    double lat, lon;
    int utcOffsetHours; // of the table's clock times
    QDate date;
    const char *rise; // "hh:mm"; nullptr: the sun stays up (or down) all day
    const char *set;
    double elevation = SunriseElevation;
};

// Published sunrise and sunset times, local clock time.
const SunTable Tables[] = {
    {"Quito equinox", -0.1807, -78.4678, -5, QDate(2018, 3, 21), "06:18", "18:24"},
    {"Quito June", -0.1807, -78.4678, -5, QDate(2018, 6, 21), "06:13", "18:19"},
    {"Quito December", -0.1807, -78.4678, -5, QDate(2018, 12, 21), "06:08", "18:16"},
    {"Helsinki winter solstice", 60.1699, 24.9384, 2, QDate(2008, 12, 21), "09:24", "15:13"},
    {"Helsinki winter civil twilight", 60.1699, 24.9384, 2, QDate(2026, 1, 1), "08:26", "16:20", CivilTwilightElevation},
    {"Helsinki midsummer", 60.1699, 24.9384, 3, QDate(2012, 6, 21), "03:54", "22:50"},
    {"Helsinki July", 60.1699, 24.9384, 3, QDate(2007, 7, 18), "04:29", "22:24"},
    {"Utsjoki midnight sun", 69.9079, 27.0265, 3, QDate(2007, 7, 18), nullptr, nullptr},
    {"Utsjoki polar night", 69.9079, 27.0265, 2, QDate(2007, 12, 21), nullptr, nullptr},
};

QDateTime tableTime(const SunTable &row, const char *hhmm)
{
    return QDateTime(row.date, QTime::fromString(QLatin1String(hhmm), QStringLiteral("hh:mm")), Qt::UTC)
        .addSecs(-row.utcOffsetHours * 3600);
}

} // namespace

TEST(SunPosition, MatchesPublishedTablesWithinTwoMinutes)
{
    for (const SunTable &row : Tables) {
        SCOPED_TRACE(row.place);
        const QDateTime midnight = QDateTime(row.date, QTime(0, 0), Qt::UTC).addSecs(-row.utcOffsetHours * 3600);
        const auto rise = crossing(midnight, 24, row.lat, row.lon, row.elevation, true);
        const auto set = crossing(midnight, 24, row.lat, row.lon, row.elevation, false);
        if (!row.rise) {
            EXPECT_FALSE(rise);
            EXPECT_FALSE(set);
            continue;
        }
        ASSERT_TRUE(rise && set);
        // Tables round to the minute.
        EXPECT_LE(std::abs(tableTime(row, row.rise).secsTo(*rise)), 120) << rise->toString(Qt::ISODate).toStdString();
        EXPECT_LE(std::abs(tableTime(row, row.set).secsTo(*set)), 120) << set->toString(Qt::ISODate).toStdString();
    }
}

TEST(SunPosition, PolarDayAndNightStayOnTheirSideOfTheHorizon)
{
    // Midnight sun: even at its lowest the sun is up; polar night: even at noon it is down.
    double lowest = 90, highest = -90;
    for (int m = 0; m < 24 * 60; m += 5) {
        lowest = std::min(lowest, sunElevation(QDateTime(QDate(2007, 7, 1), QTime(0, 0), Qt::UTC).addSecs(m * 60), 69.9, 27.0));
        highest = std::max(highest, sunElevation(QDateTime(QDate(2007, 12, 21), QTime(0, 0), Qt::UTC).addSecs(m * 60), 69.9, 27.0));
    }
    EXPECT_GT(lowest, SunriseElevation);
    EXPECT_LT(highest, SunriseElevation);
}

namespace {

class NightScheduleTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    std::optional<SunPlace> fix;
    NightSchedule schedule{clock, [this] { return fix; }};

    // Sets the clock and runs the check timer's handler, as its tick would.
    bool at(const QDateTime &t)
    {
        clock.t = t;
        schedule.evaluate();
        return schedule.night();
    }
};

const SunPlace Helsinki{60.1699, 24.9384};

} // namespace

TEST_F(NightScheduleTest, OffAndOnIgnoreTheSunAndTheClock)
{
    clock.t = QDateTime(QDate(2026, 1, 1), QTime(23, 0));
    schedule.setMode(NightMode::Off);
    EXPECT_FALSE(schedule.night());
    EXPECT_FALSE(schedule.checkTimer.isActive());
    clock.t = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    schedule.setMode(NightMode::On);
    EXPECT_TRUE(schedule.night());
}

TEST_F(NightScheduleTest, WithoutAFixTheLocalClockDecides)
{
    schedule.setMode(NightMode::Auto);
    EXPECT_TRUE(schedule.checkTimer.isActive());
    EXPECT_LE(schedule.checkTimer.interval(), 60000);
    const struct {
        QTime local;
        bool night;
    } cases[] = {{QTime(18, 59, 59), false}, {QTime(19, 0), true}, {QTime(23, 59), true},
                 {QTime(0, 0), true},        {QTime(6, 59, 59), true}, {QTime(7, 0), false}, {QTime(12, 0), false}};
    for (const auto &c : cases)
        EXPECT_EQ(at(QDateTime(QDate(2026, 6, 21), c.local)), c.night) << c.local.toString().toStdString();
}

TEST_F(NightScheduleTest, AutoSwitchesWithinAMinuteOfCivilDuskAndDawn)
{
    fix = Helsinki;
    const QDateTime day(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime dusk = *crossing(day, 24, Helsinki.latitude, Helsinki.longitude, NightSchedule::DuskElevation, false);
    const QDateTime dawn = *crossing(day.addDays(1), 24, Helsinki.latitude, Helsinki.longitude,
                                     NightSchedule::DawnElevation, true);
    clock.t = dusk.addSecs(-3600);
    schedule.setMode(NightMode::Auto);
    ASSERT_FALSE(schedule.night());
    QSignalSpy changes(&schedule, &NightSchedule::nightChanged);
    // One check every interval, through the night.
    const int step = schedule.checkTimer.interval() / 1000;
    std::optional<QDateTime> wentDark, wentLight;
    for (QDateTime t = dusk.addSecs(-3600); t < dawn.addSecs(3600); t = t.addSecs(step)) {
        const bool wasNight = schedule.night();
        const bool night = at(t);
        if (night && !wasNight)
            wentDark = t;
        if (!night && wasNight)
            wentLight = t;
    }
    ASSERT_TRUE(wentDark && wentLight);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_GE(dusk.secsTo(*wentDark), 0);
    EXPECT_LT(dusk.secsTo(*wentDark), 60);
    EXPECT_GE(dawn.secsTo(*wentLight), 0);
    EXPECT_LT(dawn.secsTo(*wentLight), 60);
}

TEST_F(NightScheduleTest, ASunLingeringAtTheThresholdNeverFlickers)
{
    // A fix that wanders by a few kilometres while the sun is near civil dusk: the elevation
    // seen goes back and forth across -6 degrees but stays within the degree between dusk and
    // dawn, so the screen turns dark once and stays dark.
    const QDateTime dusk = *crossing(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), 24, Helsinki.latitude,
                                     Helsinki.longitude, NightSchedule::DuskElevation, false);
    fix = Helsinki;
    clock.t = dusk.addSecs(-600);
    schedule.setMode(NightMode::Auto);
    QSignalSpy changes(&schedule, &NightSchedule::nightChanged);
    for (int i = 0; i < 20; ++i) {
        // East of the place the sun is lower; west, higher (0.5 degrees of longitude is 2 minutes).
        fix = SunPlace{Helsinki.latitude, Helsinki.longitude + (i % 2 ? 0.5 : -0.5)};
        const QDateTime t = dusk.addSecs(i * 10);
        at(t);
        const double seen = sunElevation(t, fix->latitude, fix->longitude);
        ASSERT_GT(seen, NightSchedule::DuskElevation - 1);
        ASSERT_LT(seen, NightSchedule::DawnElevation);
    }
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(schedule.night());
}

TEST_F(NightScheduleTest, TheLastValidFixStaysInUseWhenTheFixIsLost)
{
    // Helsinki in January is dark at 17:00 UTC+2 (15:00 UTC); the clock's rule says day.
    fix = Helsinki;
    schedule.setMode(NightMode::Auto);
    fix.reset();
    EXPECT_TRUE(at(QDateTime(QDate(2026, 1, 1), QTime(15, 0), Qt::UTC)));
    // Noon there is day, though the local clock may say night.
    EXPECT_FALSE(at(QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::UTC)));
}

TEST_F(NightScheduleTest, TheCrewsChoiceHoldsUntilTheNextDuskOrDawn)
{
    fix = Helsinki;
    const QDateTime day(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime dusk = *crossing(day, 24, Helsinki.latitude, Helsinki.longitude, NightSchedule::DuskElevation, false);
    const QDateTime dawn = *crossing(day.addDays(1), 24, Helsinki.latitude, Helsinki.longitude,
                                     NightSchedule::DawnElevation, true);
    clock.t = dusk.addSecs(60);
    schedule.setMode(NightMode::Auto);
    ASSERT_TRUE(schedule.night());
    schedule.overrideAuto(false);
    EXPECT_FALSE(schedule.night());
    EXPECT_FALSE(at(dawn.addSecs(-60)));
    EXPECT_TRUE(schedule.overridden());
    // Dawn agrees with the choice and ends it; the next dusk is dark again.
    EXPECT_FALSE(at(dawn.addSecs(60)));
    EXPECT_FALSE(schedule.overridden());
    EXPECT_TRUE(at(dusk.addDays(1).addSecs(600)));
    // Choosing a mode drops a choice made under Auto.
    schedule.overrideAuto(false);
    schedule.setMode(NightMode::Auto);
    EXPECT_TRUE(schedule.night());
}

TEST(NightModeSetting, ReadsAndWritesItsThreeValues)
{
    const struct {
        const char *text;
        NightMode mode;
    } cases[] = {{"Off", NightMode::Off}, {"On", NightMode::On}, {"Auto", NightMode::Auto},
                 {"auto", NightMode::Auto}, {"", NightMode::Off}, {"Dark", NightMode::Off}};
    for (const auto &c : cases)
        EXPECT_EQ(nightModeFrom(QLatin1String(c.text)), c.mode) << c.text;
    for (NightMode m : {NightMode::Off, NightMode::On, NightMode::Auto})
        EXPECT_EQ(nightModeFrom(nightModeText(m)), m);
}
