/*
 * The fake map keeps its whole document in member fields. Most setters go through record, which
 * checks failing and then appends the call to calls; read-only queries use check alone, so they
 * can fail without leaving a trace. needDocument makes document operations throw MapError while no
 * document is active. Data sets and pins take their ids from one counter, so the two kinds never
 * share an id. FakeMapFactory builds these maps for the program and keeps a pointer to each so
 * tests can reach the one in use.
 */
#pragma once

#include "MapComponent.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace kavrel::test {

// A map component that records every call the program makes and keeps a small document:
// data sets, pushpins, the route and a view. The view is a plain grid of one pixel per
// degree around its centre, so tests can put a pushpin on an exact pixel. Documents are
// real files (a little JSON); a file that does not parse fails to open. `failing` names
// operations that throw MapError: "newDocument" fails every template, "newDocument 1" only
// the first.
class FakeMap final : public MapComponent {
public:
    // A pushpin as the fake stores it; set stays 0, which matches no data set, until
    // movePushpinToDataSet assigns one.
    struct Pin {
        QString name;
        MapLocation location;
        int symbol = 0;
        int displayState = 0;
        bool highlight = false;
        DataSetId set = 0;
        QString lastKnown; // the caption of a position no longer current
    };
    // id comes from the shared counter; defaultSymbol changes only through setDefaultSymbol.
    struct DataSet {
        DataSetId id;
        QString name;
        int defaultSymbol = 0;
    };

    // Each recorded call as "op" or "op arg", in call order.
    QStringList calls;
    // Matched against "op" and, when there is an argument, "op arg"; "newDocument 1" therefore
    // fails only newDocument(1).
    QSet<QString> failing;
    QString version = QStringLiteral("1.0");
    // Pixels and degrees at once, since the view is one pixel per degree.
    int width = 400;
    int height = 200;

    bool active = false;
    int regionTemplate = 0;
    QString documentPath;
    int unitsValue = 0;
    bool directionsPane = true;
    // std::map keeps the names sorted, so toolbarNames lists them alphabetically;
    // setToolbarVisible with a new name adds it.
    std::map<QString, bool> toolbars{{QStringLiteral("Standard"), true},
                                     {QStringLiteral("Navigation"), false},
                                     {QStringLiteral("Drawing"), true}};
    // setPlaceCategoryVisible uses at, so an index past these three throws std::out_of_range
    // rather than MapError.
    std::vector<bool> placeCategories = std::vector<bool>(3, true);
    std::vector<DataSet> dataSets;
    std::map<PinId, Pin> pins;
    std::vector<std::pair<QString, MapLocation>> route;
    bool routeCalculated = false;
    MapLocation centre;
    // zoomIn halves it and zoomOut doubles it.
    double viewAltitude = 50;

    QWidget *widget() override { return nullptr; }
    QString versionText() const override { return version; }
    int mapWidth() const override { return width; }
    int mapHeight() const override { return height; }

    bool hasActiveMap() const override
    {
        check(QStringLiteral("hasActiveMap"));
        return active;
    }
    // Recorded before the file is read, so a failed open still shows in calls. An unreadable file,
    // or one whose "format" is not 1 (any text that is not JSON reads as 0), throws and leaves the
    // current document alone. Example: {"format":1,"template":2,"dataSets":["A","B"]} opens with
    // template 2 and two empty data sets under fresh ids.
    void openDocument(const QString &path) override
    {
        record(QStringLiteral("openDocument"), path);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw MapError{QStringLiteral("Cannot open %1").arg(path)};
        const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        if (doc.value(QStringLiteral("format")).toInt() != 1)
            throw MapError{QStringLiteral("Not a map document")};
        clearDocument();
        regionTemplate = doc.value(QStringLiteral("template")).toInt();
        for (const QJsonValue &name : doc.value(QStringLiteral("dataSets")).toArray())
            dataSets.push_back({m_nextId++, name.toString()});
        documentPath = path;
        active = true;
    }
    // Leaves documentPath empty until saveDocumentAs gives one.
    void newDocument(int t) override
    {
        record(QStringLiteral("newDocument"), QString::number(t));
        clearDocument();
        regionTemplate = t;
        documentPath.clear();
        active = true;
    }
    void saveDocumentAs(const QString &path) override
    {
        record(QStringLiteral("saveDocumentAs"), path);
        needDocument();
        // Written before documentPath changes, so a failed write keeps the old path.
        write(path);
        documentPath = path;
    }
    void saveDocument() override
    {
        record(QStringLiteral("saveDocument"));
        needDocument();
        write(documentPath);
    }
    void closeDocument() override
    {
        record(QStringLiteral("closeDocument"));
        clearDocument();
        active = false;
    }
    void markSaved() override { record(QStringLiteral("markSaved")); }

