/*
 * Tests how the main window's map commands behave over a fake map component, using Google Test and
 * Qt's test helpers. MapWindow builds the shared pieces: clock, event log, window, fake map
 * factory and MapWiring. Each derived fixture adds one feature on top: Find Place, track export,
 * map packs, place names or night mode. Tests trigger menu actions, press keys or call
 * wiring.nav.initMap(), then read back the fake's recorded calls, pins, route and flags. Dialogs,
 * prompts and settings are replaced by lambdas that record what they receive and return fixed
 * answers.
 */
#include "EventLog.h"
#include "FindPlaceBox.h"
#include "FindPlaceWiring.h"
#include "Fakes.h"
#include "MainWindow.h"
#include "MapFakes.h"
#include "MapView.h"
#include "MapWiring.h"
#include "NightModeWiring.h"
#include "PlaceFiles.h"
#include "PlaceNamesWiring.h"
#include "PlaceFixture.h"
#include "TilePackFiles.h"
#include "TilePackWiring.h"
#include "QtPrinters.h"
#include "Settings.h"
#include "Theme.h"
#include "TrackWiring.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTest>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The main window with the map wiring, a fake component behind it.
class MapWindow : public ::testing::Test {
protected:
    // Members are built in declaration order, so the clock and sounds exist before the log that
    // takes them, the log before the window, and everything the wiring is given before the wiring
    // itself. Reordering these would hand references to objects not yet constructed.
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log{clock, sounds};
    MainWindow w{log};
    QTemporaryDir home;
    GpsFix fix;
    DeviceStatus status;
    // Tests change `enabled` and then call initMap again, and the wiring sees the new value, so
    // the flag is read at each initMap rather than fixed at construction.
    bool enabled = true;
    bool km = true;
    test::FakeMapFactory maps;
    // Collects every text passed to the wiring's notice callback. Log lines go to the EventLog
    // through the other callback, so tests can check the two apart.
    QStringList notices;
    // The map document path lies inside the temporary directory, which is removed with the
    // fixture.
    MapWiring wiring{w, fix, status, maps.factory(), mapDocumentPath(home.path() + u'/'), enabled, km,
                     [this](const QString &l) { log.addLine(l); }, [this](const QString &t) { notices << t; }};

    // What the crew sees of the map's commands: the menu and each of buttons 4-8.
    QList<bool> commandsVisible() const
    {
        // Index 0 is the Map menu's own action and indices 3 to 7 are five toolbar buttons, giving
        // six values in all. This matches the QList<bool>(6, ...) the tests compare against, and
        // the class comment counts those buttons from 1 as 4 to 8.
        QList<bool> shown{w.menu("mnuMap")->menuAction()->isVisible()};
        for (int i = 3; i <= 7; ++i)
            shown << w.toolbarButtons[i]->isVisible();
        return shown;
    }
    // SetUp runs after every member is constructed, so each test starts with the factory's
    // handOver flag set.
    void SetUp() override { maps.handOver = true; }
    // The fixture deletes whatever map component wiring.nav.Map holds after each test.
    void TearDown() override { delete wiring.nav.Map; }
    // Follow mode counts as shown only when both the menu item and the button at index 4 are
    // checked, so a test catches either control drifting from the other.
    bool followShown() const { return w.menuItem("mnuMapFollow")->isChecked() && w.toolbarButtons[4]->isChecked(); }
};

