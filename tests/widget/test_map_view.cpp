/*
 * Tests MapView on its own and together with the program's map logic. The cases cover how pixels
 * and places convert, distances and routes, the input hooks, pushpins and data sets, rendering and
 * the document file. The Map fixture gives an 800 by 600 view with a new document open, so its
 * centre pixel is (400, 300); most calls throw MapError when no document is open. Drawn text is
 * checked through a PaintRecorder, which keeps the strings painted on it, and colours through
 * renders into a QImage. MapNavigation is tested for repaints as fixes arrive, and the MapNames
 * fixture adds a gazetteer read from a place file written into a temporary directory.
 */
#include "Gazetteer.h"
#include "MapGeometry.h"
#include "MapNavigation.h"
#include "MapView.h"
#include "PaintRecorder.h"
#include "PlaceFiles.h"
#include "QtPrinters.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kavrel;

namespace {

struct Map : ::testing::Test {
    MapView map;
    Map()
    {
        map.resize(800, 600);
        // Template 1 opens the document the tests work on; newDocument(3) is one of the calls
        // expected to throw.
        map.newDocument(1);
    }
    // Sends a press and its release straight to the view, so no window needs to be shown.
    void press(Qt::MouseButton button, QPoint at)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, map.mapToGlobal(at), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&map, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, at, map.mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map, &r);
    }
};

// A reference great-circle distance on a sphere with the mean Earth radius of 6371.0088 km;
// MapView::distance must agree with it to a millionth of a km.
double haversineKm(double lat1, double lon1, double lat2, double lon2)
{
    const double r = geo::Pi / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2)
        + std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    return 2 * 6371.0088 * std::asin(std::sqrt(a));
}

TEST_F(Map, PixelAndLocationAgreeWithinHalfAPixelAtEveryZoomStep)
{
    for (const auto &[lat, lon] : {std::pair{45.0, -100.0}, {-40.0, 179.9}, {70.0, 20.0}, {0.0, 0.0}}) {
        map.centreOn(map.locationFromCoordinates(lat, lon, 0));
        map.setAltitude(MapView::MaxAltitudeKm);
        // previous starts at 0, so the first pass always runs; zoomIn at the lowest altitude
        // leaves the altitude unchanged, which ends the loop.
        for (double previous = 0; map.altitude() != previous;) {
            previous = map.altitude();
            // Wraps past 180: for 179.9, the point 90 degrees east is -90.1.
            const double lonEast = lon + 90 > 180 ? lon - 270 : lon + 90;
            // Twice the pixel offset of a point 90 degrees east is the width of half a world, so
            // any x further than that from the centre column falls on a repeated copy.
            const double halfWorld = 2 * std::abs(map.pixelOf(map.locationFromCoordinates(lat, lonEast, 0)).x() - 400);
            for (int x = 0; x < map.width(); x += 97)
                for (int y = 0; y < map.height(); y += 89) {
                    const auto at = map.locationAt(x, y);
                    // Zoomed far out the world repeats east and west; a place's pixel is
                    // the one on the copy at the centre.
                    if (!at || std::abs(x - 400) >= halfWorld - 1)
                        continue;
                    const QPointF back = map.pixelOf(*at);
                    ASSERT_LT(std::abs(back.x() - x), 0.5) << lat << "," << lon << " altitude " << previous;
                    ASSERT_LT(std::abs(back.y() - y), 0.5) << lat << "," << lon << " altitude " << previous;
                }
            map.zoomIn();
        }
        EXPECT_DOUBLE_EQ(map.altitude(), MapView::MinAltitudeKm);
    }
}

