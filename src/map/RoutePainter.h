#pragma once

#include "MapDocument.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <vector>

class QPainter;

namespace kavrel {

struct Viewport;

using PixelOf = std::function<QPointF(const MapLocation &)>;

// The route: once calculated, each leg along its great circle, on the same copy of the world
// across the antimeridian and cut to the screen; then each stop's marker and name.
void paintRoute(QPainter &painter, const std::vector<MapDocument::Waypoint> &stops, bool calculated,
                const Viewport &view, const PixelOf &pixelOf);

// Where paintRoute() draws the stops' markers and names with the painter's font.
QList<QRectF> routeStopFootprints(const QPainter &painter, const std::vector<MapDocument::Waypoint> &stops,
                                  const PixelOf &pixelOf);

} // namespace kavrel
