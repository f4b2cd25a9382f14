/*
 * Lays out credit lines as right-aligned boxes stacked upward from the area's bottom edge, last
 * line lowest. creditBoxes() returns those boxes, and paintCredits() fills and labels the same
 * boxes, so both use one layout.
 */
#include "CreditsPainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kavrel {

namespace {

QFont creditFont(QFont f)
{
    // A fixed 7.5 points whatever the map font's size; family and style carry over.
    f.setPointSizeF(7.5);
    return f;
}

struct Line {
    QString text;
    QRectF box;
};

QList<Line> layOut(const QFont &font, const QStringList &lines, const QRectF &area)
{
    const QFontMetricsF fm(creditFont(font));
    QList<Line> out;
    double bottom = area.bottom();
    // Walks from the last line upward so each box sits on the one below. Empty lines take no room
    // and get no box.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].isEmpty())
            continue;
        // 4 px of padding each side; an area narrower than 8 px elides to width 0.
        const QString shown = fm.elidedText(lines[i], Qt::ElideRight, std::max(0.0, area.width() - 8));
        const QSizeF size(fm.horizontalAdvance(shown) + 8, fm.height() + 2);
        out.prepend({shown, QRectF(area.right() - size.width(), bottom - size.height(), size.width(), size.height())});
        bottom -= size.height();
    }
    return out;
}

} // namespace

QList<QRectF> creditBoxes(const QFont &font, const QStringList &lines, const QRectF &area)
{
    QList<QRectF> out;
    for (const Line &l : layOut(font, lines, area))
        out << l.box;
    return out;
}

void paintCredits(QPainter &p, const QStringList &lines, const QRectF &area, const MapColours &colours)
{
    const QList<Line> shown = layOut(p.font(), lines, area);
    // With no lines to show, the painter is left untouched.
    if (shown.isEmpty())
        return;
    p.save();
    p.setFont(creditFont(p.font()));
    p.setPen(colours.panelText);
    for (const Line &l : shown) {
        p.fillRect(l.box, colours.panelFace);
        p.drawText(l.box, Qt::AlignCenter, l.text);
    }
    p.restore();
}

} // namespace kavrel
