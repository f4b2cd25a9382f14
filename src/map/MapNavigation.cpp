/*
 * Hosts a map component made by a factory, opens or creates the per-user map document, and keeps a
 * "My Location" pushpin in step with the GPS fix, with menu handlers for zoom, follow, routes and
 * found places. Each call into the component runs through failure(): guarded logs it as "<ERROR>
 * routine", logged uses a given head, and ignored drops it, so one failing step never stops the
 * next. Pushpin and data set ids are cached as optionals and probed before reuse, because the
 * document can lose them; removeMap clears them. initMap must succeed, setting mapReady, before
 * updateMap or showPlace touch the document.
 */
#include "MapNavigation.h"

#include "EventLog.h"
#include "MapGeometry.h"
#include "Paths.h"

#include <QFileInfo>
#include <QFile>
#include <cmath>
#include <exception>

namespace kavrel {

namespace {

// Used both as the name of the data set holding the unit pin and as that pin's name.
const QString MyLocationName = QString::fromLatin1(MapNavigation::MyLocation);

// The failure's text for the log, from the component or from anything else that threw.
template <typename Step>
std::optional<QString> failure(Step &&step)
{
    // Only MapError and std::exception are turned into text; any other thrown type still
    // propagates to the caller.
    try {
        step();
        return std::nullopt;
    } catch (const MapError &e) {
        return e.description;
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}

// A pushpin, data set or location that was never made: using it fails like a call on a
// pushpin the map no longer has.
template <typename T>
T need(const std::optional<T> &object)
{
    // Lets a step written as one lambda fail through the usual logging path when an earlier step
    // left its value empty.
    if (!object)
        throw MapError{QStringLiteral("Object does not exist")};
    return *object;
}

// The middle half of the view, bounds included, keeps the view where it is.
bool outsideMiddleHalf(const MapComponent &map, QPointF p)
{
    const double w = map.mapWidth();
    const double h = map.mapHeight();
    // Example: with a width of 800, x below 200 or above 600 counts as outside, while x = 200 does
    // not.
    return p.x() < w * 0.25 || p.x() > w * 0.75 || p.y() < h * 0.25 || p.y() > h * 0.75;
}

// The leading number of a version text ("11.0.18.1900" gives 11); 0 without one.
int majorVersion(const QString &text)
{
    // Stops at the first non-digit: "abc" gives 0, "11.0" gives 11.
    int n = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
    }
    return n;
}

} // namespace

QString mapDocumentPath(const QString &perUserFolder)
{
    // The folder is joined without adding a separator, so it has to end in one.
    return perUserFolder + QLatin1String(AppTitle) + QStringLiteral(".ptm");
}

MapNavigation::MapNavigation(MapComponentFactory factory, QWidget *controlParent, const GpsFix &fix,
                             QString mapFile, Reporter report, MapHooks hooks)
    : m_factory(std::move(factory)), m_controlParent(controlParent), m_fix(fix), m_mapFile(std::move(mapFile)),
      m_report(std::move(report)), m_hooks(std::move(hooks))
{
}

void MapNavigation::logged(const QString &head, const std::function<void()> &step)
{
    // Reports only on failure, as "head (error)".
    if (const auto error = failure(step))
        m_report(head + QStringLiteral(" (") + *error + u')');
}

void MapNavigation::guarded(const QString &routine, const std::function<void()> &step)
{
    logged(QStringLiteral("<ERROR> ") + routine, step);
}

void MapNavigation::ignored(const std::function<void()> &step)
{
    failure(step);
}

// ---- Hosting and loading --------------------------------------------------------------

void MapNavigation::initMap()
{
    const QString routine = QStringLiteral("Map");
    // Cleared first, so a load that fails part way leaves no stale readiness or data set id
    // behind.
    mapReady = false;
    myLocationSet.reset();

    guarded(routine, [&] {
        if (m_hooks.showCommands)
            m_hooks.showCommands(false);
    });
    guarded(routine, [&] { call(m_hooks.repaint); });
    guarded(routine, [&] {
        if (m_hooks.screenPointer)
            m_hooks.screenPointer(true);
    });

    // A missing mapEnabled hook counts as disabled and removes the map.
    if (m_hooks.mapEnabled && m_hooks.mapEnabled()) {
        if (!Map) {
            const auto error = failure([&] {
                // A missing factory and a null result both end in the same logged error, and Map
                // stays null.
                MapComponent *made = m_factory ? m_factory(m_controlParent) : nullptr;
                if (!made)
                    throw MapError{QStringLiteral("The map component is not available")};
                Map = made;
                // The callbacks capture this, so each one checks the weak copy first and does
                // nothing once the owner's m_alive is gone.
                const std::weak_ptr<const bool> alive = m_alive;
                Map->beforeClick = [this, alive](int button, int shift, int x, int y, bool &cancel) {
                    if (!alive.expired())
                        map_click(button, shift, x, y, cancel);
                };
                Map->validate = [this, alive] {
                    if (!alive.expired())
                        Validate();
                };
            });
            if (error)
                m_report(QStringLiteral("<ERROR> Could not load map control (") +
                         oneLine(*error) + u')');
        }
        // On a failed load, commonEnd is skipped and only the busy pointers are restored.
        if (Map && !loadMap()) {
            // Abandoned half way: the pointer must not stay an hourglass.
            ignored([&] {
                if (m_hooks.screenPointer)
                    m_hooks.screenPointer(false);
                if (m_hooks.mapPointer)
                    m_hooks.mapPointer(false);
            });
            return;
        }
    } else {
        removeMap();
    }
    commonEnd();
    // The crew wants the unit, not the template's continent or an old view: shown now when
    // its position is known, else at the first update that knows it.
    m_showUnit = mapReady;
    // When the position is not yet known, m_showUnit stays set and updateMap shows the unit on its
    // first call that has one.
    if (m_showUnit && hasPosition()) {
        m_showUnit = false;
        logged(QStringLiteral("<WARNING> Map"),
               [&] { bringIntoView(Map->locationFromCoordinates(m_fix.latitude, m_fix.longitude, 0)); });
    }
}

// Opens or creates the document and configures the control. False when an unexpected
// failure abandoned the set-up.
bool MapNavigation::loadMap()
{
    // Runs the whole set-up under a single failure() call: anything thrown that is not swallowed
    // by an inner ignored() makes loadMap return false.
    const auto error = failure([&] {
        if (m_hooks.mapPointer)
            m_hooks.mapPointer(true);
        bool created = false;
        if (!Map->hasActiveMap()) {
            ignored([&] {
                const QFileInfo file(m_mapFile);
                // A missing file is silent and leads to a new map; a path that exists but is not a
                // file logs a warning.
                if (!file.exists())
                    return;
                if (!file.isFile()) {
                    m_report(QStringLiteral("<WARNING> Could not load map (%1)").arg(m_mapFile));
                    return;
                }
                m_report(QStringLiteral("Loading map (%1)...").arg(m_mapFile));
                // A file that fails to open is deleted, so the creation step below makes a fresh
                // map in its place.
                if (failure([&] { Map->openDocument(m_mapFile); }))
                    QFile::remove(m_mapFile);
            });
            if (!Map->hasActiveMap()) {
                ignored([&] {
                    created = true;
                    m_report(QStringLiteral("Creating new map (%1)").arg(m_mapFile));
                    bool made = true;
                    // Tries template 1 and then template 2, logging each failure; the file is
                    // saved only when one of them succeeded.
                    if (const auto na = failure([&] { Map->newDocument(1); })) {
                        m_report(QStringLiteral("<WARNING> Could not load North American Map (%1)").arg(oneLine(*na)));
                        m_report(QStringLiteral("Trying European Map..."));
                        if (const auto eu = failure([&] { Map->newDocument(2); })) {
                            m_report(QStringLiteral("<WARNING> Could not load European Map (%1)").arg(oneLine(*eu)));
                            made = false;
                        }
                    }
                    if (made)
                        ignored([&] { Map->saveDocumentAs(m_mapFile); });
                });
            }
        }

        // This return only leaves the lambda, so loadMap still returns true and initMap goes on to
        // commonEnd with mapReady false.
        if (!Map->hasActiveMap()) {
            mapReady = false;
            m_report(QStringLiteral("<WARNING> Map cannot be displayed"));
            call(m_hooks.restoreFromMinimised);
            if (m_hooks.info)
                m_hooks.info(QStringLiteral("Map cannot be displayed"));
            return;
        }

        // Hides every place category and shows only the toolbar named "Navigation".
        for (int i = 0, n = Map->placeCategoryCount(); i < n; ++i)
            Map->setPlaceCategoryVisible(i, false);
        const QString navigation = QStringLiteral("Navigation");
        for (const QString &name : Map->toolbarNames())
            Map->setToolbarVisible(name, name == navigation);
        Map->setUnits(m_hooks.unitsKM && m_hooks.unitsKM() ? 1 : 0);

        ignored([&] { Map->setMapFlag(false); });
        // Applied only to a document created just now.
        if (created)
            ignored([&] { Map->setNewDocumentSetting(3); });
        ignored([&] { Map->setPaneSetting(3); });
        ignored([&] { Map->setDirectionsPaneVisible(false); });

        // The data set has to exist before mapReady lets updateMap add the pin to it.
        initDS();
        m_report(QStringLiteral("Map loaded"));
        mapReady = true;
        if (m_hooks.showCommands)
            m_hooks.showCommands(true);
    });
    if (error) {
        m_report(QStringLiteral("<ERROR> Could not load map control"));
        return false;
    }
    return true;
}

void MapNavigation::removeMap()
{
    if (!Map)
        return;
    const QString routine = QStringLiteral("Map");
    bool open = false;
    // Each step is guarded separately, so a failed save still lets the document close.
    guarded(routine, [&] { open = Map->hasActiveMap(); });
    if (open) {
        guarded(routine, [&] { Map->clearRoute(); });
        guarded(routine, [&] { Map->saveDocument(); });
        guarded(routine, [&] { Map->markSaved(); });
        m_report(QStringLiteral("Closing Map..."));
        guarded(routine, [&] { Map->closeDocument(); });
        m_report(QStringLiteral("Map Closed"));
    }
    MapComponent *control = Map;
    // Cleared before the control is handed to removeControl, so any callback that still arrives
    // finds no Map and returns at once.
    Map = nullptr;
    // Resetting the pin makes the next map create a new one instead of reusing an id.
    positionPin.reset();
    // Ids of a component that is gone could name something of the next one.
    foundPlacePin.reset();
    foundPlaceSet.reset();
    ignored([&] {
        if (m_hooks.removeControl)
            m_hooks.removeControl(control);
    });
}

void MapNavigation::commonEnd()
{
    // Follow mode cannot outlive a failed or removed map; followChanged is told so the menu
    // matches.
    if (!mapReady && followMode) {
        followMode = false;
        call(m_hooks.followChanged);
    }
    call(m_hooks.fitToolbarButtons);
    if (Map)
        call(m_hooks.showControl);
    if (m_hooks.screenPointer)
        m_hooks.screenPointer(false);
    if (Map && m_hooks.mapPointer)
        m_hooks.mapPointer(false);
    call(m_hooks.repaint);
    call(m_hooks.doSize);
}

void MapNavigation::initDS()
{
    const QString routine = QStringLiteral("InitDS");
    guarded(routine, [&] {
        // Deletes only the first data set with the name and then adds a fresh one, so the pin
        // always starts in an empty set.
        for (int i = 0, n = Map->dataSetCount(); i < n; ++i) {
            if (Map->dataSetNameAt(i) == MyLocationName) {
                Map->deleteDataSetAt(i);
                break;
            }
        }
    });
    guarded(routine, [&] { myLocationSet = Map->addPushpinSet(MyLocationName); });
    // need throws when addPushpinSet failed, and that failure is logged under InitDS too.
    guarded(routine, [&] { Map->setDefaultSymbol(need(myLocationSet), 67); });
    m_report(QStringLiteral("Creating dataset (My Location)"));
    // The old pin went with its data set, so updateMap adds a new one.
    positionPin.reset();
}

void MapNavigation::map_click(int button, int, int x, int y, bool &cancel)
{
    const QString routine = QStringLiteral("map_click");
    if (!Map)
        return;
    // A right click records the clicked position, or (0, 0) when the component has no location
    // there, starts the context menu timer and cancels the component's own handling.
    if (button == 2) {
        guarded(routine, [&] {
            if (const auto at = Map->locationAt(x, y)) {
                CalcPos(*at, clickLatitude, clickLongitude);
            } else {
                clickLatitude = 0;
                clickLongitude = 0;
            }
        });
        guarded(routine, [&] { call(m_hooks.startContextMenuTimer); });
        cancel = true;
    } else if (button == 1) {
        guarded(routine, [&] {
            // Left clicks on the component's own corner strip are not ours to pass on.
            if (majorVersion(Map->versionText()) < 11) {
                // Example: with a major version below 11 and a height of 500, a click at x < 98
                // with y > 472 is cancelled; from 11 on, the strip is the top-right 75 by 25
                // pixels.
                if (x < 98 && y > Map->mapHeight() - 28)
                    cancel = true;
            } else if (x > Map->mapWidth() - 75 && y < 25) {
                cancel = true;
            }
        });
    }
}

void MapNavigation::Validate()
{
    guarded(QStringLiteral("Validate"), [&] {
        checkPushpin();
        updateMap();
    });
}

void MapNavigation::closeAtExit()
{
    if (!Map)
        return;
    bool open = false;
    ignored([&] { open = Map->hasActiveMap(); });
    if (!open)
        return;
    ignored([&] { Map->clearRoute(); });
    ignored([&] { Map->saveDocument(); });
    ignored([&] { Map->markSaved(); });
    m_report(QStringLiteral("Closing map..."));
    ignored([&] { Map->closeDocument(); });
    mapReady = false;
    m_report(QStringLiteral("Map closed"));
}

// ---- Position and navigation ----------------------------------------------------------

void MapNavigation::updateMap()
{
    // Records the fix time only while the position is current; lastKnownCaption shows this time
    // once it is no longer current.
    if (positionCurrent() && m_fix.fixTime.isValid())
        m_lastFixTime = m_fix.fixTime;
    bool open = false;
    ignored([&] { open = mapReady && Map && Map->hasActiveMap(); });
    if (!open) {
        call(m_hooks.showChanges);
        return;
    }
    // The units call is only a probe: if it fails, the control is taken as not ready and the
    // update stops.
    if (failure([&] { (void)Map->units(); })) {
        m_report(QStringLiteral("Map Not Ready!"));
        return;
    }
    // Also fails when myLocationSet is empty, since need throws; initDS then rebuilds the set and
    // resets the pin.
    if (failure([&] { (void)Map->dataSetName(need(myLocationSet)); }))
        initDS();
    checkPushpin();

    const QString warning = QStringLiteral("<WARNING> Map");
    if (!hasPosition()) {
        if (positionPin) {
            logged(warning, [&] { Map->deletePushpin(*positionPin); });
            positionPin.reset();
        }
        call(m_hooks.showChanges);
        return;
    }

    std::optional<MapLocation> here;
    // If this fails, here stays empty and each step below that needs it logs "Object does not
    // exist" on its own.
    logged(warning, [&] { here = Map->locationFromCoordinates(m_fix.latitude, m_fix.longitude, 0); });
    if (!positionPin) {
        logged(warning, [&] { positionPin = Map->addPushpin(need(here), MyLocationName); });
        logged(warning, [&] { Map->movePushpinToDataSet(need(positionPin), need(myLocationSet)); });
        logged(warning, [&] { Map->setPushpinDisplayState(need(positionPin), 1); });
    } else {
        logged(warning, [&] { Map->setPushpinName(*positionPin, MyLocationName); });
        logged(warning, [&] { Map->setPushpinLocation(*positionPin, need(here)); });
    }
    if (followMode) {
        logged(warning, [&] {
            // In follow mode the view moves only when the pin leaves the middle half, not on every
            // fix.
            if (outsideMiddleHalf(*Map, Map->pixelOf(Map->pushpinLocation(need(positionPin)))))
                Map->centreOn(need(here));
        });
    }
    // One-shot: skipped in follow mode, where the step above already moved the view.
    if (m_showUnit) {
        m_showUnit = false;
        if (!followMode)
            logged(warning, [&] { bringIntoView(need(here)); });
    }
    logged(warning, [&] { Map->setPushpinHighlight(need(positionPin), true); });
    logged(warning, [&] { Map->setPushpinSymbol(need(positionPin), positionSymbol(m_fix.valid, m_fix.heading)); });
    logged(warning, [&] { Map->setPushpinLastKnown(need(positionPin), lastKnownCaption()); });
    call(m_hooks.showChanges);
}

QString MapNavigation::lastKnownCaption() const
{
    if (positionCurrent())
        return {};
    // Example: no fix time yet gives "Last fix --:--".
    const QString when = m_lastFixTime.isValid() ? m_lastFixTime.toLocalTime().toString(QStringLiteral("HH:mm"))
                                                 : QStringLiteral("--:--");
    return QStringLiteral("Last fix ") + when;
}

QString MapNavigation::positionDescription() const
{
    if (!hasPosition())
        return QStringLiteral("Unit position unknown");
    const auto degrees = [](double v, char positive, char negative) {
        // Example: latitude -33.5 gives "33.50000° S".
        return QStringLiteral("%1\u00B0 %2").arg(std::abs(v), 0, 'f', 5).arg(QLatin1Char(v < 0 ? negative : positive));
    };
    QString text = QStringLiteral("Unit at ") + degrees(m_fix.latitude, 'N', 'S') + QStringLiteral(", ")
                   + degrees(m_fix.longitude, 'E', 'W');
    const QString lastKnown = lastKnownCaption();
    if (!lastKnown.isEmpty())
        text += QStringLiteral(" (") + lastKnown + QLatin1Char(')');
    return text;
}

void MapNavigation::bringIntoView(const MapLocation &here)
{
    if (outsideMiddleHalf(*Map, Map->pixelOf(here)))
        Map->centreOn(here);
}

void MapNavigation::applyUnits()
{
    if (mapReady && Map)
        logged(QStringLiteral("<WARNING> Map"), [&] { Map->setUnits(m_hooks.unitsKM && m_hooks.unitsKM() ? 1 : 0); });
}

int MapNavigation::positionSymbol(bool valid, int heading)
{
    // An invalid fix, or a sector outside 0..7, gets symbol 254; any other sector picks one of the
    // eight entries of arrows.
    if (!valid)
        return 254;
    static const int arrows[] = {120, 128, 123, 130, 121, 131, 122, 129};
    const int d = compassSector(heading);
    return d >= 0 && d < 8 ? arrows[d] : 254;
}

void MapNavigation::checkPushpin()
{
    if (!positionPin || !Map)
        return;
    // A name lookup that fails means the document no longer has the pin, so the cached id is
    // dropped.
    if (failure([&] { (void)Map->pushpinName(*positionPin); }))
        positionPin.reset();
}

void MapNavigation::CalcPos(const MapLocation &location, double &latitude, double &longitude)
{
    // Our component's locations carry their coordinates: only their form is the program's.
    const auto error = failure([&] {
        const double lat = location.latitude;
        const double lon = location.longitude;
        // Non-finite values or a latitude beyond ±90 fail, and the outputs are then set to (0, 0).
        if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90)
            throw MapError{QStringLiteral("The location has no coordinates")};
        double wrapped = std::remainder(lon, 360.0); // -180 to 180, west negative
        // remainder can give -180 (for example -180 itself or 540), which is turned into 180, so
        // longitudes lie in (-180, 180].
        if (wrapped <= -180)
            wrapped = 180;
        latitude = lat;
        longitude = wrapped == 0 ? 0 : wrapped; // no "-0" for the prime meridian
    });
    if (error) {
        m_report(QStringLiteral("<ERROR> CalcPos (%1)").arg(*error));
        latitude = 0;
        longitude = 0;
    }
}

