/*
 * Tests MapNavigation, which drives a map component made through a factory: it loads or creates
 * the per-user map document, places the My Location pushpin from a GpsFix, follows the unit,
 * routes to a clicked or found place, converts coordinates and describes the position in words.
 * The MapLogic fixture owns a temporary home folder, a fake component factory, a log collector and
 * window hooks that record each call in `events`. Tests compare log lines, the fake's recorded
 * calls and the order of events. Most tests call ready() first, which runs initMap and clears what
 * loading recorded.
 */
#include "Fakes.h"
#include "MapFakes.h"
#include "MapNavigation.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace kavrel;
using test::FakeMap;

namespace {

// The map logic in a temporary per-user folder, with the fake component and the window
// played by the test: every window hook leaves a line in `events`.
class MapLogic : public ::testing::Test {
protected:
    QTemporaryDir home;
    // The document path inside the temporary folder; no file exists there until initMap saves one.
    QString path = mapDocumentPath(home.path() + u'/');
    GpsFix fix;
    test::LogLines log;
    test::FakeMapFactory maps;
    bool enabled = true;
    bool km = true;
    bool contact = true;
    bool commandsShown = false;
    QStringList events;
    // Declared after every field it uses, so fix, path, log and maps are built before it; hooks()
    // captures `this`, and the lambdas read the fixture's fields when called, not when built.
    MapNavigation nav{maps.factory(), nullptr, fix, path, log.fn(), hooks()};

    MapHooks hooks()
    {
        MapHooks h;
        h.mapEnabled = [this] { return enabled; };
        h.unitsKM = [this] { return km; };
        h.showCommands = [this](bool on) {
            commandsShown = on;
            events << (on ? "commands shown" : "commands hidden");
        };
        h.fitToolbarButtons = [this] { events << "fit toolbar"; };
        h.repaint = [this] { events << "repaint"; };
        h.showChanges = [this] { events << "show changes"; };
        h.screenPointer = [this](bool busy) { events << (busy ? "screen busy" : "screen default"); };
        h.mapPointer = [this](bool busy) { events << (busy ? "map busy" : "map default"); };
        h.showControl = [this] { events << "show control"; };
        h.removeControl = [this](MapComponent *) { events << "remove control"; };
        h.restoreFromMinimised = [this] { events << "restore"; };
        h.info = [this](const QString &text) { events << "info: " + text; };
        h.doSize = [this] { events << "doSize"; };
        // Reads nav.followMode when the hook runs, so the event names the state after the change.
        h.followChanged = [this] { events << QStringLiteral("follow %1").arg(nav.followMode ? "on" : "off"); };
        h.startContextMenuTimer = [this] { events << "contextMenuTimer"; };
        h.inContact = [this] { return contact; };
        return h;
    }
    FakeMap &map() { return maps.last(); }
    // The fake's calls are cleared only once a fake has been made, since map() refers to the last
    // one made.
    void forget()
    {
        log.lines.clear();
        events.clear();
        if (!maps.made.empty())
            map().calls.clear();
    }
    // A map loaded and ready, with nothing recorded yet.
    void ready()
    {
        nav.initMap();
        ASSERT_TRUE(nav.mapReady);
        forget();
    }
    // Changes the fixture's fix; nav sees the new values at its next call, as the tests rely on.
    void at(double lat, double lon, bool valid = true, qint16 heading = 0)
    {
        fix.latitude = lat;
        fix.longitude = lon;
        fix.valid = valid;
        fix.heading = heading;
    }
    // The pushpin in the My Location data set, or null when there is none.
    const FakeMap::Pin *pin() { return map().pinIn(QStringLiteral("My Location")); }
    QByteArray fileText()
    {
        QFile f(path);
        // An empty array when the document cannot be opened, so contains() checks simply fail.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// ---- Loading ---------------------------------------------------------------------------

TEST_F(MapLogic, NoDocumentCreatesANorthAmericanMapAndSavesIt)
{
    // No file at `path`, so a new document is made from template 1, saved there and set up.
    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"Creating new map (" + path + ")", "Creating dataset (My Location)", "Map loaded"}));
    EXPECT_TRUE(nav.mapReady);
    EXPECT_EQ(map().regionTemplate, 1);
    EXPECT_TRUE(fileText().contains("\"template\": 1"));
    EXPECT_TRUE(map().calls.contains("saveDocumentAs " + path));
    EXPECT_TRUE(map().calls.contains("setNewDocumentSetting 3"));
    EXPECT_EQ(map().unitsValue, 1);
    EXPECT_FALSE(map().directionsPane);
    EXPECT_EQ(map().toolbars, (std::map<QString, bool>{{"Drawing", false}, {"Navigation", true}, {"Standard", false}}));
    EXPECT_EQ(map().placeCategories, std::vector<bool>(3, false));
    EXPECT_EQ(map().dataSets.at(0).defaultSymbol, 67);
    // Commands are hidden and both pointers made busy before loading; after the control is shown
    // the pointers return to default, and doSize comes last.
    EXPECT_EQ(events, QStringList({"commands hidden", "repaint", "screen busy", "map busy", "commands shown", "fit toolbar",
                                   "show control", "screen default", "map default", "repaint", "doSize"}));
}

