#include "WorldMap.h"

#include "MapGeometry.h"
#include "WorldMapFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstring>

namespace kavrel {

namespace md = mapdata;

struct WorldMap::Level {
    QFile file;
    const uchar *base = nullptr;
    const md::LayerHeader *layers = nullptr;
    bool ok = false;

    const md::Part *parts(int layer) const { return reinterpret_cast<const md::Part *>(base + layers[layer].partsOffset); }
    const md::Point *points(int layer) const { return reinterpret_cast<const md::Point *>(base + layers[layer].pointsOffset); }

    // Every offset and count is checked once here, so drawing trusts the file.
    bool open(const QString &path)
    {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = file.size();
        if (size < qint64(sizeof(md::FileHeader) + md::LayerCount * sizeof(md::LayerHeader)))
            return false;
        base = file.map(0, size);
        if (!base)
            return false;
        md::FileHeader h;
        std::memcpy(&h, base, sizeof h);
        if (std::memcmp(h.magic, md::Magic, 4) != 0 || h.version != md::FormatVersion || h.layerCount != md::LayerCount)
            return false;
        layers = reinterpret_cast<const md::LayerHeader *>(base + sizeof h);
        for (int l = 0; l < int(md::LayerCount); ++l) {
            const md::LayerHeader &lh = layers[l];
            if (lh.partsOffset % 4 || lh.pointsOffset % 4
                || quint64(lh.partsOffset) + quint64(lh.partCount) * sizeof(md::Part) > quint64(size)
                || quint64(lh.pointsOffset) + quint64(lh.pointCount) * sizeof(md::Point) > quint64(size))
                return false;
            for (quint32 i = 0; i < lh.partCount; ++i)
                if (quint64(parts(l)[i].first) + parts(l)[i].count > lh.pointCount)
                    return false;
        }
        ok = true;
        return true;
    }
};

namespace {

const char *const FileNames[] = {"world-110m.kmap", "world-50m.kmap", "world-10m.kmap"};

// Points closer than this to the last one kept add nothing visible.
constexpr double MinStep = 0.6;

// Which sides of the clip rectangle a point lies beyond.
int outcode(QPointF p, const QRectF &r)
{
    return (p.x() < r.left() ? 1 : 0) | (p.x() > r.right() ? 2 : 0) | (p.y() < r.top() ? 4 : 0) | (p.y() > r.bottom() ? 8 : 0);
}

// To pixels, dropping what cannot show: points within a fraction of a pixel of the last one
// kept, and the middle of every run of points beyond the same side of the clip rectangle.
// A run beyond one side, and the straight edge that replaces it, both stay beyond that
// side, so neither the fill nor the strokes inside the rectangle change; at street scale
// this leaves a continent's outline with a handful of points off screen.
void transform(const md::Point *pts, quint32 count, const Viewport &v, double shiftX, bool closed, const QRectF &clip,
               QPolygonF &out)
{
    out.clear();
    const double s = 1 / v.unitsPerPixel;
    const double ox = v.size.width() / 2.0 - (v.centre.x() - shiftX) * s;
    const double oy = v.size.height() / 2.0 - v.centre.y() * s;
    int runCode = 0, runLength = 0;
    for (quint32 i = 0; i < count; ++i) {
        const QPointF p(pts[i].x * s + ox, pts[i].y * s + oy);
        const int code = outcode(p, clip);
        if (!out.isEmpty() && i + 1 < count) {
            const QPointF d = p - out.last();
            if (std::abs(d.x()) + std::abs(d.y()) < MinStep)
                continue;
        }
        if (code & runCode) {
            runCode &= code;
            if (runLength >= 2) {
                out.last() = p;
                continue;
            }
            ++runLength;
        } else {
            runCode = code;
            runLength = 1;
        }
        out.append(p);
    }
    if (closed && out.size() < 3)
        out.clear();
}

// Sutherland-Hodgman against one edge of the clip rectangle.
template <typename Inside, typename Cross>
void clipEdge(const QPolygonF &in, QPolygonF &out, Inside inside, Cross cross)
{
    out.clear();
    if (in.isEmpty())
        return;
    QPointF prev = in.last();
    bool prevIn = inside(prev);
    for (const QPointF &p : in) {
        const bool pIn = inside(p);
        if (pIn != prevIn)
            out.append(cross(prev, p));
        if (pIn)
            out.append(p);
        prev = p;
        prevIn = pIn;
    }
}

// Rings far larger than the screen are cut to it: the rasteriser's fixed-point coordinates
// overflow on a continent drawn at street scale.
void clipRing(QPolygonF &ring, const QRectF &r, QPolygonF &tmp)
{
    auto atX = [](double x) {
        return [x](QPointF a, QPointF b) { return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())); };
    };
    auto atY = [](double y) {
        return [y](QPointF a, QPointF b) { return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y); };
    };
    clipEdge(ring, tmp, [&](QPointF p) { return p.x() >= r.left(); }, atX(r.left()));
    clipEdge(tmp, ring, [&](QPointF p) { return p.x() <= r.right(); }, atX(r.right()));
    clipEdge(ring, tmp, [&](QPointF p) { return p.y() >= r.top(); }, atY(r.top()));
    clipEdge(tmp, ring, [&](QPointF p) { return p.y() <= r.bottom(); }, atY(r.bottom()));
}

} // namespace

