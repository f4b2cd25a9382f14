/*
 * Builds the message history view, the status list, the compose box and their commands onto the
 * main window's widgets, in steps the window's load calls one by one. The constructor only stores
 * its needs. showHistory, showStatusAndCompose and connectCommands each make Qt objects owned by
 * the window, and keep the public pointers to them. connectCommands routes the core's text, alert
 * and emergency signals to the unseen-message tracker and the desktop notifier. It also starts a
 * one-minute retry of history writes. sendFile and loadMessageSound hand a chosen file or the
 * built-in sound to the core.
 */
#include "MessagingWiring.h"

#include "Clock.h"
#include "ComposeView.h"
#include "Desktop.h"
#include "DesktopNotifier.h"
#include "EmergencyTrigger.h"
#include "FileDialogMemory.h"
#include "HistoryCommands.h"
#include "HistoryView.h"
#include "MainWindow.h"
#include "Notices.h"
#include "Notifications.h"
#include "Paths.h"
#include "ProgramCore.h"
#include "StatusListView.h"
#include "UnseenMessages.h"
#include "WindowAttention.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QTimer>
#include <QTreeWidget>

namespace kavrel {

// Builds nothing here: the window's widgets are used only by the later steps.
MessagingWiring::MessagingWiring(MainWindow &window, Needs needs, QObject *parent)
    : QObject(parent), m_window(window), m_needs(std::move(needs))
{
}

MessagingWiring::~MessagingWiring() = default;

void MessagingWiring::showHistory(int fontSize)
{
    ProgramCore &core = m_needs.core;
    Notices &notices = m_needs.notices;
    history = new HistoryView(core.history, m_window.historyBox, m_window.composeBox, &m_window);
    // A size of zero or less falls back to 10 points.
    history->setFontSize(fontSize > 0 ? fontSize : 10);
    // Built from the clock and the system locale, and written as the history's first line.
    const QString started = historyStartStamp(m_needs.clock.now(), QLocale::system());
    history->addLine(QStringLiteral("(%1 started at %2)").arg(QLatin1String(AppTitle), started));
    // The window owns this object, so no pointer is kept. It gets a CSV save chooser, the info
    // notice and the reporter.
    new HistoryCommands(
        m_window, core.history,
        {[&notices](const QString &suggested) {
             return notices.chooseSaveFile(QStringLiteral("Export History"), suggested,
                                           QStringLiteral("CSV Files (*.csv)"));
         },
         [&notices](const QString &text) { notices.info(text); }, m_needs.report},
        &m_window);
}

void MessagingWiring::showStatusAndCompose(int fontSize)
{
    QTreeWidget *list = m_window.statusList;
    // Cleared, then set to two columns. The second column is a hidden sort column with width 0.
    list->clear();
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Sort")});
    // Kept narrow until FitStatusColumn widens it.
    list->setColumnWidth(0, 6);
    list->setColumnWidth(1, 0);
    list->setColumnHidden(1, true);
    list->setHeaderHidden(true);
    list->setSortingEnabled(false);

    status = new StatusListView(m_needs.core.statusList, list, &m_window);
    // Sets the width to the widest caption plus 12, so 140 gives 152. It does nothing while no
    // caption has a width.
    m_window.FitStatusColumn = [this, list] {
        if (list->columnCount() > 0 && status->widestCaption() > 0)
            list->setColumnWidth(0, status->widestCaption() + 12);
    };
    // The send menu item and toolbar button 3 (index 2) are handed over as the send controls.
    compose = new ComposeView(m_needs.core.text, m_window.composeBox, m_window.sendButton, m_window.composeNote,
                              {m_window.menuItem(QStringLiteral("mnuFileSend")), m_window.toolbarButtons[2]}, &m_window);
    compose->setFontSize(fontSize);
    compose->insertPositionOn(m_window.menuItem(QStringLiteral("mnuInsertPosition")), m_needs.core.position);
}

void MessagingWiring::connectCommands(EmergencyTrigger *trigger)
{
    ProgramCore &core = m_needs.core;
    MainWindow &w = m_window;
    // Message history: the menu item and the toolbar's first button.
    QAction *showFile = w.menuItem(QStringLiteral("mnuViewMessages"));
    showFile->setEnabled(true);
    connect(showFile, &QAction::triggered, this, [this] {
        Notices &notices = m_needs.notices;
        // Failures are shown as an info notice.
        m_needs.core.history.showFile(m_needs.desktop, [&notices](const QString &text) { notices.info(text); });
    });
    w.toolbarButtons[0]->setEnabled(true);
    // Send File: the menu command (the toolbar's third button runs it).
    connect(w.menuItem(QStringLiteral("mnuFileSend")), &QAction::triggered, this, &MessagingWiring::sendFile);

    // A text that waits unseen flashes the window until the crew looks.
    WindowAttention &attention = m_needs.attention;
    // The window counts as looked at when any application window is active. The flash is requested
    // and dropped through WindowAttention.
    auto *unseen = new UnseenMessages(
        core.messaging, m_needs.sounds, [] { return QApplication::activeWindow() != nullptr; },
        [&attention](bool on) { attention.want(WindowAttention::UnseenText, on); }, &w);
    connect(&core, &ProgramCore::alertRaised, unseen, &UnseenMessages::alertRaised);
    connect(&core, &ProgramCore::textArrived, unseen, &UnseenMessages::textArrived);
    // Held here because DesktopNotifier is given a reference to it.
    m_notifications = std::make_unique<DBusNotifications>(QDBusConnection::sessionBus(), m_needs.report);
    // The notifier's second hook asks whether the main window is active. The third brings the
    // window forward.
    notifier = new DesktopNotifier(
        *m_notifications, [&w] { return w.isActiveWindow(); },
        [&w] {
            // Out of the task bar if minimised, keeping a maximised window maximised.
            w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
            w.show();
            w.raise();
            w.activateWindow();
        },
        &w);
    connect(&core, &ProgramCore::textArrived, notifier, &DesktopNotifier::textArrived);
    connect(&core, &ProgramCore::emergencyShown, notifier, &DesktopNotifier::emergencyShown);
    // With no trigger, the notifier never hears of a switch here.
    if (trigger)
        connect(trigger, &EmergencyTrigger::switchedHere, notifier, &DesktopNotifier::emergencySwitchedHere);
    // The title follows the unread count each time it changes.
    connect(unseen, &UnseenMessages::unreadChanged, &w, [&w](int n) { w.setWindowTitle(UnseenMessages::title(n)); });
    // Exposed so the window can reach the flash timer.
    unseenFlash = &unseen->flashTimer;

    // A history file that could not be written is tried again each minute until unload.
    historyRetry = new QTimer(&w);
    historyRetry->setObjectName(QStringLiteral("historyRetryTimer"));
    // 60000 ms is one minute.
    historyRetry->setInterval(60000);
    connect(historyRetry, &QTimer::timeout, &core.history, &MessageHistory::retry);
    historyRetry->start();
}

void MessagingWiring::sendFile()
{
    // Does nothing while composing is disabled.
    if (!m_needs.core.text.composeEnabled())
        return;
    const QString path = QFileDialog::getOpenFileName(&m_window, QStringLiteral("Send File"), m_needs.perUserFolder,
                                                      QStringLiteral("All Files (*.*)"));
    // Called after each file dialog, here and in Notices.
    releaseFileDialogMemory();
    // A cancelled dialog gives an empty path, and nothing is sent.
    if (!path.isEmpty())
        m_needs.core.fileTransfer.SendFile(path);
}

void MessagingWiring::loadMessageSound()
{
    // Read from the compiled-in Qt resources. If opening fails, the error is reported and no sound
    // is set.
    QFile wav(QStringLiteral(":/sounds/msg.wav"));
    if (wav.open(QIODevice::ReadOnly))
        m_needs.core.text.setMessageSound(wav.readAll());
    else
        m_needs.report(QStringLiteral("<ERROR> Main (%1)").arg(wav.errorString()));
}

} // namespace kavrel