TEST_F(MapLogic, MilesWhenTheUnitsAreNotMetric)
{
    km = false;
    nav.initMap();
    EXPECT_EQ(map().unitsValue, 0);
}

TEST_F(MapLogic, AnEarlierRunsDocumentIsLoadedAndItsMyLocationSetReplaced)
{
    {
        test::FakeMapFactory firstRun;
        MapNavigation earlier(firstRun.factory(), nullptr, fix, path, [](const QString &) {}, hooks());
        earlier.initMap();
        firstRun.last().addPushpinSet(QStringLiteral("Stops"));
        earlier.closeAtExit();
    }

    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"Loading map (" + path + ")...", "Creating dataset (My Location)", "Map loaded"}));
    EXPECT_TRUE(nav.mapReady);
    // My Location was at index 0 in the saved document; it is deleted and made again, so it now
    // follows Stops.
    EXPECT_EQ(map().dataSetNames(), QStringList({"Stops", "My Location"}));
    EXPECT_TRUE(map().calls.contains("deleteDataSetAt 0"));
    EXPECT_TRUE(map().callsTo("newDocument").isEmpty());
    EXPECT_FALSE(map().calls.contains("setNewDocumentSetting 3"));
}

TEST_F(MapLogic, ACorruptDocumentIsDeletedAndMadeAgain)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content the fake cannot load: the loader falls back to creating a new document over it.
    f.write("this is no map");
    f.close();

    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"Loading map (" + path + ")...", "Creating new map (" + path + ")",
                                      "Creating dataset (My Location)", "Map loaded"}));
    EXPECT_TRUE(nav.mapReady);
    EXPECT_TRUE(fileText().contains("\"format\""));
}

TEST_F(MapLogic, WithoutTheNorthAmericanTemplateTheEuropeanOneIsUsed)
{
    // Only the call with template 1 fails, so the fallback template 2 succeeds and is saved.
    maps.failing = {"newDocument 1"};

    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"Creating new map (" + path + ")",
                                      "<WARNING> Could not load North American Map (newDocument failed)",
                                      "Trying European Map...", "Creating dataset (My Location)", "Map loaded"}));
    EXPECT_EQ(map().regionTemplate, 2);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(MapLogic, NoDocumentAtAllTellsTheUserAndRunsWithoutAMap)
{
    // Without a template number every newDocument call fails, so both templates do.
    maps.failing = {"newDocument"};

    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"Creating new map (" + path + ")",
                                      "<WARNING> Could not load North American Map (newDocument failed)",
                                      "Trying European Map...", "<WARNING> Could not load European Map (newDocument failed)",
                                      "<WARNING> Map cannot be displayed"}));
    EXPECT_FALSE(nav.mapReady);
    EXPECT_FALSE(commandsShown);
    // The component is kept though it holds no document, and no file is written.
    EXPECT_NE(nav.Map, nullptr);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(events.contains("restore"));
    EXPECT_TRUE(events.contains("info: Map cannot be displayed"));
    EXPECT_EQ(events.last(), "doSize");
}

TEST_F(MapLogic, AComponentThatCannotBeMadeIsLoggedAndTheProgramRunsWithoutAMap)
{
    // The factory gives no component: one error is logged, Map stays null and the map-pointer and
    // show-control events never happen.
    maps.unavailable = true;

    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"<ERROR> Could not load map control (The map component is not available)"}));
    EXPECT_EQ(nav.Map, nullptr);
    EXPECT_FALSE(nav.mapReady);
    EXPECT_FALSE(commandsShown);
    EXPECT_EQ(events, QStringList({"commands hidden", "repaint", "screen busy", "fit toolbar", "screen default",
                                   "repaint", "doSize"}));
}

TEST_F(MapLogic, AnUnexpectedFailureInTheSetUpAbandonsIt)
{
    // A failure partway through setup ends it with an error; doSize is not reached, though the
    // pointers are put back to default.
    maps.failing = {"setUnits"};

    nav.initMap();

    EXPECT_EQ(log.lines.last(), "<ERROR> Could not load map control");
    EXPECT_FALSE(nav.mapReady);
    EXPECT_FALSE(commandsShown);
    EXPECT_FALSE(events.contains("doSize"));
    EXPECT_EQ(events.last(), "map default");
}

