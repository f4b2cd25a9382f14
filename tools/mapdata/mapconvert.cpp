// Converts one Natural Earth detail level from world-atlas TopoJSON (land-<level>.json and
// countries-<level>.json) into the memory-mappable outline file the map draws from.
//   kavrel-mapconvert LAND.json COUNTRIES.json OUT.kmap
// Land rings become fill rings; every land arc is coastline, except the cut edges along the
// antimeridian and below the Mercator limit that Natural Earth adds to close Antarctica;
// arcs that two countries share are borders.

#include "MapGeometry.h"
#include "WorldMapFormat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

using namespace kavrel;
namespace md = kavrel::mapdata;

namespace {

struct LonLat {
    double lon, lat;
};
using Line = std::vector<LonLat>;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "kavrel-mapconvert: %s\n", qPrintable(why));
    std::exit(1);
}

struct Topology {
    QJsonObject objects;
    std::vector<Line> arcs;
};

Topology readTopology(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        die("cannot read " + path);
    QJsonParseError err;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll(), &err).object();
    if (err.error != QJsonParseError::NoError || root.value("type").toString() != "Topology")
        die(path + " is not TopoJSON");
    Topology t;
    t.objects = root.value("objects").toObject();
    // Quantised files store arcs as integer deltas scaled by the transform.
    const QJsonObject tr = root.value("transform").toObject();
    const bool quantised = !tr.isEmpty();
    const QJsonArray scale = tr.value("scale").toArray(), shift = tr.value("translate").toArray();
    for (const QJsonValue &arcValue : root.value("arcs").toArray()) {
        Line line;
        double x = 0, y = 0;
        for (const QJsonValue &pv : arcValue.toArray()) {
            const QJsonArray p = pv.toArray();
            if (quantised) {
                x += p.at(0).toDouble();
                y += p.at(1).toDouble();
                line.push_back({x * scale.at(0).toDouble() + shift.at(0).toDouble(),
                                y * scale.at(1).toDouble() + shift.at(1).toDouble()});
            } else {
                line.push_back({p.at(0).toDouble(), p.at(1).toDouble()});
            }
        }
        t.arcs.push_back(std::move(line));
    }
    return t;
}

// Calls `ring` with the arc index lists of every polygon ring of a geometry.
template <typename F>
void forEachRing(const QJsonObject &geometry, F ring)
{
    const QString type = geometry.value("type").toString();
    const QJsonArray arcs = geometry.value("arcs").toArray();
    if (type == "Polygon") {
        for (const QJsonValue &r : arcs)
            ring(r.toArray());
    } else if (type == "MultiPolygon") {
        for (const QJsonValue &poly : arcs)
            for (const QJsonValue &r : poly.toArray())
                ring(r.toArray());
    }
}

QJsonArray geometriesOf(const Topology &t, const QString &name)
{
    const QJsonObject o = t.objects.value(name).toObject();
    if (o.isEmpty())
        die("no object '" + name + "'");
    return o.value("type").toString() == "GeometryCollection" ? o.value("geometries").toArray()
                                                               : QJsonArray{o};
}

int arcIndex(const QJsonValue &v)
{
    const int i = v.toInt();
    return i < 0 ? ~i : i;
}

Line ringPoints(const Topology &t, const QJsonArray &ring)
{
    Line out;
    for (const QJsonValue &v : ring) {
        const int raw = v.toInt();
        const int idx = arcIndex(v);
        if (idx >= int(t.arcs.size()))
            die("arc index out of range");
        Line arc = t.arcs[idx];
        if (raw < 0)
            std::reverse(arc.begin(), arc.end());
        // Consecutive arcs share their joining point.
        out.insert(out.end(), arc.begin() + (out.empty() ? 0 : 1), arc.end());
    }
    return out;
}

bool isCutEdge(LonLat a, LonLat b)
{
    const bool meridian = std::abs(a.lon) > 179.999 && std::abs(b.lon) > 179.999;
    const bool bottom = a.lat < -geo::MaxLatitude + 0.01 && b.lat < -geo::MaxLatitude + 0.01;
    return meridian || bottom;
}

struct LayerOut {
    std::vector<md::Part> parts;
    std::vector<md::Point> points;