    int units() const override
    {
        check(QStringLiteral("units"));
        needDocument();
        return unitsValue;
    }
    void setUnits(int u) override
    {
        record(QStringLiteral("setUnits"), QString::number(u));
        unitsValue = u;
    }
    void setDirectionsPaneVisible(bool v) override
    {
        record(QStringLiteral("setDirectionsPaneVisible"), flag(v));
        directionsPane = v;
    }
    void setPaneSetting(int v) override { record(QStringLiteral("setPaneSetting"), QString::number(v)); }
    void setNewDocumentSetting(int v) override { record(QStringLiteral("setNewDocumentSetting"), QString::number(v)); }
    void setMapFlag(bool v) override { record(QStringLiteral("setMapFlag"), flag(v)); }
    QStringList toolbarNames() const override
    {
        QStringList names;
        for (const auto &t : toolbars)
            names << t.first;
        return names;
    }
    void setToolbarVisible(const QString &name, bool v) override
    {
        record(QStringLiteral("setToolbarVisible"), name + u' ' + flag(v));
        toolbars[name] = v;
    }
    int placeCategoryCount() const override { return int(placeCategories.size()); }
    void setPlaceCategoryVisible(int index, bool v) override
    {
        record(QStringLiteral("setPlaceCategoryVisible"), QString::number(index));
        placeCategories.at(index) = v;
    }

    int dataSetCount() const override
    {
        needDocument();
        return int(dataSets.size());
    }
    QString dataSetNameAt(int index) const override { return dataSets.at(index).name; }
    // Also removes each pin of that set; a bad index throws from at after the call is recorded.
    void deleteDataSetAt(int index) override
    {
        record(QStringLiteral("deleteDataSetAt"), QString::number(index));
        const DataSetId id = dataSets.at(index).id;
        dataSets.erase(dataSets.begin() + index);
        std::erase_if(pins, [id](const auto &p) { return p.second.set == id; });
    }
    DataSetId addPushpinSet(const QString &name) override
    {
        record(QStringLiteral("addPushpinSet"), name);
        needDocument();
        dataSets.push_back({m_nextId, name});
        // Returns the new set's id, then advances the counter.
        return m_nextId++;
    }
    QString dataSetName(DataSetId set) const override { return findSet(set).name; }
    void setDefaultSymbol(DataSetId set, int symbol) override
    {
        record(QStringLiteral("setDefaultSymbol"), QString::number(symbol));
        findSet(set).defaultSymbol = symbol;
    }

    MapLocation locationFromCoordinates(double lat, double lon, double alt) const override
    {
        check(QStringLiteral("locationFromCoordinates"));
        needDocument();
        return {lat, lon, alt};
    }
    double distance(const MapLocation &a, const MapLocation &b) const override
    {
        // Haversine distance on the mean Earth radius, in kilometres when units is 1 and miles
        // otherwise. Example: one degree of latitude apart at units 1 gives about 111.19.
        const double r = unitsValue == 1 ? 6371.0088 : 3958.7613;
        const double rad = M_PI / 180;
        const double h = std::pow(std::sin((b.latitude - a.latitude) * rad / 2), 2) +
                         std::cos(a.latitude * rad) * std::cos(b.latitude * rad) *
                             std::pow(std::sin((b.longitude - a.longitude) * rad / 2), 2);
        return 2 * r * std::asin(std::sqrt(h));
    }
    // Beyond the poles there is nothing.
    std::optional<MapLocation> locationAt(int x, int y) const override
    {
        check(QStringLiteral("locationAt"));
        // Example with centre 0,0 and a 400 by 200 view: pixel (250, 40) gives latitude 60,
        // longitude 50; any y below 10 goes past 90 and gives nothing. Longitude is not wrapped.
        const double lat = centre.latitude + (height / 2.0 - y);
        const double lon = centre.longitude + (x - width / 2.0);
        if (std::abs(lat) > 90)
            return std::nullopt;
        return MapLocation{lat, lon, 0};
    }
    QPointF pixelOf(const MapLocation &l) const override
    {
        check(QStringLiteral("pixelOf"));
        // The inverse of locationAt, without a range check, so places off the view give pixels
        // outside the widget.
        return {width / 2.0 + (l.longitude - centre.longitude), height / 2.0 - (l.latitude - centre.latitude)};
    }
    void centreOn(const MapLocation &l) override
    {
        record(QStringLiteral("centreOn"), text(l));
        centre = l;
    }
    double altitude() const override { return viewAltitude; }
    void setAltitude(double a) override
    {
        record(QStringLiteral("setAltitude"), QString::number(a));
        viewAltitude = a;
    }
    void zoomIn() override
    {
        record(QStringLiteral("zoomIn"));
        viewAltitude /= 2;
    }
    void zoomOut() override
    {
        record(QStringLiteral("zoomOut"));
        viewAltitude *= 2;
    }
    // These setters neither record nor check; tests read the fields directly.
    void setTileCache(TileCache *cache) override { tiles = cache; }
    TileCache *tiles = nullptr;
    void setGazetteer(const Gazetteer *g) override { gazetteer = g; }
    void setPlaceNamesShown(bool shown) override { placeNamesShown = shown; }
    void setNight(bool on) override { night = on; }
    bool night = false;
    const Gazetteer *gazetteer = nullptr;
    bool placeNamesShown = true;