TEST_F(MapLogic, TheMapSwitchedOffWhileShownIsClosedAndRemoved)
{
    ready();
    at(10, 20);
    // Follow mode is switched on first so the test can see it reset when the map is switched off.
    nav.mnuMapFollow_Click();
    // Kept because nav lets go of the control; the fake lives on in the factory, so its calls can
    // still be read.
    FakeMap &shown = map();
    forget();
    enabled = false;

    nav.initMap();

    EXPECT_EQ(log.lines, QStringList({"Closing Map...", "Map Closed"}));
    // The route is cleared before the document is saved and closed.
    EXPECT_EQ(shown.calls, QStringList({"clearRoute", "saveDocument", "markSaved", "closeDocument"}));
    EXPECT_EQ(nav.Map, nullptr);
    EXPECT_FALSE(nav.positionPin);
    EXPECT_FALSE(nav.mapReady);
    EXPECT_FALSE(nav.followMode);
    EXPECT_FALSE(commandsShown);
    EXPECT_EQ(events, QStringList({"commands hidden", "repaint", "screen busy", "remove control", "follow off",
                                   "fit toolbar", "screen default", "repaint", "doSize"}));
}

// No control was ever made, so switching off only hides the commands: nothing is made or logged.
TEST_F(MapLogic, TheMapSwitchedOffWithoutAControlOnlyHidesTheCommands)
{
    enabled = false;
    nav.initMap();
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(maps.made.empty());
    EXPECT_FALSE(commandsShown);
}

TEST_F(MapLogic, ClosingAtExitSavesAndCloses)
{
    ready();
    nav.closeAtExit();
    EXPECT_EQ(log.lines, QStringList({"Closing map...", "Map closed"}));
    // The same call order as switching off, but the log lines differ in case from those of
    // initMap's close.
    EXPECT_EQ(map().calls, QStringList({"clearRoute", "saveDocument", "markSaved", "closeDocument"}));
    EXPECT_FALSE(nav.mapReady);
}

TEST_F(MapLogic, ClosingAtExitIgnoresFailures)
{
    ready();
    // Failed save and close do not change what is logged.
    map().failing = {"saveDocument", "closeDocument"};
    nav.closeAtExit();
    EXPECT_EQ(log.lines, QStringList({"Closing map...", "Map closed"}));
}

// ---- Clicks ----------------------------------------------------------------------------

TEST_F(MapLogic, ARightClickTakesThePlaceAndOpensTheContextMenu)
{
    ready();
    struct Row {
        int x, y;
        double lat, lon;
    };
    // The fake's view: one pixel per degree around 0/0 on a 400 x 200 map; above the pole
    // there is no location.
    const Row rows[] = {{250, 60, 40, 50}, {100, 150, -50, -100}, {200, 0, 0, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(r.x).arg(r.y).toStdString());
        // A value no row expects, so a click that sets nothing cannot pass.
        nav.clickLatitude = nav.clickLongitude = 99;
        events.clear();
        bool cancel = false;
        // Button 2 is the right button here: the click is cancelled and the context menu timer
        // started.
        map().beforeClick(2, 0, r.x, r.y, cancel);
        EXPECT_TRUE(cancel);
        EXPECT_EQ(nav.clickLatitude, r.lat);
        EXPECT_EQ(nav.clickLongitude, r.lon);
        EXPECT_EQ(events, QStringList({"contextMenuTimer"}));
    }
}

