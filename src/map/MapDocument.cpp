/*
 * Holds one map document in memory and converts it to and from JSON: data sets of pushpins, a
 * route of waypoints, the view and a setting. fromJson reads every field through the strict
 * readers below, and each throws MapError on a missing, mistyped or out-of-range value, so a
 * document loads whole or not at all. Set and pin ids come from one counter and are not stored in
 * the JSON. Lookups by id throw MapError through gone when nothing matches. Any route change
 * clears the calculated flag until calculateRoute runs again.
 */
#include "MapDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kavrel {

namespace {

const QString Format = QStringLiteral("Kavrel map document");

// Every reader failure ends here, with the failing key or part named inside the message.
[[noreturn]] void damaged(const QString &what)
{
    throw MapError{QStringLiteral("The map document is damaged (%1)").arg(what)};
}

// Reading is strict: a document this program did not write is refused as a whole rather
// than half loaded, and the caller replaces it.
double number(const QJsonObject &o, const QString &key, double lo, double hi)
{
    // A missing or non-number value reads as NaN. The negated range test also fails for NaN, so
    // both cases end in damaged.
    const QJsonValue v = o.value(key);
    const double d = v.toDouble(qQNaN());
    if (!v.isDouble() || !(d >= lo && d <= hi))
        damaged(key);
    return d;
}

int integer(const QJsonObject &o, const QString &key, int lo, int hi)
{
    // The range check runs first, so the cast to int cannot overflow; a fraction such as 2.5 is
    // then refused.
    const double d = number(o, key, lo, hi);
    if (d != std::floor(d))
        damaged(key);
    return int(d);
}

bool flag(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        damaged(key);
    return v.toBool();
}

QString text(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // Lone surrogates would not survive being written again.
    if (!v.isString() || !v.toString().isValidUtf16())
        damaged(key);
    return v.toString();
}

QJsonArray array(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        damaged(key);
    return v.toArray();
}

QJsonObject object(const QJsonValue &v, const QString &what)
{
    if (!v.isObject())
        damaged(what);
    return v.toObject();
}

MapLocation readLocation(const QJsonObject &o)
{
    // Pins and waypoints keep their altitude under "altitude", while the view uses "altitudeKm";
    // both must lie between 0 and 1e9.
    return {number(o, "latitude", -90, 90), number(o, "longitude", -180, 180), number(o, "altitude", 0, 1e9)};
}

void writeLocation(QJsonObject &o, const MapLocation &l)
{
    o.insert("latitude", l.latitude);
    o.insert("longitude", l.longitude);
    o.insert("altitude", l.altitude);
}

[[noreturn]] void gone(const char *what)
{
    throw MapError{QStringLiteral("The %1 no longer exists").arg(QLatin1String(what))};
}

} // namespace

// Ids are handed out in reading order, and each data set takes the next id before its pins do. If
// the counter starts at 1, a set of two pins followed by a set of one pin gets set 1, pins 2 and
// 3, set 4, pin 5.
MapDocument MapDocument::fromJson(const QByteArray &json, int firstId)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        damaged(err.errorString());
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value("format").toString() != Format)
        damaged("not a map document");
    const QJsonValue version = root.value("version");
    // Only exactly Version is accepted. The error shows the offending value as compact JSON inside
    // an array, so a string or an object prints as readily as a number; 2 appears as [2].
    if (!version.isDouble() || version.toDouble() != Version)
        throw MapError{QStringLiteral("Unknown map document version (%1)")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{version}).toJson(QJsonDocument::Compact)))};

    MapDocument d(firstId);
    const QJsonObject view = object(root.value("view"), "view");
    d.view = {number(view, "latitude", -90, 90), number(view, "longitude", -180, 180),
              number(view, "altitudeKm", 0, 1e9)};
    d.newDocumentSetting = integer(root, "newDocumentSetting", -1000000, 1000000);
    for (const QJsonValue &sv : array(root, "dataSets")) {
        const QJsonObject so = object(sv, "data set");
        DataSet set{d.m_nextId++, text(so, "name"), integer(so, "defaultSymbol", 0, 255), flag(so, "default"), {}};
        for (const QJsonValue &pv : array(so, "pushpins")) {
            const QJsonObject po = object(pv, "pushpin");
            set.pins.push_back({d.m_nextId++, text(po, "name"), readLocation(po), integer(po, "symbol", 0, 255),
                                flag(po, "label"), flag(po, "highlight"), {}});
        }
        d.m_sets.push_back(std::move(set));
    }
    const QJsonObject route = object(root.value("route"), "route");
    for (const QJsonValue &wv : array(route, "waypoints")) {
        const QJsonObject wo = object(wv, "waypoint");
        d.m_route.push_back({text(wo, "name"), readLocation(wo)});
    }
    // A stored calculated flag with fewer than two waypoints is dropped, the same rule
    // calculateRoute enforces.
    d.m_routeCalculated = flag(route, "calculated") && d.m_route.size() >= 2;
    return d;
}

