#include "Lamp.h"

#include <QPainter>
#include <QRadialGradient>

namespace kavrel {

QPixmap lampPixmap(LampPicture picture, int size)
{
    QColor colour;
    switch (picture) {
    case LampPicture::Receive:
        colour = QColor(40, 200, 60);
        break;
    case LampPicture::Transmit:
        colour = QColor(230, 60, 40);
        break;
    case LampPicture::Off:
        colour = QColor(150, 150, 150);
        break;
    }
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(size * 0.35, size * 0.35, size * 0.6);
    g.setColorAt(0, colour.lighter(160));
    g.setColorAt(1, colour.darker(120));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(180), 1));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return pm;
}

} // namespace kavrel
