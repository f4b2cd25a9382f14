/*
 * Implements the map control as a Qt widget over a MapDocument. It holds the open document, its
 * file path, a dirty flag and the shown view (centre and altitude in km). Its document, data-set,
 * pushpin and route calls throw MapError on bad input or when no map is open. Edits go through
 * doc() and then changed(), which marks the document dirty, drops a selection whose pin is gone
 * and schedules a repaint. render() lays down the world map, tiles, graticule, trail, route, place
 * names, pushpins, buttons, scale bar, credits and directions. Mouse, wheel and keys pan and zoom
 * through setView() and zoomAbout(), and left and right presses are first offered to the
 * beforeClick callback, which can cancel them.
 */
#include "MapView.h"

#include "CreditsPainter.h"
#include "DirectionsPainter.h"
#include "GraticulePainter.h"
#include "MapGeometry.h"
#include "Paths.h"
#include "PlaceNameLayer.h"
#include "PushpinPainter.h"
#include "RoutePainter.h"
#include "TileCache.h"
#include "TileLayer.h"
#include "Track.h"
#include "TrailPainter.h"

#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

const QString Version = QStringLiteral("1.0 Kavrel Map");
const QStringList Toolbars = {"Navigation", "Standard", "Drawing"};
const QStringList PlaceCategories = {"Airports", "Fuel stations", "Hospitals", "Police stations", "Rest areas"};


geo::LatLon latLon(const MapLocation &l)
{
    return {l.latitude, l.longitude};
}

int symbolNumber(int number)
{
    // Symbol numbers outside 1 to 255 are refused before any pin or data set is touched.
    if (number < 1 || number > 255)
        throw MapError{QStringLiteral("There is no symbol number %1").arg(number)};
    return number;
}

QString compassPoint(double bearing)
{
    static const char *const names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Rounds to the nearest of eight 45° sectors: 359.6° gives floor(8.49) = 8, and % 8 wraps that
    // back to N.
    return QLatin1String(names[int(std::floor(bearing / 45 + 0.5)) % 8]);
}

} // namespace

MapView::MapView(QWidget *parent, QString dataDirectory)
    : QWidget(parent), m_world(std::move(dataDirectory)), m_placeCategories(PlaceCategories.size(), true),
      m_placeNames(std::make_unique<PlaceNameLayer>())
{
    // Every toolbar and every place category starts visible.
    for (const QString &t : Toolbars)
        m_toolbars.insert(t, true);
    // Before any document is open, the control looks at latitude 20, longitude 0 from the greatest
    // altitude.
    m_view = {20, 0, MaxAltitudeKm};
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Map"));
    setMouseTracking(false);
    setMinimumSize(120, 90);
    // render() fills every pixel with either the sea band or the off-map strips, so Qt need not
    // erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MapView::~MapView() = default;

QString MapView::versionText() const
{
    return Version;
}

// ---- the document ------------------------------------------------------------------------

MapDocument &MapView::doc()
{
    // Shares the const overload's check, so both overloads throw when no map is open.
    return const_cast<MapDocument &>(std::as_const(*this).doc());
}

const MapDocument &MapView::doc() const
{
    // Many methods call doc() only for this throw, before they touch any state.
    if (!m_doc)
        throw MapError{QStringLiteral("No map is open")};
    return *m_doc;
}

void MapView::changed()
{
    m_dirty = true;
    // pushpin() throws for an id no longer in the document, and that is how a selection whose pin
    // was deleted gets cleared.
    if (m_selected && m_doc) {
        try {
            m_doc->pushpin(*m_selected);
        } catch (const MapError &) {
            m_selected.reset();
        }
    }
    update();
}

void MapView::openDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MapError{QStringLiteral("Could not read the map (%1)").arg(file.errorString())};
    // The file is parsed into a local first, so if reading or fromJson throws, the open document,
    // path and view stay as they were. The current id counter is passed in and then kept, so ids
    // continue rather than restart.
    MapDocument loaded = MapDocument::fromJson(file.readAll(), m_doc ? m_doc->nextId() : m_nextId);
    m_nextId = loaded.nextId();
    m_doc = std::move(loaded);
    m_path = path;
    m_dirty = false;
    m_selected.reset();
    m_view = m_doc->view;
    // A view we could not show is brought within reach; the next save keeps it so.
    m_view.latitude = std::clamp(m_view.latitude, -geo::MaxLatitude, geo::MaxLatitude);
    m_view.altitudeKm = std::clamp(m_view.altitudeKm, MinAltitudeKm, MaxAltitudeKm);
    update();
}

