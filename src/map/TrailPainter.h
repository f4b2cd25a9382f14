#pragma once

#include <QDateTime>
#include <QPointF>
#include <functional>

class QPainter;

namespace kavrel {

class Track;

// Draws the track as a trail, newest legs widest and strongest, fading to a thin faint line
// for a day-old leg. `project` gives a position's pixel on the painter; a leg across the
// date line is drawn as two stubs to the map's edges, never across the whole map.
void paintTrail(QPainter &painter, const Track &track,
                const std::function<QPointF(double latitude, double longitude)> &project, const QDateTime &now);

} // namespace kavrel
