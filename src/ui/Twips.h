#pragma once

#include <QFont>
#include <QWidget>

class QPushButton;

namespace kavrel {

// Window measures are kept in twips (1/1440 inch), as the settings file stores them.
inline double twipsPerPixelX(const QWidget *w = nullptr)
{
    const int dpi = w ? w->logicalDpiX() : 96;
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

inline double twipsPerPixelY(const QWidget *w = nullptr)
{
    const int dpi = w ? w->logicalDpiY() : 96;
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

inline int toPixelsX(double twips, const QWidget *w = nullptr) { return qRound(twips / twipsPerPixelX(w)); }
inline int toPixelsY(double twips, const QWidget *w = nullptr) { return qRound(twips / twipsPerPixelY(w)); }
inline int toTwipsX(int px, const QWidget *w = nullptr) { return qRound(px * twipsPerPixelX(w)); }
inline int toTwipsY(int px, const QWidget *w = nullptr) { return qRound(px * twipsPerPixelY(w)); }

// The program's dialogs are set in Arial at the sizes their designs give.
inline QFont arial(double points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// A dialog's button at its design place and size (twips).
QPushButton *placedButton(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw,
                                int widthTw, int heightTw);

// One screen-wide mouse pointer, set and read back like a single value (not a stack).
void setScreenPointer(Qt::CursorShape shape);
Qt::CursorShape screenPointer();

} // namespace kavrel