void MapView::newDocument(int regionTemplate)
{
    // Each template is just where a new map starts looking.
    MapDocument::View view;
    if (regionTemplate == 1)
        view = {45, -100, 6000};
    else if (regionTemplate == 2)
        view = {52, 12, 4000};
    else
        throw MapError{QStringLiteral("There is no map template %1").arg(regionTemplate)};
    if (m_doc)
        m_nextId = m_doc->nextId();
    // The new document continues from the id counter of the one it replaces, or from the kept
    // counter when none is open.
    m_doc.emplace(m_nextId);
    m_doc->view = view;
    m_view = view;
    m_path.clear();
    m_selected.reset();
    // A new document counts as unsaved at once, because it has no file yet.
    m_dirty = true;
    update();
}

void MapView::saveDocumentAs(const QString &path)
{
    MapDocument &d = doc();
    // The shown view is stored with the document, so reopening the file returns to the same place.
    d.view = m_view;
    QSaveFile file(path);
    const QByteArray json = d.toJson();
    // QSaveFile writes to a temporary file, and only commit() replaces the target. Any failed
    // step, including a short write, therefore leaves the old file in place and throws with the
    // file's error text. m_path and the dirty flag change only after success.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnlyFile) || file.write(json) != json.size()
        || !file.commit())
        throw MapError{QStringLiteral("Could not save the map (%1)").arg(file.errorString())};
    m_path = path;
    m_dirty = false;
}

void MapView::saveDocument()
{
    // Throws "No map is open" before the missing-file-name check is reached.
    doc();
    if (m_path.isEmpty())
        throw MapError{QStringLiteral("The map has no file name yet")};
    saveDocumentAs(m_path);
}

void MapView::closeDocument()
{
    // The id counter survives closing, so the next new or opened document continues it.
    m_nextId = doc().nextId();
    m_doc.reset();
    m_path.clear();
    m_selected.reset();
    m_dirty = false;
    update();
}

void MapView::markSaved()
{
    doc();
    m_dirty = false;
}

// ---- control settings --------------------------------------------------------------------

void MapView::setUnits(int units)
{
    if (units != 0 && units != 1)
        throw MapError{QStringLiteral("Units are 0 (miles) or 1 (kilometres), not %1").arg(units)};
    m_units = units;
    update();
}

void MapView::setDirectionsPaneVisible(bool visible)
{
    m_paneVisible = visible;
    update();
}

void MapView::setNewDocumentSetting(int value)
{
    doc().newDocumentSetting = value;
    changed();
}

QStringList MapView::toolbarNames() const
{
    return Toolbars;
}

void MapView::setToolbarVisible(const QString &name, bool visible)
{
    if (!m_toolbars.contains(name))
        throw MapError{QStringLiteral("There is no toolbar named %1").arg(name)};
    m_toolbars[name] = visible;
    update();
}

int MapView::placeCategoryCount() const
{
    return int(m_placeCategories.size());
}

void MapView::setPlaceCategoryVisible(int index, bool visible)
{
    if (index < 0 || index >= placeCategoryCount())
        throw MapError{QStringLiteral("There is no place category %1").arg(index)};
    m_placeCategories[size_t(index)] = visible;
}

// ---- data sets ---------------------------------------------------------------------------

int MapView::dataSetCount() const
{
    return int(doc().dataSets().size());
}

QString MapView::dataSetNameAt(int index) const
{
    return doc().dataSetAt(index).name;
}

void MapView::deleteDataSetAt(int index)
{
    doc().deleteDataSetAt(index);
    changed();
}

MapView::DataSetId MapView::addPushpinSet(const QString &name)
{
    const DataSetId id = doc().addDataSet(name);
    changed();
    return id;
}

QString MapView::dataSetName(DataSetId set) const
{
    return doc().dataSet(set).name;
}

void MapView::setDefaultSymbol(DataSetId set, int symbol)
{
    doc().dataSet(set).defaultSymbol = symbolNumber(symbol);
    changed();
}

// ---- geometry ----------------------------------------------------------------------------

double MapView::unitKm() const
{
    return m_units == 1 ? 1.0 : geo::KmPerMile;
}