// Liang-Barsky per segment; consecutive visible pieces are joined into one polyline.
void drawClippedPolyline(QPainter &p, const QPolygonF &line, const QRectF &r)
{
    QPolygonF run;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], b = line[i];
        double t0 = 0, t1 = 1;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double pq[4][2] = {{-dx, a.x() - r.left()}, {dx, r.right() - a.x()},
                                 {-dy, a.y() - r.top()}, {dy, r.bottom() - a.y()}};
        bool visible = true;
        for (const auto &[pp, q] : pq) {
            if (pp == 0) {
                if (q < 0)
                    visible = false;
            } else if (const double t = q / pp; pp < 0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        if (!visible || t0 > t1) {
            if (run.size() > 1)
                p.drawPolyline(run);
            run.clear();
            continue;
        }
        const QPointF c0 = a + QPointF(dx, dy) * t0, c1 = a + QPointF(dx, dy) * t1;
        if (run.isEmpty() || t0 > 0) {
            if (run.size() > 1)
                p.drawPolyline(run);
            run = {c0};
        }
        run.append(c1);
    }
    if (run.size() > 1)
        p.drawPolyline(run);
}

WorldMap::WorldMap(QString dataDirectory) : m_dir(std::move(dataDirectory)) {}

QString WorldMap::defaultDataDirectory()
{
    const QString app = QCoreApplication::applicationDirPath();
    // Installed in libexec/kavrel/; in a build tree in bin/ beside the source's data/.
    for (const QString &rel : {QStringLiteral("/../../share/kavrel/map"), QStringLiteral("/../share/kavrel/map"),
                               QStringLiteral("/../data/map")}) {
        const QString dir = QDir::cleanPath(app + rel);
        if (QFile::exists(dir + "/" + FileNames[Coarse]))
            return dir;
    }
    return {};
}

bool WorldMap::hasData() const
{
    for (int d = Coarse; d <= Fine; ++d)
        if (level(Detail(d)))
            return true;
    return false;
}

WorldMap::Detail WorldMap::detailFor(double metresPerPixel)
{
    return metresPerPixel > 10000 ? Coarse : metresPerPixel > 1500 ? Medium : Fine;
}

const WorldMap::Level *WorldMap::level(Detail detail) const
{
    auto &slot = m_levels[detail];
    if (!slot) {
        slot = std::make_shared<Level>();
        if (!m_dir.isEmpty())
            slot->open(m_dir + "/" + FileNames[detail]);
    }
    return slot->ok ? slot.get() : nullptr;
}

void WorldMap::draw(QPainter &painter, const Viewport &view, const MapColours &colours) const
{
    const double metresPerPixel = view.unitsPerPixel * geo::WorldWidthKm * 1000;
    const Detail wanted = detailFor(metresPerPixel);
    // A missing detail falls back to the nearest one there is.
    const Level *lv = nullptr;
    for (int step = 0; step <= 2 && !lv; ++step)
        for (int d : {wanted - step, wanted + step})
            if (!lv && d >= Coarse && d <= Fine)
                lv = level(Detail(d));
    if (!lv)
        return;

    const QRectF world = view.worldRect();
    const QRectF clip = QRectF(QPointF(0, 0), QSizeF(view.size)).adjusted(-4, -4, 4, 4);
    QPolygonF poly, tmp;

    // The world repeats east and west; draw each copy the screen reaches. Lines crossing
    // the antimeridian reach one copy further.
    const int firstCopy = int(std::floor(world.left())) - 1, lastCopy = int(std::floor(world.right())) + 1;
    auto forEachVisible = [&](int layer, auto &&fn) {
        const md::Part *parts = lv->parts(layer);
        const md::Point *pts = lv->points(layer);
        for (int copy = firstCopy; copy <= lastCopy; ++copy) {
            const QRectF w = world.translated(-copy, 0);
            for (quint32 i = 0; i < lv->layers[layer].partCount; ++i) {
                const md::Part &part = parts[i];
                if (part.maxX < w.left() || part.minX > w.right() || part.maxY < w.top() || part.minY > w.bottom())
                    continue;
                const bool larger = part.minX < w.left() || part.maxX > w.right() || part.minY < w.top() || part.maxY > w.bottom();
                fn(pts + part.first, part.count, double(copy), larger);
            }
        }
    };

    // The land is filled without antialiasing, which costs several times more over a
    // screenful of area; the antialiased coastline drawn over it smooths its edge.
    painter.save();
    QPainterPath land;
    forEachVisible(md::Land, [&](const md::Point *pts, quint32 n, double copy, bool larger) {
        transform(pts, n, view, copy, true, clip, poly);
        if (larger)
            clipRing(poly, clip, tmp);
        if (poly.size() >= 3)
            land.addPolygon(poly);
    });
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.land);
    painter.drawPath(land);

    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto strokeLayer = [&](int layer, const QPen &pen) {
        painter.setPen(pen);
        forEachVisible(layer, [&](const md::Point *pts, quint32 n, double copy, bool larger) {
            transform(pts, n, view, copy, false, clip, poly);
            if (poly.size() < 2)
                return;
            if (larger)
                drawClippedPolyline(painter, poly, clip);
            else
                painter.drawPolyline(poly);
        });
    };
    strokeLayer(md::Border, QPen(colours.border, 1.0));
    strokeLayer(md::Coast, QPen(colours.coast, 1.0));
    painter.restore();
}

} // namespace kavrel
