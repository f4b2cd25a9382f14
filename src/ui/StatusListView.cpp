#include "StatusListView.h"

#include "StatusList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace kavrel {

StatusListView::StatusListView(StatusList &list, QTreeWidget *tree, QObject *parent)
    : QObject(parent), m_tree(tree)
{
    // The caption column is the last visible one; stretched, it would ignore the fitted width.
    m_tree->header()->setStretchLastSection(false);
    connect(&list, &StatusList::lineRedrawn, this, &StatusListView::drawLine);
    connect(&list, &StatusList::allLinesRemoved, m_tree, &QTreeWidget::clear);
    connect(&list, &StatusList::lineRemoved, this, [this](const QString &prefix) {
        qDeleteAll(m_tree->findItems(prefix, Qt::MatchStartsWith, 0));
    });
    connect(&list, &StatusList::backgroundChanged, this, [this](Rgb colour) {
        // Set on the widget's own palette so that style and theme changes keep it.
        QPalette pal = m_tree->palette();
        pal.setColor(QPalette::Base, QColor::fromRgb(colour));
        m_tree->setPalette(pal);
    });
    connect(&list, &StatusList::renderFinished, this, &StatusListView::finish);
}

void StatusListView::drawLine(const StatusLine &line)
{
    const QList<QTreeWidgetItem *> found = m_tree->findItems(line.prefix, Qt::MatchStartsWith, 0);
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
    item->setForeground(0, QColor::fromRgb(line.colour));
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
        const QFontMetrics &metrics = item->font(0).bold() ? boldMetrics : plainMetrics;
        widest = std::max(widest, metrics.horizontalAdvance(item->text(0)));
    }
    m_widestCaption = widest;
    m_tree->setColumnWidth(0, m_widestCaption + 12);
    m_tree->sortByColumn(1, Qt::AscendingOrder);
    m_tree->setSortingEnabled(true);
}

} // namespace kavrel