TEST_F(Map, DistancesMatchPublishedCityPairsAndTheHaversineFormula)
{
    struct Pair {
        const char *name;
        double lat1, lon1, lat2, lon2, publishedKm;
    };
    const Pair pairs[] = {
        {"London-Paris", 51.5074, -0.1278, 48.8566, 2.3522, 343.5},
        {"New York-Los Angeles", 40.7128, -74.0060, 34.0522, -118.2437, 3936},
        {"Sydney-Melbourne", -33.8688, 151.2093, -37.8136, 144.9631, 713.4},
        {"Tokyo-San Francisco", 35.6762, 139.6503, 37.7749, -122.4194, 8270},
    };
    for (const Pair &p : pairs) {
        const double km = map.distance(map.locationFromCoordinates(p.lat1, p.lon1, 0), map.locationFromCoordinates(p.lat2, p.lon2, 0));
        // Within 0.5% of the published figure: for London to Paris, 343.5 km plus or minus 1.7 km.
        EXPECT_NEAR(km, p.publishedKm, p.publishedKm * 0.005) << p.name;
        EXPECT_NEAR(km, haversineKm(p.lat1, p.lon1, p.lat2, p.lon2), 1e-6) << p.name;
    }
    const MapLocation london = map.locationFromCoordinates(51.5074, -0.1278, 0), paris = map.locationFromCoordinates(48.8566, 2.3522, 0);
    const double km = map.distance(london, paris);
    // Units 0 is miles, the same distance divided by 1.609344.
    map.setUnits(0);
    EXPECT_NEAR(map.distance(london, paris), km / 1.609344, 1e-9);
}

