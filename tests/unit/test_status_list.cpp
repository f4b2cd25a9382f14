/*
 * Tests StatusList, which builds the status panel's captioned lines from the device status, the
 * GPS fix, the link view and an optional gazetteer. Each updateStatus call recomputes captions. It
 * emits lineRedrawn only for lines whose text or style changed, lineRemoved or allLinesRemoved for
 * lines that go, and backgroundChanged when the link state changes. renderFinished follows once
 * when anything was emitted. The Rig fixture owns the records and logs every signal; tests change
 * the records directly and call updateStatus again, and forget() clears the log so each step
 * counts only its own effects.
 */
#include "StatusList.h"
#include "Fakes.h"
#include "Gazetteer.h"
#include "PlaceFixture.h"

#include <functional>
#include <stdexcept>
#include <tuple>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// DarkRed and Black are the alarm text colours. The last three are the panel backgrounds for
// connected, searching or found, and not found.
const Rgb Black = rgb(0, 0, 0);
const Rgb DarkRed = rgb(192, 32, 32);
const Rgb Green = rgb(176, 255, 176);
const Rgb Yellow = rgb(255, 255, 176);
const Rgb Red = rgb(255, 128, 128);

// The records, the list and what it emitted since the last `forget()`.
struct Rig {
    DeviceStatus status;
    GpsFix fix;
    LinkView link;
    test::LogLines log;
    // Declared before list because members are built in declaration order: the gazetteer given to
    // Rig(g) must already be in place when list's initialiser reads it.
    const Gazetteer *places = nullptr;
    StatusList list{status, fix, link, log.fn(), places};
    // Prefixes in the order lineRedrawn and lineRemoved delivered them, and counts of the other
    // signals.
    QStringList redrawn;
    QStringList gone;
    int removed = 0;
    int backgrounds = 0;
    int finished = 0;

    // Delegates so the signal connections are made in one place. With no gazetteer there is no
    // Near line.
    Rig() : Rig(nullptr) {}
    explicit Rig(const Gazetteer *g) : places(g)
    {
        QObject::connect(&list, &StatusList::lineRedrawn, [this](const StatusLine &l) { redrawn << l.prefix; });
        QObject::connect(&list, &StatusList::lineRemoved, [this](const QString &prefix) { gone << prefix; });
        QObject::connect(&list, &StatusList::allLinesRemoved, [this] { ++removed; });
        QObject::connect(&list, &StatusList::backgroundChanged, [this](Rgb) { ++backgrounds; });
        QObject::connect(&list, &StatusList::renderFinished, [this] { ++finished; });
    }
    // Connected, with a valid fix, rendered once.
    void connectAndRender()
    {
        status.connected = true;
        fix.valid = true;
        list.updateStatus(true);
        forget();
    }
    void forget()
    {
        redrawn.clear();
        gone.clear();
        removed = backgrounds = finished = 0;
    }
    QString caption(const char *prefix) const { return list.caption(QString::fromLatin1(prefix)); }
    QStringList prefixes() const
    {
        QStringList out;
        for (const StatusLine &l : list.lines())
            out << l.prefix;
        return out;
    }
    // The fix `km` from Kandahār on the bearing `from` (degrees, from the place).
    void fixFromKandahar(double km, double from)
    {
        fix.valid = true;
        // pointFrom returns a latitude and longitude pair, which is written straight into the fix.
        std::tie(fix.latitude, fix.longitude) = test::pointFrom(31.61332, 65.71013, km, from);
    }
    const StatusLine &line(const char *prefix) const
    {
        for (const StatusLine &l : list.lines()) {
            if (l.prefix == QLatin1String(prefix))
                return l;
        }
        // Throws instead of returning a dangling reference, so a missing line fails the test with
        // its prefix.
        throw std::out_of_range(prefix);
    }
};

// The lines shown when connected without a gazetteer, in display order. GpsGroup holds the lines
// that a GPS change redraws together.
const QStringList AllPrefixes{"R72:",  "Network:", "Alarm:",    "Buffer:",  "GPS:",
                              "Speed:", "Altitude:", "Heading:", "Battery:"};