TEST_F(MapWindow, CommandsOnlyWhileAMapIsReady)
{
    // Before any initMap call, the menu and all five buttons are hidden.
    EXPECT_EQ(commandsVisible(), QList<bool>(6, false));

    // With the factory unable to make a component, initMap leaves the commands hidden and the
    // window not ready.
    maps.unavailable = true;
    wiring.nav.initMap();
    EXPECT_EQ(commandsVisible(), QList<bool>(6, false));
    EXPECT_FALSE(w.mapReady);

    maps.unavailable = false;
    wiring.nav.initMap();
    EXPECT_EQ(commandsVisible(), QList<bool>(6, true));
    EXPECT_TRUE(w.mapReady);
    // Only indices 3 to 6 are checked for being enabled here.
    for (int i = 3; i <= 6; ++i)
        EXPECT_TRUE(w.toolbarButtons[i]->isEnabled()) << i;

    // Switching the map off and calling initMap again hides everything once more. The empty
    // notices show that neither the failed start nor the switch-off told the crew anything.
    enabled = false;
    wiring.nav.initMap();
    EXPECT_EQ(commandsVisible(), QList<bool>(6, false));
    EXPECT_FALSE(w.mapReady);
    EXPECT_TRUE(notices.isEmpty());
}

// Only visible actions with a tool button are measured, so hidden map buttons cannot pull the
// shared width down. Requiring more than 1 shows a width was actually set rather than all buttons
// sharing zero.
TEST_F(MapWindow, ToolbarButtonsShareTheWidestVisibleWidth)
{
    wiring.nav.initMap();
    QList<int> widths;
    for (QAction *a : w.toolbar->actions())
        if (auto *b = qobject_cast<QToolButton *>(w.toolbar->widgetForAction(a)); b && a->isVisible())
            widths << b->minimumWidth();
    ASSERT_FALSE(widths.isEmpty());
    EXPECT_EQ(widths, QList<int>(widths.size(), widths.first()));
    EXPECT_GT(widths.first(), 1);
}

TEST_F(MapWindow, FollowButtonAndMenuItemShowFollowMode)
{
    wiring.nav.initMap();
    // A position is set first, so follow mode has something to follow.
    fix.latitude = 10;
    fix.longitude = 20;
    w.runToolbarButton(5);
    EXPECT_TRUE(wiring.nav.followMode);
    EXPECT_TRUE(followShown());
    w.menuItem("mnuMapFollow")->trigger();
    EXPECT_FALSE(wiring.nav.followMode);
    EXPECT_FALSE(w.menuItem("mnuMapFollow")->isChecked());
    EXPECT_FALSE(w.toolbarButtons[4]->isChecked());

    // Turning follow back on and then switching the map off must clear both the menu check and the
    // button check.
    w.runToolbarButton(5);
    enabled = false;
    wiring.nav.initMap();
    EXPECT_FALSE(w.menuItem("mnuMapFollow")->isChecked());
    EXPECT_FALSE(w.toolbarButtons[4]->isChecked());
}