// Ids are not written, so the next fromJson hands out new ones.
QByteArray MapDocument::toJson() const
{
    QJsonArray sets;
    for (const DataSet &s : m_sets) {
        QJsonArray pins;
        for (const Pushpin &p : s.pins) {
            QJsonObject po{{"name", p.name}, {"symbol", p.symbol}, {"label", p.labelShown}, {"highlight", p.highlighted}};
            writeLocation(po, p.location);
            pins.append(po);
        }
        sets.append(QJsonObject{{"name", s.name}, {"defaultSymbol", s.defaultSymbol}, {"default", s.isDefault},
                                {"pushpins", pins}});
    }
    QJsonArray waypoints;
    for (const Waypoint &w : m_route) {
        QJsonObject wo{{"name", w.name}};
        writeLocation(wo, w.location);
        waypoints.append(wo);
    }
    const QJsonObject root{
        {"format", Format},
        {"version", Version},
        {"view", QJsonObject{{"latitude", view.latitude}, {"longitude", view.longitude}, {"altitudeKm", view.altitudeKm}}},
        {"newDocumentSetting", newDocumentSetting},
        {"dataSets", sets},
        {"route", QJsonObject{{"calculated", m_routeCalculated}, {"waypoints", waypoints}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

const MapDocument::DataSet &MapDocument::dataSetAt(int index) const
{
    if (index < 0 || size_t(index) >= m_sets.size())
        throw MapError{QStringLiteral("There is no data set number %1").arg(index)};
    return m_sets[size_t(index)];
}

void MapDocument::deleteDataSetAt(int index)
{
    // Called only for its bounds check, which throws before erase can reach an invalid position.
    dataSetAt(index);
    m_sets.erase(m_sets.begin() + index);
}

int MapDocument::addDataSet(const QString &name)
{
    // A new set is never the default one; addPushpin adds a default set only when none exists.
    m_sets.push_back({m_nextId++, name, DefaultPinSymbol, false, {}});
    return m_sets.back().id;
}

MapDocument::DataSet &MapDocument::dataSet(int id)
{
    // Reuses the const search and removes const from its result, which refers into this object's
    // own sets.
    return const_cast<DataSet &>(std::as_const(*this).dataSet(id));
}

const MapDocument::DataSet &MapDocument::dataSet(int id) const
{
    for (const DataSet &s : m_sets)
        if (s.id == id)
            return s;
    gone("data set");
}

int MapDocument::addPushpin(const MapLocation &location, const QString &name)
{
    // A new pin goes into the first set flagged default. When there is none, a set named
    // DefaultSetName is added and flagged. New pins start with symbol 0, no label and no
    // highlight.
    auto it = std::find_if(m_sets.begin(), m_sets.end(), [](const DataSet &s) { return s.isDefault; });
    if (it == m_sets.end()) {
        addDataSet(DefaultSetName);
        m_sets.back().isDefault = true;
        it = m_sets.end() - 1;
    }
    it->pins.push_back({m_nextId++, name, location, 0, false, false, {}});
    return it->pins.back().id;
}

// Returns the owning set and the pin's position in it, with const cast away so the non-const
// callers can change the pin. Throws through gone when no set holds the id.
std::pair<MapDocument::DataSet *, size_t> MapDocument::findPin(int id) const
{
    for (const DataSet &s : m_sets)
        for (size_t i = 0; i < s.pins.size(); ++i)
            if (s.pins[i].id == id)
                return {const_cast<DataSet *>(&s), i};
    gone("pushpin");
}

MapDocument::Pushpin &MapDocument::pushpin(int id)
{
    const auto [set, i] = findPin(id);
    return set->pins[i];
}

const MapDocument::Pushpin &MapDocument::pushpin(int id) const
{
    const auto [set, i] = findPin(id);
    return set->pins[i];
}

const MapDocument::DataSet &MapDocument::setOf(int pinId) const
{
    return *findPin(pinId).first;
}

void MapDocument::movePushpin(int pinId, int setId)
{
    // The target set is looked up first, so a missing set throws before the pin is searched.
    // Moving a pin into its own set changes nothing.
    DataSet &target = dataSet(setId);
    const auto [from, i] = findPin(pinId);
    if (from == &target)
        return;
    // The pin is copied to the end of the target before it is erased from the source, so it keeps
    // its id and fields.
    target.pins.push_back(from->pins[i]);
    from->pins.erase(from->pins.begin() + qsizetype(i));
}

void MapDocument::deletePushpin(int pinId)
{
    const auto [set, i] = findPin(pinId);
    set->pins.erase(set->pins.begin() + qsizetype(i));
}

void MapDocument::clearRoute()
{
    m_route.clear();
    m_routeCalculated = false;
}

// A changed route shows no result until it is calculated again.
void MapDocument::addWaypoint(const MapLocation &location, const QString &name)
{
    m_route.push_back({name, location});
    m_routeCalculated = false;
}

void MapDocument::setWaypointLocation(int number, const MapLocation &location)
{
    // Stops are numbered from 1: with three stops, 1 to 3 are valid, and 0 or 4 throw.
    if (number < 1 || size_t(number) > m_route.size())
        throw MapError{QStringLiteral("The route has no stop number %1").arg(number)};
    m_route[size_t(number - 1)].location = location;
    m_routeCalculated = false;
}

void MapDocument::calculateRoute()
{
    if (m_route.size() < 2)
        throw MapError{QStringLiteral("A route needs a start and a destination")};
    // Only the flag is set here; the code shown computes no route.
    m_routeCalculated = true;
}

} // namespace kavrel
