#pragma once

#include "Clock.h"
#include "Desktop.h"
#include "DesktopServices.h"
#include "LinkSettings.h"
#include "EmergencyWiring.h"
#include "EventLog.h"
#include "LinkWiring.h"
#include "StartupRules.h"
#include "protocol/Transport.h"
#include "Waypoints.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QTimer;

namespace kavrel {

class CanberraSounds;
class UnsentJournal;
class MapWiring;
class TilePackWiring;
class ProgramCore;
class SplashWindow;
class MainWindow;
class MessagingWiring;
class NightModeWiring;
class Notices;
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
    void loadMainWindow();
    bool queryUnload(UnloadMode mode);
    void unloadMainWindow();
    void addLine(const QString &text) { m_log.addLine(text); }
    std::function<void(const QString &)> reporter()
    {
        return [this](const QString &l) { addLine(l); };
    }
    void guarded(const char *routine, const std::function<void()> &step);
    void bringToFront();
    void showAbout();
    // The core, the links and the desktop services it uses, before the main window.
    void makeMessaging();

    SystemClock m_clock;
    std::unique_ptr<CanberraSounds> m_sounds;
    EventLog m_log;
    QString m_folder;
    std::function<void(const QString &)> m_mirror;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SecretCodec> m_codec;
    StartupValues m_values;
    Waypoints m_waypoints;
    SystemDesktop m_desktop;
    std::unique_ptr<DesktopServices> m_desktopServices;
    std::unique_ptr<Notices> m_notices;

    // What the crew exchanges with the R72, and the links that carry it (declared after the
    // core, so they go first at exit).
    ForwardingTransport m_forwarder;
    std::unique_ptr<ProgramCore> m_core;
    std::unique_ptr<UnsentJournal> m_journal;
    LinkSettings m_linkSettings;
    std::unique_ptr<LinkWiring> m_links;
    MessagingWiring *m_messaging = nullptr;
    EmergencyWiring *m_emergency = nullptr;
    OptionsWiring *m_options = nullptr;
    MapWiring *m_map = nullptr;
    TilePackWiring *m_tilePacks = nullptr;
    NightModeWiring *m_night = nullptr;
    QTimer *m_heartbeatTimer = nullptr;

    bool m_started = false;
    bool m_shutdownPending = false;
    bool m_panicPending = false;

    SingleInstance *m_instance = nullptr;
    std::unique_ptr<MainWindow> m_window;
    QPointer<SplashWindow> m_splash;
    QList<QTimer *> m_timers; // every timer of the program, stopped first at unload
};

} // namespace kavrel
