/*
 * Paints the logo with QPainter primitives on a 100 by 100 canvas, centred and scaled to the
 * widget's smaller side.
 */
#include "Logo.h"

#include <QLinearGradient>
#include <QPainter>

namespace kavrel {

void Logo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Example: a widget 200 wide and 120 high gives a 120-pixel square, shifted 40 pixels right
    // and scaled by 1.2.
    const qreal side = qMin(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 100.0, side / 100.0);

    // The background gradient runs from the top edge to the bottom edge of the canvas.
    QLinearGradient sky(0, 0, 0, 100);
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    sky.setColorAt(1, QColor(0x0d, 0x2a, 0x52));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 14, 14);

    const QColor light(0xe8, 0xed, 0xf3);
    p.setBrush(light);
    p.drawRoundedRect(QRectF(30, 52, 40, 30), 4, 4);
    p.drawRect(QRectF(48, 30, 4, 22));
    p.setBrush(QColor(0xc0, 0x20, 0x20));
    p.drawEllipse(QPointF(40, 67), 4, 4);
    p.setBrush(QColor(0x5a, 0x6b, 0x80));
    p.drawRect(QRectF(50, 62, 14, 3));
    p.drawRect(QRectF(50, 69, 14, 3));

    p.setBrush(Qt::NoBrush);
    const QColor waves[] = {QColor(0x9c, 0xc3, 0xff), QColor(0x6e, 0xa6, 0xf5), QColor(0x4a, 0x86, 0xdd)};
    for (int i = 0; i < 3; ++i) {
        QPen pen(waves[i], 4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const qreal r = 8 + 7 * i; // around the antenna's tip
        // The radii are 8, 15 and 22, all centred on (50, 30), the top of the mast drawn above.
        // Angles are in sixteenths of a degree, so each arc starts at 40 degrees and sweeps 100
        // degrees over the top.
        p.drawArc(QRectF(50 - r, 30 - r, 2 * r, 2 * r), 40 * 16, 100 * 16);
    }
}

} // namespace kavrel
