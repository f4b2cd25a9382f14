#include "Application.h"

#include "AboutTexts.h"
#include "AboutWindows.h"
#include "CanberraSounds.h"
#include "DesktopNotifier.h"
#include "EmergencyWiring.h"
#include "InstanceSocket.h"
#include "IpLink.h"
#include "MainWindow.h"
#include "MainWindowPlacement.h"
#include "FindPlaceWiring.h"
#include "MapWiring.h"
#include "MessagingWiring.h"
#include "NightModeWiring.h"
#include "Notices.h"
#include "OptionsWiring.h"
#include "Paths.h"
#include "PlaceNamesWiring.h"
#include "ProgramCore.h"
#include "QuickTexts.h"
#include "QuickTextsView.h"
#include "SecretEncoding.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "SingleInstance.h"
#include "SystemScreenSaver.h"
#include "Theme.h"
#include "TilePackWiring.h"
#include "TrackWiring.h"
#include "Twips.h"
#include "UnsentJournal.h"
#include "Version.h"
#include "WifiWiring.h"
#include "WindowAttention.h"
#include "XcbGlobalKey.h"

#include <QApplication>
#include <QTimer>

namespace kavrel {

Application::Application()
    : m_sounds(std::make_unique<CanberraSounds>()), m_log(m_clock, *m_sounds)
{
}

Application::~Application() = default;

void Application::guarded(const char *routine, const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        addLine(QStringLiteral("<ERROR> %1 (%2)").arg(QLatin1String(routine), QString::fromLocal8Bit(e.what())));
    }
}

bool Application::Main()
{
    // One copy per per-user folder; a second start touches nothing, so this comes first.
    m_folder = perUserFolder();
    m_instance = new SingleInstance(QString::fromStdString(instanceSocketPath(perUserFolderFromEnvironment())), this);
    if (m_instance->ActivatePrevInstance())
        return false;
    m_instance->listen();
    connect(m_instance, &SingleInstance::activationRequested, this, &Application::bringToFront);
    // `kavrel --panic`: a request during start-up is kept until the panic key is installed.
    m_instance->setPanicHandler([this] {
        if (m_emergency && m_started)
            m_emergency->hotKey.press();
        else
            m_panicPending = true;
        return true;
    });

    m_mirror = logMirrorFor(qEnvironmentVariable("KAVREL_LOG"));
    m_log.setMirror(m_mirror);

    // The per-user folder, its owner's alone, and the settings file in it. A failure is told
    // once the event log is on the screen.
    QString folderError;
    makeOwnerOnlyFolder(m_folder, &folderError);
    m_settings = std::make_unique<Settings>(m_folder + QLatin1String(AppTitle) + QStringLiteral(".ini"), reporter());

    makeMessaging();

    // The font must be known before the main window loads.
    guarded("Main", [&] { readFontSettings(*m_settings, m_values); });
    // Night chosen outright is dark from the splash on; Auto decides once the window loads.
    if (m_values.nightMode == NightMode::On)
        Theme::instance().setMode(ThemeMode::Night);

    // The splash shows what happens until the main window does.
    const VersionInfo info = VersionInfo::program();
    m_splash = new SplashWindow(info);
    m_splash->followStartupErrors(m_log);
    m_splash->showNow();

    // The first line loads the main window.
    guarded("Main", [&] { loadMainWindow(); });
    addLine(QStringLiteral("<START> %1 Started (Ver %2.%3.%4)")
                 .arg(QLatin1String(AppTitle))
                 .arg(version::Major)
                 .arg(version::Minor)
                 .arg(version::Revision));
    if (!folderError.isEmpty())
        addLine(QStringLiteral("<ERROR> Main (%1)").arg(folderError));

    // The rest of the settings, now that their errors have a log to go to.
    guarded("Main", [&] {
        m_codec = std::make_unique<SecretCodec>(passKeyFromSettings(*m_settings, reporter()), reporter());
        readStartupValues(*m_settings, *m_codec, m_folder, m_values, reporter());
    });

    m_core->messaging.messageID = m_values.messageID;
    m_core->history.setPath(m_values.msgFile);
    m_core->statusList.setUnitsKM(m_values.unitsKM);
    m_core->text.setTouchKeyboard(m_values.touchKeyboard);
    m_linkSettings = linkSettingsFrom(m_values);
    if (m_codec)
        m_options = new OptionsWiring({*m_window, *m_settings, *m_codec, m_values, m_linkSettings, *m_core,
                                       *m_links->port, *m_links->serial, *m_links->ip, m_emergency, m_messaging->history,
                                       m_messaging->compose, *m_sounds, m_folder, reporter()},
                                      m_window.get());
    m_messaging->notifier->setEnabled(m_values.notify);
    if (m_options) {
        m_options->setNotify = [this](bool on) { m_messaging->notifier->setEnabled(on); };
        m_options->mapReady = [this] { return m_map->nav.mapReady; };
        m_options->initMap = [this] { m_map->nav.initMap(); };
        m_options->unitsChanged = [this] { m_map->nav.applyUnits(); };
        m_options->setNightMode = [this](NightMode mode) {
            if (m_night)
                m_night->setMode(mode);
        };
        m_options->usePasswordDialogs();
    }

    setScreenPointer(Qt::WaitCursor);

    guarded("Main", [&] {
        m_waypoints.LoadWaypoints(m_folder + QStringLiteral("waypoint.dat"), reporter());
    });

    BuildCrcTables();

    guarded("Main", [&] { m_messaging->loadMessageSound(); });

    // The map before the links: the first report may move it.
    if (m_values.useMapPoint)
        m_splash->setStatus(QStringLiteral("Loading and Updating Map..."));
    m_map->nav.initMap();
    m_tilePacks->openSaved();

    m_splash->setStatus(QStringLiteral("Initializing Ports..."));

    // The emergency delay and the panic key, from the settings just read.
    guarded("Main", [&] {
        m_emergency->hotKey.setDesktopAnswer(m_values.desktopShortcut);
        m_emergency->configure(m_values.emergencyDelay, m_values.usePanicKey, m_values.panicKey);
    });

    // Both links, always, in this order: each looks at the mode itself.
    guarded("Main", [&] { m_links->serial->tryCOM(); });
    guarded("Main", [&] { m_links->ip->tryUDP(); });

    if (m_splash)
        m_splash->close();
    delete m_splash;
    m_window->show();
    m_log.setMainWindowVisible(true);
    m_core->statusList.updateStatus(true);
    m_window->repaint();
    setScreenPointer(Qt::ArrowCursor);

    // A text left unsent last time goes back to the compose box once the window shows.
    addLine(QStringLiteral("<INFO> Message history will be written to file '%1'").arg(m_values.msgFile));
    if (const auto unsent = m_journal->load())
        m_core->text.restoreUnsent(*unsent);
    m_started = true;
    if (m_shutdownPending)
        QTimer::singleShot(0, this, &Application::shutdown);
    else if (m_panicPending && m_emergency)
        m_emergency->hotKey.press();
    return true;
}

