#pragma once

#include "Clock.h"
#include "Desktop.h"
#include "LinkSettings.h"
#include "EmergencyWiring.h"
#include "EventLog.h"
#include "StartupRules.h"
#include "protocol/Transport.h"
#include "Waypoints.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

class QTimer;

namespace kavrel {

class CanberraSounds;
class DesktopNotifier;
class DesktopShortcuts;
class Notifications;
class UnsentJournal;
class EmergencyWiring;
class MapWiring;
class TilePackWiring;
class WifiWiring;
class SystemScreenSaver;
class WindowAttention;
class XcbGlobalKey;
class XDisplay;
class ComposeView;
class ForwardingTransport;
class FrmInfo;
class HistoryView;
class IpLink;
class SerialLink;
class serCOMM;
class ProgramCore;
class StatusListView;
class FrmSplash1;
class MainWindow;
class OptionsWiring;
class SecretCodec;
class Settings;
class SingleInstance;
enum class UnloadMode;

// The program's spine: start-up in its order, the main window's load, the exit question
// and the unload sequence. Owns the program-wide records for the life of the process.
class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    // Returns false when another copy runs: that copy was brought to the front and this
    // one must end without touching anything.
    bool Main();

    // Ends the program as a system shutdown does: no question, settings saved.
    void shutdown();

private:
    void Form1_Load();
    bool queryUnload(UnloadMode mode);
    // The program's own yes/no prompt over the main window.
    bool askYesNo(const QString &question, bool defaultYes);
    void Form1_Unload();
    void addText1(const QString &text) { m_log.addText1(text); }
    void guarded(const char *routine, const std::function<void()> &step);
    void bringToFront();
    void showAbout();
    void showHistory();
    void sendFile();
    void makeMessaging();
    void showLamps(bool rxOn, bool txOn);
    void info(const QString &text, bool fit = false);
    QString chooseSaveFile(const QString &title, const QString &suggested, const QString &filter);
    void makeLinks();
    void showOther(const QString &text);
    void mirrorNotice(const QString &text);
    void showPanel(const QString &name, const QString &text);
    EmergencyWiring::DesktopOffer panicKeyOffer();

    SystemClock m_clock;
    std::unique_ptr<CanberraSounds> m_sounds;
    EventLog m_log;
    QString m_folder;
    std::function<void(const QString &)> m_mirror;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SecretCodec> m_codec;
    StartupValues m_values;
    Waypoints m_waypoints;
    QByteArray m_msgSound;
    SystemDesktop m_desktop;
    // Qt's X connection, for the panic key, the display wake and the window's urgency.
    std::unique_ptr<XDisplay> m_xDisplay;
    std::unique_ptr<WindowAttention> m_attention;
    std::unique_ptr<SystemScreenSaver> m_screenSaver;
    std::unique_ptr<XcbGlobalKey> m_globalKey;
    std::unique_ptr<DesktopShortcuts> m_desktopShortcuts;

    // What the crew exchanges with the R72, and the links that carry it (declared after the
    // core, so they go first at exit).
    std::unique_ptr<ForwardingTransport> m_forwarder;
    std::unique_ptr<ProgramCore> m_core;
    std::unique_ptr<UnsentJournal> m_journal;
    std::unique_ptr<Notifications> m_notifications;
    DesktopNotifier *m_notifier = nullptr;
    LinkSettings m_linkSettings;
    std::unique_ptr<WifiWiring> m_wifi;
    std::unique_ptr<serCOMM> m_serComm1;
    std::unique_ptr<SerialLink> m_serial;
    std::unique_ptr<IpLink> m_ip;
    std::unique_ptr<Transport> m_transport;
    StatusListView *m_statusView = nullptr;
    HistoryView *m_historyView = nullptr;
    ComposeView *m_composeView = nullptr;
    EmergencyWiring *m_emergency = nullptr;
    OptionsWiring *m_options = nullptr;
    MapWiring *m_map = nullptr;
    TilePackWiring *m_tilePacks = nullptr;
    QTimer *m_timer2 = nullptr;
    QTimer *m_timer5 = nullptr;
    QTimer *m_timer7 = nullptr;
    QPointer<FrmInfo> m_frmInfo;
    QPointer<FrmInfo> m_frmOther;


    bool m_started = false;
    bool m_shutdownPending = false;
    bool m_panicPending = false;

    SingleInstance *m_instance = nullptr;
    std::unique_ptr<MainWindow> m_form1;
    QPointer<FrmSplash1> m_splash;
    QList<QTimer *> m_timers; // Timer1 to Timer9, stopped first at unload
};

} // namespace kavrel