// The altitude is the ground distance the view's height spans at its centre, so it stays
// what it says when the view moves north or south.
Viewport MapView::viewport() const
{
    // Held at 1 or more so that a zero-height widget does not divide by zero.
    const double h = std::max(height(), 1);
    const double groundKmPerPixel = m_view.altitudeKm / h;
    const double cosLat = std::cos(std::clamp(m_view.latitude, -geo::MaxLatitude, geo::MaxLatitude) * geo::Pi / 180);
    // Example: 6000 km over 600 pixels is 10 km per pixel. At latitude 60 the cosine is 0.5, which
    // halves the divisor, so each pixel spans twice as many world units as at the equator.
    return {geo::project(m_view.latitude, m_view.longitude), groundKmPerPixel / (cosLat * geo::WorldWidthKm), size()};
}

void MapView::setView(QPointF worldCentre, double altitudeKm)
{
    // The world's y is held between its top (0) and bottom (1) edges before it is turned back into
    // latitude and longitude, and the altitude is held within range. Only an open document is
    // marked dirty.
    const geo::LatLon c = geo::unproject({worldCentre.x(), std::clamp(worldCentre.y(), 0.0, 1.0)});
    m_view = {c.latitude, c.longitude, std::clamp(altitudeKm, MinAltitudeKm, MaxAltitudeKm)};
    if (m_doc)
        m_dirty = true;
    update();
}

void MapView::zoomAbout(QPointF pixel, double factor)
{
    // The world point under `pixel` before zooming. Each round places the centre so that this
    // point stays under the same pixel at the new scale.
    const QPointF anchor = viewport().toWorld(pixel);
    const double altitudeKm = std::clamp(m_view.altitudeKm * factor, MinAltitudeKm, MaxAltitudeKm);
    // The scale depends on the centre's latitude, which moves with the centre: a few rounds
    // settle it well below a pixel.
    for (int round = 0; round < 4; ++round) {
        const Viewport v = viewport();
        // The current scale multiplied by the altitude ratio; a factor of 0.5, for example, halves
        // it.
        const double upp = v.unitsPerPixel * altitudeKm / m_view.altitudeKm;
        setView(anchor - (pixel - QPointF(width() / 2.0, height() / 2.0)) * upp, altitudeKm);
    }
}

MapLocation MapView::locationFromCoordinates(double latitude, double longitude, double altitude) const
{
    doc();
    // Written as a negated in-range test so that a NaN, for which every comparison is false, is
    // refused too.
    if (!(std::abs(latitude) <= 90 && std::abs(longitude) <= 180 && std::isfinite(altitude)))
        throw MapError{QStringLiteral("The coordinates %1, %2 are not on Earth").arg(latitude).arg(longitude)};
    return {latitude, longitude, altitude};
}

double MapView::distance(const MapLocation &a, const MapLocation &b) const
{
    doc();
    // Great-circle km divided by the km in one display unit, so the result is in kilometres when
    // units are 1 and in miles otherwise.
    return geo::greatCircleKm(latLon(a), latLon(b)) / unitKm();
}

std::optional<MapLocation> MapView::locationAt(int x, int y) const
{
    doc();
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return std::nullopt;
    const QPointF w = viewport().toWorld(QPointF(x, y));
    // Points above the world's top edge or below its bottom edge (the off-map strips) have no
    // location.
    if (w.y() < 0 || w.y() > 1)
        return std::nullopt;
    const geo::LatLon l = geo::unproject(w);
    // The altitude returned is the view's own, in display units.
    return MapLocation{l.latitude, l.longitude, altitude()};
}

// The copy of the world nearest the centre.
static QPointF pixelIn(const Viewport &v, double latitude, double longitude)
{
    QPointF w = geo::project(latitude, longitude);
    // Shifts the point by whole world widths. With the centre at x 0.98 and the point at 0.02,
    // round(0.96) = 1 moves the point to 1.02, just right of centre, instead of a world away on
    // the left.
    w.rx() += std::round(v.centre.x() - w.x());
    return v.toPixel(w);
}

QPointF MapView::pixelOf(const MapLocation &location) const
{
    doc();
    return pixelIn(viewport(), location.latitude, location.longitude);
}

void MapView::centreOn(const MapLocation &location)
{
    doc();
    // Only latitude is clamped; longitude is kept as given.
    m_view.latitude = std::clamp(location.latitude, -geo::MaxLatitude, geo::MaxLatitude);
    m_view.longitude = location.longitude;
    m_dirty = true;
    update();
}

