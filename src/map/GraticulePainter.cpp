/*
 * Paints the graticule: picks a degree step from the zoom, draws one-pixel meridians and parallels
 * over the rows where the map lies, writes each line's degrees beside it and returns the
 * rectangles of that text. The painter's state is saved and restored, so the smaller font and text
 * pen set here do not reach the caller.
 */
#include "GraticulePainter.h"

#include "MapGeometry.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavrel {

QList<QRectF> paintGraticule(QPainter &p, const Viewport &v, const MapColours &colours)
{
    QList<QRectF> written;
    // Candidates run smallest first. The first one that puts neighbouring lines at least 90 pixels
    // apart wins, and 30 is kept when none does. One world unit spans 360 degrees, so at 10 pixels
    // a degree, 5 gives 50 pixels and 10 gives 100, which picks 10.
    static const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30};
    const double pixelsPerDegree = 1 / (360 * v.unitsPerPixel);
    double step = 30;
    for (double s : steps)
        if (s * pixelsPerDegree >= 90) {
            step = s;
            break;
        }
    const int width = v.size.width(), height = v.size.height();
    const QRectF world = v.worldRect();
    // These are the rows of the map's top and bottom edges, clamped to the widget, so meridians
    // stop where the map ends above and below.
    const int top = int(std::lround(std::max(0.0, v.toPixel({0, 0}).y())));
    const int bottom = int(std::lround(std::min(double(height), v.toPixel({0, 1}).y())));
    if (width <= 0 || bottom <= top)
        return written;
    p.save();
    const QColor line = colours.graticuleLine;
    // Whole-pixel lines as plain copies: a translucent pen stroking them costs a pixel at a
    // time, many times the whole frame.
    QImage column(1, bottom - top, QImage::Format_ARGB32_Premultiplied);
    column.fill(line);
    QFont f = p.font();
    f.setPointSizeF(7);
    p.setFont(f);
    p.setPen(colours.graticuleText);
    const QFontMetricsF fm(f, p.device());
    const auto write = [&](QPointF at, const QString &text) {
        p.drawText(at, text);
        written << fm.boundingRect(text).translated(at);
    };
    const double west = world.left() * 360 - 180, east = world.right() * 360 - 180;
    for (long long k = std::llround(std::ceil(west / step)); k * step <= east; ++k) {
        const double lon = k * step;
        const int x = int(std::floor(v.toPixel({(lon + 180) / 360, 0}).x()));
        p.drawImage(QPoint(x, top), column);
        // Folds a meridian beyond the antimeridian back into range for its label: 200 becomes -160
        // and is written 160°W.
        const double shown = lon - 360 * std::floor((lon + 180) / 360);
        write(QPointF(x + 2, top + 10), QStringLiteral("%1°%2").arg(std::abs(shown)).arg(shown < 0 ? "W" : shown > 0 ? "E" : ""));
    }
    const double north = geo::unproject({0, std::clamp(world.top(), 0.0, 1.0)}).latitude;
    const double south = geo::unproject({0, std::clamp(world.bottom(), 0.0, 1.0)}).latitude;
    for (long long k = std::llround(std::ceil(south / step)); k * step <= north; ++k) {
        const double lat = k * step;
        const int y = int(std::floor(v.toPixel(geo::project(lat, 0)).y()));
        p.fillRect(QRect(0, y, width, 1), line);
        write(QPointF(44, y - 2), QStringLiteral("%1°%2").arg(std::abs(lat)).arg(lat < 0 ? "S" : lat > 0 ? "N" : ""));
    }
    p.restore();
    return written;
}

} // namespace kavrel
