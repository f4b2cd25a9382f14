#include "DirectionsPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kavrel {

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
    if (!row.isEmpty() || rows.isEmpty())
        rows << row;
    return rows;
}

void paintDirections(QPainter &p, const QStringList &lines, QSize mapSize)
{
    p.save();
    QFont bold = p.font();
    bold.setBold(true);
    const QFontMetrics fm(p.font());
    const QString heading = QStringLiteral("Directions");
    int widest = QFontMetrics(bold).horizontalAdvance(heading);
    for (const QString &l : lines)
        widest = std::max(widest, fm.horizontalAdvance(l));
    // The pane leaves the zoom buttons their room.
    const int w = std::max(std::min(widest + 16, mapSize.width() - 60), 32);
    const int textWidth = w - 16;
    QStringList rows;
    for (const QString &l : lines)
        rows << wrapText(l, fm, textWidth);
    const int lineHeight = fm.height();
    const QRect box(mapSize.width() - w - 8, 8, w, lineHeight * int(rows.size() + 1) + 12);
    p.setPen(QColor(120, 120, 120));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.setFont(bold);
    p.drawText(box.x() + 8, box.y() + 6 + fm.ascent(), heading);
    bold.setBold(false);
    p.setFont(bold);
    for (int i = 0; i < rows.size(); ++i)
        p.drawText(QRect(box.x() + 8, box.y() + 6 + lineHeight * (i + 1), textWidth, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
    p.restore();
}

} // namespace kavrel
