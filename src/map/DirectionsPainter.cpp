/*
 * Wraps direction lines to a pane width and places the pane at the map's top right.
 * paintDirections() and directionsPaneBox() share layOut(), so the reported box is the drawn one.
 * The pane width follows the widest unwrapped line or the bold heading, capped by the map width,
 * and lines wider than the text width are wrapped into extra rows.
 */
#include "DirectionsPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kavrel {

// Greedy packing: a word joins the current row while the row still fits. Runs of spaces are
// dropped by SkipEmptyParts.
QStringList wrapText(const QString &text, const QFontMetrics &fm, int width)
{
    QStringList rows;
    QString row;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = row.isEmpty() ? word : row + u' ' + word;
        if (fm.horizontalAdvance(joined) <= width) {
            row = joined;
            continue;
        }
        if (!row.isEmpty())
            rows << row;
        row = word;
        // A word still too wide is cut into the longest prefixes that fit, each at least one
        // character. A cut that would land just after a high surrogate moves back one, so a pair
        // is not split.
        while (row.size() > 1 && fm.horizontalAdvance(row) > width) {
            qsizetype n = row.size() - 1;
            while (n > 1 && fm.horizontalAdvance(row.left(n)) > width)
                --n;
            if (n > 1 && row.at(n - 1).isHighSurrogate())
                --n;
            rows << row.left(n);
            row = row.mid(n);
        }
    }
    // Empty or all-space text still yields one empty row.
    if (!row.isEmpty() || rows.isEmpty())
        rows << row;
    return rows;
}

namespace {

struct Pane {
    QRect box;
    QStringList rows;
    int textWidth;
    int lineHeight;
};

Pane layOut(const QFont &font, const QStringList &lines, QSize mapSize)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(font);
    int widest = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Directions"));
    for (const QString &l : lines)
        widest = std::max(widest, fm.horizontalAdvance(l));
    // The pane leaves the zoom buttons their room.
    const int w = std::max(std::min(widest + 16, mapSize.width() - 60), 32);
    Pane pane;
    pane.textWidth = w - 16;
    for (const QString &l : lines)
        pane.rows << wrapText(l, fm, pane.textWidth);
    pane.lineHeight = fm.height();
    // One row per wrapped row plus the heading row, and 12 px padding; the box stays 8 px from the
    // right and top edges.
    pane.box = QRect(mapSize.width() - w - 8, 8, w, pane.lineHeight * int(pane.rows.size() + 1) + 12);
    return pane;
}

} // namespace

QRect directionsPaneBox(const QFont &font, const QStringList &lines, QSize mapSize)
{
    return layOut(font, lines, mapSize).box;
}

void paintDirections(QPainter &p, const QStringList &lines, QSize mapSize, const MapColours &colours)
{
    p.save();
    const Pane pane = layOut(p.font(), lines, mapSize);
    const QRect &box = pane.box;
    QFont bold = p.font();
    bold.setBold(true);
    const int ascent = QFontMetrics(p.font()).ascent();
    QColor face = colours.panelFace;
    // Alpha 235 of 255 lets the map show faintly through.
    face.setAlpha(235);
    p.setPen(colours.panelEdge);
    p.setBrush(face);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(colours.panelText);
    p.setFont(bold);
    // The heading baseline is 6 px below the top plus the ascent; row i is drawn one line height
    // lower per row, from i+1.
    p.drawText(box.x() + 8, box.y() + 6 + ascent, QStringLiteral("Directions"));
    bold.setBold(false);
    p.setFont(bold);
    for (int i = 0; i < pane.rows.size(); ++i)
        p.drawText(QRect(box.x() + 8, box.y() + 6 + pane.lineHeight * (i + 1), pane.textWidth, pane.lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, pane.rows[i]);
    p.restore();
}

} // namespace kavrel