double MapNavigation::ArcCos(double x)
{
    if (x == 1)
        return 0;
    if (!(std::abs(x) < 1)) // the root below has no value: the routine's failure gives 0
        return 0;
    // For |x| < 1 this equals acos(x): 0 gives pi/2, and 0.5 gives -pi/6 + pi/2 = pi/3.
    return std::atan(-x / std::sqrt(1 - x * x)) + 2 * std::atan(1.0);
}

// ---- Commands -------------------------------------------------------------------------

void MapNavigation::mnuMapCurrent_Click()
{
    const QString routine = QStringLiteral("zoomTo");
    // The pin id is checked first, so a pin the document has lost is not used.
    guarded(routine, [&] { checkPushpin(); });
    if (!positionPin || !Map)
        return;
    const MapComponent::PinId pin = *positionPin;
    guarded(routine, [&] { Map->setPushpinDisplayState(pin, 1); });
    guarded(routine, [&] { Map->goToPushpin(pin); });
    guarded(routine, [&] { Map->selectPushpin(pin); });
    guarded(routine, [&] {
        // The altitude is in the map's units: 10 km or 6 miles.
        const double limit = m_hooks.unitsKM && m_hooks.unitsKM() ? 10 : 6;
        if (Map->altitude() > limit)
            Map->setAltitude(limit);
    });
}

