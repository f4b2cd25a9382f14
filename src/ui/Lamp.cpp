/*
 * Renders each lamp picture into a square pixmap. The three SVG renderers are built on first use
 * and kept for the rest of the run.
 */
#include "Lamp.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kavrel {

namespace {

QSvgRenderer &renderer(LampPicture picture)
{
    // Parsed once: the lamps change on every packet.
    static QSvgRenderer receive(QStringLiteral(":/icons/lamp-rx.svg"));
    static QSvgRenderer transmit(QStringLiteral(":/icons/lamp-tx.svg"));
    static QSvgRenderer off(QStringLiteral(":/icons/lamp-off.svg"));
    switch (picture) {
    case LampPicture::Receive:
        return receive;
    case LampPicture::Transmit:
        return transmit;
    // Off, and any value outside the enum, falls through to the off picture.
    case LampPicture::Off:
        break;
    }
    return off;
}

} // namespace

QPixmap lampPixmap(LampPicture picture, int size)
{
    // Transparent first, so only the picture's own shapes show.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    renderer(picture).render(&p, QRectF(0, 0, size, size));
    return pm;
}

} // namespace kavrel