const QStringList GpsGroup{"GPS:", "Speed:", "Altitude:", "Heading:"};

TEST(StatusList, R72LineFollowsTheNetworkTheUnitNamesAndNothingElseIsRedrawn)
{
    Rig r;
    // Changing the network redraws the unit line, whose via text changed, and the Network line.
    // The background does not change, because the connection state is the same, and one render
    // ends the update. Clearing the detail drops the parentheses and touches only the unit line. A
    // call with no change emits nothing, not even renderFinished.
    r.status.networkType = 14;
    r.status.viaText = "Iridium Sat";
    r.connectAndRender();
    EXPECT_EQ(r.caption("R72:"), "R72: Connected via Iridium Sat");

    r.status.networkType = 11;
    r.status.viaText = "Cell";
    r.status.viaDetail = "310.410";
    r.list.updateStatus(false);
    EXPECT_EQ(r.caption("R72:"), "R72: Connected via Cell (310.410)");
    EXPECT_EQ(r.caption("Network:"), "Network: Cellular");
    EXPECT_EQ(r.redrawn, (QStringList{"R72:", "Network:"}));
    EXPECT_EQ(r.backgrounds, 0);
    EXPECT_EQ(r.finished, 1);

    r.forget();
    r.status.viaDetail.clear();
    r.list.updateStatus(false);
    EXPECT_EQ(r.caption("R72:"), "R72: Connected via Cell");
    EXPECT_EQ(r.redrawn, QStringList{"R72:"});

    r.forget();
    r.list.updateStatus(false);
    EXPECT_TRUE(r.redrawn.isEmpty());
    EXPECT_EQ(r.finished, 0);
}

TEST(StatusList, NotConnectedShowsOnlyTheR72Line)
{
    struct Row {
        qint16 sighted;
        RadioState radio;
        const char *ssid;
        const char *caption;
        Rgb background;
    };
    // A positive countdown means the unit was sighted, and it wins over the radio state. At zero
    // or below, a connected radio means still searching (yellow), while NotReady or AdHoc means
    // not found (red). The network name appears only in the searching and found wordings, and only
    // when it is non-empty.
    const Row rows[] = {
        {0, RadioState::Connected, "Crew Net", "R72: Searching Crew Net...", Yellow},
        {0, RadioState::Connected, "", "R72: Searching...", Yellow},
        {-1, RadioState::Connected, "", "R72: Searching...", Yellow},
        {0, RadioState::NotReady, "", "R72: Not Found", Red},
        {0, RadioState::AdHoc, "Crew Net", "R72: Not Found", Red},
        {3, RadioState::NotReady, "", "R72: Found. Trying to connect...", Yellow},
        {1, RadioState::Connected, "Crew Net", "R72: Found Crew Net. Trying to connect...", Yellow},
    };
    for (const Row &r : rows) {
        Rig rig;
        rig.link = {r.sighted, r.radio, QString::fromLatin1(r.ssid)};
        rig.list.updateStatus(true);
        EXPECT_EQ(rig.prefixes(), QStringList{"R72:"}) << r.caption;
        EXPECT_EQ(rig.caption("R72:"), r.caption);
        EXPECT_EQ(rig.list.background(), r.background) << r.caption;
        EXPECT_EQ(rig.finished, 1) << r.caption;
    }
}

TEST(StatusList, ConnectedCaption)
{
    struct Row {
        const char *via;
        const char *detail;
        const char *caption;
    };
    // Via text and detail are each optional. The detail appears in parentheses even with no via
    // text.
    const Row rows[] = {
        {"", "", "R72: Connected"},
        {"Iridium", "", "R72: Connected via Iridium"},
        {"Iridium", "300234.1.2", "R72: Connected via Iridium (300234.1.2)"},
        {"", "7", "R72: Connected (7)"},
    };
    for (const Row &r : rows) {
        Rig rig;
        rig.status.viaText = QString::fromLatin1(r.via);
        rig.status.viaDetail = QString::fromLatin1(r.detail);
        rig.connectAndRender();
        EXPECT_EQ(rig.caption("R72:"), r.caption);
        EXPECT_EQ(rig.list.background(), Green);
    }
}