TEST_F(MapLogic, LeftClicksOnTheComponentsCornerStripAreCancelled)
{
    ready();
    struct Row {
        const char *version;
        int x, y;
        bool cancelled;
    };
    // The table puts the strip at the lower left (x up to 97, y from 173) for 10.0 and 2.1, and at
    // the upper right (x from 326, y up to 24) for 11.0 and 18.5; one pixel past either bound is
    // let through.
    const Row rows[] = {
        {"10.0", 97, 173, true},  {"10.0", 98, 173, false},  {"10.0", 97, 172, false}, {"10.0", 300, 20, false},
        {"11.0", 326, 24, true},  {"11.0", 325, 24, false},  {"11.0", 326, 25, false}, {"11.0", 0, 199, false},
        {"2.1", 10, 190, true},   {"18.5", 399, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 at %2,%3").arg(r.version).arg(r.x).arg(r.y).toStdString());
        map().version = QLatin1String(r.version);
        bool cancel = false;
        map().beforeClick(1, 0, r.x, r.y, cancel);
        EXPECT_EQ(cancel, r.cancelled);
    }
    bool cancel = false;
    // Another button is not cancelled and records no event.
    map().beforeClick(4, 0, 97, 173, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(MapLogic, LeavingTheMapPlacesThePushpin)
{
    ready();
    at(10, 20);
    // validate() plays the focus leaving the map, which places the pin at the current fix.
    map().validate();
    ASSERT_NE(pin(), nullptr);
    EXPECT_EQ(pin()->location.latitude, 10);
}

// The control belongs to its window, which may close after the logic is gone: the focus
// leaving the map, or a click, then reaches nothing.
TEST(MapControl, OutlivingTheLogicItsEventsReachNothing)
{
    QTemporaryDir home;
    GpsFix fix;
    test::FakeMapFactory maps;
    {
        MapHooks hooks;
        hooks.mapEnabled = [] { return true; };
        // Built in an inner scope so the logic is destroyed while the factory and its fake live
        // on.
        MapNavigation nav(maps.factory(), nullptr, fix, mapDocumentPath(home.path() + u'/'), [](const QString &) {},
                          hooks);
        nav.initMap();
        ASSERT_TRUE(nav.mapReady);
    }
    maps.last().calls.clear();
    maps.last().validate();
    bool cancel = false;
    maps.last().beforeClick(2, 0, 250, 60, cancel);
    // The right click that the fixture's tests see cancelled is now left alone, and the fake
    // records no call.
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(maps.last().calls.isEmpty());
}

// ---- The pushpin -----------------------------------------------------------------------

TEST_F(MapLogic, APositionMakesThePushpin)
{
    ready();
    // An invalid fix still places a pin, with the invalid symbol 254.
    at(10, 20, false);

    nav.updateMap();

    // The pin is made, moved into the My Location set, shown and highlighted before its symbol is
    // set.
    EXPECT_EQ(map().calls, QStringList({"addPushpin My Location 10,20@0", "movePushpinToDataSet My Location",
                                        "setPushpinDisplayState 1", "setPushpinHighlight true", "setPushpinSymbol 254"}));
    ASSERT_NE(pin(), nullptr);
    EXPECT_EQ(pin()->symbol, 254);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(events, QStringList({"show changes"}));
}

TEST_F(MapLogic, ANewPositionMovesThePushpin)
{
    ready();
    at(10, 20);
    nav.updateMap();
    map().calls.clear();
    at(11, 21);

    nav.updateMap();

    // A second fix renames and moves the existing pin instead of adding one; heading 0 gives
    // symbol 120.
    EXPECT_EQ(map().calls, QStringList({"setPushpinName My Location", "setPushpinLocation 11,21@0",
                                        "setPushpinHighlight true", "setPushpinSymbol 120"}));
    EXPECT_EQ(map().pins.size(), 1u);
}

TEST_F(MapLogic, NoPositionDeletesThePushpin)
{
    ready();
    at(10, 20);
    nav.updateMap();
    // 0, 0 counts as no position and removes the pin.
    at(0, 0);

    nav.updateMap();

    EXPECT_TRUE(map().pins.empty());
    EXPECT_FALSE(nav.positionPin);
    nav.updateMap();
    // With the pin already gone, a second update does not delete again.
    EXPECT_EQ(map().callsTo("deletePushpin").size(), 1);
}

TEST_F(MapLogic, TheSymbolFollowsValidityAndHeading)
{
    struct Row {
        bool valid;
        int heading, symbol;
    };
    // An invalid fix gives 254 whatever the heading. A valid heading falls in one of eight
    // 45-degree sectors centred on 0, 45, 90 and so on: 22 is still 120 but 23 is 128, 337 is 129
    // and 338 is 120 again; -5 also gives 120.
    const Row rows[] = {{false, 90, 254}, {true, 0, 120},   {true, 22, 120},  {true, 23, 128},  {true, 45, 128},
                        {true, 90, 123},  {true, 135, 130}, {true, 180, 121}, {true, 225, 131}, {true, 270, 122},
                        {true, 315, 129}, {true, 337, 129}, {true, 338, 120}, {true, 359, 120}, {true, -5, 120}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.heading);
        EXPECT_EQ(MapNavigation::positionSymbol(r.valid, r.heading), r.symbol);
    }
    ready();
    at(10, 20, true, 180);
    nav.updateMap();
    EXPECT_EQ(pin()->symbol, 121);
}

TEST_F(MapLogic, FollowRecentresOnlyOutsideTheMiddleHalfBoundsIncluded)
{
    struct Row {
        double lat, lon;
        bool recentred;
    };
    // 400 x 200 pixels around 0/0 at one pixel a degree: x = 200 + lon, y = 100 - lat.
    const Row rows[] = {{0, -100, false}, {0, -101, true}, {0, 100, false}, {0, 101, true}, {50, 0, false},
                        {51, 0, true},    {-50, 0, false}, {-51, 0, true},  {50, 100, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(r.lat).arg(r.lon).toStdString());
        for (bool follow : {false, true}) {
            // Each case starts from a fresh ready() and a cleared centre, so only this update's
            // centreOn calls count.
            ready();
            nav.followMode = follow;
            map().centre = {};
            at(r.lat, r.lon);
            nav.updateMap();
            EXPECT_EQ(map().callsTo("centreOn").size(), follow && r.recentred ? 1 : 0);
        }
    }
}

TEST_F(MapLogic, AMapThatDoesNotAnswerIsNotReady)
{
    ready();
    at(10, 20);
    // When the component fails to report its units, the update logs that the map is not ready and
    // does nothing else, not even showChanges.
    map().failing = {"units"};

    nav.updateMap();

    EXPECT_EQ(log.lines, QStringList({"Map Not Ready!"}));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(map().pins.empty());
}

TEST_F(MapLogic, WithoutAReadyMapUpdateOnlyRepaints)
{
    enabled = false;
    nav.initMap();
    forget();
    at(10, 20);
    // With no ready map, the update only asks the window to show changes.
    nav.updateMap();
    EXPECT_EQ(events, QStringList({"show changes"}));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, ALostDataSetIsMadeAgain)
{
    ready();
    at(10, 20);
    nav.updateMap();
    // Index 0 is the My Location set; deleting it also takes its pin.
    map().deleteDataSetAt(0);
    forget();

    nav.updateMap();

    // The next update makes the set again and places a single pin in it.
    EXPECT_EQ(log.lines, QStringList({"Creating dataset (My Location)"}));
    ASSERT_NE(pin(), nullptr);
    EXPECT_EQ(map().pins.size(), 1u);
}

TEST_F(MapLogic, APushpinTheMapNoLongerKnowsIsForgotten)
{
    ready();
    at(10, 20);
    nav.updateMap();
    map().pins.clear();

    // The fake lost its pins, so the logic forgets its own; the next update places a new one.
    nav.checkPushpin();
    EXPECT_FALSE(nav.positionPin);
    nav.updateMap();
    EXPECT_NE(pin(), nullptr);
}

TEST_F(MapLogic, EachFailingPushpinStepWarnsAndTheRestRuns)
{
    ready();
    at(10, 20);
    map().failing = {"setPushpinHighlight", "setPushpinSymbol"};

    nav.updateMap();

    // Each failing step logs its own warning, the rest still run, and the window is still told to
    // show changes.
    EXPECT_EQ(log.lines, QStringList({"<WARNING> Map (setPushpinHighlight failed)", "<WARNING> Map (setPushpinSymbol failed)"}));
    EXPECT_EQ(events, QStringList({"show changes"}));
}

// ---- Commands --------------------------------------------------------------------------

TEST_F(MapLogic, GoToCentresOnThePushpinWithinTheZoomLimit)
{
    struct Row {
        bool km;
        double before, after;
    };
    // The zoom limit is 10 in km and 6 in miles: a view higher than the limit comes down to it, a
    // lower one stays.
    const Row rows[] = {{true, 20, 10}, {true, 10, 10}, {true, 3, 3}, {false, 20, 6}, {false, 6, 6}, {false, 3, 3}};
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(r.km ? "km" : "miles").arg(r.before).toStdString());
        km = r.km;
        ready();
        at(10, 20);
        nav.updateMap();
        map().viewAltitude = r.before;
        map().calls.clear();

        nav.mnuMapCurrent_Click();

        EXPECT_EQ(map().viewAltitude, r.after);
        EXPECT_EQ(map().centre.latitude, 10);
        // Shows, goes to and selects the pin, in that order.
        EXPECT_EQ(map().callsTo("(setPushpinDisplayState|goToPushpin|selectPushpin)"),
                  QStringList({"setPushpinDisplayState 1", "goToPushpin", "selectPushpin"}));
    }
}