    // Lines that cross the antimeridian are kept continuous: their longitudes run on past
    // 180 (x beyond the unit square), and the map draws them on the neighbouring copy of the
    // world. A step from 180 to -180 on the same parallel is no step at all on the globe.
    // Antarctica, the one ring around a pole, ends a world east of where it starts and
    // closes along the bottom edge, which fills it as it should.
    void add(const Line &line, size_t minimum)
    {
        if (line.size() < minimum)
            return;
        md::Part part{2, 2, -1, -1, quint32(points.size()), quint32(line.size())};
        double shift = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const LonLat &p = line[i];
            if (i > 0) {
                const double step = p.lon - line[i - 1].lon;
                if (std::abs(step) > 180)
                    shift -= step > 0 ? 360 : -360;
            }
            const QPointF w = geo::project(p.lat, p.lon + shift);
            const md::Point q{float(w.x()), float(w.y())};
            part.minX = std::min(part.minX, q.x);
            part.minY = std::min(part.minY, q.y);
            part.maxX = std::max(part.maxX, q.x);
            part.maxY = std::max(part.maxY, q.y);
            points.push_back(q);
        }
        parts.push_back(part);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        die("usage: kavrel-mapconvert LAND.json COUNTRIES.json OUT.kmap");
    const Topology land = readTopology(QString::fromLocal8Bit(argv[1]));
    const Topology countries = readTopology(QString::fromLocal8Bit(argv[2]));

    LayerOut layers[md::LayerCount];
    std::set<int> coastArcs;
    for (const QJsonValue &g : geometriesOf(land, "land")) {
        forEachRing(g.toObject(), [&](const QJsonArray &ring) {
            layers[md::Land].add(ringPoints(land, ring), 3);
            for (const QJsonValue &v : ring)
                coastArcs.insert(arcIndex(v));
        });
    }
    for (int idx : coastArcs) {
        Line run;
        const Line &arc = land.arcs[idx];
        for (size_t i = 0; i < arc.size(); ++i) {
            if (i > 0 && isCutEdge(arc[i - 1], arc[i])) {
                layers[md::Coast].add(run, 2);
                run.clear();
            }
            run.push_back(arc[i]);
        }
        layers[md::Coast].add(run, 2);
    }
    // An arc two different countries use is a border between them.
    std::map<int, std::set<int>> users;
    const QJsonArray countryGeometries = geometriesOf(countries, "countries");
    for (int c = 0; c < countryGeometries.size(); ++c)
        forEachRing(countryGeometries.at(c).toObject(), [&](const QJsonArray &ring) {
            for (const QJsonValue &v : ring)
                users[arcIndex(v)].insert(c);
        });
    for (const auto &[idx, who] : users)
        if (who.size() >= 2 && idx < int(countries.arcs.size()))
            layers[md::Border].add(countries.arcs[idx], 2);

    QByteArray out;
    md::FileHeader header{{'K', 'M', 'A', 'P'}, md::FormatVersion, md::LayerCount, 0};
    md::LayerHeader heads[md::LayerCount];
    quint32 offset = sizeof header + sizeof heads;
    for (int i = 0; i < int(md::LayerCount); ++i) {
        heads[i].partCount = quint32(layers[i].parts.size());
        heads[i].pointCount = quint32(layers[i].points.size());
        heads[i].partsOffset = offset;
        offset += heads[i].partCount * sizeof(md::Part);
        heads[i].pointsOffset = offset;
        offset += heads[i].pointCount * sizeof(md::Point);
    }
    out.append(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(heads), sizeof heads);
    for (const LayerOut &l : layers) {
        out.append(reinterpret_cast<const char *>(l.parts.data()), qsizetype(l.parts.size() * sizeof(md::Part)));
        out.append(reinterpret_cast<const char *>(l.points.data()), qsizetype(l.points.size() * sizeof(md::Point)));
    }
    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        die("cannot write " + file.fileName());
    std::printf("%s: %u rings, %u coastlines, %u borders, %lld bytes\n", argv[3], heads[0].partCount,
                heads[1].partCount, heads[2].partCount, qint64(out.size()));
    return 0;
}