TEST(StatusList, ConnectedShowsAllLinesInSortOrder)
{
    Rig rig;
    rig.connectAndRender();
    EXPECT_EQ(rig.prefixes(), AllPrefixes);
    QStringList keys;
    for (const StatusLine &l : rig.list.lines()) {
        keys << l.sortKey;
        EXPECT_TRUE(l.caption.startsWith(l.prefix)) << l.caption.toStdString();
    }
    // The sort keys leave gaps, and a Near line, when present, sorts between GPS and Speed.
    EXPECT_EQ(keys, (QStringList{"00", "01", "02", "06", "07", "08", "09", "10", "30"}));
}

TEST(StatusList, NetworkCaption)
{
    // Known codes have names. Any other value, negative included, shows as Available with the
    // number.
    const std::pair<qint16, const char *> rows[] = {
        {0, "Network: None Available"}, {1, "Network: Satellite"}, {3, "Network: Radio"},
        {11, "Network: Cellular"},      {12, "Network: Globalstar"}, {14, "Network: Iridium"},
        {19, "Network: Wi-Fi"},         {2, "Network: Available (2)"}, {-1, "Network: Available (-1)"},
    };
    Rig rig;
    rig.connectAndRender();
    for (const auto &[type, caption] : rows) {
        rig.status.networkType = type;
        rig.list.updateStatus(true);
        EXPECT_EQ(rig.caption("Network:"), caption);
    }
}

TEST(StatusList, AlarmCaptionAndStyle)
{
    struct Row {
        qint16 state;
        qint16 ack;
        const char *caption;
        bool bold;
    };
    // In this table 0 and 16 read Off, 3 is cancelled and not bold, 5 and 21 are active but
    // silenced, and 6 is active. Active states are bold and dark red. An ack of 5 adds the ACK
    // suffix to any state except Off, while 4 does not.
    const Row rows[] = {
        {0, 0, "Alarm: Off", false},
        {0, 5, "Alarm: Off", false},
        {3, 5, "Alarm: Cancelled (ACK Received)", false},
        {5, 0, "Alarm: Active (Silenced)", true},
        {21, 5, "Alarm: Active (Silenced) (ACK Received)", true},
        {6, 4, "Alarm: Active", true},
        {6, 5, "Alarm: Active (ACK Received)", true},
        {16, 5, "Alarm: Off", false},
    };
    Rig rig;
    rig.connectAndRender();
    for (const Row &r : rows) {
        rig.status.alarmState = r.state;
        rig.status.alarmAck = r.ack;
        rig.list.updateStatus(false);
        const StatusLine &l = rig.line("Alarm:");
        EXPECT_EQ(l.caption, r.caption);
        EXPECT_EQ(l.bold, r.bold) << r.caption;
        EXPECT_EQ(l.colour, r.bold ? DarkRed : Black) << r.caption;
    }
}

TEST(StatusList, AlarmWithoutCaptionKeepsItsTextPlain)
{
    struct Step {
        qint16 state;
        qint16 ack;
        const char *caption;
    };
    // State 4 has no wording of its own. The line keeps the alarm wording it already had, yet the
    // ACK suffix is still worked out from the current ack, and the line is not bold. Rig is only
    // marked connected here, so the first call creates the lines and the alarm shows just its
    // prefix.
    const Step steps[] = {
        {4, 0, "Alarm:"}, // a new line has no previous text
        {6, 5, "Alarm: Active (ACK Received)"},
        {4, 5, "Alarm: Active (ACK Received)"},
        {4, 0, "Alarm: Active"},
        {4, 5, "Alarm: Active (ACK Received)"},
    };
    Rig rig;
    rig.status.connected = true;
    for (const Step &s : steps) {
        rig.status.alarmState = s.state;
        rig.status.alarmAck = s.ack;
        rig.list.updateStatus(false);
        const StatusLine &l = rig.line("Alarm:");
        EXPECT_EQ(l.caption, s.caption);
        EXPECT_EQ(l.bold, s.state == 6) << s.caption;
    }
}

