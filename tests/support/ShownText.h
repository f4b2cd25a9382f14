#pragma once

// What the crew reads of a label or a tooltip, whatever format Qt picked for it: markup that was
// interpreted shows up here as missing characters.
#include <QAccessible>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace kavrel::test {

inline QString shownText(QLabel *label)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(label);
    return a ? a->text(QAccessible::Name) : QString();
}

// Tooltips are read as rich text when they look like it, as QToolTip does.
inline QString shownTip(const QWidget *w)
{
    const QString tip = w->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

} // namespace kavrel::test