TEST_F(MapWindow, RightClickPopsTheContextMenuWhoseItemsRunTheRouteCommands)
{
    wiring.nav.initMap();
    test::FakeMap &map = maps.last();
    fix.latitude = 10;
    fix.longitude = 20;
    bool cancel = false;
    // The fake reports a click and the handler sets cancel, so the click is consumed. The menu is
    // not shown at once; the context-menu timer is started instead.
    map.beforeClick(2, 0, 250, 60, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(w.contextMenuTimer.isActive());

    // Emits the timer's timeout right away instead of waiting for it to fire.
    QMetaObject::invokeMethod(&w.contextMenuTimer, "timeout");
    QMenu *menu = w.menu("mnuMapClick");
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    map.calls.clear();
    w.menuItem("mnuMapClickRoute")->trigger();
    w.menuItem("mnuMapClickUpdate")->trigger();
    w.menuItem("mnuMapClickClear")->trigger();
    // Route clears any old route, shows the directions pane, adds Start at the unit's fix (10,20)
    // and a Destination, then calculates. Update re-sets waypoint 1 to the fix and calculates
    // again. Clear removes the route.
    EXPECT_EQ(map.calls, QStringList({"clearRoute", "setDirectionsPaneVisible true", "addRouteWaypoint Start 10,20@10",
                                      "addRouteWaypoint Destination 40,50@10", "calculateRoute",
                                      "setRouteWaypointLocation 1 10,20@10", "calculateRoute", "clearRoute"}));
}

TEST_F(MapWindow, MenuAndButtonsRunGoToAndZoom)
{
    wiring.nav.initMap();
    test::FakeMap &map = maps.last();
    fix.latitude = 10;
    fix.longitude = 20;
    // updateMap runs with the fix in place before the call list is cleared, so its own calls are
    // not counted below.
    wiring.nav.updateMap();
    map.calls.clear();
    w.runToolbarButton(4);
    w.runToolbarButton(6);
    w.runToolbarButton(7);
    w.menuItem("mnuMapZoomIn")->trigger();
    // The filter keeps only goTo and zoom calls. Buttons 4, 6 and 7 and the Zoom In item give
    // exactly these four calls, in order.
    EXPECT_EQ(map.calls.filter(QRegularExpression("^(goTo|zoom)")), QStringList({"goToPushpin", "zoomOut", "zoomIn", "zoomIn"}));
}

// Map > Find Place... over the fake map, with a handful of real places (or none); keys go
// where the focus is, as the crew's would.
class FindPlaceWindow : public MapWindow {
protected:
    test::PlaceFixture placeFile;
    // Held by pointer so each test can choose real place data or an absent file before building
    // them. `finding` is declared after `places`, so it is destroyed first while the gazetteer it
    // refers to still exists.
    std::unique_ptr<Gazetteer> places;
    std::unique_ptr<FindPlaceWiring> finding;

    void make(bool withData)
    {
        // An absent file yields a gazetteer with no places, which the tests use to show the
        // command switched off.
        places = std::make_unique<Gazetteer>(withData ? placeFile.path : home.filePath("none.kgaz"));
        finding = std::make_unique<FindPlaceWiring>(w, wiring.nav, *places);
        // The window is shown and made active, and the compose box takes focus, so simulated keys
        // reach a focused widget. Ctrl+G is then handled by the main window as it would be for a
        // real key press.
        w.resize(800, 600);
        w.show();
        QApplication::setActiveWindow(&w);
        w.composeBox->setFocus();
    }
    QAction *command() const { return w.menuItem("mnuMapFindPlace"); }
    // Sends the key to whichever widget has focus at that moment, not to a fixed widget.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m); }
    // Ctrl+G, and the box has the keys.
    void openBox()
    {
        key(Qt::Key_G, Qt::ControlModifier);
        ASSERT_TRUE(finding->box->isVisible());
        // The box is a separate window, so it is activated before the test checks that its field
        // has the keys.
        QApplication::setActiveWindow(finding->box);
        ASSERT_EQ(QApplication::focusWidget(), finding->box->field());
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < finding->box->list()->count(); ++i)
            out << finding->box->list()->item(i)->text();
        return out;
    }
};