TEST_F(MapLogic, GoToWithoutAPushpinDoesNothing)
{
    ready();
    nav.mnuMapCurrent_Click();
    EXPECT_TRUE(map().calls.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, GoToFailuresAreLoggedAndTheNextStepRuns)
{
    ready();
    at(10, 20);
    nav.updateMap();
    map().failing = {"goToPushpin"};
    nav.mnuMapCurrent_Click();
    // A failing goToPushpin is logged as an error and selectPushpin still runs.
    EXPECT_EQ(log.lines, QStringList({"<ERROR> zoomTo (goToPushpin failed)"}));
    EXPECT_TRUE(map().calls.contains("selectPushpin"));
}

TEST_F(MapLogic, FollowMeTogglesAndRecentresAtOnce)
{
    // Without a map the click changes nothing and calls no hook.
    nav.mnuMapFollow_Click();
    EXPECT_FALSE(nav.followMode);
    EXPECT_TRUE(events.isEmpty());

    ready();
    at(0, 150);
    nav.mnuMapFollow_Click();
    EXPECT_TRUE(nav.followMode);
    // Turning follow on centres on the unit at once.
    EXPECT_EQ(map().callsTo("centreOn"), QStringList({"centreOn 0,150@0"}));
    EXPECT_EQ(events.last(), "follow on");

    nav.mnuMapFollow_Click();
    EXPECT_FALSE(nav.followMode);
    EXPECT_EQ(events.last(), "follow off");
}

TEST_F(MapLogic, ZoomStepsAndTheirFailures)
{
    ready();
    nav.mnuMapZoomIn_Click();
    nav.mnuMapZoomOut_Click();
    EXPECT_EQ(map().calls, QStringList({"zoomIn", "zoomOut"}));
    map().failing = {"zoomIn"};
    nav.mnuMapZoomIn_Click();
    // A failed zoom is a warning, as for the pushpin steps.
    EXPECT_EQ(log.lines, QStringList({"<WARNING> Map (zoomIn failed)"}));
}

TEST_F(MapLogic, RouteToTheClickedPoint)
{
    ready();
    at(10, 20);
    bool cancel = false;
    // The right click at (250, 60) stores 40, 50 as the destination.
    map().beforeClick(2, 0, 250, 60, cancel);

    nav.mnuMapClickRoute_Click();

    // The old route is cleared and the directions pane shown; Start comes from the fix and
    // Destination from the click.
    EXPECT_EQ(map().calls, QStringList({"clearRoute", "setDirectionsPaneVisible true", "addRouteWaypoint Start 10,20@10",
                                        "addRouteWaypoint Destination 40,50@10", "calculateRoute"}));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, RouteWithoutAPositionWarnsAndKeepsTheRoute)
{
    ready();
    // The default fix has no position, so the route is refused before anything is cleared.
    map().route = {{"Start", {}}, {"Destination", {}}};

    nav.mnuMapClickRoute_Click();

    EXPECT_EQ(log.lines, QStringList({"<WARNING> Cannot calculate route as current location is not known!"}));
    EXPECT_EQ(map().route.size(), 2u);
    EXPECT_TRUE(map().calls.isEmpty());
}

TEST_F(MapLogic, RouteAfterAClickWithoutALocationGoesToZeroZero)
{
    ready();
    at(10, 20);
    bool cancel = false;
    // A click past the pole stored 0, 0, which becomes the destination.
    map().beforeClick(2, 0, 200, 0, cancel);
    nav.mnuMapClickRoute_Click();
    EXPECT_TRUE(map().calls.contains("addRouteWaypoint Destination 0,0@10"));
}

TEST_F(MapLogic, RecalculateMovesTheStartAndKeepsTheRest)
{
    ready();
    // No route yet, so the update makes no call.
    nav.mnuMapClickUpdate_Click();
    EXPECT_TRUE(map().calls.isEmpty());

    at(10, 20);
    nav.clickLatitude = 40;
    nav.clickLongitude = 50;
    nav.mnuMapClickRoute_Click();
    map().addRouteWaypoint({45, 55, 10}, QStringLiteral("Stop"));
    at(11, 21);
    map().calls.clear();

    nav.mnuMapClickUpdate_Click();

    // Waypoint index 1 is the first, Start, which moves to the new fix; route[1], the Destination,
    // and route[2], the Stop, keep theirs.
    EXPECT_EQ(map().calls, QStringList({"setRouteWaypointLocation 1 11,21@10", "calculateRoute"}));
    ASSERT_EQ(map().route.size(), 3u);
    EXPECT_EQ(map().route[1].second.latitude, 40);
    EXPECT_EQ(map().route[2].first, "Stop");
}

TEST_F(MapLogic, RecalculateWithOneWaypointDoesNothing)
{
    ready();
    at(10, 20);
    // A single waypoint: nothing to recalculate.
    map().addRouteWaypoint({}, QStringLiteral("Start"));
    map().calls.clear();
    nav.mnuMapClickUpdate_Click();
    EXPECT_TRUE(map().calls.isEmpty());
}

TEST_F(MapLogic, ClearRouteAndRouteFailuresAreSilent)
{
    ready();
    at(10, 20);
    nav.mnuMapClickRoute_Click();
    nav.mnuMapClickClear_Click();
    EXPECT_TRUE(map().route.empty());

    // Every route step now fails, yet nothing is logged; the two waypoints the second route added
    // remain because clearing failed.
    map().failing = {"clearRoute", "calculateRoute", "setRouteWaypointLocation", "routeWaypointCount"};
    nav.mnuMapClickRoute_Click();
    nav.mnuMapClickUpdate_Click();
    nav.mnuMapClickClear_Click();
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(map().route.size(), 2u);
}

// ---- Coordinates -----------------------------------------------------------------------

TEST_F(MapLogic, AFoundPlaceGetsItsPinAndAViewTenKmAcrossAndTheNextFindMovesThePin)
{
    ready();
    // A Found Place set from an earlier session at index 1, which the first find deletes and makes
    // again.
    map().addPushpinSet(QStringLiteral("Found Place")); // the last session's
    map().calls.clear();

    // The view is 400 by 200 pixels, so 10 km across is 5 km high: setAltitude 5; in miles the
    // same 5 km is 3.10686.
    nav.showPlace(QStringLiteral("Kandahār, Afghanistan"), 31.5, 65.75);
    // The fake's view is 400 by 200 pixels: 10 km across is 5 km high.
    EXPECT_EQ(map().calls, QStringList({"deleteDataSetAt 1", "addPushpinSet Found Place",
                                        "addPushpin Kandahār, Afghanistan 31.5,65.75@0",
                                        "movePushpinToDataSet Found Place", "setPushpinDisplayState 1",
                                        "centreOn 31.5,65.75@0", "setAltitude 5"}));
    EXPECT_EQ(map().dataSetNames(), QStringList({"My Location", "Found Place"}));

    map().calls.clear();
    km = false;
    nav.showPlace(QStringLiteral("Zürich, Switzerland"), 47.25, 8.5);
    EXPECT_EQ(map().calls, QStringList({"setPushpinName Zürich, Switzerland", "setPushpinLocation 47.25,8.5@0",
                                        "centreOn 47.25,8.5@0", "setAltitude 3.10686"}));
    ASSERT_TRUE(map().pinIn("Found Place"));
    EXPECT_EQ(map().pinIn("Found Place")->name, QStringLiteral("Zürich, Switzerland"));
    // The pin in Found Place is renamed and moved; no My Location pin exists without a fix.
    EXPECT_EQ(map().pins.size(), 1u); // no position yet: no My Location pin

    // The crew deleted the pin meanwhile: the next find makes another.
    map().pins.clear();
    map().calls.clear();
    // With the pin gone, the find adds a new one.
    nav.showPlace(QStringLiteral("Kabul, Afghanistan"), 34.5, 69.25);
    EXPECT_EQ(map().callsTo("addP"), QStringList({"addPushpin Kabul, Afghanistan 34.5,69.25@0"}));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, AFoundPlaceEndsFollowModeAndCanBeRoutedTo)
{
    ready();
    at(10, 20);
    nav.mnuMapFollow_Click();
    forget();

    // Finding a place switches follow mode off so the view stays on the place; routeTo goes from
    // the fix to the given point.
    nav.showPlace(QStringLiteral("Kabul, Afghanistan"), 34.5, 69.25);
    nav.routeTo(34.5, 69.25);
    EXPECT_FALSE(nav.followMode);
    EXPECT_EQ(events, QStringList({"follow off"}));
    EXPECT_EQ(map().callsTo("(addRoute|calc)"),
              QStringList({"addRouteWaypoint Start 10,20@10", "addRouteWaypoint Destination 34.5,69.25@10", "calculateRoute"}));
    // The view stays on the place at the next fix.
    map().calls.clear();
    nav.updateMap();
    EXPECT_TRUE(map().callsTo("centreOn").isEmpty());
}

TEST_F(MapLogic, FindingAPlaceWithoutAMapDoesNothing)
{
    // No map: nothing is made or logged.
    nav.showPlace(QStringLiteral("Kabul, Afghanistan"), 34.5, 69.25);
    EXPECT_TRUE(maps.made.empty());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, CalcPosGivesDegreesWestNegative)
{
    struct Row {
        double lat, lon, wantLat, wantLon;
    };
    // Latitude is kept; longitude comes back in (-180, 180]: -180 and 540 give 180, 190 gives
    // -170, and -0 becomes +0.
    const Row rows[] = {{51.5, 0, 51.5, 0},     {51.5, -0.0, 51.5, 0},  {0, 180, 0, 180},     {0, -180, 0, 180},
                        {30, -45, 30, -45},     {-33.9, 151.2, -33.9, 151.2}, {10, 190, 10, -170}, {90, 0, 90, 0},
                        {-90, 540, -90, 180}};
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(r.lat).arg(r.lon).toStdString());
        double lat = 1, lon = 1;
        nav.CalcPos({r.lat, r.lon, 0}, lat, lon);
        EXPECT_DOUBLE_EQ(lat, r.wantLat);
        EXPECT_NEAR(lon, r.wantLon, 1e-9);
        EXPECT_FALSE(std::signbit(lon) && lon == 0);
    }
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, CalcPosFailureGivesZeroZero)
{
    // NaN, infinity and latitude 91 each yield 0, 0 and log one error.
    for (const MapLocation &bad : {MapLocation{NAN, 10, 0}, MapLocation{10, INFINITY, 0}, MapLocation{91, 0, 0}}) {
        double lat = 5, lon = 5;
        nav.CalcPos(bad, lat, lon);
        EXPECT_EQ(lat, 0);
        EXPECT_EQ(lon, 0);
    }
    EXPECT_EQ(log.lines, QStringList(3, "<ERROR> CalcPos (The location has no coordinates)"));
}