    PinId addPushpin(const MapLocation &l, const QString &name) override
    {
        record(QStringLiteral("addPushpin"), name + u' ' + text(l));
        needDocument();
        Pin pin;
        pin.name = name;
        pin.location = l;
        // The pin starts outside any data set, so pinIn cannot find it until it is moved into one.
        pins[m_nextId] = pin;
        return m_nextId++;
    }
    void movePushpinToDataSet(PinId pin, DataSetId set) override
    {
        // findSet runs while the record arguments are built, so a missing set throws before
        // anything is recorded, while a missing pin throws after the call is recorded.
        record(QStringLiteral("movePushpinToDataSet"), findSet(set).name);
        findPin(pin).set = set;
    }
    QString pushpinName(PinId pin) const override
    {
        check(QStringLiteral("pushpinName"));
        return findPin(pin).name;
    }
    void setPushpinName(PinId pin, const QString &name) override
    {
        record(QStringLiteral("setPushpinName"), name);
        findPin(pin).name = name;
    }
    MapLocation pushpinLocation(PinId pin) const override { return findPin(pin).location; }
    void setPushpinLocation(PinId pin, const MapLocation &l) override
    {
        record(QStringLiteral("setPushpinLocation"), text(l));
        findPin(pin).location = l;
    }
    void setPushpinSymbol(PinId pin, int symbol) override
    {
        record(QStringLiteral("setPushpinSymbol"), QString::number(symbol));
        findPin(pin).symbol = symbol;
    }
    void setPushpinDisplayState(PinId pin, int state) override
    {
        record(QStringLiteral("setPushpinDisplayState"), QString::number(state));
        findPin(pin).displayState = state;
    }
    void setPushpinHighlight(PinId pin, bool on) override
    {
        record(QStringLiteral("setPushpinHighlight"), flag(on));
        findPin(pin).highlight = on;
    }
    // Said with every update, so kept on the pin rather than among the calls.
    void setPushpinLastKnown(PinId pin, const QString &caption) override
    {
        check(QStringLiteral("setPushpinLastKnown"));
        findPin(pin).lastKnown = caption;
    }
    void selectPushpin(PinId pin) override
    {
        record(QStringLiteral("selectPushpin"));
        // The lookup only throws MapError when the pin is gone.
        findPin(pin);
    }
    void goToPushpin(PinId pin) override
    {
        record(QStringLiteral("goToPushpin"));
        centre = findPin(pin).location;
    }
    void deletePushpin(PinId pin) override
    {
        record(QStringLiteral("deletePushpin"));
        // Looked up first, so deleting a missing pin throws instead of erasing nothing.
        findPin(pin);
        pins.erase(pin);
    }

    void clearRoute() override
    {
        record(QStringLiteral("clearRoute"));
        route.clear();
        routeCalculated = false;
    }
    int routeWaypointCount() const override
    {
        check(QStringLiteral("routeWaypointCount"));
        return int(route.size());
    }
    void addRouteWaypoint(const MapLocation &l, const QString &name) override
    {
        record(QStringLiteral("addRouteWaypoint"), name + u' ' + text(l));
        route.emplace_back(name, l);
    }
    void setRouteWaypointLocation(int number, const MapLocation &l) override
    {
        record(QStringLiteral("setRouteWaypointLocation"), QString::number(number) + u' ' + text(l));
        // number counts from 1; 0 or a number past the end throws std::out_of_range from at.
        route.at(number - 1).second = l;
    }
    void calculateRoute() override
    {
        record(QStringLiteral("calculateRoute"));
        routeCalculated = true;
    }

