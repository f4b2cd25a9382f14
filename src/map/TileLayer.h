#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace kavrel {

class TileCache;

// What the layer needs of a Web Mercator view. The world is the unit square (x 0 at 180 W
// to 1 at 180 E, y 0 at the northern limit to 1 at the southern) and is
// 256 * 2^zoom pixels wide; it repeats east and west.
struct TileView {
    QPointF centre;
    double zoom = 0;
    QSize size;

    static TileView fromScale(QPointF centre, double unitsPerPixel, QSize size);
    double worldPixels() const;
};

// Draws the cached tiles covering the view, each missing one from a cached ancestor scaled
// up where there is one, and asks the cache for the rest, nearest the centre first. Never
// reads the disk. Where the pack has no tile, or a bad one, nothing is drawn, so whatever
// was painted beneath shows. Returns how many of the view's tiles are still to come.
int paintTiles(QPainter &painter, TileCache &cache, const TileView &view);

// The pack's attribution, as its licence asks, in the bottom-right corner of `area`.
void paintAttribution(QPainter &painter, const TileCache &cache, const QRectF &area);

} // namespace kavrel
