#pragma once

#include "MapColours.h"

#include <QList>
#include <QRectF>
#include <QStringList>

class QFont;
class QPainter;

namespace kavrel {

// The map's credits, as the licences of its data ask: one line each, stacked in the
// bottom-right corner of `area`, the last line lowest; a line wider than the area is cut
// short with an ellipsis. `font` is the map's; the credits are drawn smaller.
QList<QRectF> creditBoxes(const QFont &font, const QStringList &lines, const QRectF &area);
void paintCredits(QPainter &painter, const QStringList &lines, const QRectF &area,
                  const MapColours &colours = mapColours(false));

} // namespace kavrel