TEST(StatusList, BufferCaption)
{
    // Zero and negative counts both read as sent, and the noun is singular only for 1.
    const std::pair<qint16, const char *> rows[] = {
        {0, "Buffer: Data sent OK"},
        {-1, "Buffer: Data sent OK"},
        {1, "Buffer: 1 packet waiting"},
        {2, "Buffer: 2 packets waiting"},
    };
    Rig rig;
    rig.connectAndRender();
    for (const auto &[count, caption] : rows) {
        rig.status.bufferCount = count;
        rig.list.updateStatus(false);
        EXPECT_EQ(rig.caption("Buffer:"), caption);
    }
}

TEST(StatusList, HeadingCaption)
{
    // Degrees are zero-padded to three digits. The compass point comes from 45-degree sectors
    // centred on each point, so 22 is N and 23 is NE. The values 400 and -5 show as given but read
    // N, and -5 keeps its sign ahead of the padding.
    const std::pair<qint16, const char *> rows[] = {
        {0, "Heading: 000 (N)"},    {5, "Heading: 005 (N)"},    {22, "Heading: 022 (N)"},
        {23, "Heading: 023 (NE)"},  {67, "Heading: 067 (NE)"},  {68, "Heading: 068 (E)"},
        {112, "Heading: 112 (E)"},  {113, "Heading: 113 (SE)"}, {157, "Heading: 157 (SE)"},
        {158, "Heading: 158 (S)"},  {202, "Heading: 202 (S)"},  {203, "Heading: 203 (SW)"},
        {247, "Heading: 247 (SW)"}, {248, "Heading: 248 (W)"},  {292, "Heading: 292 (W)"},
        {293, "Heading: 293 (NW)"}, {337, "Heading: 337 (NW)"}, {338, "Heading: 338 (N)"},
        {359, "Heading: 359 (N)"},  {400, "Heading: 400 (N)"},  {-5, "Heading: -005 (N)"},
    };
    Rig rig;
    rig.connectAndRender();
    for (const auto &[heading, caption] : rows) {
        // fix.changed is set because the GPS group is recomputed only when it is set.
        rig.fix.heading = heading;
        rig.fix.changed = true;
        rig.list.updateStatus(false);
        EXPECT_EQ(rig.caption("Heading:"), caption);
    }
}

TEST(StatusList, SpeedAndAltitudeInTheChosenUnits)
{
    struct Row {
        bool km;
        qint16 speed;
        qint16 altitude;
        const char *speedCaption;
        const char *altitudeCaption;
    };
    // 17693 is the largest speed whose km/h value still fits, and 9990 the largest altitude in
    // feet. One more of either overflows in OverflowIsReportedAndTheRenderGoesOn. The same input
    // 10 gives 19 km/h but 12 mph.
    const Row rows[] = {
        {true, 10, 100, "Speed: 19 km/h", "Altitude: 100 metres"},
        {false, 10, 100, "Speed: 12 mph", "Altitude: 328 feet"},
        // 231.5 and 694.5: an exact half goes to the even neighbour
        {true, 125, 0, "Speed: 232 km/h", "Altitude: 0 metres"},
        {true, 375, -5, "Speed: 694 km/h", "Altitude: -5 metres"},
        {false, 600, -5, "Speed: 694 mph", "Altitude: -16 feet"},
        {true, 17693, 32767, "Speed: 32767 km/h", "Altitude: 32767 metres"},
        {false, 0, 9990, "Speed: 0 mph", "Altitude: 32767 feet"},
    };
    for (const Row &r : rows) {
        Rig rig;
        // Units are set before the first render so the first GPS draw already uses them.
        rig.list.setUnitsKM(r.km);
        rig.fix.speed = r.speed;
        rig.fix.altitude = r.altitude;
        rig.connectAndRender();
        EXPECT_EQ(rig.caption("Speed:"), r.speedCaption);
        EXPECT_EQ(rig.caption("Altitude:"), r.altitudeCaption);
        EXPECT_TRUE(rig.log.lines.isEmpty()) << r.speedCaption;
    }
}