TEST(ArcCos, RadiansAndZeroOutsideItsDomain)
{
    struct Row {
        double x, want;
    };
    // Results are in radians inside the domain; at -1 and beyond ±1 the result is 0.
    const Row rows[] = {{1, 0}, {0, M_PI / 2}, {0.5, M_PI / 3}, {-0.5, 2 * M_PI / 3}, {-1, 0}, {2, 0}, {-3, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_NEAR(MapNavigation::ArcCos(r.x), r.want, 1e-12);
    }
}

} // namespace

namespace {

// ---- Units, the unit in view, a position no longer current ----------------------------

TEST_F(MapLogic, AUnitsChangeReachesAShownMapAtOnce)
{
    // No map yet, so nothing is sent.
    nav.applyUnits(); // no map: nothing to tell
    ready();
    km = false;
    // km gives setUnits 1 and miles setUnits 0, sent to a shown map at once.
    nav.applyUnits();
    EXPECT_EQ(map().unitsValue, 0);
    km = true;
    nav.applyUnits();
    EXPECT_EQ(map().unitsValue, 1);
    EXPECT_EQ(map().calls, QStringList({"setUnits 0", "setUnits 1"}));
    EXPECT_TRUE(log.lines.isEmpty());

    enabled = false;
    nav.initMap();
    forget();
    // Switched off, the map gets no setUnits.
    nav.applyUnits();
    EXPECT_TRUE(map().calls.isEmpty());
}

TEST_F(MapLogic, AMapComingUpShowsTheUnitOnceItsPositionIsKnown)
{
    // Known as the map comes up: the view goes to the unit at once.
    at(60, 150);
    // The fix is known as the map loads, so the view centres on it at once.
    nav.initMap();
    EXPECT_EQ(map().callsTo("centreOn"), QStringList{"centreOn 60,150@0"});

    // Not known yet: the first update that knows it brings the unit into view, only once.
    enabled = false;
    // Switching off removes the control, so ready() loads a fresh map without a known position.
    nav.initMap();
    enabled = true;
    at(0, 0);
    ready();
    nav.updateMap();
    at(-60, -150);
    nav.updateMap();
    // The first update with a position centres on it; the later one with another position does
    // not.
    EXPECT_EQ(map().callsTo("centreOn"), QStringList{"centreOn -60,-150@0"});
    at(60, 150);
    nav.updateMap();
    EXPECT_EQ(map().callsTo("centreOn").size(), 1) << "without Follow Me the view then stays";

    // A unit already within the middle half of the view is shown where it is.
    enabled = false;
    nav.initMap();
    enabled = true;
    // x 240 and y 80 lie within the middle half, so no centring.
    at(20, 40);
    nav.initMap();
    nav.updateMap();
    EXPECT_TRUE(map().callsTo("centreOn").isEmpty());
    EXPECT_TRUE(log.lines.filter("WARNING").isEmpty());
}

TEST_F(MapLogic, APositionNoLongerCurrentIsShownAsTheLastFix)
{
    const QDateTime fixed(QDate(2026, 12, 15), QTime(14, 32, 10), Qt::UTC);
    const auto lastFix = [&](int hours) {
        // The label gives the fix time in local time as HH:mm.
        return "Last fix " + fixed.addSecs(hours * 3600).toLocalTime().toString("HH:mm");
    };
    // The time of a current fix is kept while the map is off too.
    at(10, 20);
    fix.fixTime = fixed;
    nav.updateMap();
    ready();

    struct Row {
        const char *what;
        bool valid, contact;
        int hours;     // the report's fix time
        int lastHours; // the fix the label names; -1: current, no label
    };
    // The label keeps naming the last fix that was valid while in contact: hour 0 through lost
    // contact and through a missing fix, none once a fix returns, then hour 3 from that row.
    const Row rows[] = {
        {"lost contact", true, false, 1, 0},
        {"in contact, no fix", false, true, 2, 0},
        {"a fix again", true, true, 3, -1},
        {"no fix and no contact", false, false, 4, 3},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        at(10, 20, r.valid);
        contact = r.contact;
        fix.fixTime = fixed.addSecs(r.hours * 3600);
        nav.updateMap();
        ASSERT_NE(pin(), nullptr);
        EXPECT_EQ(pin()->lastKnown, r.lastHours < 0 ? QString() : lastFix(r.lastHours));
        EXPECT_EQ(pin()->location.latitude, 10);
    }
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MapLogic, AUnitThatNeverHadAFixShowsNoTime)
{
    ready();
    at(10, 20, false);
    nav.updateMap();
    ASSERT_NE(pin(), nullptr);
    // With no fix time ever, the label reads --:-- and the symbol is the invalid one.
    EXPECT_EQ(pin()->lastKnown, "Last fix --:--");
    EXPECT_EQ(pin()->symbol, 254);
}

} // namespace

