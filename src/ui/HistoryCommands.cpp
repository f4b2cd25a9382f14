/*
 * Wires two message history commands: it puts the find bar's action in the View menu just after
 * the messages item, and connects File › Export to exportHistory. Export checks the history
 * exists, asks the hooks for a target path built from the history file's base name, writes a CSV
 * there and reports the result both as a log line and through the info hook.
 */
#include "HistoryCommands.h"

#include "HistoryExport.h"
#include "HistoryFindBar.h"
#include "MainWindow.h"
#include "MessageHistory.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace kavrel {

HistoryCommands::HistoryCommands(MainWindow &window, MessageHistory &history, Hooks hooks, QObject *parent)
    : QObject(parent), m_history(history), m_hooks(std::move(hooks)), m_findBar(new HistoryFindBar(window.historyBox))
{
    // Shown in the View menu under the history it searches.
    QMenu *view = window.menu(QStringLiteral("ViewMenu"));
    QAction *messages = window.menuItem(QStringLiteral("mnuViewMessages"));
    if (view && messages) {
        const QList<QAction *> items = view->actions();
        // When the messages item is last, at equals the size and the action is appended at the end
        // of the menu.
        const qsizetype at = items.indexOf(messages) + 1;
        view->insertAction(at < items.size() ? items.at(at) : nullptr, m_findBar->findAction());
    }
    if (QAction *exportItem = window.menuItem(QStringLiteral("mnuFileExport")))
        connect(exportItem, &QAction::triggered, this, &HistoryCommands::exportHistory);
}

void HistoryCommands::exportHistory()
{
    if (!historyExists(m_history)) {
        m_hooks.info(QStringLiteral("No message history found"));
        return;
    }
    const QFileInfo source(m_history.path());
    // A history file named history.dat suggests history.csv; an empty path means the user chose
    // none, and nothing is written.
    const QString path = m_hooks.chooseExportPath(source.completeBaseName() + QStringLiteral(".csv"));
    if (path.isEmpty())
        return;
    const HistoryExportResult result = kavrel::exportHistory(m_history, path);
    if (result.ok)
        m_hooks.addLine(QStringLiteral("<INFO> Message history exported to '%1' (%2 records)").arg(path).arg(result.records));
    else
        m_hooks.addLine(QStringLiteral("<ERROR> Message history not exported (%1)").arg(result.message));
    m_hooks.info(result.message);
}

} // namespace kavrel