void Application::loadMainWindow()
{
    m_window = std::make_unique<MainWindow>(m_log);
    MainWindow &w = *m_window;
    m_notices->setOwner(&w);
    w.onQueryUnload = [this](UnloadMode mode) { return queryUnload(mode); };
    w.onUnload = [this] { unloadMainWindow(); };
    connect(w.aboutChoice, &QAction::triggered, this, &Application::showAbout);

    m_log.clear();
    // The font was read before there was a log to see: a settings file that cannot be read
    // is told again, now that the log shows.
    m_settings->reportUnreadableAgain();
    w.setWindowTitle(QLatin1String(AppTitle));

    guarded("Form1_Load", [&] { restorePlacement(w, *m_settings); });

    m_messaging = new MessagingWiring(
        w, {*m_core, *m_sounds, *m_notices, m_clock, m_desktop, *m_desktopServices->attention, m_folder, reporter()}, &w);
    guarded("Form1_Load", [&] { m_messaging->showHistory(m_values.fontSize); });
    guarded("Form1_Load", [&] {
        m_messaging->showStatusAndCompose(m_values.fontSize);
        m_links->attachWindow(w);
    });
    auto *quick = new QuickTexts(m_core->text, [this] { return m_values.quickTexts; },
                                 [this](const QString &question) { return m_notices->askYesNo(question, false); }, &w);
    new QuickTextsView(*quick, w.quickButton, w.composeBox, &w, &w);

    auto *track = new TrackWiring(w, m_core->fix, m_clock, {[this](const QString &suggested) {
        return m_notices->chooseSaveFile(QStringLiteral("Export Track"), suggested, QStringLiteral("GPX Files (*.gpx)"));
    }, [this](const QString &t) { m_notices->info(t); }, reporter(),
        [this](const QString &question) { return m_notices->askYesNo(question, false); }}, &w);
    m_map = new MapWiring(w, m_core->fix, m_core->status, track->withTrail(realMapFactory()), mapDocumentPath(m_folder),
                          m_values.useMapPoint, m_values.unitsKM, reporter(),
                          [this](const QString &t) { m_notices->info(t, true); }, &w);
    new FindPlaceWiring(w, m_map->nav, m_core->gazetteer, &w);
    m_core->updateMap = [this, track] {
        track->record();
        m_map->nav.updateMap();
    };
    m_tilePacks = new TilePackWiring(*m_map, TilePackWiring::programHooks(*m_settings, &w, m_folder, reporter()), &w);
    new PlaceNamesWiring(*m_map, m_core->gazetteer, PlaceNamesWiring::programHooks(*m_settings), &w);
    m_night = new NightModeWiring(*m_map, m_clock, m_core->fix, m_values.nightMode,
                                  NightModeWiring::programHooks(*m_settings, m_values.nightMode), &w);

    guarded("Form1_Load", [&] {
        m_emergency = new EmergencyWiring(
            w, m_core->emergency, *m_desktopServices->globalKey, *m_desktopServices->screenSaver, *m_sounds, reporter(),
            [this](bool on) { m_desktopServices->attention->want(WindowAttention::Countdown, on); },
            EmergencyWiring::programOffer(m_desktopServices->shortcuts, *m_settings, *m_notices), &w);
    });

    // The heartbeat runs from now until unload.
    m_heartbeatTimer = new QTimer(&w);
    m_heartbeatTimer->setObjectName(QStringLiteral("heartbeatTimer"));
    m_heartbeatTimer->setInterval(200);
    connect(m_heartbeatTimer, &QTimer::timeout, m_core.get(), &ProgramCore::tick);
    m_heartbeatTimer->start();
    m_messaging->connectCommands(m_emergency ? &m_emergency->trigger : nullptr);
    m_timers = {&m_links->serial->readTimer, &m_links->serial->adapterWatch, m_heartbeatTimer, &w.contextMenuTimer,
                &m_links->ip->announceTimer, m_messaging->historyRetry, &m_links->ip->wifiOfferTimer, m_messaging->unseenFlash};
    m_timers << &m_night->schedule.checkTimer;
    if (m_emergency)
        m_timers << &m_emergency->hotKey.activationTimer;
    m_links->wifi->load(w);
    m_timers << &m_links->wifi->client.scanResultsTimer << &m_links->wifi->dialog.refreshTimer;
}

