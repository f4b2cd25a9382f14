#pragma once

#include "MapColours.h"

#include <QList>
#include <QRectF>

class QPainter;

namespace kavrel {

struct Viewport;

// Lines of latitude and longitude, faint, with their degrees at the map's top and left
// edges; the step is the roundest that keeps them at least 90 pixels apart. Returns where
// the degrees are written.
QList<QRectF> paintGraticule(QPainter &painter, const Viewport &view, const MapColours &colours = mapColours(false));

} // namespace kavrel
