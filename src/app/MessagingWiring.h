#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace kavrel {

class Clock;
class ComposeView;
class Desktop;
class DesktopNotifier;
class EmergencyTrigger;
class HistoryView;
class MainWindow;
class Notices;
class Notifications;
class ProgramCore;
class Sounds;
class StatusListView;
class WindowAttention;

// Joins what the crew reads and writes to the main window: the history view and its
// commands, the status list, the compose box, Send File, the unseen-text flash and the
// desktop notifications. Each show* step is one step of the window's load.
class MessagingWiring : public QObject {
    Q_OBJECT
public:
    struct Needs {
        ProgramCore &core;
        Sounds &sounds;
        Notices &notices;
        const Clock &clock;
        Desktop &desktop;
        WindowAttention &attention;
        QString perUserFolder;
        std::function<void(const QString &)> report;
    };

    MessagingWiring(MainWindow &window, Needs needs, QObject *parent = nullptr);
    ~MessagingWiring() override;

    void showHistory(int fontSize);
    void showStatusAndCompose(int fontSize);
    // The menu commands, the unseen-text flash and the desktop notifications; `trigger` (may
    // be null) tells the notifier the alarm switched here.
    void connectCommands(EmergencyTrigger *trigger);
    // The sound of a received text, compiled into the program.
    void loadMessageSound();

    HistoryView *history = nullptr;
    StatusListView *status = nullptr;
    ComposeView *compose = nullptr;
    DesktopNotifier *notifier = nullptr;
    QTimer *unseenFlash = nullptr;
    QTimer *historyRetry = nullptr;

private:
    void sendFile();

    MainWindow &m_window;
    Needs m_needs;
    std::unique_ptr<Notifications> m_notifications;
};

} // namespace kavrel
