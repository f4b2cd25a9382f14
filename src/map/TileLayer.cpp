#include "TileLayer.h"

#include "CreditsPainter.h"
#include "TileCache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

constexpr double TileSize = 256;
// Above this many tiles the view is far wider than the pack was made for: the world map
// alone is drawn rather than a storm of reads.
constexpr int MostTilesInView = 1024;
// How far up the pyramid a missing tile looks for something to show meanwhile.
constexpr int FallbackLevels = 8;

// The part `source` of `image` drawn into `target`, cut to `view` first: past the pack's
// deepest level a tile covers millions of pixels, and only what the view shows is drawn.
void drawPart(QPainter &p, const QImage &image, const QRectF &source, const QRectF &target, const QRectF &view)
{
    const QRectF shown = target.intersected(view);
    if (shown.isEmpty())
        return;
    const double sx = source.width() / target.width(), sy = source.height() / target.height();
    p.drawImage(shown, image,
                QRectF(source.x() + (shown.x() - target.x()) * sx, source.y() + (shown.y() - target.y()) * sy,
                       shown.width() * sx, shown.height() * sy));
}

// The same without smoothing, for a frame or two until the proper picture is there: a
// screenful of smoothly scaled tiles costs several frames' time.
void drawQuickly(QPainter &p, const QImage &image, const QRectF &source, const QRectF &target, const QRectF &view)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    drawPart(p, image, source, target, view);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

} // namespace

TileView TileView::fromScale(QPointF centre, double unitsPerPixel, QSize size)
{
    return {centre, std::log2(1 / (TileSize * unitsPerPixel)), size};
}

double TileView::worldPixels() const
{
    return TileSize * std::exp2(zoom);
}

int paintTiles(QPainter &p, TileCache &cache, const TileView &view)
{
    const TilePack *pack = cache.pack();
    if (!pack || view.size.isEmpty())
        return 0;
    const TilePackInfo &info = pack->info();
    int level = int(std::lround(view.zoom));
    if (level < info.minZoom) {
        if (info.minZoom - view.zoom > 1)
            return 0;
        level = info.minZoom;
    }
    level = std::clamp(level, 0, std::min(info.maxZoom, 30));

    const double world = view.worldPixels();
    const long long n = 1ll << level;
    const double tilePx = world / double(n);
    const double originX = view.size.width() / 2.0 - view.centre.x() * world;
    const double originY = view.size.height() / 2.0 - view.centre.y() * world;
    const long long x0 = std::llround(std::floor(-originX / tilePx));
    const long long x1 = std::llround(std::ceil((view.size.width() - originX) / tilePx)) - 1;
    const long long y0 = std::max(0ll, std::llround(std::floor(-originY / tilePx)));
    const long long y1 = std::min(n - 1, std::llround(std::ceil((view.size.height() - originY) / tilePx)) - 1);
    if (x1 < x0 || y1 < y0 || (x1 - x0 + 1) * (y1 - y0 + 1) > MostTilesInView)
        return 0;

    // Every tile drawn this size at its rounded corner: neighbours overlap by under a
    // pixel instead of leaving a seam, and each tile is a plain copy.
    const double side = std::ceil(tilePx - 1e-6);
    const QRectF shownArea(QPointF(0, 0), QSizeF(view.size));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    struct Want {
        double distance;
        TileKey key;
    };
    std::vector<Want> wants;
    int missing = 0;
    const QPointF mid(view.size.width() / 2.0, view.size.height() / 2.0);
    for (long long ty = y0; ty <= y1; ++ty) {
        for (long long tx = x0; tx <= x1; ++tx) {
            // A tile overlaps the view, so its corner is within a tile of the view's.
            const QRectF target(std::floor(originX + tx * tilePx + 0.5), std::floor(originY + ty * tilePx + 0.5), side,
                                side);
            const TileKey key{level, int(((tx % n) + n) % n), int(ty)};
            if (!pack->covers(key))
                continue;
            if (const QImage *image = cache.find(key)) {
                // A resized copy costs no more than a view between two levels needs; a tile
                // drawn larger (past the pack's deepest level) is drawn from the decoded image.
                if (side > std::ceil(image->width() * std::sqrt(2.0)))
                    drawPart(p, *image, QRectF(image->rect()), target, shownArea);
                else if (const QImage *copy = cache.scaled(key, int(side)))
                    p.drawImage(target.topLeft().toPoint(), *copy);
                else
                    drawQuickly(p, *image, QRectF(image->rect()), target, shownArea);
                continue;
            }
            const TileCache::State state = cache.state(key);
            if (state == TileCache::State::Bad)
                continue;
            const double distance = std::hypot(target.center().x() - mid.x(), target.center().y() - mid.y());
            if (state == TileCache::State::Unknown) {
                ++missing;
                wants.push_back({distance, key});
            }
            // Meanwhile a cached ancestor, scaled up; under a tile the pack lacks (a missing
            // zoom level) the nearest ancestor it has is asked for too.
            bool lacking = state == TileCache::State::Absent;
            TileKey up = key;
            for (int d = 1; d <= FallbackLevels && up.z > info.minZoom; ++d) {
                up = up.parent();
                if (const QImage *image = cache.find(up)) {
                    const double part = double(image->width()) / double(1 << d);
                    const int mask = (1 << d) - 1;
                    const QRectF source((key.x & mask) * part, (key.y & mask) * part, part, part);
                    // Smooth where this is what the view shows; only meanwhile where the tile
                    // itself is on its way.
                    if (state == TileCache::State::Unknown)
                        drawQuickly(p, *image, source, target, shownArea);
                    else
                        drawPart(p, *image, source, target, shownArea);
                    break;
                }
                const TileCache::State s = cache.state(up);
                if (s == TileCache::State::Bad)
                    break;
                if (lacking && s == TileCache::State::Unknown) {
                    ++missing;
                    wants.push_back({distance, up});
                    lacking = false;
                }
            }
        }
    }
    p.restore();
    cache.frameDone();
    std::stable_sort(wants.begin(), wants.end(), [](const Want &a, const Want &b) { return a.distance < b.distance; });
    QList<TileKey> keys;
    keys.reserve(qsizetype(wants.size()));
    for (const Want &w : wants)
        keys << w.key;
    cache.request(keys);
    return missing;
}

void paintAttribution(QPainter &p, const TileCache &cache, const QRectF &area)
{
    if (cache.pack())
        paintCredits(p, {cache.pack()->info().attribution}, area);
}

} // namespace kavrel