TEST_F(FindPlaceWindow, TheCommandIsOnWhileTheMapIsShownAndThereArePlaces)
{
    make(true);
    // The command starts disabled because no map is ready yet, even though place data exists.
    EXPECT_FALSE(command()->isEnabled());
    EXPECT_EQ(command()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    wiring.nav.initMap();
    EXPECT_TRUE(command()->isEnabled());
    enabled = false;
    wiring.nav.initMap();
    EXPECT_FALSE(command()->isEnabled());
}

TEST_F(FindPlaceWindow, WithoutPlaceDataTheCommandIsOff)
{
    make(false);
    wiring.nav.initMap();
    // The Map menu is shown because a map exists, but without places the command stays off and
    // Ctrl+G opens nothing.
    EXPECT_TRUE(w.menu("mnuMap")->menuAction()->isVisible());
    EXPECT_FALSE(command()->isEnabled());
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(finding->box->isVisible());
}

TEST_F(FindPlaceWindow, TypingDownAndEnterShowThePlaceWithItsPin)
{
    make(true);
    wiring.nav.initMap();
    test::FakeMap &map = maps.last();
    openBox();
    QTest::keyClicks(QApplication::focusWidget(), "KA");
    // "KA" matches two places and the first row is selected by default. Down moves the selection
    // to row 1, and Return shows that place.
    EXPECT_EQ(rows(), QStringList({"Kabul, Afghanistan", "Kandahār, Afghanistan"}));
    EXPECT_EQ(finding->box->list()->currentRow(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(finding->box->list()->currentRow(), 1);
    key(Qt::Key_Return);

    EXPECT_FALSE(finding->box->isVisible());
    const test::FakeMap::Pin *pin = map.pinIn("Found Place");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->name, QStringLiteral("Kandahār, Afghanistan"));
    EXPECT_EQ(test::FakeMap::text(pin->location), "31.6133,65.7101@0");
    EXPECT_EQ(map.centre, pin->location);
    EXPECT_DOUBLE_EQ(map.viewAltitude, 5); // 10 km across the fake's 400 by 200 pixels
    // Plain Return only pins and centres the place; no route is built.
    EXPECT_TRUE(map.route.empty());
}

TEST_F(FindPlaceWindow, AltEnterAlsoRoutesFromTheUnitAndEscapeCloses)
{
    make(true);
    wiring.nav.initMap();
    test::FakeMap &map = maps.last();
    fix.latitude = 10;
    fix.longitude = 20;
    openBox();
    QTest::keyClicks(QApplication::focusWidget(), "zurich");
    EXPECT_EQ(rows(), QStringList({"Zürich, Switzerland"}));
    // Alt+Return also routes from the unit's fix (10,20) to the chosen place, giving a
    // two-waypoint route that is calculated.
    key(Qt::Key_Return, Qt::AltModifier);

    EXPECT_FALSE(finding->box->isVisible());
    ASSERT_EQ(map.route.size(), 2u);
    EXPECT_EQ(map.route[0].first + ' ' + test::FakeMap::text(map.route[0].second), "Start 10,20@10");
    EXPECT_EQ(map.route[1].first + ' ' + test::FakeMap::text(map.route[1].second), "Destination 47.3667,8.55@10");
    EXPECT_TRUE(map.routeCalculated);

    // Opened again it is empty; Escape leaves the map as it was.
    QApplication::setActiveWindow(&w);
    w.composeBox->setFocus();
    openBox();
    // A reopened box starts with an empty field and no rows.
    EXPECT_TRUE(finding->box->field()->text().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    QTest::keyClicks(QApplication::focusWidget(), "cow");
    EXPECT_EQ(rows(), QStringList({"Cowes, United Kingdom"}));
    key(Qt::Key_Escape);
    EXPECT_FALSE(finding->box->isVisible());
    // Escape closes the box without pinning "Cowes", so the pin from the earlier Alt+Return
    // remains.
    EXPECT_EQ(map.pinIn("Found Place")->name, QStringLiteral("Zürich, Switzerland"));
}

// The main window's Map menu with the track behind it; the save dialog answers `chosen`, the
// yes/no prompt yes.
class TrackWindow : public MapWindow {
protected:
    QString chosen;
    QStringList suggested;
    // The save hook records the suggested file name and answers `chosen`. An empty `chosen`
    // therefore stands for a cancelled dialog.
    TrackWiring tracks{w,
                       fix,
                       clock,
                       {[this](const QString &name) {
                            suggested << name;
                            return chosen;
                        },
                        [this](const QString &t) { notices << t; }, [this](const QString &l) { log.addLine(l); },
                        [](const QString &) { return true; }}};

    // A second of polling with the unit at `latitude`, `longitude`.
    void at(double latitude, double longitude)
    {
        // Each sample is a valid fix at altitude 12. The clock advances one second after
        // recording, so consecutive samples carry distinct times.
        fix.valid = true;
        fix.latitude = latitude;
        fix.longitude = longitude;
        fix.altitude = 12;
        tracks.record();
        clock.t = clock.t.addSecs(1);
    }
    QStringList logged() const { return log.lines().filter(QRegularExpression("Track")); }
};

TEST_F(TrackWindow, ExportWritesTheChosenFileAndSaysSo)
{
    // Three samples, two of them at the same position, export as 2 points. The repeated position
    // is not kept as a second point.
    at(51.5, -0.12);
    at(51.5, -0.12);
    at(51.6, -0.12);
    chosen = home.filePath("trip.gpx");
    w.menuItem("mnuMapExportTrack")->trigger();
    EXPECT_EQ(suggested, QStringList{"track-20261215-0930.gpx"});
    EXPECT_EQ(notices, QStringList{QStringLiteral("2 points exported to '%1'.").arg(chosen)});
    ASSERT_EQ(logged().size(), 1);
    // The streamed message shows the actual log line when the suffix check fails.
    EXPECT_TRUE(logged().first().endsWith(QStringLiteral("<INFO> Track exported to '%1' (2 points)").arg(chosen)))
        << logged().first().toStdString();
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The written GPX holds one <trkpt element per exported point.
    EXPECT_EQ(file.readAll().count("<trkpt "), 2);
}

TEST_F(TrackWindow, CancelledOrEmptyOrUnwritable)
{
    w.menuItem("mnuMapExportTrack")->trigger();
    // With no track, export only gives a notice. The save dialog is never asked, so nothing is
    // suggested.
    EXPECT_EQ(notices, QStringList{"There is no track to export yet: no position has been recorded."});
    EXPECT_TRUE(suggested.isEmpty());

    at(10, 20);
    notices.clear();
    w.menuItem("mnuMapExportTrack")->trigger();
    // With one point and an empty `chosen`, the dialog is treated as cancelled and no notice
    // follows.
    EXPECT_TRUE(notices.isEmpty()) << "cancelled";

    // The parent directory does not exist, so writing fails. That failure gives exactly one notice
    // and one ERROR log line.
    chosen = home.filePath("missing/trip.gpx");
    w.menuItem("mnuMapExportTrack")->trigger();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Could not write the track to '%1': ").arg(chosen)));
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().contains(QStringLiteral("<ERROR> Track not exported (Could not write")));
}

TEST_F(TrackWindow, ClearTrackForgetsThePoints)
{
    at(10, 20);
    at(10, 21);
    EXPECT_EQ(tracks.track.size(), 2u);
    // The "&" marks the menu accelerator letter.
    EXPECT_EQ(w.menuItem("mnuMapClearTrack")->text(), "Clear Trac&k");
    w.menuItem("mnuMapClearTrack")->trigger();
    EXPECT_TRUE(tracks.track.empty());
}

TEST_F(TrackWindow, EveryMapComponentDrawsTheTrack)
{
    test::FakeMapFactory made; // keeps what it makes
    // withTrail wraps a plain factory: each component it makes is handed the track, and when the
    // inner factory yields nullptr the wrapper passes that nullptr through.
    const MapComponentFactory factory = tracks.withTrail(made.factory());
    factory(nullptr);
    EXPECT_EQ(made.last().track, &tracks.track);
    made.unavailable = true;
    EXPECT_EQ(factory(nullptr), nullptr);
}

} // namespace

namespace {

// Map › Open Map Pack... over the same window, the dialog and the setting injected.
class MapPacks : public MapWindow {
protected:
    // `saved`, `chosen` and `lines` are declared before `packs`, so they exist when `packs` is
    // built from hooks() that read and write them.
    QString saved;
    QString chosen;
    QStringList lines;
    TilePackWiring packs{wiring, hooks()};

    TilePackWiring::Hooks hooks()
    {
        TilePackWiring::Hooks h;
        h.savedPath = [this] { return saved; };
        h.savePath = [this](const QString &p) { saved = p; };
        h.choosePack = [this](const QString &) { return chosen; };
        h.report = [this](const QString &l) { lines << l; };
        return h;
    }
    QString makePack(const char *name)
    {
        const QString path = home.filePath(QLatin1String(name));
        // Each pack has its name in its metadata and holds a single red PNG tile at zoom 0.
        test::PackWriter pack(path, {{"name", name}, {"format", "png"}, {"minzoom", "0"}, {"maxzoom", "0"}});
        pack.add({0, 0, 0}, test::tileBytes({Qt::red}, "png"));
        return path;
    }
    bool closeEnabled() const { return w.menuItem("mnuMapPackClose")->isEnabled(); }
};

TEST_F(MapPacks, TheRememberedPackOpensAtStartUpAndEveryControlGetsTheTiles)
{
    saved = makePack("roads.mbtiles");
    // The pack is opened before any map exists, and the map component made afterwards still
    // receives the cache as its tile source.
    packs.openSaved();
    wiring.nav.initMap();
    ASSERT_TRUE(packs.cache.pack());
    EXPECT_EQ(packs.cache.pack()->info().name, "roads.mbtiles");
    EXPECT_EQ(maps.last().tiles, &packs.cache);
    EXPECT_TRUE(closeEnabled());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(MapPacks, AMissingPackAtStartUpIsOneWarningAndTheWorldMapAlone)
{
    saved = home.filePath("gone.mbtiles");
    packs.openSaved();
    // A missing pack yields a single warning, no pack, and Close disabled.
    EXPECT_EQ(lines, QStringList{"<WARNING> Map pack ('" + saved + "' not found)"});
    EXPECT_FALSE(packs.cache.pack());
    EXPECT_FALSE(closeEnabled());
    EXPECT_EQ(saved, home.filePath("gone.mbtiles")); // kept for a card not yet inserted
}

TEST_F(MapPacks, OpenChoosesRemembersAndAFailedChoiceLeavesThePackShown)
{
    chosen = makePack("first.mbtiles");
    w.menuItem("mnuMapPackOpen")->trigger();
    EXPECT_EQ(saved, chosen);
    ASSERT_TRUE(packs.cache.pack());

    const QString first = chosen;
    // A 2048-byte file of 'n' characters is not an MBTiles file. Choosing it gives one warning and
    // leaves both the remembered path and the shown pack on the first pack.
    chosen = home.filePath("notes.txt");
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'n'));
    f.close();
    w.menuItem("mnuMapPackOpen")->trigger();
    EXPECT_EQ(lines, QStringList{"<WARNING> Map pack ('" + chosen + "' is not an MBTiles file)"});
    EXPECT_EQ(saved, first);
    EXPECT_EQ(packs.cache.pack()->path(), first);

    // Cancelling keeps the remembered path.
    chosen.clear(); // cancelled
    w.menuItem("mnuMapPackOpen")->trigger();
    EXPECT_EQ(saved, first);

    // Close drops the pack, clears the remembered path and disables itself. The line count shows
    // it adds no report of its own.
    w.menuItem("mnuMapPackClose")->trigger();
    EXPECT_FALSE(packs.cache.pack());
    EXPECT_EQ(saved, "");
    EXPECT_FALSE(closeEnabled());
    EXPECT_EQ(lines.size(), 1);
}

} // namespace