void MapNavigation::mnuMapFollow_Click()
{
    if (!mapReady)
        return;
    guarded(QStringLiteral("Follow"), [&] {
        if (followMode) {
            followMode = false;
        } else {
            followMode = true;
            // Turning follow on runs an update at once, so the view moves to the unit without
            // waiting for the next fix.
            updateMap();
        }
        call(m_hooks.followChanged);
    });
}

void MapNavigation::mnuMapZoomIn_Click()
{
    if (Map)
        logged(QStringLiteral("<WARNING> Map"), [&] { Map->zoomIn(); });
}

void MapNavigation::mnuMapZoomOut_Click()
{
    if (Map)
        logged(QStringLiteral("<WARNING> Map"), [&] { Map->zoomOut(); });
}

MapLocation MapNavigation::routePoint(double latitude, double longitude) const
{
    // Route points pass 10 as the third argument, where pin locations pass 0.
    return Map->locationFromCoordinates(latitude, longitude, 10);
}

void MapNavigation::mnuMapClickRoute_Click()
{
    routeTo(clickLatitude, clickLongitude);
}

void MapNavigation::routeTo(double latitude, double longitude)
{
    // A route always starts at the current fix, so none is made without one.
    if (!hasPosition()) {
        m_report(QStringLiteral("<WARNING> Cannot calculate route as current location is not known!"));
        return;
    }
    if (!Map)
        return;
    // Each step fails silently, so a partly built route is left as it is.
    ignored([&] { Map->clearRoute(); });
    ignored([&] { Map->setDirectionsPaneVisible(true); });
    ignored([&] { Map->addRouteWaypoint(routePoint(m_fix.latitude, m_fix.longitude), QStringLiteral("Start")); });
    ignored([&] { Map->addRouteWaypoint(routePoint(latitude, longitude), QStringLiteral("Destination")); });
    ignored([&] { Map->calculateRoute(); });
}

