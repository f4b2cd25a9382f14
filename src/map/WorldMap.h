#pragma once

#include "MapColours.h"

#include "MapGeometry.h"

#include <QFile>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <array>
#include <memory>

class QPainter;
class QPolygonF;

namespace kavrel {

// The world outlines at three details, memory-mapped from the converted Natural Earth files
// on first use, so a map that is never shown costs nothing and one that is shows at once.
class WorldMap {
public:
    enum Detail { Coarse, Medium, Fine }; // 1:110 m, 1:50 m, 1:10 m

    explicit WorldMap(QString dataDirectory = defaultDataDirectory());
    // Installed: <prefix>/share/kavrel/map beside <prefix>/bin; built: build/data/map beside
    // build/bin, build/tests and build/bench.
    static QString defaultDataDirectory();

    bool hasData() const;
    // The detail a view at this scale wants (metres per pixel at the equator).
    static Detail detailFor(double metresPerPixel);
    // Land, coastlines and borders; the background and everything above are the caller's.
    void draw(QPainter &painter, const Viewport &view, const MapColours &colours = mapColours(false)) const;

private:
    struct Level;
    const Level *level(Detail detail) const;

    QString m_dir;
    mutable std::array<std::shared_ptr<Level>, 3> m_levels;
};

// Strokes the parts of `line` inside `clip`: a line far longer than the screen is cut to it
// first, as the rasteriser would otherwise walk all of it.
void drawClippedPolyline(QPainter &painter, const QPolygonF &line, const QRectF &clip);

} // namespace kavrel