double MapView::altitude() const
{
    doc();
    return m_view.altitudeKm / unitKm();
}

void MapView::setAltitude(double altitude)
{
    doc();
    if (!std::isfinite(altitude))
        throw MapError{QStringLiteral("The altitude is not a number")};
    // The altitude arrives in display units and is stored in km, within the control's range.
    m_view.altitudeKm = std::clamp(altitude * unitKm(), MinAltitudeKm, MaxAltitudeKm);
    m_dirty = true;
    update();
}

void MapView::zoomIn()
{
    doc();
    // Zooms about the widget's centre; a factor of 0.5 halves the altitude.
    zoomAbout(QPointF(width() / 2.0, height() / 2.0), 0.5);
}

void MapView::zoomOut()
{
    doc();
    zoomAbout(QPointF(width() / 2.0, height() / 2.0), 2);
}

void MapView::setTileCache(TileCache *cache)
{
    if (cache == m_tiles)
        return;
    // Connections to the previous cache are dropped, so its signals no longer repaint this view.
    for (const QMetaObject::Connection &c : m_tileConnections)
        disconnect(c);
    m_tileConnections.clear();
    m_tiles = cache;
    if (m_tiles) {
        const auto repaint = [this] { update(); };
        m_tileConnections << connect(m_tiles, &TileCache::tileReady, this, repaint)
                          << connect(m_tiles, &TileCache::packChanged, this, repaint);
    }
    update();
}

void MapView::setGazetteer(const Gazetteer *gazetteer)
{
    m_placeNames->setGazetteer(gazetteer);
    update();
}

void MapView::setNight(bool night)
{
    if (night == m_night)
        return;
    m_night = night;
    m_placeNames->setNight(night);
    update();
}

void MapView::setPlaceNamesShown(bool shown)
{
    if (shown == m_placeNames->shown())
        return;
    m_placeNames->setShown(shown);
    update();
}

const QList<PlaceLabel> &MapView::placeLabels() const
{
    return m_placeNames->labels();
}

QStringList MapView::credits() const
{
    QStringList lines;
    if (m_tiles && m_tiles->pack())
        lines << m_tiles->pack()->info().attribution;
    if (m_placeNames->active())
        lines << PlaceNameLayer::credit();
    // Drops empty attributions, so a pack without one adds no blank line.
    lines.removeAll(QString());
    return lines;
}

// ---- pushpins ----------------------------------------------------------------------------

template <class T>
void MapView::setPin(PinId pin, T MapDocument::Pushpin::*field, const T &value)
{
    MapDocument::Pushpin &p = doc().pushpin(pin);
    // An unchanged value neither marks the document dirty nor repaints.
    if (p.*field == value)
        return;
    p.*field = value;
    changed();
}

MapView::PinId MapView::addPushpin(const MapLocation &location, const QString &name)
{
    const PinId id = doc().addPushpin(location, name);
    changed();
    return id;
}

void MapView::movePushpinToDataSet(PinId pin, DataSetId set)
{
    doc().movePushpin(pin, set);
    changed();
}

QString MapView::pushpinName(PinId pin) const
{
    return doc().pushpin(pin).name;
}

void MapView::setPushpinName(PinId pin, const QString &name)
{
    setPin(pin, &MapDocument::Pushpin::name, name);
}

MapLocation MapView::pushpinLocation(PinId pin) const
{
    return doc().pushpin(pin).location;
}

void MapView::setPushpinLocation(PinId pin, const MapLocation &location)
{
    setPin(pin, &MapDocument::Pushpin::location, location);
}

void MapView::setPushpinSymbol(PinId pin, int symbol)
{
    setPin(pin, &MapDocument::Pushpin::symbol, symbolNumber(symbol));
}

void MapView::setPushpinDisplayState(PinId pin, int state)
{
    // Only state 1 shows the label; any other value hides it.
    setPin(pin, &MapDocument::Pushpin::labelShown, state == 1);
}

void MapView::setPushpinHighlight(PinId pin, bool on)
{
    setPin(pin, &MapDocument::Pushpin::highlighted, on);
}

void MapView::setPushpinLastKnown(PinId pin, const QString &caption)
{
    setPin(pin, &MapDocument::Pushpin::lastKnownCaption, caption);
}

void MapView::selectPushpin(PinId pin)
{
    // Called for its throw, so an unknown pin is never selected.
    doc().pushpin(pin);
    m_selected = pin;
    update();
}

