#pragma once

#include "MapComponent.h"
#include "MapDocument.h"
#include "PlaceLabelLayout.h"
#include "WorldMap.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace kavrel {

class PlaceNameLayer;

// The map component: an offline Web Mercator map of the world with pushpins, a direct
// great-circle route and its directions pane, drawn by us from Natural Earth outlines.
//
// Screen furniture. The zoom buttons (our "Navigation" toolbar) sit at the top-left. The
// component reports a major version below 11, so the program cancels left clicks in the
// 98 x 28 pixel strip at the bottom-left corner: that strip holds our version text and
// nothing that answers a click. The scale bar is at the bottom-right, the directions pane
// at the top-right.
class MapView : public QWidget, public MapComponent {
    Q_OBJECT
public:
    explicit MapView(QWidget *parent = nullptr, QString dataDirectory = WorldMap::defaultDataDirectory());
    ~MapView() override;

    static constexpr double MinAltitudeKm = 0.05;
    static constexpr double MaxAltitudeKm = 40000;

    QWidget *widget() override { return this; }
    QString versionText() const override;
    int mapWidth() const override { return width(); }
    int mapHeight() const override { return height(); }

    bool hasActiveMap() const override { return m_doc.has_value(); }
    void openDocument(const QString &path) override;
    void newDocument(int regionTemplate) override;
    void saveDocumentAs(const QString &path) override;
    void saveDocument() override;
    void closeDocument() override;
    void markSaved() override;

    int units() const override { return m_units; }
    void setUnits(int units) override;
    void setDirectionsPaneVisible(bool visible) override;
    void setPaneSetting(int value) override { m_paneSetting = value; }
    void setNewDocumentSetting(int value) override;
    void setMapFlag(bool value) override { m_mapFlag = value; }
    QStringList toolbarNames() const override;
    void setToolbarVisible(const QString &name, bool visible) override;
    int placeCategoryCount() const override;
    void setPlaceCategoryVisible(int index, bool visible) override;

    int dataSetCount() const override;
    QString dataSetNameAt(int index) const override;
    void deleteDataSetAt(int index) override;
    DataSetId addPushpinSet(const QString &name) override;
    QString dataSetName(DataSetId set) const override;
    void setDefaultSymbol(DataSetId set, int symbol) override;

    MapLocation locationFromCoordinates(double latitude, double longitude, double altitude) const override;
    double distance(const MapLocation &a, const MapLocation &b) const override;
    std::optional<MapLocation> locationAt(int x, int y) const override;
    QPointF pixelOf(const MapLocation &location) const override;
    void centreOn(const MapLocation &location) override;
    double altitude() const override;
    void setAltitude(double altitude) override;
    void zoomIn() override;
    void zoomOut() override;
    void setTileCache(TileCache *cache) override;
    void setGazetteer(const Gazetteer *gazetteer) override;
    void setPlaceNamesShown(bool shown) override;
    void setNight(bool night) override;
    bool night() const { return m_night; }

    PinId addPushpin(const MapLocation &location, const QString &name) override;
    void movePushpinToDataSet(PinId pin, DataSetId set) override;
    QString pushpinName(PinId pin) const override;
    void setPushpinName(PinId pin, const QString &name) override;
    MapLocation pushpinLocation(PinId pin) const override;
    void setPushpinLocation(PinId pin, const MapLocation &location) override;
    void setPushpinSymbol(PinId pin, int symbol) override;
    void setPushpinDisplayState(PinId pin, int state) override;
    void setPushpinHighlight(PinId pin, bool on) override;
    void setPushpinLastKnown(PinId pin, const QString &caption) override;
    void selectPushpin(PinId pin) override;
    void goToPushpin(PinId pin) override;
    void deletePushpin(PinId pin) override;

    void clearRoute() override;
    int routeWaypointCount() const override;
    void addRouteWaypoint(const MapLocation &location, const QString &name) override;
    void setRouteWaypointLocation(int number, const MapLocation &location) override;
    void calculateRoute() override;

    void setTrack(const Track *track) override;

    // What the widget shows, for those who check it.
    bool directionsPaneVisible() const { return m_paneVisible; }
    QStringList directionsLines() const;
    std::optional<PinId> selectedPushpin() const { return m_selected; }
    bool hasWorldData() const { return m_world.hasData(); }
    // The place names the last paint drew; the credits in the corner as it shows them.
    const QList<PlaceLabel> &placeLabels() const;
    QStringList credits() const;
    // Paints the whole map as the widget shows it at its current size.
    void render(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    MapDocument &doc();
    const MapDocument &doc() const;
    Viewport viewport() const;
    double unitKm() const;
    void setView(QPointF worldCentre, double altitudeKm);
    // Keeps the place under `pixel` there while the altitude changes by `factor`.
    void zoomAbout(QPointF pixel, double factor);
    bool offeredClick(QMouseEvent *event);
    QRect zoomInButton() const;
    QRect zoomOutButton() const;
    void changed();
    // Sets one field of a pushpin; nothing is redrawn when it already has that value, so a
    // position report that did not move the unit costs no repaint.
    template <class T>
    void setPin(PinId pin, T MapDocument::Pushpin::*field, const T &value);

    void drawTrail(QPainter &p, const Viewport &v) const;
    void drawFurniture(QPainter &p) const;
    // What the place names leave clear: everything drawn above them or in the corners.
    QList<QRectF> keptClear(const QPainter &p, const QStringList &credits, const QRectF &creditArea) const;

    WorldMap m_world;
    std::optional<MapDocument> m_doc;
    QString m_path;
    bool m_dirty = false;
    int m_nextId = 1;
    MapDocument::View m_view;
    std::optional<PinId> m_selected;
    int m_units = 1;
    bool m_paneVisible = false;
    int m_paneSetting = 0;
    bool m_mapFlag = false;
    QMap<QString, bool> m_toolbars;
    std::vector<bool> m_placeCategories;
    QPointer<TileCache> m_tiles;
    QList<QMetaObject::Connection> m_tileConnections;
    std::optional<QPoint> m_dragFrom;
    QPointF m_dragCentre;
    const Track *m_track = nullptr;
    std::unique_ptr<PlaceNameLayer> m_placeNames;
    bool m_night = false;
};

// The factory the program uses; null when the component cannot be made.
MapComponent *createMapComponent(QWidget *parent);

} // namespace kavrel
