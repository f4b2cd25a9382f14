/*
 * Draws the data sets' pushpins over the map and reports the rectangles they cover. paintPushpins
 * and pushpinFootprints walk the sets and pins in the same order and share the Reach margin, the
 * fallback to the set's symbol and labelBox, so each footprint matches what is drawn. A change to
 * one needs the same change in the other. A pin with a last-known caption has its symbol drawn at
 * reduced opacity and its label in the faded text colour.
 */
#include "PushpinPainter.h"

#include "MapSymbols.h"

#include <QPainter>

namespace kavrel {

namespace {

constexpr double FadedOpacity = 0.4;
constexpr double RingRadius = 16;
// Pushpins this far outside the area may still show a part.
constexpr double Reach = 40;

// The box comes from the painter's current font, so it matches the drawn label only when both
// calls use the same font: 3 px of padding on each side and 1 px above and below, placed at (16,
// -6) from the pin.
QRectF labelBox(const QPainter &p, const QString &text, QPointF at)
{
    return QRectF(p.fontMetrics().boundingRect(text)).adjusted(-3, -1, 3, 1).translated(at + QPointF(16, -6));
}

// The label a pin shows, if any.
const QString *labelOf(const MapDocument::Pushpin &pin)
{
    // A caption takes precedence over the name and ignores labelShown, so a last-known pin is
    // always labelled.
    if (!pin.lastKnownCaption.isEmpty())
        return &pin.lastKnownCaption;
    return pin.labelShown && !pin.name.isEmpty() ? &pin.name : nullptr;
}

void label(QPainter &p, const QString &text, QPointF at, bool faded, const MapColours &colours)
{
    const QRectF box = labelBox(p, text, at);
    p.fillRect(box, colours.labelFace);
    p.setPen(faded ? colours.labelFadedText : colours.labelText);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

void paintPushpins(QPainter &p, const std::vector<MapDocument::DataSet> &sets,
                   const std::function<QPointF(const MapLocation &)> &pixelOf, std::optional<int> selected,
                   const QRectF &area, const MapColours &colours)
{
    // The wider rectangle lets a pin just off the area still draw the part of its symbol or label
    // that reaches into it.
    const QRectF shown = area.adjusted(-Reach, -Reach, Reach, Reach);
    for (const MapDocument::DataSet &set : sets) {
        for (const MapDocument::Pushpin &pin : set.pins) {
            const QPointF at = pixelOf(pin.location);
            if (!shown.contains(at))
                continue;
            // An empty optional compares unequal to every id, so with no selection no ring is
            // drawn.
            if (selected == pin.id) {
                // The ring is drawn before the symbol, which then covers it, and save/restore
                // keeps the dashed pen and antialiasing from carrying over to the symbol.
                p.save();
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(colours.labelText, 1.5, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(at, RingRadius, RingRadius);
                p.restore();
            }
            const bool lastKnown = !pin.lastKnownCaption.isEmpty();
            p.save();
            // The opacity is set inside save/restore so only the symbol fades, and the label is
            // faded by its colour instead.
            if (lastKnown)
                p.setOpacity(FadedOpacity);
            drawSymbol(p, pin.symbol ? pin.symbol : set.defaultSymbol, at, pin.highlighted);
            p.restore();
            if (const QString *text = labelOf(pin))
                label(p, *text, at, lastKnown, colours);
        }
    }
}

QList<QRectF> pushpinFootprints(const QPainter &p, const std::vector<MapDocument::DataSet> &sets,
                                const std::function<QPointF(const MapLocation &)> &pixelOf, std::optional<int> selected,
                                const QRectF &area)
{
    QList<QRectF> out;
    const QRectF shown = area.adjusted(-Reach, -Reach, Reach, Reach);
    for (const MapDocument::DataSet &set : sets)
        for (const MapDocument::Pushpin &pin : set.pins) {
            const QPointF at = pixelOf(pin.location);
            if (!shown.contains(at))
                continue;
            out << symbolFootprint(pin.symbol ? pin.symbol : set.defaultSymbol, pin.highlighted).translated(at);
            if (selected == pin.id) {
                // The box reaches one pixel past the ring radius, which covers the outer half of
                // the 1.5 px dashed pen.
                const double r = RingRadius + 1;
                out << QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r);
            }
            if (const QString *text = labelOf(pin))
                out << labelBox(p, *text, at);
        }
    return out;
}

} // namespace kavrel
