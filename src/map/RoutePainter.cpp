/*
 * Draws the route's legs and stop markers and reports the rectangles the markers and names cover.
 * Each leg is sampled along its great circle, projected, shifted onto the same copy of the world
 * as the sample before it, and cut to a slightly enlarged view. Markers and names are drawn even
 * when the route is not calculated, and routeStopFootprints measures with the same bold font and
 * offsets.
 */
#include "RoutePainter.h"

#include "MapGeometry.h"
#include "WorldMap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

constexpr double StopRadius = 6;
const QPointF NameOffset(9, 4);

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

void paintRoute(QPainter &p, const std::vector<MapDocument::Waypoint> &stops, bool calculated, const Viewport &v,
                const PixelOf &pixelOf)
{
    // With no stops there is nothing to draw, and a single stop gets a marker but no leg.
    if (stops.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (calculated) {
        p.setPen(QPen(QColor(120, 40, 200, 190), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The view is grown by 8 px on each side so the 4 px round caps at the screen edge are not
        // cut.
        const QRectF clip = QRectF(QPointF(0, 0), QSizeF(v.size)).adjusted(-8, -8, 8, 8);
        for (size_t i = 1; i < stops.size(); ++i) {
            const geo::LatLon a{stops[i - 1].location.latitude, stops[i - 1].location.longitude};
            const geo::LatLon b{stops[i].location.latitude, stops[i].location.longitude};
            // About one point per 50 km keeps long legs curved and short ones cheap.
            const int n = std::clamp(int(geo::greatCircleKm(a, b) / 50), 1, 256);
            QPolygonF line;
            // Only the first point comes from pixelOf; prev then carries each sample forward so
            // that every shift is taken against its neighbour.
            QPointF prev = pixelOf(stops[i - 1].location);
            line << prev;
            for (int k = 1; k <= n; ++k) {
                const geo::LatLon c = geo::alongGreatCircle(a, b, double(k) / n);
                QPointF w = geo::project(c.latitude, c.longitude);
                // Stay on the same copy of the world across the antimeridian.
                const QPointF wp = v.toWorld(prev);
                // Adding the whole-number x offset nearest to the previous point keeps the sample
                // beside its neighbour instead of on the far side of the world.
                w.rx() += std::round(wp.x() - w.x());
                prev = v.toPixel(w);
                line << prev;
            }
            drawClippedPolyline(p, line, clip);
        }
    }
    // The bold font is set once for all names, and routeStopFootprints measures with the same
    // boldOf so its boxes match.
    p.setFont(boldOf(p.font()));
    for (const MapDocument::Waypoint &stop : stops) {
        const QPointF at = pixelOf(stop.location);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(120, 40, 200));
        p.drawEllipse(at, StopRadius, StopRadius);
        p.setPen(QColor(60, 20, 100));
        p.drawText(at + NameOffset, stop.name);
    }
    p.restore();
}

QList<QRectF> routeStopFootprints(const QPainter &p, const std::vector<MapDocument::Waypoint> &stops,
                                  const PixelOf &pixelOf)
{
    QList<QRectF> out;
    // Measuring against the painter's device gives the same pixel sizes that drawText uses there.
    const QFontMetricsF fm(boldOf(p.font()), p.device());
    for (const MapDocument::Waypoint &stop : stops) {
        const QPointF at = pixelOf(stop.location);
        const double r = StopRadius + 1;
        out << QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r);
        // An empty name draws nothing, so only the marker's box is reported for it.
        if (!stop.name.isEmpty())
            out << fm.boundingRect(stop.name).translated(at + NameOffset);
    }
    return out;
}

} // namespace kavrel
