/*
 * Treats the application's override cursor as one value rather than a stack, and builds push
 * buttons placed by twip measures converted to pixels at their parent's DPI.
 */
#include "Twips.h"

#include <QPushButton>

#include <QApplication>

namespace kavrel {

void setScreenPointer(Qt::CursorShape shape)
{
    if (shape == Qt::ArrowCursor) {
        // Arrow pops every stacked override, so the plain pointer shows even after nested
        // overrides.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        // An existing override is replaced, not stacked, so a single Arrow call undoes any
        // sequence of shapes.
        QApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QApplication::setOverrideCursor(QCursor(shape));
    }
}

Qt::CursorShape screenPointer()
{
    const QCursor *c = QApplication::overrideCursor();
    // No override reads back as Arrow, which matches how setScreenPointer clears.
    return c ? c->shape() : Qt::ArrowCursor;
}

QPushButton *placedButton(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw, int widthTw,
                          int heightTw)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(toPixelsX(leftTw, parent), toPixelsY(topTw, parent), toPixelsX(widthTw, parent),
                   toPixelsY(heightTw, parent));
    return b;
}

} // namespace kavrel
