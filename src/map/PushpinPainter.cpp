#include "PushpinPainter.h"

#include "MapSymbols.h"

#include <QPainter>

namespace kavrel {

namespace {

constexpr double FadedOpacity = 0.4;

void label(QPainter &p, const QString &text, QPointF at, bool faded)
{
    const QRectF box = QRectF(p.fontMetrics().boundingRect(text)).adjusted(-3, -1, 3, 1).translated(at + QPointF(16, -6));
    p.fillRect(box, QColor(255, 255, 255, 220));
    p.setPen(faded ? QColor(90, 90, 90) : QColor(Qt::black));
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

void paintPushpins(QPainter &p, const std::vector<MapDocument::DataSet> &sets,
                   const std::function<QPointF(const MapLocation &)> &pixelOf, std::optional<int> selected,
                   const QRectF &area)
{
    const QRectF shown = area.adjusted(-40, -40, 40, 40);
    for (const MapDocument::DataSet &set : sets) {
        for (const MapDocument::Pushpin &pin : set.pins) {
            const QPointF at = pixelOf(pin.location);
            if (!shown.contains(at))
                continue;
            if (selected == pin.id) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(QColor(20, 20, 20), 1.5, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(at, 16, 16);
                p.restore();
            }
            const bool lastKnown = !pin.lastKnownCaption.isEmpty();
            p.save();
            if (lastKnown)
                p.setOpacity(FadedOpacity);
            drawSymbol(p, pin.symbol ? pin.symbol : set.defaultSymbol, at, pin.highlighted);
            p.restore();
            if (lastKnown)
                label(p, pin.lastKnownCaption, at, true);
            else if (pin.labelShown && !pin.name.isEmpty())
                label(p, pin.name, at, false);
        }
    }
}

} // namespace kavrel
