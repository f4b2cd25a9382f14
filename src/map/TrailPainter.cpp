#include "TrailPainter.h"

#include "Track.h"

#include <QLineF>
#include <QPainter>
#include <array>
#include <cmath>
#include <vector>

namespace kavrel {

namespace {

constexpr int Bands = 8;
// Just short of the date line, so a projection that picks the copy of the world nearest the
// view's centre keeps each stub on its own side.
constexpr double Edge = 180 - 1e-7;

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

} // namespace

void paintTrail(QPainter &painter, const Track &track,
                const std::function<QPointF(double latitude, double longitude)> &project, const QDateTime &now)
{
    const auto &points = track.points();
    if (points.size() < 2)
        return;
    const QRectF shown = painter.window().adjusted(-4, -4, 4, 4);
    std::array<std::vector<QLineF>, Bands> legs;
    const auto leg = [&](int band, QPointF a, QPointF b) {
        if (QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(shown))
            legs[size_t(band)].emplace_back(a, b);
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
        if (legs[size_t(band)].empty())
            continue;
        painter.setPen(bandPen(band));
        painter.drawLines(legs[size_t(band)].data(), int(legs[size_t(band)].size()));
    }
    painter.restore();
}

} // namespace kavrel