TEST(StatusList, GpsCaptions)
{
    struct Row {
        bool valid;
        bool antennaShort;
        qint16 satellites;
        const char *gps;
    };
    // An antenna short wins over a valid fix. Without a valid fix, Speed, Altitude and Heading
    // read Unavailable, and the speed of 10 is ignored.
    const Row rows[] = {
        {true, false, 1, "GPS: OK (1 satellite)"},
        {true, false, 0, "GPS: OK (0 satellites)"},
        {true, false, 7, "GPS: OK (7 satellites)"},
        {false, false, 7, "GPS: Scanning"},
        {false, true, 7, "GPS: Antenna short circuit"},
        {true, true, 7, "GPS: Antenna short circuit"},
    };
    for (const Row &r : rows) {
        Rig rig;
        rig.status.connected = true;
        rig.fix.valid = r.valid;
        rig.fix.antennaShort = r.antennaShort;
        rig.fix.satellites = r.satellites;
        rig.fix.speed = 10;
        rig.list.updateStatus(true);
        EXPECT_EQ(rig.caption("GPS:"), r.gps);
        if (!r.valid) {
            EXPECT_EQ(rig.caption("Speed:"), "Speed: Unavailable");
            EXPECT_EQ(rig.caption("Altitude:"), "Altitude: Unavailable");
            EXPECT_EQ(rig.caption("Heading:"), "Heading: Unavailable");
        }
    }
}

TEST(StatusList, BatteryCaption)
{
    // One decimal is shown, and these halves round away from zero: 12.25 gives 12.3 and -1.25
    // gives -1.3, unlike the half-to-even rounding of speed. A small negative value shows as 0.0
    // with no minus sign, and 99.99 carries to 100.0.
    const std::pair<float, const char *> rows[] = {
        {12.0f, "Battery: 12.0 Volts"},  {0.0f, "Battery: 0.0 Volts"},   {12.34f, "Battery: 12.3 Volts"},
        {12.45f, "Battery: 12.5 Volts"}, {12.25f, "Battery: 12.3 Volts"}, {9.96f, "Battery: 10.0 Volts"},
        {99.99f, "Battery: 100.0 Volts"}, {-0.04f, "Battery: 0.0 Volts"},  {-1.25f, "Battery: -1.3 Volts"},
    };
    Rig rig;
    rig.connectAndRender();
    for (const auto &[volts, caption] : rows) {
        rig.status.batteryVolts = volts;
        rig.list.updateStatus(false);
        EXPECT_EQ(rig.caption("Battery:"), caption);
    }
}

// A value past 16 bits cannot be shown: the line keeps its caption, the others still draw.
TEST(StatusList, OverflowIsReportedAndTheRenderGoesOn)
{
    struct Row {
        bool km;
        qint16 speed;
        qint16 altitude;
        const char *failed;
    };
    // Speed fails in km/h, and altitude fails in feet in both directions. Heading changes in the
    // same call to show the render goes past the failed line. The result is one error line, the
    // failed caption unchanged, the heading redrawn, fix.changed still cleared and renderFinished
    // emitted once.
    const Row rows[] = {
        {true, 17694, 0, "Speed:"},
        {false, 0, 9991, "Altitude:"},
        {false, 0, -9991, "Altitude:"},
    };
    for (const Row &r : rows) {
        Rig rig;
        rig.list.setUnitsKM(r.km);
        rig.connectAndRender();
        const QString before = rig.caption(r.failed);
        rig.fix.speed = r.speed;
        rig.fix.altitude = r.altitude;
        rig.fix.heading = 90;
        rig.fix.changed = true;
        rig.list.updateStatus(false);
        EXPECT_EQ(rig.log.lines, QStringList{"<ERROR> updateStatus (Overflow)"}) << r.failed;
        EXPECT_EQ(rig.caption(r.failed), before);
        EXPECT_EQ(rig.caption("Heading:"), "Heading: 090 (E)") << r.failed;
        EXPECT_FALSE(rig.fix.changed) << r.failed;
        EXPECT_EQ(rig.finished, 1) << r.failed;
    }
}

