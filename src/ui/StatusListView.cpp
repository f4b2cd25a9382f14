/*
 * Mirrors a StatusList into a two-column QTreeWidget by following its signals. Each redrawn line
 * is matched by its prefix at the start of the column 0 caption, then updated in place or
 * appended. Removed lines are deleted by the same match. On renderFinished, column 0 is fitted to
 * the widest caption and the rows are sorted by the hidden key in column 1. Colours are kept as
 * the list's logical Rgb values and mapped through the current theme. A theme change therefore
 * recolours every line and the background without the list drawing again.
 */
#include "StatusListView.h"

#include "StatusList.h"
#include "Theme.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace kavrel {

namespace {

// Item data role that keeps the list's own colour value beside the shown one, so a theme switch
// can map it again.
constexpr int LogicColourRole = Qt::UserRole + 1;

// The list decides by meaning; the theme says how each meaning looks.
QColor shown(Rgb colour)
{
    const ThemeColours &c = Theme::current();
    // Only the named StatusList meanings are themed; any other value is drawn as the raw RGB it
    // carries.
    switch (colour) {
    case StatusList::ConnectedBackground: return c.statusInContact;
    case StatusList::SearchingBackground: return c.statusSearching;
    case StatusList::NotFoundBackground: return c.statusLost;
    case StatusList::AlarmColour: return c.statusAlarm;
    case StatusList::TextColour: return c.statusText;
    default: return QColor::fromRgb(colour);
    }
}

} // namespace

StatusListView::StatusListView(StatusList &list, QTreeWidget *tree, QObject *parent)
    : QObject(parent), m_tree(tree)
{
    // The caption column is the last visible one; stretched, it would ignore the fitted width.
    m_tree->header()->setStretchLastSection(false);
    connect(&list, &StatusList::lineRedrawn, this, &StatusListView::drawLine);
    connect(&list, &StatusList::allLinesRemoved, m_tree, &QTreeWidget::clear);
    connect(&list, &StatusList::lineRemoved, this, [this](const QString &prefix) {
        // Matches the same way drawLine finds a line: by the start of the column 0 caption.
        qDeleteAll(m_tree->findItems(prefix, Qt::MatchStartsWith, 0));
    });
    connect(&list, &StatusList::backgroundChanged, this, [this](Rgb colour) {
        m_background = colour;
        showBackground();
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // m_background stays 0 until the list picks one, so before that the palette is left as the
        // theme gives it.
        if (m_background)
            showBackground();
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = m_tree->topLevelItem(i);
            item->setForeground(0, shown(item->data(0, LogicColourRole).value<Rgb>()));
        }
    });
    connect(&list, &StatusList::renderFinished, this, &StatusListView::finish);
}

void StatusListView::drawLine(const StatusLine &line)
{
    const QList<QTreeWidgetItem *> found = m_tree->findItems(line.prefix, Qt::MatchStartsWith, 0);
    // The first item whose caption starts with the prefix is reused; with none, a new top-level
    // item is appended.
    QTreeWidgetItem *item = found.isEmpty() ? new QTreeWidgetItem(m_tree) : found.first();
    item->setText(1, line.sortKey);
    item->setText(0, line.caption);
    if (line.bold) {
        QFont bold = m_tree->font();
        bold.setBold(true);
        item->setFont(0, bold);
    } else {
        // Plain lines follow the list's own font.
        item->setData(0, Qt::FontRole, QVariant());
    }
    // The logical value is stored before mapping, so the Theme::changed handler can work out the
    // foreground again.
    item->setData(0, LogicColourRole, line.colour);
    item->setForeground(0, shown(line.colour));
}

void StatusListView::showBackground()
{
    // Set on the widget's own palette so that style changes keep it.
    QPalette pal = m_tree->palette();
    pal.setColor(QPalette::Base, shown(m_background));
    m_tree->setPalette(pal);
}

void StatusListView::finish()
{
    QFont bold = m_tree->font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(m_tree->font());
    const QFontMetrics boldMetrics(bold);

    int widest = 0;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_tree->topLevelItem(i);
        // Each caption is measured in the font it is drawn in, bold or plain, so bold lines are
        // not underestimated.
        const QFontMetrics &metrics = item->font(0).bold() ? boldMetrics : plainMetrics;
        widest = std::max(widest, metrics.horizontalAdvance(item->text(0)));
    }
    m_widestCaption = widest;
    // 12 pixels of margin beyond the widest caption: a 180-pixel caption gives a 192-pixel column.
    m_tree->setColumnWidth(0, m_widestCaption + 12);
    m_tree->sortByColumn(1, Qt::AscendingOrder);
    // Turned on only after the width is fitted; from then on the view keeps rows in ascending
    // column 1 order as lines change.
    m_tree->setSortingEnabled(true);
}

} // namespace kavrel
