/*
 * Mirrors EventLog in a list widget: it first copies the log's current lines, then follows the
 * log's signals to append a line, drop the oldest, move or clear the selection, jump to the newest
 * line and empty the list. m_syncing is raised around each change the log itself asks for, so the
 * currentRowChanged handler sends only the user's own row changes back through setSelectedIndex.
 * Focus gained and lost are reported to the log as well.
 */
#include "EventLogView.h"

#include "EventLog.h"
#include "Theme.h"

#include <QScrollBar>

namespace kavrel {

EventLogView::EventLogView(EventLog &log, QWidget *parent) : QListWidget(parent), m_log(log)
{
    setObjectName(QStringLiteral("eventLog"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);
    for (const QString &line : log.lines())
        addItem(line);

    connect(&log, &EventLog::lineAppended, this, [this](const QString &line) { addItem(line); });
    connect(&log, &EventLog::oldestRemoved, this, [this] {
        QScrollBar *bar = verticalScrollBar();
        // Read before the removal because taking row 0 moves every row up by one: with top at 5,
        // the bar is set back to 4 and the same lines stay on screen.
        const int top = bar->value();
        m_syncing = true;
        delete takeItem(0);
        m_syncing = false;
        // Keep the lines the user is looking at in place.
        if (top > 0)
            bar->setValue(top - 1);
    });
    connect(&log, &EventLog::selectionMoved, this, [this](int index) {
        m_syncing = true;
        if (index < 0)
            clearSelection();
        else
            setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        m_syncing = false;
    });
    connect(&log, &EventLog::followNewest, this, [this] {
        m_syncing = true;
        scrollToBottom();
        clearSelection();
        setCurrentRow(-1);
        m_syncing = false;
    });
    connect(&log, &EventLog::cleared, this, [this] {
        m_syncing = true;
        clear();
        m_syncing = false;
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] { setAlarmColours(m_alarm); });
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_syncing)
            m_log.setSelectedIndex(row);
    });
}

void EventLogView::setAlarmColours(bool on)
{
    QPalette pal = palette();
    m_alarm = on;
    pal.setColor(QPalette::Base, on ? AlarmBackground : Theme::current().logBase);
    pal.setColor(QPalette::Text, on ? AlarmText : Theme::current().logText);
    setPalette(pal);
}

void EventLogView::focusInEvent(QFocusEvent *event)
{
    m_log.focusGained();
    QListWidget::focusInEvent(event);
}

void EventLogView::focusOutEvent(QFocusEvent *event)
{
    m_log.focusLost();
    QListWidget::focusOutEvent(event);
}

} // namespace kavrel