TEST(StatusList, LosingTheR72RemovesEveryOtherLine)
{
    // Going from connected to not connected emits allLinesRemoved once and redraws only the unit
    // line, with the not-found wording and a red background.
    Rig rig;
    rig.connectAndRender();
    rig.status.connected = false;
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.removed, 1);
    EXPECT_EQ(rig.redrawn, QStringList{"R72:"});
    EXPECT_EQ(rig.prefixes(), QStringList{"R72:"});
    EXPECT_EQ(rig.caption("R72:"), "R72: Not Found");
    EXPECT_EQ(rig.list.background(), Red);
}

TEST(StatusList, RedrawsOnlyWhatChanged)
{
    struct Row {
        const char *what;
        bool connected;
        std::function<void(Rig &)> change;
        QStringList redrawn;
    };
    // Inputs to a single line redraw only that line. GPS inputs count only with fix.changed set,
    // and then only for captions that changed. A countdown change matters only when it reaches
    // zero. Changes to the countdown, radio state, network name or connection redraw every line
    // shown.
    const Row rows[] = {
        {"nothing", true, [](Rig &) {}, {}},
        {"nothing, not connected", false, [](Rig &) {}, {}},
        {"network", true, [](Rig &r) { r.status.networkType = 14; }, {"Network:"}},
        {"alarm", true, [](Rig &r) { r.status.alarmState = 6; }, {"Alarm:"}},
        {"ack", true,
         [](Rig &r) {
             r.status.alarmState = 6;
             r.status.alarmAck = 5;
         },
         {"Alarm:"}},
        {"ack of an alarm that is off: the caption reads the same", true, [](Rig &r) { r.status.alarmAck = 5; }, {}},
        {"buffer", true, [](Rig &r) { r.status.bufferCount = 3; }, {"Buffer:"}},
        {"battery", true, [](Rig &r) { r.status.batteryVolts = 12.1f; }, {"Battery:"}},
        {"gps fix found", true,
         [](Rig &r) {
             r.fix.valid = true;
             r.fix.changed = true;
         },
         GpsGroup},
        {"gps report that moves nothing shown (a new second)", true, [](Rig &r) { r.fix.changed = true; }, {}},
        {"speed alone", true, [](Rig &r) { r.fix.speed = 40; }, {}},
        {"via text alone", true, [](Rig &r) { r.status.viaText = "Iridium"; }, {"R72:"}},
        {"countdown to another non-zero", true, [](Rig &r) { r.link.sightedCountdown = 2; }, {}},
        {"countdown to zero", true, [](Rig &r) { r.link.sightedCountdown = 0; }, AllPrefixes},
        {"radio state", true, [](Rig &r) { r.link.radioState = RadioState::NotReady; }, AllPrefixes},
        {"wi-fi network", true, [](Rig &r) { r.link.connectedSSID = "Other"; }, AllPrefixes},
        {"countdown to zero, not connected", false, [](Rig &r) { r.link.sightedCountdown = 0; }, {"R72:"}},
        {"status report", false, [](Rig &r) { r.status.connected = true; }, AllPrefixes},
        {"inputs of hidden lines", false,
         [](Rig &r) {
             r.status.bufferCount = 3;
             r.fix.changed = true;
         },
         {}},
    };
    for (const Row &r : rows) {
        Rig rig;
        rig.status.connected = r.connected;
        // A countdown of 3 with a connected radio, so the not-connected rows start at the found
        // wording. Two calls settle the list before forget(), so only the change under test is
        // counted.
        rig.link = {3, RadioState::Connected, QStringLiteral("Crew Net")};
        rig.list.updateStatus(true);
        rig.list.updateStatus(false);
        rig.forget();
        r.change(rig);
        rig.list.updateStatus(false);
        EXPECT_EQ(rig.redrawn, r.redrawn) << r.what;
        // renderFinished follows any redraw. backgroundChanged follows a redraw of the unit line,
        // except when only the via text changed. allLinesRemoved fires when a list that is not
        // connected redraws anything.
        EXPECT_EQ(rig.finished, r.redrawn.isEmpty() ? 0 : 1) << r.what;
        // A new network name changes the caption, not the link state the background shows.
        const bool newLinkState = r.redrawn.contains("R72:") && QLatin1String(r.what) != "via text alone";
        EXPECT_EQ(rig.backgrounds, newLinkState ? 1 : 0) << r.what;
        EXPECT_EQ(rig.removed, rig.status.connected || r.redrawn.isEmpty() ? 0 : 1) << r.what;
    }
}