MapComponent::DataSetId MapNavigation::foundPlaceDataSet()
{
    // Reuses the cached set only if its name can still be read; otherwise it is rebuilt.
    if (foundPlaceSet && !failure([&] { (void)Map->dataSetName(*foundPlaceSet); }))
        return *foundPlaceSet;
    const QString name = QString::fromLatin1(FoundPlace);
    // The document keeps the last session's find: the new one takes its place.
    for (int i = Map->dataSetCount() - 1; i >= 0; --i) {
        if (Map->dataSetNameAt(i) == name)
            Map->deleteDataSetAt(i);
    }
    foundPlaceSet = Map->addPushpinSet(name);
    // Needs Map to be set; failures throw to the caller, which in showPlace logs them.
    return *foundPlaceSet;
}

void MapNavigation::showPlace(const QString &name, double latitude, double longitude)
{
    if (!mapReady || !Map)
        return;
    const QString warning = QStringLiteral("<WARNING> Map");
    std::optional<MapLocation> there;
    logged(warning, [&] { there = Map->locationFromCoordinates(latitude, longitude, 0); });
    if (!there)
        return;
    // Follow mode is turned off so that later fixes do not pull the view back to the unit, away
    // from the place shown.
    if (followMode) {
        followMode = false;
        call(m_hooks.followChanged);
    }
    if (foundPlacePin && failure([&] { (void)Map->pushpinName(*foundPlacePin); }))
        foundPlacePin.reset();
    if (foundPlacePin) {
        logged(warning, [&] { Map->setPushpinName(*foundPlacePin, name); });
        logged(warning, [&] { Map->setPushpinLocation(*foundPlacePin, *there); });
    } else {
        // Everything runs in one logged step: if the data set cannot be made, no pin is added and
        // foundPlacePin stays empty.
        logged(warning, [&] {
            const MapComponent::DataSetId set = foundPlaceDataSet();
            foundPlacePin = Map->addPushpin(*there, name);
            Map->movePushpinToDataSet(*foundPlacePin, set);
            Map->setPushpinDisplayState(*foundPlacePin, 1);
        });
    }
    logged(warning, [&] { Map->centreOn(*there); });
    logged(warning, [&] {
        // The altitude is the ground the view's height spans, in the map's units.
        const double w = Map->mapWidth(), h = Map->mapHeight();
        const double unitKm = m_hooks.unitsKM && m_hooks.unitsKM() ? 1 : geo::KmPerMile;
        // Example: an 800 by 600 map in miles gives FoundPlaceViewKm * 0.75 / 1.609344; a
        // zero-sized map uses a ratio of 1.
        Map->setAltitude(FoundPlaceViewKm * (w > 0 && h > 0 ? h / w : 1) / unitKm);
    });
}

void MapNavigation::mnuMapClickUpdate_Click()
{
    if (!Map)
        return;
    ignored([&] {
        // With fewer than two waypoints there is no route to refresh.
        if (Map->routeWaypointCount() < 2)
            return;
        // Moves waypoint 1 to the current fix and recalculates the route, keeping the other
        // waypoints.
        ignored([&] { Map->setRouteWaypointLocation(1, routePoint(m_fix.latitude, m_fix.longitude)); });
        ignored([&] { Map->calculateRoute(); });
    });
}

void MapNavigation::mnuMapClickClear_Click()
{
    if (Map)
        ignored([&] { Map->clearRoute(); });
}

} // namespace kavrel
