#pragma once

#include "MapColours.h"

#include <QRect>
#include <QSize>
#include <QStringList>

class QFont;
class QFontMetrics;
class QPainter;

namespace kavrel {

// The route's directions pane at the top-right of a map of `mapSize`: a heading and `lines`.
// A line wider than the pane goes on in the next row, so none loses its end.
void paintDirections(QPainter &painter, const QStringList &lines, QSize mapSize,
                     const MapColours &colours = mapColours(false));
// Where paintDirections() puts the pane with the painter's `font`.
QRect directionsPaneBox(const QFont &font, const QStringList &lines, QSize mapSize);

// `text` in rows no wider than `width`, broken at spaces; a word wider than that alone is
// broken between characters.
QStringList wrapText(const QString &text, const QFontMetrics &metrics, int width);

} // namespace kavrel
