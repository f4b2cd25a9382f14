#pragma once

#include "MapColours.h"

#include "MapDocument.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kavrel {

// The pushpins of `sets` over the map: each symbol at its pixel, the selected one ringed, a
// name label where it is shown. A pushpin at a last known position is drawn faded, labelled
// with its caption, so the crew never takes an old position for the unit's present one.
// Pushpins whose pixel lies far outside `area` are left out.
void paintPushpins(QPainter &painter, const std::vector<MapDocument::DataSet> &sets,
                   const std::function<QPointF(const MapLocation &)> &pixelOf, std::optional<int> selected,
                   const QRectF &area, const MapColours &colours = mapColours(false));

// Where paintPushpins() draws with the painter's font: each symbol, selection ring and label.
QList<QRectF> pushpinFootprints(const QPainter &painter, const std::vector<MapDocument::DataSet> &sets,
                                const std::function<QPointF(const MapLocation &)> &pixelOf, std::optional<int> selected,
                                const QRectF &area);

} // namespace kavrel
