#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

class HistoryFindBar;
class MainWindow;
class MessageHistory;

// Finding in the history view (View › Find in History, Ctrl+F) and File › Export History.
class HistoryCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The CSV file to write, suggested name given; empty when the crew cancels.
        std::function<QString(const QString &suggested)> chooseExportPath;
        std::function<void(const QString &)> info;
        std::function<void(const QString &)> addLine;
    };

    HistoryCommands(MainWindow &window, MessageHistory &history, Hooks hooks, QObject *parent = nullptr);

    void exportHistory();
    HistoryFindBar *findBar() const { return m_findBar; }

private:
    MessageHistory &m_history;
    Hooks m_hooks;
    HistoryFindBar *m_findBar;
};

} // namespace kavrel
