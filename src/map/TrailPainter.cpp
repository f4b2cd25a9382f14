#include "TrailPainter.h"

#include "Track.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kavrel {

namespace {

constexpr int Bands = 8;
// Just short of the date line, so a projection that picks the copy of the world nearest the
// view's centre keeps each stub on its own side.
constexpr double Edge = 180 - 1e-7;
// A leg longer than this many pixels (a GPS jump, a ferry) is drawn on its own as a straight
// line: the raster engine draws those directly, where a round-capped stroke costs three
// times as much across a screen.
constexpr double LongLeg = 64;

int bandOf(const QDateTime &time, const QDateTime &now)
{
    const double age = std::clamp(double(time.msecsTo(now)) / 1000.0 / Track::KeptSeconds, 0.0, 1.0);
    return std::min(int(age * Bands), Bands - 1);
}

QPen bandPen(int band)
{
    const double f = double(band) / (Bands - 1);
    return QPen(QColor(20, 90, 220, int(std::lround(230 - 180 * f))), 4.0 - 3.0 * f, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

// The part of the segment a-b inside `box` (Liang-Barsky); false when none is. A long leg
// across a close view is stroked only where it shows: the raster engine's cost follows the
// length it is given, not what lands on the screen.
bool clipTo(const QRectF &box, QPointF &a, QPointF &b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double enter = 0, leave = 1;
    const auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!(edge(-dx, a.x() - box.left()) && edge(dx, box.right() - a.x()) && edge(-dy, a.y() - box.top())
          && edge(dy, box.bottom() - a.y())))
        return false;
    const QPointF from = a;
    if (leave < 1)
        b = from + QPointF(dx, dy) * leave;
    if (enter > 0)
        a = from + QPointF(dx, dy) * enter;
    return true;
}

} // namespace

void paintTrail(QPainter &painter, const Track &track,
                const std::function<QPointF(double latitude, double longitude)> &project, const QDateTime &now)
{
    const auto &points = track.points();
    if (points.size() < 2)
        return;
    const QRectF shown = painter.window().adjusted(-4, -4, 4, 4);
    // Each band's legs as runs of joined points: a run is one stroke with joins, where
    // separate legs would cost a pair of caps each. A long leg's square ends reach as far
    // as a run's round ones.
    std::array<std::vector<QPolygonF>, Bands> runs;
    std::array<std::vector<QLineF>, Bands> longLegs;
    const auto leg = [&](int band, QPointF a, QPointF b) {
        if (!clipTo(shown, a, b))
            return;
        if (QLineF(a, b).length() > LongLeg) {
            longLegs[size_t(band)].emplace_back(a, b);
            return;
        }
        std::vector<QPolygonF> &r = runs[size_t(band)];
        if (!r.empty() && r.back().constLast() == a)
            r.back() << b;
        else
            r.push_back(QPolygonF{a, b});
    };

    QPointF from = project(points.front().latitude, points.front().longitude);
    for (size_t i = 1; i < points.size(); ++i) {
        const TrackPoint &a = points[i - 1], &b = points[i];
        const int band = bandOf(b.time, now);
        const double dLon = b.longitude - a.longitude;
        if (std::abs(dLon) > 180) {
            // The short way round crosses the date line: split the leg there.
            const double east = a.longitude > 0 ? 1 : -1;
            const double unwrapped = b.longitude + east * 360;
            const double f = (east * 180 - a.longitude) / (unwrapped - a.longitude);
            const double lat = a.latitude + f * (b.latitude - a.latitude);
            leg(band, from, project(lat, east * Edge));
            from = project(b.latitude, b.longitude);
            leg(band, project(lat, -east * Edge), from);
            continue;
        }
        const QPointF to = project(b.latitude, b.longitude);
        // Legs below a pixel add nothing but cost: they join the next one.
        if (QLineF(from, to).length() < 1 && i + 1 < points.size())
            continue;
        leg(band, from, to);
        from = to;
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (int band = Bands - 1; band >= 0; --band) {
        QPen pen = bandPen(band);
        painter.setPen(pen);
        for (const QPolygonF &run : runs[size_t(band)])
            painter.drawPolyline(run);
        if (!longLegs[size_t(band)].empty()) {
            pen.setCapStyle(Qt::SquareCap);
            painter.setPen(pen);
            painter.drawLines(longLegs[size_t(band)].data(), int(longLegs[size_t(band)].size()));
        }
    }
    painter.restore();
}

} // namespace kavrel
