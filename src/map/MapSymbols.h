#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;

namespace kavrel {

// The pushpin symbols the program names by number, drawn by us.
namespace symbol {
inline constexpr int DefaultPin = 67;
inline constexpr int PlainMarker = 254;
// 120-131: direction arrows (north 120, south 121, west 122, east 123, north-east 128,
// north-west 129, south-east 130, south-west 131).
} // namespace symbol

// Draws symbol `number` with its anchor at `at`; numbers we have no drawing for get the
// default pin. A highlighted symbol has a halo.
void drawSymbol(QPainter &painter, int number, QPointF at, bool highlighted);
// What drawSymbol() covers, about an anchor at (0, 0).
QRectF symbolFootprint(int number, bool highlighted);

} // namespace kavrel
