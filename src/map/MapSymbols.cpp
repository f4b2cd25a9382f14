/*
 * Draws the map's numbered pushpin symbols with QPainter. Each number falls into one of three
 * kinds: an arrow turned to a compass heading, a round marker, or a teardrop pin for every other
 * number. The arrow and pin outlines are built once and cached. symbolFootprint() gives the box
 * that drawSymbol() covers, halo included, so callers can keep other drawing clear of it.
 */
#include "MapSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace kavrel {

namespace {

// Compass heading of each arrow symbol.
std::optional<double> arrowHeading(int number)
{
    // Each arrow's heading in degrees clockwise from north, matching the directions the header
    // gives these numbers; any other number gets no heading.
    switch (number) {
    case 120: return 0;
    case 128: return 45;
    case 123: return 90;
    case 130: return 135;
    case 121: return 180;
    case 131: return 225;
    case 122: return 270;
    case 129: return 315;
    default: return std::nullopt;
    }
}

const QPainterPath &arrowPath()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        // The arrow is drawn pointing up (toward negative y), so rotate() by the heading turns it
        // clockwise onto that compass direction; 90, for example, points right, which is east.
        p.moveTo(0, -11);
        p.lineTo(8, 9);
        p.lineTo(0, 4);
        p.lineTo(-8, 9);
        p.closeSubpath();
        return p;
    }();
    return path;
}

// A teardrop standing on its point.
const QPainterPath &pinPath()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(0, 0);
        // The anchor is the tip at (0, 0). The head is a half circle of radius 8 centred 17 above
        // the tip, where drawSymbol puts the white dot.
        p.cubicTo(-3, -8, -8, -11, -8, -17);
        p.arcTo(-8, -25, 16, 16, 180, -180);
        p.cubicTo(8, -11, 3, -8, 0, 0);
        p.closeSubpath();
        return p;
    }();
    return path;
}

bool isMarker(int number)
{
    // Numbers inside the arrow range that have no heading (124 to 127) are drawn as markers, and
    // so is PlainMarker.
    return number == symbol::PlainMarker || (number >= 120 && number <= 131 && !arrowHeading(number));
}

QRectF symbolBounds(int number)
{
    // Each box holds its shape with some room. The marker's disc has radius 7, and the pin runs
    // from its tip at 0 up to 25 above it.
    return arrowHeading(number) ? QRectF(-12, -12, 24, 24) : isMarker(number) ? QRectF(-8, -8, 16, 16) : QRectF(-9, -26, 18, 27);
}

} // namespace

QRectF symbolFootprint(int number, bool highlighted)
{
    // The outline's half width, or the halo.
    const double out = highlighted ? 5 : 1;
    // Growing by 5 matches the halo ellipse, whose radii exceed the bounds' half sizes by 5.
    // Otherwise 1 covers the white 1.5-wide outline.
    return symbolBounds(number).adjusted(-out, -out, out, out);
}

void drawSymbol(QPainter &painter, int number, QPointF at, bool highlighted)
{
    // save() and restore() keep this translation, rotation, pen and brush from leaking into the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(at);
    const auto heading = arrowHeading(number);
    const bool marker = isMarker(number);
    const QRectF bounds = symbolBounds(number);
    if (highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 214, 0, 150));
        painter.drawEllipse(bounds.center(), bounds.width() / 2 + 5, bounds.height() / 2 + 5);
    }
    painter.setPen(QPen(Qt::white, 1.5));
    if (heading) {
        painter.rotate(*heading);
        painter.setBrush(QColor(0x1d, 0x5f, 0xd1));
        painter.drawPath(arrowPath());
    } else if (marker) {
        painter.setBrush(QColor(0xd1, 0x3b, 0x1d));
        painter.drawEllipse(QPointF(0, 0), 7, 7);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(0, 0), 2, 2);
    } else {
        painter.setBrush(QColor(0xc6, 0x28, 0x28));
        painter.drawPath(pinPath());
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(0, -17), 3, 3);
    }
    painter.restore();
}

} // namespace kavrel