    // Kept as given; the fake does not own the track.
    const Track *track = nullptr;
    void setTrack(const Track *t) override { track = t; }

    // The one pushpin of a data set named `set`, or null.
    const Pin *pinIn(const QString &set) const
    {
        // Pins are visited in id order, so with several matches the lowest id wins.
        for (const auto &[id, pin] : pins)
            for (const DataSet &d : dataSets)
                if (d.id == pin.set && d.name == set)
                    return &pin;
        return nullptr;
    }
    QStringList dataSetNames() const
    {
        QStringList names;
        for (const DataSet &d : dataSets)
            names << d.name;
        return names;
    }
    // Calls whose record starts with `prefix`.
    QStringList callsTo(const QString &prefix) const { return calls.filter(QRegularExpression(u'^' + prefix)); }

    static QString text(const MapLocation &l)
    {
        // Example: latitude 10, longitude 20, altitude 0 gives "10,20@0".
        return QStringLiteral("%1,%2@%3").arg(l.latitude).arg(l.longitude).arg(l.altitude);
    }

private:
    static QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    void check(const QString &op, const QString &arg = {}) const
    {
        // Const, so read-only queries can fail through it without being recorded.
        if (failing.contains(op) || (!arg.isEmpty() && failing.contains(op + u' ' + arg)))
            throw MapError{op + QStringLiteral(" failed")};
    }
    void record(const QString &op, const QString &arg = {})
    {
        // Checked first, so a call that throws never appears in calls.
        check(op, arg);
        calls << (arg.isEmpty() ? op : op + u' ' + arg);
    }
    void needDocument() const
    {
        if (!active)
            throw MapError{QStringLiteral("No map document is open")};
    }
    void clearDocument()
    {
        dataSets.clear();
        pins.clear();
        route.clear();
        routeCalculated = false;
    }
    // Only format, template and data set names are written; pins, route and units are not, so
    // reopening a saved file gives empty data sets. QSaveFile replaces the target only on commit,
    // so a failed write leaves the earlier file as it was.
    void write(const QString &path) const
    {
        QJsonArray sets;
        for (const DataSet &d : dataSets)
            sets.append(d.name);
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw MapError{QStringLiteral("Cannot write %1").arg(path)};
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("format"), 1},
                                          {QStringLiteral("template"), regionTemplate},
                                          {QStringLiteral("dataSets"), sets}})
                    .toJson());
        if (!f.commit())
            throw MapError{QStringLiteral("Cannot write %1").arg(path)};
    }
    // One body for both findSet overloads: auto& deduces DataSet& or const DataSet& from Self.
    template <typename Self>
    static auto &findIn(Self &self, DataSetId set)
    {
        for (auto &d : self.dataSets)
            if (d.id == set)
                return d;
        throw MapError{QStringLiteral("The data set no longer exists")};
    }
    DataSet &findSet(DataSetId set) { return findIn(*this, set); }
    const DataSet &findSet(DataSetId set) const { return findIn(*this, set); }
    Pin &findPin(PinId pin)
    {
        const auto it = pins.find(pin);
        if (it == pins.end())
            throw MapError{QStringLiteral("The pushpin no longer exists")};
        return it->second;
    }
    // Shares the lookup with the non-const overload, which changes nothing.
    const Pin &findPin(PinId pin) const { return const_cast<FakeMap *>(this)->findPin(pin); }

    // Starts at 1 and is never reset by clearDocument, so ids are not reused across documents.
    int m_nextId = 1;
};

// Makes fake components for the program; `unavailable` makes the factory give nothing, as
// a machine without the component would. Maps it makes start with `failing`. The factory
// keeps them unless `handOver` gives them to the program, which deletes a removed control.
struct FakeMapFactory {
    bool unavailable = false;
    bool handOver = false;
    QSet<QString> failing;
    // Owns the maps not handed over, keeping them alive for the test.
    std::vector<std::unique_ptr<FakeMap>> kept;
    // Every map made, owned here or not, in order of making.
    std::vector<FakeMap *> made;

    MapComponentFactory factory()
    {
        // Captures this, so the factory must outlive every call of the returned function.
        return [this](QWidget *) -> MapComponent * {
            if (unavailable)
                return nullptr;
            auto map = std::make_unique<FakeMap>();
            map->failing = failing;
            made.push_back(map.get());
            if (handOver)
                return map.release();
            kept.push_back(std::move(map));
            return made.back();
        };
    }
    // The most recent map; made must not be empty.
    FakeMap &last() { return *made.back(); }
};

} // namespace kavrel::test