TEST(StatusList, GpsChangedIsClearedWhenTheGroupIsDrawn)
{
    struct Row {
        bool connected;
        bool reset;
        bool changed;
        bool changedAfter;
    };
    // fix.changed is cleared whenever the GPS group is drawn, which happens only while connected,
    // whatever the argument. When not connected the flag stays set.
    const Row rows[] = {
        {true, false, true, false},
        {true, true, false, false},
        {true, true, true, false},
        {false, true, true, true},
        {false, false, true, true},
    };
    for (const Row &r : rows) {
        Rig rig;
        rig.status.connected = r.connected;
        rig.list.updateStatus(true);
        rig.fix.changed = r.changed;
        rig.list.updateStatus(r.reset);
        EXPECT_EQ(rig.fix.changed, r.changedAfter) << r.connected << r.reset << r.changed;
    }
}

TEST(StatusList, UnitsApplyAtTheNextGpsRedraw)
{
    // Speed units follow the GPS group: changing them alone redraws nothing until fix.changed is
    // set. The Near line, by contrast, picks up a unit change at the next call.
    Rig rig;
    rig.fix.speed = 10;
    rig.connectAndRender();
    rig.list.setUnitsKM(false);
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.caption("Speed:"), "Speed: 19 km/h");
    rig.fix.changed = true;
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.caption("Speed:"), "Speed: 12 mph");
}

// Near: the place by the gazetteer's weighting, the distance in the chosen unit and the
// direction from the place to the unit; "at" the place within 1 km (0.6 mi).
TEST(StatusList, NearLineSaysWhereTheUnitIsUnderTheGpsLine)
{
    // Distances under 10 keep one decimal, while 12 and 15 have none, and 12 km reads as 7.5 mi.
    // In miles, 0.9 km shows as 0.6 mi E rather than at the place, while 0.85 km counts as at it.
    test::PlaceFixture places;
    const Gazetteer g(places.path);
    ASSERT_TRUE(g.isAvailable());
    struct Row {
        double km, bearing;
        bool unitsKM;
        const char *caption;
    } rows[] = {
        {12, 45, true, "Near: 12 km NE of Kandahār, Afghanistan"},
        {12, 45, false, "Near: 7.5 mi NE of Kandahār, Afghanistan"},
        {5, 180, true, "Near: 5.0 km S of Kandahār, Afghanistan"},
        {1.5, 270, false, "Near: 0.9 mi W of Kandahār, Afghanistan"},
        {0.9, 100, true, "Near: Kandahār, Afghanistan"},
        {0.85, 100, false, "Near: Kandahār, Afghanistan"},
        {0.9, 100, false, "Near: 0.6 mi E of Kandahār, Afghanistan"},
        {1.2, 100, true, "Near: 1.2 km E of Kandahār, Afghanistan"},
    };
    for (const Row &r : rows) {
        Rig rig(&g);
        rig.list.setUnitsKM(r.unitsKM);
        rig.fixFromKandahar(r.km, r.bearing);
        rig.connectAndRender();
        EXPECT_EQ(rig.caption("Near:"), QString::fromUtf8(r.caption)) << r.km << " " << r.unitsKM;
        EXPECT_EQ(rig.prefixes(), (QStringList{"R72:", "Network:", "Alarm:", "Buffer:", "GPS:", "Near:", "Speed:",
                                               "Altitude:", "Heading:", "Battery:"}));
    }
}