void MapView::goToPushpin(PinId pin)
{
    centreOn(doc().pushpin(pin).location);
}

void MapView::deletePushpin(PinId pin)
{
    doc().deletePushpin(pin);
    changed();
}

// ---- route -------------------------------------------------------------------------------

void MapView::clearRoute()
{
    doc().clearRoute();
    changed();
}

int MapView::routeWaypointCount() const
{
    return int(doc().route().size());
}

void MapView::addRouteWaypoint(const MapLocation &location, const QString &name)
{
    doc().addWaypoint(location, name);
    changed();
}

void MapView::setRouteWaypointLocation(int number, const MapLocation &location)
{
    doc().setWaypointLocation(number, location);
    changed();
}

void MapView::calculateRoute()
{
    doc().calculateRoute();
    changed();
}

QStringList MapView::directionsLines() const
{
    // Unlike the other route calls, this one also answers when no map is open.
    if (!m_doc || !m_doc->routeCalculated())
        return {QStringLiteral("No route calculated.")};
    const QString unit = m_units == 1 ? QStringLiteral("km") : QStringLiteral("mi");
    const auto &stops = m_doc->route();
    QStringList lines;
    double total = 0;
    // One line per leg from stop i-1 to stop i, numbered from 1. A route with fewer than two stops
    // yields only the total, 0.0.
    for (size_t i = 1; i < stops.size(); ++i) {
        const geo::LatLon a = latLon(stops[i - 1].location), b = latLon(stops[i].location);
        const double d = geo::greatCircleKm(a, b) / unitKm();
        const double bearing = geo::initialBearing(a, b);
        total += d;
        lines << QStringLiteral("%1. %2 to %3: %4 %5, heading %6° %7")
                     .arg(i)
                     .arg(stops[i - 1].name, stops[i].name)
                     .arg(d, 0, 'f', 1)
                     .arg(unit)
                     .arg(int(std::lround(bearing)) % 360, 3, 10, QLatin1Char('0'))
                     .arg(compassPoint(bearing));
    }
    lines << QStringLiteral("Total: %1 %2").arg(total, 0, 'f', 1).arg(unit);
    lines << QStringLiteral("Direct route: the map has no road data.");
    return lines;
}

// ---- drawing -----------------------------------------------------------------------------

void MapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    render(p);
    // Names left for the next frame.
    if (!m_placeNames->complete())
        update();
}

void MapView::render(QPainter &p) const
{
    const Viewport v = viewport();
    // The pixel rows of the world's top (y 0) and bottom (y 1). The sea band is clipped to the
    // widget, and whatever lies above or below it is painted as off-map.
    const double top = v.toPixel({0, 0}).y(), bottom = v.toPixel({0, 1}).y();
    const QRectF sea = QRectF(0, top, width(), bottom - top).intersected(rect());
    const MapColours &colours = mapColours(m_night);
    p.fillRect(sea, colours.sea);
    if (sea != QRectF(rect())) {
        p.fillRect(QRectF(0, 0, width(), sea.top()), colours.offMap);
        p.fillRect(QRectF(0, sea.bottom(), width(), height() - sea.bottom()), colours.offMap);
    }
    m_world.draw(p, v, colours);
    // Offline tiles over the world map where they cover the view, under all the rest; at
    // night under a dimming layer, as their own colours are made for the day.
    if (m_tiles && paintTiles(p, *m_tiles, TileView::fromScale(v.centre, v.unitsPerPixel, size())) > 0
        && colours.tileDimming.alpha() > 0)
        p.fillRect(rect(), colours.tileDimming);
    const QList<QRectF> degrees = paintGraticule(p, v, colours);
    drawTrail(p, v);
    if (m_doc)
        paintRoute(p, m_doc->route(), m_doc->routeCalculated(), v, [this](const MapLocation &l) { return pixelOf(l); });
    // The credits sit above the scale bar.
    const QStringList shownCredits = credits();
    const QRectF creditArea(0, 0, width() - 8, height() - 36);
    // While the layer is active, place names are kept off the buttons, scale bar, credits, pane,
    // route stops, pushpins and graticule labels.
    m_placeNames->paint(p, v, m_placeNames->active() ? keptClear(p, shownCredits, creditArea) + degrees : QList<QRectF>());
    if (m_doc)
        paintPushpins(p, m_doc->dataSets(), [this](const MapLocation &l) { return pixelOf(l); }, m_selected, rect(),
                      colours);
    drawFurniture(p);
    paintCredits(p, shownCredits, creditArea, colours);
    if (m_paneVisible)
        paintDirections(p, directionsLines(), size(), colours);
}