// What a screen reader says of the map: the unit's place in words, the hemisphere by letter,
// and the last fix while the position is not current.
TEST(MapPositionWords, SayWhereTheUnitIs)
{
    struct Row {
        double latitude, longitude;
        bool valid, contact;
        const char *said;
    };
    // Coordinates are given with five decimals, as absolute values with N or S and E or W; an
    // invalid fix is unknown, and out of contact the last fix is added.
    const Row rows[] = {
        {0, 0, false, true, "Unit position unknown"},
        {48.85, 2.35, true, true, "Unit at 48.85000\u00B0 N, 2.35000\u00B0 E"},
        {-33.8688, -70.1, true, true, "Unit at 33.86880\u00B0 S, 70.10000\u00B0 W"},
        {48.85, 2.35, true, false, "Unit at 48.85000\u00B0 N, 2.35000\u00B0 E (Last fix --:--)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.said);
        GpsFix fix;
        fix.latitude = r.latitude;
        fix.longitude = r.longitude;
        fix.valid = r.valid;
        MapHooks hooks;
        hooks.inContact = [&r] { return r.contact; };
        test::FakeMapFactory maps;
        test::LogLines log;
        // Built per row with an empty document path; the description is read from a const object.
        const MapNavigation nav{maps.factory(), nullptr, fix, QString(), log.fn(), hooks};
        EXPECT_EQ(nav.positionDescription(), QString::fromUtf8(r.said));
    }
}