void Application::makeMessaging()
{
    const auto report = reporter();
    m_notices = std::make_unique<Notices>(*m_sounds, [this](const QString &l) {
        if (m_mirror)
            m_mirror(l);
    });
    // The core sends through the links, and the links read into the core: it gets a
    // forwarder that the links fill in. The place names lie beside the world outlines.
    m_core = std::make_unique<ProgramCore>(m_clock, *m_settings, m_forwarder, *m_sounds, m_desktop, report,
                                           [this](const QString &text) { m_notices->info(text); },
                                           Gazetteer::defaultFilePath());
    m_links = std::make_unique<LinkWiring>(
        *m_core, m_forwarder,
        LinkWiring::Needs{m_linkSettings, m_clock, *m_sounds, *m_notices, report, [this] { return m_values.passphrase; },
                          [this](const QString &l) {
                              if (m_mirror)
                                  m_mirror(l);
                          }});
    m_journal = std::make_unique<UnsentJournal>(m_folder + QStringLiteral("unsent_message.json"), report);
    m_core->text.textPending = [this](const UnsentJournal::Entry &e) { m_journal->keep(e); };
    m_core->text.textSettled = [this] { m_journal->clear(); };
    connect(m_core.get(), &ProgramCore::emergencyShown, this, [this] {
        if (m_emergency)
            m_emergency->trigger.followedR72();
    });
    m_desktopServices = std::make_unique<DesktopServices>(report, [this] { return m_window.get(); });
    m_core->cancelScreenSaver = [this] { m_desktopServices->screenSaver->CancelScreenSaver(); };
}

bool Application::queryUnload(UnloadMode mode)
{
    MainWindow &w = *m_window;
    if (!w.isVisible() || mode == UnloadMode::System) {
        w.restoreFromMinimised();
        return true;
    }
    w.restoreFromMinimised();
    // The prompt names what a close would lose: unwritten history, an unsent text, a file being sent.
    return m_notices->askYesNo(exitPromptText(m_core->history.hasWaiting(), m_core->text.composeEnabled(),
                                   m_core->fileTransfer.fileTimer.isActive()),
                    true);
}

void Application::unloadMainWindow()
{
    MainWindow &w = *m_window;
    // Too late for the alarm: `kavrel --panic` is told so.
    m_instance->setPanicHandler({});
    setScreenPointer(Qt::WaitCursor);
    for (QTimer *t : m_timers)
        t->stop();
    m_map->unload();

    addLine(QStringLiteral("Saving Settings..."));
    guarded("Form1_Unload", [&] {
        m_settings->WriteSettings(placementEntries(w)
                                  << settingEntry(keys::IpAddress, m_linkSettings.ipAddress)
                                  << settingEntry(keys::IpPort, QString::number(m_linkSettings.ipPort)));
    });

    addLine(QStringLiteral("Unloading Winsocks..."));
    m_links->ip->stop();
    if (m_links->port->isOpen())
        m_links->port->close();

    addLine(QStringLiteral("Unloading Forms..."));
    guarded("Form1_Unload", [&] { w.closeOtherWindows(); });

    // The panic key goes back to the desktop.
    guarded("Form1_Unload", [&] {
        if (m_emergency)
            m_emergency->unhook();
    });

    addLine(QStringLiteral("<STOP> %1 stopped").arg(QLatin1String(AppTitle)));
    m_links->wifi->unload();
    setScreenPointer(Qt::ArrowCursor);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void Application::shutdown()
{
    // Asked for during start-up: done once the main window shows.
    if (!m_started) {
        m_shutdownPending = true;
        // A notice waiting for Ok must not hold up a system shutdown.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        return;
    }
    m_window->closeWith(UnloadMode::System);
}

void Application::bringToFront()
{
    if (!m_window)
        return;
    m_window->restoreFromMinimised();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Application::showAbout()
{
    AboutDialog about(m_window.get(), VersionInfo::program());
    about.exec();
}

} // namespace kavrel