QList<QRectF> MapView::keptClear(const QPainter &p, const QStringList &shownCredits, const QRectF &creditArea) const
{
    QList<QRectF> clear;
    if (m_toolbars.value("Navigation"))
        clear << zoomInButton() << zoomOutButton();
    // The version strip and the longest scale bar with its text.
    clear << QRectF(4, height() - 24, 94, 20) << QRectF(width() - 172, height() - 32, 172, 24);
    clear << creditBoxes(p.font(), shownCredits, creditArea);
    if (m_paneVisible)
        clear << directionsPaneBox(p.font(), directionsLines(), size());
    if (m_doc) {
        const auto pixel = [this](const MapLocation &l) { return pixelOf(l); };
        clear << routeStopFootprints(p, m_doc->route(), pixel);
        clear << pushpinFootprints(p, m_doc->dataSets(), pixel, m_selected, rect());
    }
    return clear;
}

void MapView::setTrack(const Track *track)
{
    m_track = track;
    update();
}

void MapView::drawTrail(QPainter &p, const Viewport &v) const
{
    if (!m_doc || !m_track)
        return;
    // The trail uses pixelIn with the viewport already computed, so each point lands on the world
    // copy nearest the centre.
    paintTrail(p, *m_track, [&v](double latitude, double longitude) { return pixelIn(v, latitude, longitude); },
               m_track->now());
}

QRect MapView::zoomInButton() const
{
    return {8, 8, 28, 28};
}

QRect MapView::zoomOutButton() const
{
    return {8, 40, 28, 28};
}