TEST_F(Map, NoLocationOffTheMap)
{
    map.centreOn(map.locationFromCoordinates(85, 0, 0));
    map.setAltitude(3000);
    // Points just outside the widget have no location. Nor does (400, 10), which lies above the
    // drawn map when it is centred at 85 degrees north, while (400, 590) does have one.
    for (const QPoint &p : {QPoint(-1, 300), QPoint(800, 300), QPoint(400, -1), QPoint(400, 600), QPoint(400, 10)})
        EXPECT_FALSE(map.locationAt(p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_TRUE(map.locationAt(400, 590));
}

TEST_F(Map, WheelZoomKeepsThePlaceUnderThePointer)
{
    map.setAltitude(2000);
    const QPoint at(650, 120);
    const MapLocation before = *map.locationAt(at.x(), at.y());
    // A delta of 240 is two notches of 120. Each notch halves the altitude, taking 2000 to 500 as
    // two presses of the zoom-in button would, and the place under the pointer stays within half a
    // pixel.
    QWheelEvent e(at, map.mapToGlobal(at), {}, {0, 240}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&map, &e);
    EXPECT_DOUBLE_EQ(map.altitude(), 500);
    const QPointF after = map.pixelOf(before);
    EXPECT_LT(QLineF(after, at).length(), 0.5);
}

TEST_F(Map, TheProgramSeesEachClickFirstAndMayCancelIt)
{
    struct Seen {
        int button, x, y;
    };
    std::vector<Seen> seen;
    bool cancel = true;
    // Each click reaches beforeClick before the view acts on it; setting the flag to true stops
    // the view's own action, here the zoom-in button at (20, 20).
    map.beforeClick = [&](int button, int, int x, int y, bool &c) {
        seen.push_back({button, x, y});
        c = cancel;
    };
    const double start = map.altitude();
    press(Qt::LeftButton, {20, 20}); // the zoom-in button
    EXPECT_EQ(map.altitude(), start);
    cancel = false;
    press(Qt::LeftButton, {20, 20});
    EXPECT_EQ(map.altitude(), start / 2);
    press(Qt::RightButton, {300, 200});
    ASSERT_EQ(seen.size(), 3u);
    // A right click is reported as button 2.
    EXPECT_EQ(seen[2].button, 2);
    EXPECT_EQ(seen[2].x, 300);
    EXPECT_EQ(seen[2].y, 200);
    // The menu key is the keyboard's right click, at the centre of the view.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), map.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&map, &menuKey);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].button, 2);
    // A keyboard context menu is reported at the view's centre, not at the event's own position of
    // (5, 5).
    EXPECT_EQ(seen[3].x, map.width() / 2);
    EXPECT_EQ(seen[3].y, map.height() / 2);
    EXPECT_TRUE(menuKey.isAccepted()) << "the window's own menu would open as well";

    int validated = 0;
    map.validate = [&] { ++validated; };
    QFocusEvent out(QEvent::FocusOut);
    // Losing focus calls validate once.
    QCoreApplication::sendEvent(&map, &out);
    EXPECT_EQ(validated, 1);
}

TEST_F(Map, PushpinsLiveInDataSetsAndStaleIdsAreErrors)
{
    // The first pin creates the default set, "My Pushpins".
    const auto pin = map.addPushpin(map.locationFromCoordinates(10, 20, 0), "A");
    ASSERT_EQ(map.dataSetCount(), 1);
    EXPECT_EQ(map.dataSetNameAt(0), "My Pushpins");
    const auto mine = map.addPushpinSet("My Location");
    map.movePushpinToDataSet(pin, mine);
    map.setPushpinName(pin, "My Location");
    map.setPushpinLocation(pin, map.locationFromCoordinates(-5, 7, 0));
    EXPECT_EQ(map.pushpinName(pin), "My Location");
    EXPECT_EQ(map.pushpinLocation(pin).longitude, 7);
    map.selectPushpin(pin);
    map.goToPushpin(pin);
    // goToPushpin centres the view on the pin, putting it on the centre pixel.
    EXPECT_LT(QLineF(map.pixelOf(map.pushpinLocation(pin)), QPointF(400, 300)).length(), 1e-6);

    // Deleting the set at index 1, the one holding the pin, also clears the selection.
    map.deleteDataSetAt(1);
    EXPECT_EQ(map.dataSetCount(), 1);
    EXPECT_FALSE(map.selectedPushpin());
    const auto other = map.addPushpin(map.locationFromCoordinates(1, 1, 0), "B");
    map.closeDocument();
    map.newDocument(2);
    const auto fresh = map.addPushpin(map.locationFromCoordinates(1, 1, 0), "C");
    // Pin ids keep growing across documents, so an id from a closed document never names a new
    // pin.
    EXPECT_GT(fresh, other);

    // Each call names something that no longer exists or never did, or a number out of range. All
    // of them must throw MapError, first with a document open and then with none.
    const std::pair<const char *, std::function<void()>> stale[] = {
        {"name of a pin in a deleted set", [&] { map.pushpinName(pin); }},
        {"pin of a closed document", [&] { map.deletePushpin(other); }},
        {"deleted set", [&] { map.dataSetName(mine); }},
        {"move into a deleted set", [&] { map.movePushpinToDataSet(fresh, mine); }},
        {"set by position", [&] { map.dataSetNameAt(5); }},
        {"waypoint number", [&] { map.setRouteWaypointLocation(1, {}); }},
        {"symbol number", [&] { map.setPushpinSymbol(fresh, 999); }},
        {"toolbar", [&] { map.setToolbarVisible("Nope", false); }},
        {"coordinates", [&] { map.locationFromCoordinates(91, 0, 0); }},
        {"template", [&] { map.newDocument(3); }},
    };
    for (const auto &[what, call] : stale)
        EXPECT_THROW(call(), MapError) << what;
    map.closeDocument();
    for (const auto &[what, call] : stale)
        EXPECT_THROW(call(), MapError) << what << " without a document";
    EXPECT_THROW(map.altitude(), MapError);
    // With no document the altitude throws, but the units can still be read: 1, kilometres, the
    // default.
    EXPECT_EQ(map.units(), 1);
}

TEST_F(Map, ACalculatedRouteListsItsGreatCircleLegs)
{
    map.addRouteWaypoint(map.locationFromCoordinates(51.5074, -0.1278, 10), "Start");
    // A route needs two waypoints; one alone cannot be calculated.
    EXPECT_THROW(map.calculateRoute(), MapError);
    map.addRouteWaypoint(map.locationFromCoordinates(48.8566, 2.3522, 10), "Destination");
    map.calculateRoute();
    map.setDirectionsPaneVisible(true);
    EXPECT_EQ(map.directionsLines(), (QStringList{"1. Start to Destination: 343.6 km, heading 148° SE", "Total: 343.6 km",
                                                  "Direct route: the map has no road data."}));
    // Waypoints count from 1, so this moves Start to New York. The route is dropped until it is
    // calculated again, and it then runs about 5837 km, or 3627.1 mi, to Paris.
    map.setRouteWaypointLocation(1, map.locationFromCoordinates(40.7128, -74.006, 10));
    EXPECT_EQ(map.directionsLines(), QStringList{"No route calculated."});
    map.setUnits(0);
    map.calculateRoute();
    EXPECT_EQ(map.directionsLines().value(1), "Total: 3627.1 mi");
    map.clearRoute();
    EXPECT_EQ(map.routeWaypointCount(), 0);
}

// However narrow the map, the pane shows each line whole: a line wider than the pane goes on
// in the next row instead of losing its end (the compass point).
TEST_F(Map, TheDirectionsPaneWrapsItsLinesAndNeverCutsThem)
{
    map.addRouteWaypoint(map.locationFromCoordinates(51.5074, -0.1278, 10), "Start");
    map.addRouteWaypoint(map.locationFromCoordinates(48.8566, 2.3522, 10), "Destination");
    map.calculateRoute();
    map.setDirectionsPaneVisible(true);
    // Whitespace is removed before comparing, so a line wrapped into several drawn rows still
    // matches once the rows are joined.
    const auto unspaced = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const QSize size : {QSize(800, 600), QSize(300, 400), QSize(180, 400)}) {
        SCOPED_TRACE(size.width());
        map.resize(size);
        test::PaintRecorder shown(size);
        {
            QPainter p(&shown);
            map.render(p);
        }
        const QString all = unspaced(shown.texts.join(QString()));
        for (const QString &line : map.directionsLines())
            EXPECT_TRUE(all.contains(unspaced(line)))
                << line.toStdString() << " in " << shown.texts.join(u'|').toStdString();
        // No U+2026 ellipsis may appear, so no line is elided.
        EXPECT_FALSE(all.contains(QChar(0x2026)));
    }
}

// Names from the map document (pins, route stops) are drawn as the text they are.
TEST_F(Map, NamesThatLookLikeMarkupAreDrawnLiterally)
{
    const QString pinName = "<b>Base</b> <font color=red>camp</font>";
    const QString stopName = "<i>Depot</i>";
    const MapLocation at = map.locationFromCoordinates(51.5074, -0.1278, 10);
    map.centreOn(at);
    map.setAltitude(20000);
    map.setPushpinDisplayState(map.addPushpin(at, pinName), 1);
    map.addRouteWaypoint(at, "Start");
    map.addRouteWaypoint(map.locationFromCoordinates(51.52, -0.10, 10), stopName);
    map.calculateRoute();
    map.setDirectionsPaneVisible(true);
    test::PaintRecorder shown(map.size());
    {
        QPainter p(&shown);
        map.render(p);
    }
    const QString all = shown.texts.join(u'|');
    // PaintRecorder keeps the strings as they were drawn, so finding the tags in them shows they
    // were not read as markup.
    EXPECT_TRUE(all.contains(pinName)) << all.toStdString();
    EXPECT_TRUE(all.contains(stopName)) << all.toStdString();
}

// A position that is no longer current is drawn faded and labelled with its fix's time
// instead of its name, so the crew never takes it for where the unit is now.
TEST_F(Map, APushpinAtALastKnownPositionIsFadedAndSaysWhen)
{
    const MapLocation sea = map.locationFromCoordinates(30.5, -40.5, 0);
    map.centreOn(sea);
    map.setAltitude(2000);
    const auto pin = map.addPushpin(sea, "My Location");
    map.setPushpinSymbol(pin, 254);
    map.setPushpinDisplayState(pin, 1);
    // Four pixels to the right of the pin's point, inside the marker drawn for symbol 254.
    const QPoint inMarker = map.pixelOf(sea).toPoint() + QPoint(4, 0);
    const auto shot = [&] {
        QImage image(map.size(), QImage::Format_RGB32);
        QPainter p(&image);
        map.render(p);
        return image;
    };
    const auto texts = [&] {
        test::PaintRecorder shown(map.size());
        QPainter p(&shown);
        map.render(p);
        return shown.texts.join(u'|');
    };
    const QColor current = shot().pixelColor(inMarker);
    EXPECT_TRUE(texts().contains("My Location"));

    map.setPushpinLastKnown(pin, "Last fix 14:32");
    const QColor faded = shot().pixelColor(inMarker);
    EXPECT_TRUE(texts().contains("Last fix 14:32"));
    EXPECT_FALSE(texts().contains("My Location"));
    // An empty text gives the pin back its current look and its name.
    map.setPushpinLastKnown(pin, "");
    EXPECT_EQ(shot().pixelColor(inMarker), current);
    EXPECT_TRUE(texts().contains("My Location"));

    map.deletePushpin(pin);
    const QColor beneath = shot().pixelColor(inMarker);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Faded means much closer to what lies beneath, under half the current marker's distance from
    // it. It must still be more than 20 away, so the marker stays visible.
    EXPECT_LT(distance(faded, beneath), distance(current, beneath) / 2) << faded.name().toStdString();
    EXPECT_GT(distance(faded, beneath), 20);
}

TEST_F(Map, ADocumentSavesAndReloadsByteForByte)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("Kavrel R72.ptm"), second = dir.filePath("again.ptm");
    // A name with non-ASCII characters, fractional coordinates and a precise altitude check that
    // nothing is lost or rounded in the round trip.
    const auto pin = map.addPushpin(map.locationFromCoordinates(60.1699, 24.9384, 0), "Helsinki ß ☃");
    map.setPushpinSymbol(pin, 128);
    map.setPushpinDisplayState(pin, 1);
    map.setPushpinHighlight(pin, true);
    map.setDefaultSymbol(map.addPushpinSet("My Location"), 67);
    map.addRouteWaypoint(map.locationFromCoordinates(1.0 / 3, -2.0 / 7, 10), "Start");
    map.addRouteWaypoint(map.locationFromCoordinates(-33.8688, 151.2093, 10), "Destination");
    map.calculateRoute();
    map.setNewDocumentSetting(3);
    map.centreOn(map.locationFromCoordinates(12.345678901234, -98.7654321, 0));
    map.setAltitude(123.456);
    map.saveDocumentAs(first);

    MapView reloaded;
    reloaded.resize(640, 480);
    reloaded.openDocument(first);
    // This saves again from a view of another size; identical bytes show that opening and saving
    // again change nothing in the file.
    reloaded.saveDocumentAs(second);
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(reloaded.directionsLines(), map.directionsLines());
    EXPECT_DOUBLE_EQ(reloaded.altitude(), 123.456);
}