TEST(StatusList, NearLineIsRedrawnOnlyWhenItsTextChangesAndGoesWithTheFix)
{
    test::PlaceFixture places;
    const Gazetteer g(places.path);
    Rig rig(&g);
    rig.fixFromKandahar(12, 45);
    rig.connectAndRender();
    ASSERT_EQ(rig.caption("Near:"), QString::fromUtf8("Near: 12 km NE of Kandahār, Afghanistan"));

    // Standing still, and moving without a change to the words: nothing is drawn.
    rig.list.updateStatus(false);
    // Near follows the fix position on every call, not fix.changed. So 12.2 km at 46 degrees still
    // reads 12 km NE and draws nothing, while 15 km redraws only Near.
    rig.fixFromKandahar(12.2, 46);
    rig.list.updateStatus(false);
    EXPECT_TRUE(rig.redrawn.isEmpty());
    EXPECT_EQ(rig.finished, 0);

    rig.fixFromKandahar(15, 46);
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.redrawn, QStringList{"Near:"});
    EXPECT_EQ(rig.caption("Near:"), QString::fromUtf8("Near: 15 km NE of Kandahār, Afghanistan"));
    EXPECT_EQ(rig.finished, 1);

    // The unit applies at the next call, without waiting for a GPS change.
    rig.forget();
    rig.list.setUnitsKM(false);
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.redrawn, QStringList{"Near:"});
    EXPECT_EQ(rig.caption("Near:"), QString::fromUtf8("Near: 9.3 mi NE of Kandahār, Afghanistan"));

    // No fix, no line; the fix back where it was brings the line back.
    rig.forget();
    // An invalid fix removes Near through lineRemoved, and a later call with no change removes
    // nothing more. The restored line keeps the miles chosen earlier.
    rig.fix.valid = false;
    rig.fix.changed = true;
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.gone, QStringList{"Near:"});
    EXPECT_FALSE(rig.prefixes().contains("Near:"));
    EXPECT_EQ(rig.finished, 1);
    rig.forget();
    rig.list.updateStatus(false);
    EXPECT_TRUE(rig.gone.isEmpty());
    EXPECT_EQ(rig.finished, 0);
    rig.fix.valid = true;
    rig.fix.changed = true;
    rig.list.updateStatus(false);
    EXPECT_EQ(rig.caption("Near:"), QString::fromUtf8("Near: 9.3 mi NE of Kandahār, Afghanistan"));
    EXPECT_TRUE(rig.log.lines.isEmpty());
}

TEST(StatusList, NoNearLineWithoutPlaceNames)
{
    test::PlaceFixture places;
    // A Gazetteer on a file that does not exist acts the same as none: no Near line, no redraw on
    // moving and no log line.
    const Gazetteer missing(places.dir.filePath("none.kgaz"));
    for (const Gazetteer *g : {static_cast<const Gazetteer *>(nullptr), &missing}) {
        Rig rig(g);
        rig.fixFromKandahar(12, 45);
        rig.connectAndRender();
        rig.fixFromKandahar(20, 45);
        rig.list.updateStatus(false);
        EXPECT_EQ(rig.prefixes(), AllPrefixes);
        EXPECT_TRUE(rig.redrawn.isEmpty());
        EXPECT_TRUE(rig.log.lines.isEmpty());
    }
}

} // namespace
