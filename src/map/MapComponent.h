#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace kavrel {

class Gazetteer;
class TileCache;
class Track;

// A failed call into the map component; `description` is what the event log shows.
struct MapError {
    QString description;
};

// A place on the map: degrees (west and south negative) and the viewing altitude in the
// map's units that a "go there" would use.
struct MapLocation {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;

    bool operator==(const MapLocation &) const = default;
};

// What the program needs of the map component: one control holding at most one active map
// document. Calls that need a document throw MapError when none is open; calls naming a
// pushpin, data set or waypoint that no longer exists throw MapError too. Ids are never 0.
class MapComponent {
public:
    using PinId = int;
    using DataSetId = int;

    virtual ~MapComponent() = default;

    // The control's widget, for the window's layout; null for a component without one.
    virtual QWidget *widget() = 0;
    // Leading number is the component's major version.
    virtual QString versionText() const = 0;
    virtual int mapWidth() const = 0;
    virtual int mapHeight() const = 0;

    // The document.
    virtual bool hasActiveMap() const = 0;
    virtual void openDocument(const QString &path) = 0;
    // 1 = North America, 2 = Europe: the initial view of the new document.
    virtual void newDocument(int regionTemplate) = 0;
    virtual void saveDocumentAs(const QString &path) = 0;
    virtual void saveDocument() = 0;
    virtual void closeDocument() = 0;
    virtual void markSaved() = 0;

    // 1 = kilometres, 0 = miles. Reading it is the readiness probe.
    virtual int units() const = 0;
    virtual void setUnits(int units) = 0;
    virtual void setDirectionsPaneVisible(bool visible) = 0;
    virtual void setPaneSetting(int value) = 0;
    virtual void setNewDocumentSetting(int value) = 0;
    virtual void setMapFlag(bool value) = 0;
    virtual QStringList toolbarNames() const = 0;
    virtual void setToolbarVisible(const QString &name, bool visible) = 0;
    virtual int placeCategoryCount() const = 0;
    virtual void setPlaceCategoryVisible(int index, bool visible) = 0;

    // Data sets of the active document, by position from 0 in the document's order.
    virtual int dataSetCount() const = 0;
    virtual QString dataSetNameAt(int index) const = 0;
    virtual void deleteDataSetAt(int index) = 0;
    virtual DataSetId addPushpinSet(const QString &name) = 0;
    virtual QString dataSetName(DataSetId set) const = 0;
    virtual void setDefaultSymbol(DataSetId set, int symbol) = 0;

    // Geometry.
    virtual MapLocation locationFromCoordinates(double latitude, double longitude, double altitude) const = 0;
    // Great-circle distance in the map's units.
    virtual double distance(const MapLocation &a, const MapLocation &b) const = 0;
    // None off the map.
    virtual std::optional<MapLocation> locationAt(int x, int y) const = 0;
    virtual QPointF pixelOf(const MapLocation &location) const = 0;
    virtual void centreOn(const MapLocation &location) = 0;
    // The view's height above the ground, in the map's units.
    virtual double altitude() const = 0;
    virtual void setAltitude(double altitude) = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;

    // Offline map tiles to draw as the base layer (null: none); the cache outlives the
    // component. A component that cannot draw them ignores this.
    virtual void setTileCache(TileCache *) {}
    // Place names drawn from `gazetteer` (null: none), which outlives the component, while
    // the crew has them shown. Optional for a component.
    virtual void setGazetteer(const Gazetteer *) {}
    virtual void setPlaceNamesShown(bool) {}
    // Night colours (dark land and sea, dimmed tiles). Optional for a component.
    virtual void setNight(bool) {}

    // Pushpins. A new pin goes into the document's default set.
    virtual PinId addPushpin(const MapLocation &location, const QString &name) = 0;
    virtual void movePushpinToDataSet(PinId pin, DataSetId set) = 0;
    virtual QString pushpinName(PinId pin) const = 0;
    virtual void setPushpinName(PinId pin, const QString &name) = 0;
    virtual MapLocation pushpinLocation(PinId pin) const = 0;
    virtual void setPushpinLocation(PinId pin, const MapLocation &location) = 0;
    virtual void setPushpinSymbol(PinId pin, int symbol) = 0;
    // 1 shows the name label.
    virtual void setPushpinDisplayState(PinId pin, int state) = 0;
    virtual void setPushpinHighlight(PinId pin, bool on) = 0;
    // A position that is no longer current: drawn faded, labelled `caption` instead of its
    // name; an empty caption makes it current again. Optional for a component.
    virtual void setPushpinLastKnown(PinId, const QString &) {}
    virtual void selectPushpin(PinId pin) = 0;
    virtual void goToPushpin(PinId pin) = 0;
    virtual void deletePushpin(PinId pin) = 0;

    // The active route; waypoints numbered from 1.
    virtual void clearRoute() = 0;
    virtual int routeWaypointCount() const = 0;
    virtual void addRouteWaypoint(const MapLocation &location, const QString &name) = 0;
    virtual void setRouteWaypointLocation(int number, const MapLocation &location) = 0;
    virtual void calculateRoute() = 0;

    // Where the unit has been, drawn as a trail under the pushpins; null for none. The
    // track must outlive the component or be taken away first. Optional for a component.
    virtual void setTrack(const Track *) {}

    // Events. Before-click: button 1 left, 2 right; x, y in pixels from the map's top-left;
    // setting `cancel` keeps the component from acting on the click.
    std::function<void(int button, int shift, int x, int y, bool &cancel)> beforeClick;
    // The focus leaves the map.
    std::function<void()> validate;
};

// Makes the component inside `parent`; null when it cannot be made (the program then runs
// without a map). The program deletes the component when the map is switched off.
using MapComponentFactory = std::function<MapComponent *(QWidget *parent)>;

} // namespace kavrel