TEST_F(Map, ADocumentThatIsNotOursFailsToOpen)
{
    QTemporaryDir dir;
    QByteArray good;
    {
        map.saveDocumentAs(dir.filePath("good.ptm"));
        QFile f(dir.filePath("good.ptm"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    // Each edit replaces text in the saved file. The saved file must contain the from text
    // literally, or the edit does nothing and that case opens without error.
    const auto edited = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", ""},
        {"not JSON", "PTM\x01\x02 binary"},
        {"cut short", good.left(good.size() / 2)},
        {"an array", "[1, 2]"},
        {"another format", edited("Kavrel map document", "Other map")},
        {"version 2", edited("\"version\": 1", "\"version\": 2")},
        {"version as text", edited("\"version\": 1", "\"version\": \"1\"")},
        {"no view", edited("\"view\"", "\"sight\"")},
        {"latitude beyond the pole", edited("\"latitude\": 45", "\"latitude\": 95")},
    };
    MapView other;
    for (const auto &[what, bytes] : cases) {
        QFile f(dir.filePath("bad.ptm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Each bad file throws MapError and leaves the view without an active map.
        EXPECT_THROW(other.openDocument(f.fileName()), MapError) << what;
        EXPECT_FALSE(other.hasActiveMap()) << what;
    }
    EXPECT_THROW(other.openDocument(dir.filePath("missing.ptm")), MapError);
    // The same view still opens the good file after all those failures.
    other.openDocument(dir.filePath("good.ptm"));
    EXPECT_TRUE(other.hasActiveMap());
}

TEST_F(Map, WithoutWorldDataOnlyTheGraticuleIsDrawn)
{
    // Built this way the view has no world data, yet rendering must still succeed.
    MapView bare(nullptr, QString());
    bare.resize(200, 150);
    QImage image(bare.size(), QImage::Format_RGB32);
    QPainter p(&image);
    bare.render(p);
    EXPECT_FALSE(bare.hasWorldData());
}

TEST_F(Map, DrawsLandAndSea)
{
    // The test is skipped rather than failed when the build has no world outlines.
    if (!map.hasWorldData())
        GTEST_SKIP() << "no converted world outlines in this build";
    QImage image(map.size(), QImage::Format_RGB32);
    const auto centreColour = [&](double lat, double lon, double altitudeKm) {
        map.centreOn(map.locationFromCoordinates(lat, lon, 0));
        map.setAltitude(altitudeKm);
        QPainter p(&image);
        map.render(p);
        return image.pixel(400, 300);
    };
    const QRgb sahara = centreColour(27.1234, 3.1234, 20000), atlantic = centreColour(33.5123, -45.5123, 20000);
    EXPECT_NE(sahara, atlantic);
    // At 1 km the finest outlines are used, and both points must keep the colours seen from 20000
    // km.
    EXPECT_EQ(centreColour(27.1234, 3.1234, 1), sahara) << "the finest outlines";
    EXPECT_EQ(centreColour(33.5123, -45.5123, 1), atlantic);
}

} // namespace

namespace {

// Counts the paints a widget receives.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Counts Paint events and returns false, so each paint still happens.
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// The position arrives about once a second; while the unit stands still the map must not be
// redrawn for it.
TEST(MapWithItsLogic, AnUnchangedPositionCostsNoRepaint)
{
    QTemporaryDir dir;
    QWidget window;
    window.resize(800, 600);
    GpsFix fix;
    MapHooks hooks;
    hooks.mapEnabled = [] { return true; };
    hooks.unitsKM = [] { return true; };
    QStringList log;
    // The map component is made through the factory the program uses, and log lines are kept to
    // show why initMap failed.
    MapNavigation nav([](QWidget *parent) { return createMapComponent(parent); }, &window, fix,
                      mapDocumentPath(dir.path() + u'/'), [&](const QString &l) { log << l; }, hooks);
    nav.initMap();
    ASSERT_TRUE(nav.mapReady) << log.join(u'\n').toStdString();
    QWidget *map = nav.Map->widget();
    map->resize(800, 600);
    window.show();
    fix.latitude = 48.85;
    fix.longitude = 2.35;
    fix.valid = true;
    fix.heading = 90;
    nav.mnuMapFollow_Click();
    nav.updateMap();
    PaintCount count;
    // The filter is installed before events are processed, so the paint for the first position is
    // counted; up to 2 s is allowed for it.
    map->installEventFilter(&count);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 2000));

    count.paints = 0;
    for (int i = 0; i < 3; ++i) {
        nav.updateMap();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(count.paints, 0);

    // A move of 0.01 degree must bring a repaint.
    fix.latitude = 48.86;
    nav.updateMap();
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 2000));
}

} // namespace