void MapView::drawFurniture(QPainter &p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const MapColours &colours = mapColours(m_night);
    if (m_toolbars.value("Navigation")) {
        // Both buttons share one drawing; only the plus button adds the vertical stroke.
        for (const auto &[box, plus] : {std::pair{zoomInButton(), true}, std::pair{zoomOutButton(), false}}) {
            p.setPen(QPen(colours.buttonEdge, 1));
            p.setBrush(colours.buttonFace);
            p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setPen(QPen(colours.buttonMark, 2));
            const QPointF c = QRectF(box).center();
            p.drawLine(c - QPointF(7, 0), c + QPointF(7, 0));
            if (plus)
                p.drawLine(c - QPointF(0, 7), c + QPointF(0, 7));
        }
    }
    // The version sits in the bottom-left strip whose clicks the program cancels.
    QFont f = p.font();
    f.setPointSizeF(7.5);
    p.setFont(f);
    p.setPen(colours.furnitureText);
    p.drawText(QRect(4, height() - 24, 94, 20), Qt::AlignLeft | Qt::AlignVCenter, Version);

    // Scale bar: the longest 1, 2 or 5 times a power of ten that fits in 120 pixels.
    const Viewport v = viewport();
    const double cosLat = std::cos(std::clamp(m_view.latitude, -geo::MaxLatitude, geo::MaxLatitude) * geo::Pi / 180);
    // Turns the world-unit scale back into ground km at the view's latitude, then into display
    // units.
    const double unitsPerPixel = v.unitsPerPixel * geo::WorldWidthKm * cosLat / unitKm();
    const double most = 120 * unitsPerPixel;
    const double magnitude = std::pow(10, std::floor(std::log10(most)));
    // Example: at 0.35 km per pixel, most = 42 and magnitude = 10. Since 42 is under 50 but at
    // least 20, the bar is 20 km, drawn 20 / 0.35 ≈ 57 pixels long.
    const double length = most >= 5 * magnitude ? 5 * magnitude : most >= 2 * magnitude ? 2 * magnitude : magnitude;
    const double pixels = length / unitsPerPixel;
    const QPointF right(width() - 12, height() - 10);
    const QPointF left = right - QPointF(pixels, 0);
    p.setPen(QPen(colours.furnitureText, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(left, right);
    p.drawLine(left, left - QPointF(0, 6));
    p.drawLine(right, right - QPointF(0, 6));
    p.drawText(QRectF(left.x() - 40, right.y() - 22, pixels + 80, 14), Qt::AlignCenter,
               QStringLiteral("%1 %2").arg(QString::number(length, 'g', 12), m_units == 1 ? "km" : "mi"));
    p.restore();
}

// ---- input -------------------------------------------------------------------------------

// The program sees every left and right press first and may keep us from acting on it.
bool MapView::offeredClick(QMouseEvent *event)
{
    // Only left (1) and right (2) presses are offered; other buttons, or a missing callback, go
    // ahead uncancelled.
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    if (button == 0 || !beforeClick)
        return true;
    const Qt::KeyboardModifiers m = event->modifiers();
    // Modifier bits are Shift 1, Ctrl 2 and Alt 4, so Ctrl+Shift gives 3.
    const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
    bool cancel = false;
    const QPoint at = event->position().toPoint();
    beforeClick(button, shift, at.x(), at.y(), cancel);
    return !cancel;
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    // A cancelled press does nothing further, not even start a drag. Right presses stop here once
    // they have been offered.
    if (!offeredClick(event) || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (m_toolbars.value("Navigation")) {
        if (zoomInButton().contains(at))
            return zoomAbout(QPointF(width() / 2.0, height() / 2.0), 0.5);
        if (zoomOutButton().contains(at))
            return zoomAbout(QPointF(width() / 2.0, height() / 2.0), 2);
    }
    if (m_doc) {
        for (const MapDocument::DataSet &set : m_doc->dataSets())
            for (const MapDocument::Pushpin &pin : set.pins)
                if (QLineF(pixelOf(pin.location) - QPointF(0, 8), at).length() < 14) {
                    m_selected = pin.id;
                    update();
                }
    }
    // A press on a pin also starts a drag. The centre at the moment of the press is the base that
    // every move is measured from.
    m_dragFrom = at;
    m_dragCentre = viewport().centre;
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF moved = event->position() - QPointF(*m_dragFrom);
    const Viewport v = viewport();
    // Scale of the press, so the ground follows the pointer.
    const double upp = v.unitsPerPixel * std::cos(m_view.latitude * geo::Pi / 180)
        / std::cos(geo::unproject(m_dragCentre).latitude * geo::Pi / 180);
    // The view is set from the press-time centre, not the last move's, so rounding does not build
    // up over many moves.
    setView(m_dragCentre - moved * upp, m_view.altitudeKm);
}

void MapView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!offeredClick(event) || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (zoomInButton().contains(at) || zoomOutButton().contains(at))
        return mousePressEvent(event);
    zoomAbout(event->position(), 0.5);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // A standard notch is 120. One notch forward gives 2^-1, halving the altitude; one notch back
    // doubles it.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAbout(event->position(), std::pow(2, -steps));
    event->accept();
}

void MapView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key offers the view's centre as a right click there would.
    if (event->reason() != QContextMenuEvent::Keyboard || !beforeClick)
        return QWidget::contextMenuEvent(event);
    bool cancel = false;
    // The cancel flag is not read, because nothing follows the offer.
    beforeClick(2, 0, width() / 2, height() / 2, cancel);
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    const Viewport v = viewport();
    // A quarter of the widget in world units. Up lowers world y, moving the view toward the map's
    // top edge.
    const QPointF quarter(width() / 4.0 * v.unitsPerPixel, height() / 4.0 * v.unitsPerPixel);
    switch (event->key()) {
    case Qt::Key_Left: return setView(v.centre - QPointF(quarter.x(), 0), m_view.altitudeKm);
    case Qt::Key_Right: return setView(v.centre + QPointF(quarter.x(), 0), m_view.altitudeKm);
    case Qt::Key_Up: return setView(v.centre - QPointF(0, quarter.y()), m_view.altitudeKm);
    case Qt::Key_Down: return setView(v.centre + QPointF(0, quarter.y()), m_view.altitudeKm);
    case Qt::Key_Plus:
    // Equal is accepted alongside Plus, so the unshifted key also zooms in.
    case Qt::Key_Equal: return zoomAbout(QPointF(width() / 2.0, height() / 2.0), 0.5);
    case Qt::Key_Minus: return zoomAbout(QPointF(width() / 2.0, height() / 2.0), 2);
    default: QWidget::keyPressEvent(event);
    }
}

void MapView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Losing focus runs the validate callback when one is set.
    if (validate)
        validate();
}

MapComponent *createMapComponent(QWidget *parent)
{
    // Hands the widget out through the MapComponent interface; when `parent` is set, Qt deletes
    // the widget together with its parent.
    return new MapView(parent);
}

} // namespace kavrel