namespace {

// Map › Place Names over the same window, with a place-name file or without one.
class PlaceNames : public MapWindow {
protected:
    // `home` belongs to the base fixture, so it exists before this initialiser writes the place
    // file. `file` is declared before `places`, which reads it.
    QString file = placeFile();
    const Gazetteer places{file};
    // `saved` is the remembered state returned to the wiring, and `saves` records each value the
    // wiring writes back.
    bool saved = true;
    QList<bool> saves;

    QString placeFile()
    {
        const QString path = home.filePath(QStringLiteral("places.kgaz"));
        test::writePlaceFile(path);
        return path;
    }
    PlaceNamesWiring::Hooks hooks()
    {
        PlaceNamesWiring::Hooks h;
        h.savedShown = [this] { return saved; };
        h.saveShown = [this](bool shown) { saves << shown; };
        return h;
    }
    QAction *item() const { return w.menuItem("mnuMapPlaceNames"); }
};

TEST_F(PlaceNames, CheckedAsRememberedAndEveryControlDrawsTheNames)
{
    PlaceNamesWiring names(wiring, places, hooks());
    ASSERT_TRUE(item());
    EXPECT_TRUE(item()->isCheckable());
    EXPECT_TRUE(item()->isChecked());
    EXPECT_TRUE(item()->isEnabled());
    wiring.nav.initMap();
    ASSERT_TRUE(wiring.nav.mapReady);
    // The component receives the wiring's own gazetteer member, not the fixture's `places`.
    EXPECT_EQ(maps.last().gazetteer, &names.gazetteer);
    EXPECT_TRUE(names.gazetteer.isAvailable());
    EXPECT_TRUE(maps.last().placeNamesShown);

    // Unchecking hides the names on the current component and saves false once.
    item()->trigger();
    EXPECT_FALSE(item()->isChecked());
    EXPECT_FALSE(maps.last().placeNamesShown);
    EXPECT_EQ(saves, QList<bool>{false});

    // A control made again (the map switched off and on) gets the names as they are now.
    enabled = false;
    wiring.nav.initMap();
    enabled = true;
    wiring.nav.initMap();
    // Off then on makes a second component, since a switched-off initMap makes none. The new one
    // takes the current unchecked state.
    EXPECT_EQ(maps.made.size(), 2u);
    EXPECT_EQ(maps.last().gazetteer, &names.gazetteer);
    EXPECT_FALSE(maps.last().placeNamesShown);
    item()->trigger();
    EXPECT_TRUE(maps.last().placeNamesShown);
    EXPECT_EQ(saves, (QList<bool>{false, true}));
}

TEST_F(PlaceNames, RememberedOffStaysOff)
{
    saved = false;
    PlaceNamesWiring off(wiring, places, hooks());
    EXPECT_FALSE(item()->isChecked());
    wiring.nav.initMap();
    EXPECT_FALSE(maps.last().placeNamesShown);
    // Building the wiring with the remembered value writes nothing back.
    EXPECT_TRUE(saves.isEmpty());
}

TEST_F(PlaceNames, WithoutThePlaceFileTheItemIsDisabledAndNoNamesAreDrawn)
{
    const Gazetteer absent(home.filePath(QStringLiteral("absent.kgaz")));
    PlaceNamesWiring names(wiring, absent, hooks());
    EXPECT_FALSE(item()->isEnabled());
    wiring.nav.initMap();
    ASSERT_TRUE(wiring.nav.mapReady);
    // Without the file the item is disabled, but the component is still given an unavailable
    // gazetteer.
    ASSERT_TRUE(maps.last().gazetteer);
    EXPECT_FALSE(maps.last().gazetteer->isAvailable());
    // The real component with that gazetteer: no names, no credit.
    MapView view;
    view.resize(400, 300);
    view.newDocument(2);
    view.setGazetteer(maps.last().gazetteer);
    // A real MapView is rendered with that gazetteer to show that it draws no labels and lists no
    // credit.
    QImage image(view.size(), QImage::Format_RGB32);
    QPainter p(&image);
    view.render(p);
    EXPECT_TRUE(view.placeLabels().isEmpty());
    EXPECT_TRUE(view.credits().isEmpty());
}

// The switch is written through the settings file like every other: that key alone changes.
TEST_F(PlaceNames, TheSwitchIsTheOneKeyWrittenToTheSettingsFile)
{
    const QString iniPath = home.filePath(QStringLiteral("Kavrel R72.ini"));
    // The file uses CRLF line ends, a comment line and two sections, so a byte-for-byte comparison
    // shows nothing else is rewritten.
    const QByteArray before = "; kept\r\n[MAPS]\r\nUseMapPoint=True\r\nTilePack=/cards/roads.mbtiles\r\n[GENERAL]\r\nUnitsKM=False\r\n";
    {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    Settings settings(iniPath, [](const QString &) {});
    PlaceNamesWiring names(wiring, places, PlaceNamesWiring::programHooks(settings));
    EXPECT_TRUE(item()->isChecked()); // not in the file: on
    item()->trigger();
    QFile f(iniPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    QByteArray expected = before;
    // The only change expected is PlaceNames=False, inserted after the last key of [MAPS].
    expected.replace("TilePack=/cards/roads.mbtiles\r\n", "TilePack=/cards/roads.mbtiles\r\nPlaceNames=False\r\n");
    EXPECT_EQ(after, expected);
    // Read back by a new start.
    PlaceNamesWiring again(wiring, places, PlaceNamesWiring::programHooks(settings));
    EXPECT_FALSE(item()->isChecked());
}

} // namespace

namespace {

// View › Night Mode over the same window.
class NightModeMenu : public MapWindow {
protected:
    QList<NightMode> saves;
    NightModeWiring::Hooks hooks()
    {
        return {[this](NightMode m) { saves << m; }};
    }
    QAction *item() const { return w.menuItem("mnuViewNight"); }
    void TearDown() override
    {
        // Theme::instance() is shared across tests, so it is reset to day before the base clean-up
        // runs.
        Theme::instance().setMode(ThemeMode::Day);
        MapWindow::TearDown();
    }
};

} // namespace

TEST_F(NightModeMenu, TheItemTogglesOffAndOnAndEveryMapFollows)
{
    NightModeWiring night(wiring, clock, fix, NightMode::Off, hooks());
    ASSERT_TRUE(item());
    EXPECT_EQ(item()->text(), "&Night Mode");
    EXPECT_EQ(item()->shortcut(), QKeySequence("Ctrl+Shift+N"));
    EXPECT_TRUE(item()->isCheckable());
    EXPECT_FALSE(item()->isChecked());
    wiring.nav.initMap();
    EXPECT_FALSE(maps.last().night);

    // Turning the mode on switches the theme to night, darkens the current map and saves On.
    item()->trigger();
    EXPECT_TRUE(item()->isChecked());
    EXPECT_EQ(Theme::instance().mode(), ThemeMode::Night);
    EXPECT_TRUE(maps.last().night);
    EXPECT_EQ(saves, QList<NightMode>{NightMode::On});
    // A map made later starts dark too.
    enabled = false;
    // A component made while night mode is on starts dark.
    wiring.nav.initMap();
    enabled = true;
    wiring.nav.initMap();
    EXPECT_TRUE(maps.last().night);

    item()->trigger();
    EXPECT_FALSE(item()->isChecked());
    EXPECT_EQ(Theme::instance().mode(), ThemeMode::Day);
    EXPECT_FALSE(maps.last().night);
    EXPECT_EQ(saves, (QList<NightMode>{NightMode::On, NightMode::Off}));
}

TEST_F(NightModeMenu, UnderAutoTheItemOverridesUntilDuskOrDawnAndTheSettingStaysAuto)
{
    // No fix: the clock says night at 21:00.
    clock.t = QDateTime(QDate(2026, 12, 15), QTime(21, 0));
    // With no fix, the schedule goes by the clock alone, and 21:00 counts as night.
    NightModeWiring night(wiring, clock, fix, NightMode::Auto, hooks());
    EXPECT_TRUE(item()->isChecked());
    EXPECT_EQ(Theme::instance().mode(), ThemeMode::Night);
    // Under Auto, the item overrides the theme to day without saving anything, and the schedule's
    // mode remains Auto.
    item()->trigger();
    EXPECT_FALSE(item()->isChecked());
    EXPECT_EQ(Theme::instance().mode(), ThemeMode::Day);
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(night.schedule.mode(), NightMode::Auto);
    // Morning ends the choice; the evening is dark again.
    clock.t = QDateTime(QDate(2026, 12, 16), QTime(7, 1));
    // Evaluating after 07:01 ends the override. Evaluating again at 19:01 turns night back on,
    // which checks the item.
    night.schedule.evaluate();
    clock.t = QDateTime(QDate(2026, 12, 16), QTime(19, 1));
    night.schedule.evaluate();
    EXPECT_TRUE(item()->isChecked());
}