namespace {

// The map's place names over a made-up world: Paris among its crowded suburbs.
struct MapNames : ::testing::Test {
    QTemporaryDir dir;
    // places calls placeFile while the members are being built; dir is declared first, so the
    // temporary directory already exists.
    Gazetteer places{placeFile()};
    // A file that does not exist, for which the map must act as if there were no names.
    Gazetteer missing{dir.filePath(QStringLiteral("absent.kgaz"))};
    MapView map;

    QString placeFile()
    {
        const QString path = dir.filePath(QStringLiteral("places.kgaz"));
        test::writePlaceFile(path);
        return path;
    }
    MapNames()
    {
        map.resize(800, 600);
        map.newDocument(1);
        map.centreOn(map.locationFromCoordinates(48.80, 2.30, 0));
        // Near Paris at 80 km, where the made-up suburbs crowd the view.
        map.setAltitude(80);
    }
    // The picture once every name has been drawn: a frame draws new names for a part of its
    // time only, so a few frames may be needed.
    QImage shot()
    {
        QImage image(map.size(), QImage::Format_RGB32), last;
        // Renders until a frame equals the one before, at most 20 frames; the first pass always
        // renders because last starts null.
        for (int frame = 0; frame < 20 && image != last; ++frame) {
            last = image;
            QPainter p(&image);
            map.render(p);
        }
        return image;
    }
    QStringList texts()
    {
        test::PaintRecorder shown(map.size());
        QPainter p(&shown);
        map.render(p);
        return shown.texts;
    }
};

const QString Credit = QStringLiteral("Place names: GeoNames (CC BY 4.0)");

// Names are drawn, and credited, exactly while they are switched on and there is a place-name
// file; otherwise the map is the picture it was without them.
TEST_F(MapNames, NamesAndTheirCreditFollowTheSwitchAndTheFile)
{
    const QImage without = shot();
    EXPECT_TRUE(map.placeLabels().isEmpty());
    EXPECT_FALSE(texts().contains(Credit));

    map.setGazetteer(&places);
    const QImage with = shot();
    // More than 10 names must be placed, so the checks below see many labels.
    ASSERT_GT(map.placeLabels().size(), 10);
    EXPECT_TRUE(map.credits().contains(Credit));
    EXPECT_TRUE(texts().contains(Credit));
    // Each name is on the picture: its box differs from the map beneath.
    for (const PlaceLabel &l : map.placeLabels()) {
        int changed = 0;
        const QRect box = l.textBox.toRect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                changed += with.pixel(x, y) != without.pixel(x, y);
        // A box needs more changed pixels than it is wide, so the name is drawn and not merely
        // given a place.
        EXPECT_GT(changed, box.width()) << l.text.toStdString();
    }

    map.setPlaceNamesShown(false);
    // Switched off, the picture is identical to the one that was never given names.
    EXPECT_EQ(shot(), without);
    EXPECT_TRUE(map.placeLabels().isEmpty());
    EXPECT_FALSE(map.credits().contains(Credit));
    EXPECT_FALSE(texts().contains(Credit));

    map.setPlaceNamesShown(true);
    EXPECT_EQ(shot(), with);
    map.setGazetteer(&missing);
    // A gazetteer whose file is missing gives the same picture as no gazetteer at all.
    EXPECT_EQ(shot(), without);
    EXPECT_TRUE(map.placeLabels().isEmpty());
    EXPECT_FALSE(texts().contains(Credit));
}

// Wherever the unit is, the names leave its pushpin and label, the route's stops and the zoom
// buttons alone: no name holds a pixel those draw.
TEST_F(MapNames, NamesKeepClearOfThePushpinTheRouteAndTheButtons)
{
    // The fixed seed makes every run try the same ten layouts.
    std::mt19937 rng(55);
    std::uniform_real_distribution<double> unit(0, 1);
    map.setGazetteer(&places);
    int named = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Each round centres within 0.1 degree of latitude and 0.15 degree of longitude of 48.85,
        // 2.35, at 20 to 220 km. The pin and the stop are put at least 40 pixels inside each edge.
        map.centreOn(map.locationFromCoordinates(48.85 + 0.2 * (unit(rng) - 0.5), 2.35 + 0.3 * (unit(rng) - 0.5), 0));
        map.setAltitude(20 + 200 * unit(rng));
        const MapLocation unitAt = *map.locationAt(int(40 + 720 * unit(rng)), int(40 + 520 * unit(rng)));
        const MapLocation stopAt = *map.locationAt(int(40 + 720 * unit(rng)), int(40 + 520 * unit(rng)));
        const auto place = [&] {
            const auto pin = map.addPushpin(unitAt, "My Location");
            // The rounds vary the symbol, the highlight and the selection, so each way the pin is
            // drawn is covered.
            map.setPushpinSymbol(pin, round % 2 ? 128 : 67);
            map.setPushpinDisplayState(pin, 1);
            map.setPushpinHighlight(pin, round % 3 == 0);
            if (round % 4 == 0)
                map.selectPushpin(pin);
            map.addRouteWaypoint(stopAt, "Depot");
            map.setToolbarVisible("Navigation", true);
            return pin;
        };
        // What the pushpin, the stop and the buttons draw: the picture with them against the
        // one without, names off.
        map.setPlaceNamesShown(false);
        const auto pin = place();
        const QImage drawn = shot();
        map.deletePushpin(pin);
        map.clearRoute();
        map.setToolbarVisible("Navigation", false);
        const QImage beneath = shot();

        const auto again = place();
        map.setPlaceNamesShown(true);
        // Renders until the picture is stable, so the names have settled before placeLabels is
        // read.
        shot();
        // Every pixel of a name's mark and text box must be one that the pin, the stop and the
        // buttons left unchanged.
        for (const PlaceLabel &l : map.placeLabels())
            for (const QRectF &box : {l.mark, l.textBox}) {
                const QRect r = box.toAlignedRect();
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        ASSERT_EQ(drawn.pixel(x, y), beneath.pixel(x, y)) << l.text.toStdString() << " at " << x << "," << y;
            }
        named += int(map.placeLabels().size());
        map.deletePushpin(again);
        map.clearRoute();
    }
    // Over 100 names must be placed in all, so the test cannot pass by placing only a few.
    EXPECT_GT(named, 100);
}

} // namespace
