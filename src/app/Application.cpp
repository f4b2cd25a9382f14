#include "Application.h"

#include "AboutTexts.h"
#include "AboutWindows.h"
#include "FileDialogMemory.h"
#include "CanberraSounds.h"
#include "ComposeView.h"
#include "EmergencyWiring.h"
#include "EventLogView.h"
#include "HistoryCommands.h"
#include "HistoryView.h"
#include "IpLink.h"
#include "LinkTransport.h"
#include "MapWiring.h"
#include "OptionsWiring.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "Lamp.h"
#include "ProgramCore.h"
#include "StatusListView.h"
#include "UnseenMessages.h"
#include "UnsentJournal.h"
#include "DesktopNotifier.h"
#include "Notifications.h"
#include "SystemScreenSaver.h"
#include "WindowAttention.h"
#include "XcbGlobalKey.h"
#include "XDisplay.h"
#include "MainWindow.h"
#include "PasswordDialogs.h"
#include "Paths.h"
#include "PromptDialogs.h"
#include "SecretEncoding.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "GnomeShortcuts.h"
#include "InstanceSocket.h"
#include "SingleInstance.h"
#include "TilePackWiring.h"
#include "TrackWiring.h"
#include "Twips.h"
#include "Version.h"
#include "WifiWiring.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace kavrel {

// Hands each call to the links' transport once they exist.
class ForwardingTransport final : public Transport {
public:
    Transport *target = nullptr;
    bool serialMode() const override { return target && target->serialMode(); }
    bool usable() const override { return target && target->usable(); }
    bool send(const QByteArray &p) override { return target && target->send(p); }
    qint64 pendingOutput() const override { return target ? target->pendingOutput() : 0; }
    QString peerAddress() const override { return target ? target->peerAddress() : QString(); }
    void dropConnection() override
    {
        if (target)
            target->dropConnection();
    }
    void reinitialise() override
    {
        if (target)
            target->reinitialise();
    }
};

namespace {

QString twipsText(double v)
{
    // Splitter positions are kept with single precision.
    return QString::number(static_cast<double>(static_cast<float>(v)), 'g', 7);
}

} // namespace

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
        addText1(QStringLiteral("<ERROR> %1 (%2)").arg(QLatin1String(routine), QString::fromLocal8Bit(e.what())));
    }
}

bool Application::Main()
{
    // 1. The program-wide records start as they must (no contact, following the R72's
    // alarm) when the core is made below.

    // 2. There is no out-of-process map component whose busy calls need reporting.

    // 3. One copy per per-user folder; a second start touches nothing.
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

    // 4. The per-user folder, its owner's alone, and the settings file in it.
    // A failure is told once the event log is on the screen.
    QString folderError;
    makeOwnerOnlyFolder(m_folder, &folderError);
    m_settings = std::make_unique<Settings>(m_folder + QLatin1String(AppTitle) + QStringLiteral(".ini"),
                                            [this](const QString &l) { addText1(l); });

    makeMessaging();

    // 5. The font must be known before the main window loads.
    guarded("Main", [&] { readFontSettings(*m_settings, m_values); });

    // 6.
    const VersionInfo info = VersionInfo::program();
    m_splash = new FrmSplash1(info);
    connect(&m_log, &EventLog::errorBeforeShown, m_splash, [this](const QString &text) {
        if (m_splash) {
            m_splash->Label1->setText(text);
            m_splash->Label1->repaint();
        }
    });
    m_splash->showNow();

    // 7. The first line loads the main window.
    guarded("Main", [&] { Form1_Load(); });
    addText1(QStringLiteral("<START> %1 Started (Ver %2.%3.%4)")
                 .arg(QLatin1String(AppTitle))
                 .arg(version::Major)
                 .arg(version::Minor)
                 .arg(version::Revision));
    if (!folderError.isEmpty())
        addText1(QStringLiteral("<ERROR> Main (%1)").arg(folderError));

    // 8-11.
    guarded("Main", [&] {
        m_codec = std::make_unique<SecretCodec>(passKeyFromSettings(*m_settings, [this](const QString &l) { addText1(l); }),
                                                [this](const QString &l) { addText1(l); });
        readStartupValues(*m_settings, *m_codec, m_folder, m_values, [this](const QString &l) { addText1(l); });
    });

    m_core->messaging.messageID = m_values.messageID;
    m_core->history.setPath(m_values.msgFile);
    m_core->statusList.setUnitsKM(m_values.unitsKM);
    m_core->text.setTouchKeyboard(m_values.touchKeyboard);
    m_linkSettings.useCOM = m_values.useCOM;
    m_linkSettings.comPort = m_values.comPort;
    m_linkSettings.comSpeed = m_values.comSpeed;
    m_linkSettings.overlapped = m_values.overlapped;
    m_linkSettings.device = m_values.device;
    m_linkSettings.ipAddress = m_values.ipAddress;
    m_linkSettings.ipPort = m_values.ipPort;
    if (m_codec)
        m_options = new OptionsWiring({*m_form1, *m_settings, *m_codec, m_values, m_linkSettings, *m_core, *m_serComm1,
                                       *m_serial, *m_ip, m_emergency, m_historyView, m_composeView, *m_sounds, m_folder,
                                       [this](const QString &l) { addText1(l); }},
                                      m_form1.get());
    m_notifier->setEnabled(m_values.notify);
    if (m_options) {
        m_options->setNotify = [this](bool on) { m_notifier->setEnabled(on); };
        m_options->mapReady = [this] { return m_map->nav.mapReady; };
        m_options->initMap = [this] { m_map->nav.initMap(); };
        m_options->unitsChanged = [this] { m_map->nav.applyUnits(); };
        // The password dialogs open over the options dialog, which is the modal window then.
        m_options->askPassword = [this] {
            return FrmPass::ask(m_values.settingsPassword, *m_sounds, QApplication::activeModalWidget());
        };
        m_options->changePassword = [this] {
            FrmNewPass dialog(*m_settings, m_values.settingsPassword, *m_sounds,
                              [this](const QString &l) { addText1(l); }, QApplication::activeModalWidget());
            dialog.exec();
        };
    }

    // 12.
    setScreenPointer(Qt::WaitCursor);

    // 13.
    guarded("Main", [&] {
        m_waypoints.LoadWaypoints(m_folder + QStringLiteral("waypoint.dat"),
                                  [this](const QString &l) { addText1(l); });
    });

    // 14.
    BuildCrcTables();

    // 15. The message sound is compiled into the program.
    guarded("Main", [&] {
        QFile wav(QStringLiteral(":/sounds/msg.wav"));
        if (wav.open(QIODevice::ReadOnly))
            m_msgSound = wav.readAll();
        else
            addText1(QStringLiteral("<ERROR> Main (%1)").arg(wav.errorString()));
        m_core->text.setMessageSound(m_msgSound);
    });

    // 16.
    if (m_values.useMapPoint)
        m_splash->setStatus(QStringLiteral("Loading and Updating Map..."));
    m_map->nav.initMap();
    m_tilePacks->openSaved();

    // 17.
    m_splash->setStatus(QStringLiteral("Initializing Ports..."));

    // 18. The emergency delay and the panic key, from the settings just read.
    guarded("Main", [&] {
        m_emergency->hotKey.setDesktopAnswer(m_values.desktopShortcut);
        m_emergency->configure(m_values.emergencyDelay, m_values.usePanicKey, m_values.panicKey);
    });

    // 19. Both, always, in this order: each looks at the mode itself.
    guarded("Main", [&] { m_serial->tryCOM(); });
    guarded("Main", [&] { m_ip->tryUDP(); });

    // 20.
    if (m_splash)
        m_splash->close();
    delete m_splash;
    m_form1->show();
    m_log.setMainWindowVisible(true);
    m_core->statusList.updateStatus(true);
    m_form1->repaint();
    setScreenPointer(Qt::ArrowCursor);

    // 21.
    addText1(QStringLiteral("<INFO> Message history will be written to file '%1'").arg(m_values.msgFile));
    if (const auto unsent = m_journal->load())
        m_core->text.restoreUnsent(*unsent);
    m_started = true;
    if (m_shutdownPending)
        QTimer::singleShot(0, this, &Application::shutdown);
    else if (m_panicPending && m_emergency)
        m_emergency->hotKey.press();
    return true;
}

EmergencyWiring::DesktopOffer Application::panicKeyOffer()
{
    if (onGnomeDesktop())
        m_desktopShortcuts = std::make_unique<GnomeShortcuts>();
    EmergencyWiring::DesktopOffer offer;
    offer.shortcuts = m_desktopShortcuts.get();
    // The front program that started us, which answers --panic without loading Qt.
    const QString front = qEnvironmentVariable("KAVREL_FRONT", QCoreApplication::applicationFilePath());
    offer.command = panicCommandLine(front, qEnvironmentVariable("KAVREL_HOME"));
    offer.askYesNo = [this](const QString &question) { return askYesNo(question, true); };
    offer.tell = [this](const QString &text) { info(text, true); };
    offer.remember = [this](bool bind) {
        writeSetting(*m_settings, keys::DesktopShortcut, boolText(bind));
    };
    return offer;
}

void Application::Form1_Load()
{
    m_form1 = std::make_unique<MainWindow>(m_log);
    MainWindow &w = *m_form1;
    w.onQueryUnload = [this](UnloadMode mode) { return queryUnload(mode); };
    w.onUnload = [this] { Form1_Unload(); };
    connect(w.aboutChoice, &QAction::triggered, this, &Application::showAbout);

    m_log.clear();
    // The font was read before there was a log to see: a settings file that cannot be read
    // is told again, now that the log shows.
    m_settings->reportUnreadableAgain();
    w.setWindowTitle(QLatin1String(AppTitle));

    guarded("Form1_Load", [&] {
        WindowGeometry g;
        g.state = readInt(*m_settings, keys::FormState);
        g.width = readInt(*m_settings, keys::FormWidth);
        g.height = readInt(*m_settings, keys::FormHeight);
        g.left = readInt(*m_settings, keys::FormLeft);
        g.top = readInt(*m_settings, keys::FormTop);
        w.BarPosY = readInt(*m_settings, keys::BarPosY);
        w.BarPosY2 = readInt(*m_settings, keys::BarPosY2);
        w.BarPosX = readInt(*m_settings, keys::BarPosX);
        w.BarPosX2 = readInt(*m_settings, keys::BarPosX2);
        QRect screen = QRect(0, 0, 1024, 768);
        QRect available = screen;
        if (QScreen *s = QGuiApplication::primaryScreen()) {
            screen = s->geometry();
            available = s->availableGeometry();
        }
        g = clampGeometry(g, toTwipsX(screen.width(), &w), toTwipsY(screen.height(), &w));
        // A typical frame until the window manager tells: 8-pixel borders, a 32-pixel title.
        ScreenArea area{toTwipsX(available.x(), &w), toTwipsY(available.y(), &w), toTwipsX(available.width(), &w),
                        toTwipsY(available.height(), &w), toTwipsX(16, &w), toTwipsY(40, &w)};
        // The window cannot be narrower than its toolbar and menus allow: fit what it will be.
        const QSize least = w.minimumSizeHint();
        g.width = qMax(g.width, toTwipsX(least.width(), &w));
        g.height = qMax(g.height, toTwipsY(least.height(), &w));
        g = fitToScreen(g, area);
        w.applyGeometry(g.width, g.height, g.left, g.top, g.state);
    });

    guarded("Form1_Load", [&] {
        m_historyView = new HistoryView(m_core->history, w.RichTextBox1, w.Text1, &w);
        m_historyView->setFontSize(m_values.fontSize > 0 ? m_values.fontSize : 10);
        const QString started = historyStartStamp(m_clock.now(), QLocale::system());
        m_historyView->addLine(QStringLiteral("(%1 started at %2)").arg(QLatin1String(AppTitle), started));
        new HistoryCommands(
            w, m_core->history,
            {[this](const QString &suggested) {
                 return chooseSaveFile(QStringLiteral("Export History"), suggested, QStringLiteral("CSV Files (*.csv)"));
             },
             [this](const QString &text) { info(text); }, [this](const QString &l) { addText1(l); }},
            &w);
    });

    guarded("Form1_Load", [&] {
        w.ListView2->clear();
        w.ListView2->setColumnCount(2);
        w.ListView2->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Sort")});
        w.ListView2->setColumnWidth(0, 6);
        w.ListView2->setColumnWidth(1, 0);
        w.ListView2->setColumnHidden(1, true);
        w.ListView2->setHeaderHidden(true);
        w.ListView2->setSortingEnabled(false);
    });

    guarded("Form1_Load", [&] {
        m_statusView = new StatusListView(m_core->statusList, w.ListView2, &w);
        w.FitStatusColumn = [this, &w] {
            if (w.ListView2->columnCount() > 0 && m_statusView->widestCaption() > 0)
                w.ListView2->setColumnWidth(0, m_statusView->widestCaption() + 12);
        };
        m_composeView = new ComposeView(m_core->text, w.Text1, w.Command1, w.composeNote,
                                        {w.menuItem(QStringLiteral("mnuFileSend")), w.toolbarButtons[2]}, &w);
        m_composeView->setFontSize(m_values.fontSize);
        showLamps(false, false);
        showPanel(QStringLiteral("COM"), QString());
        showPanel(QStringLiteral("IP"), QString());
    });

    auto *track = new TrackWiring(w, m_core->fix, m_clock, {[this](const QString &suggested) {
        return chooseSaveFile(QStringLiteral("Export Track"), suggested, QStringLiteral("GPX Files (*.gpx)"));
    }, [this](const QString &t) { info(t); }, [this](const QString &l) { addText1(l); },
        [this](const QString &question) { return askYesNo(question, false); }}, &w);
    m_map = new MapWiring(w, m_core->fix, m_core->status, track->withTrail(realMapFactory()), mapDocumentPath(m_folder),
                          m_values.useMapPoint, m_values.unitsKM, [this](const QString &l) { addText1(l); },
                          [this](const QString &t) { info(t, true); }, &w);
    m_core->updateMap = [this, track] {
        track->record();
        m_map->nav.updateMap();
    };
    m_tilePacks = new TilePackWiring(
        *m_map, TilePackWiring::programHooks(*m_settings, &w, m_folder, [this](const QString &l) { addText1(l); }), &w);

    guarded("Form1_Load", [&] {
        m_emergency = new EmergencyWiring(
            w, m_core->emergency, *m_globalKey, *m_screenSaver, *m_sounds, [this](const QString &l) { addText1(l); },
            [this](bool on) { m_attention->want(WindowAttention::Countdown, on); }, panicKeyOffer(), &w);
    });

    // Message history: the menu item and the toolbar's first button.
    QAction *history = w.menuItem(QStringLiteral("mnuViewMessages"));
    history->setEnabled(true);
    connect(history, &QAction::triggered, this, &Application::showHistory);
    w.toolbarButtons[0]->setEnabled(true);

    // Send File: the menu command (the toolbar's third button runs it).
    connect(w.menuItem(QStringLiteral("mnuFileSend")), &QAction::triggered, this, &Application::sendFile);

    // The heartbeat and the history file's retry run from now until unload.
    m_timer2 = new QTimer(&w);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(200);
    connect(m_timer2, &QTimer::timeout, m_core.get(), &ProgramCore::tick);
    m_timer2->start();
    // A text that waits unseen flashes the window until the crew looks.
    auto *unseen = new UnseenMessages(
        m_core->messaging, *m_sounds, [] { return QApplication::activeWindow() != nullptr; },
        [this](bool on) { m_attention->want(WindowAttention::UnseenText, on); }, &w);
    connect(m_core.get(), &ProgramCore::alertRaised, unseen, &UnseenMessages::alertRaised);
    connect(m_core.get(), &ProgramCore::textArrived, unseen, &UnseenMessages::textArrived);
    m_notifications = std::make_unique<DBusNotifications>(QDBusConnection::sessionBus(), [this](const QString &l) { addText1(l); });
    m_notifier = new DesktopNotifier(
        *m_notifications, [this] { return m_form1 && m_form1->isActiveWindow(); },
        [this] {
            // Out of the task bar if minimised, keeping a maximised window maximised.
            m_form1->setWindowState(m_form1->windowState() & ~Qt::WindowMinimized);
            m_form1->show();
            m_form1->raise();
            m_form1->activateWindow();
        },
        &w);
    connect(m_core.get(), &ProgramCore::textArrived, m_notifier, &DesktopNotifier::textArrived);
    connect(m_core.get(), &ProgramCore::emergencyShown, m_notifier, &DesktopNotifier::emergencyShown);
    if (m_emergency)
        connect(&m_emergency->trigger, &EmergencyTrigger::switchedHere, m_notifier, &DesktopNotifier::emergencySwitchedHere);
    connect(unseen, &UnseenMessages::unreadChanged, &w, [&w](int n) { w.setWindowTitle(UnseenMessages::title(n)); });
    m_timer7 = &unseen->Timer7;
    m_timer5 = new QTimer(&w);
    m_timer5->setObjectName(QStringLiteral("Timer5"));
    m_timer5->setInterval(60000);
    connect(m_timer5, &QTimer::timeout, &m_core->history, &MessageHistory::retry);
    m_timer5->start();
    m_timers = {&m_serial->Timer1, &m_serial->adapterWatch, m_timer2, &w.Timer3, &m_ip->Timer4, m_timer5,
                &m_ip->Timer6, m_timer7};
    if (m_emergency)
        m_timers << &m_emergency->hotKey.Timer9;
    m_wifi->load(w);
    m_timers << &m_wifi->client.Timer8 << &m_wifi->dialog.Timer1;
}

void Application::makeMessaging()
{
    // The protocol writes through the links, and the links read into the protocol: the
    // core gets the transport as a forwarder that the links fill in.
    auto forward = std::make_unique<ForwardingTransport>();
    ForwardingTransport *forwarder = forward.get();
    m_forwarder = std::move(forward);
    m_core = std::make_unique<ProgramCore>(m_clock, *m_settings, *m_forwarder, *m_sounds, m_desktop,
                                           [this](const QString &l) { addText1(l); },
                                           [this](const QString &text) { info(text); });
    makeLinks();
    forwarder->target = m_transport.get();
    m_journal = std::make_unique<UnsentJournal>(m_folder + QStringLiteral("unsent_message.json"),
                                                [this](const QString &l) { addText1(l); });
    m_core->text.textPending = [this](const UnsentJournal::Entry &e) { m_journal->keep(e); };
    m_core->text.textSettled = [this] { m_journal->clear(); };
    connect(m_core.get(), &ProgramCore::emergencyShown, this, [this] {
        if (m_emergency)
            m_emergency->trigger.followedR72();
    });
    m_xDisplay = QtXDisplay::find();
    m_attention = std::make_unique<WindowAttention>([this](bool on) {
        if (!m_form1)
            return;
        if (m_xDisplay)
            setXWindowAttention(*m_xDisplay, xcb_window_t(m_form1->winId()), on);
        else if (on)
            QApplication::alert(m_form1.get(), 0); // until the window is activated
    });
    m_screenSaver = std::make_unique<SystemScreenSaver>([this](const QString &l) { addText1(l); }, m_xDisplay.get());
    m_core->cancelScreenSaver = [this] { m_screenSaver->CancelScreenSaver(); };
    m_globalKey = std::make_unique<XcbGlobalKey>(m_xDisplay.get());
    connect(&m_core->lamps, &Lamps::changed, this, &Application::showLamps);
    m_core->contactMade = [this] {
        if (m_ip->otherUserConnected > 0) {
            m_ip->otherUserConnected = 0;
            m_wifi->dialog.Update();
        }
    };
}

void Application::makeLinks()
{
    const auto report = [this](const QString &l) { addText1(l); };
    const auto processData = [this](const QByteArray &data) { m_core->ProcessData(data); };
    m_serComm1 = std::make_unique<serCOMM>();
    m_serial = std::make_unique<SerialLink>(
        *m_serComm1, m_linkSettings, m_clock, processData, [this] { m_core->assembler.clear(); }, report,
        [this](const QString &text) { info(text, true); });

    IpLinkHooks hooks;
    hooks.notice = [this](const QString &text) { info(text, true); };
    hooks.showOther = [this](const QString &text) { showOther(text); };
    hooks.hideOther = [this] {
        if (m_frmOther)
            m_frmOther->hide();
    };
    hooks.otherVisible = [this] { return m_frmOther && m_frmOther->isVisible(); };
    hooks.updateStatus = [this] { m_core->statusList.updateStatus(false); };
    hooks.newStream = [this] { m_core->assembler.clear(); };
    m_wifi = std::make_unique<WifiWiring>(*m_core, *m_sounds, report, [this] { return m_values.passphrase; },
                                          [this](const QString &l) { if (m_mirror) m_mirror(l); });
    m_wifi->fillHooks(hooks);
    m_ip = std::make_unique<IpLink>(m_linkSettings, m_core->status, m_core->link,
                                    processData, report, hooks);
    m_wifi->attachLink(*m_ip);
    m_transport = std::make_unique<LinkTransport>(m_linkSettings, *m_serComm1, *m_serial, *m_ip);
    connect(m_ip.get(), &IpLink::tcpConnectedToR72, this, [this] { m_core->poller.superviseAtNextTick(); });
    connect(m_serial.get(), &SerialLink::panelChanged, this,
            [this](const QString &t) { showPanel(QStringLiteral("COM"), t); });
    connect(m_ip.get(), &IpLink::panelChanged, this, [this](const QString &t) { showPanel(QStringLiteral("IP"), t); });
}

void Application::showPanel(const QString &name, const QString &text)
{
    if (!m_form1)
        return;
    QLabel *panel = m_form1->panel(name);
    panel->setText(text);
    panel->setVisible(!text.isEmpty());
}

void Application::showOther(const QString &text)
{
    mirrorNotice(text);
    if (!m_frmOther)
        m_frmOther = new FrmInfo(m_form1.get(), *m_sounds, false);
    m_frmOther->showMessage(text, false);
}

void Application::showLamps(bool rxOn, bool txOn)
{
    if (!m_form1)
        return;
    m_form1->panel(QStringLiteral("rx"))->setPixmap(lampPixmap(rxOn ? LampPicture::Receive : LampPicture::Off));
    m_form1->panel(QStringLiteral("tx"))->setPixmap(lampPixmap(txOn ? LampPicture::Transmit : LampPicture::Off));
}

void Application::mirrorNotice(const QString &text)
{
    // Followers of KAVREL_LOG see the messages the windows show, too.
    if (m_mirror)
        m_mirror(QStringLiteral("[notice] ") + text);
}

void Application::info(const QString &text, bool fit)
{
    mirrorNotice(text);
    if (!m_frmInfo)
        m_frmInfo = new FrmInfo(m_form1.get(), *m_sounds, true);
    m_frmInfo->showMessage(text, fit);
}

void Application::sendFile()
{
    if (!m_core->text.composeEnabled())
        return;
    const QString path = QFileDialog::getOpenFileName(m_form1.get(), QStringLiteral("Send File"), m_folder,
                                                      QStringLiteral("All Files (*.*)"));
    releaseFileDialogMemory();
    if (!path.isEmpty())
        m_core->fileTransfer.SendFile(path);
}

QString Application::chooseSaveFile(const QString &title, const QString &suggested, const QString &filter)
{
    // Exports go where the crew keeps documents, not into the program's own folder.
    const QString start = QDir(saveDialogFolder()).filePath(suggested);
    const QString path = QFileDialog::getSaveFileName(m_form1.get(), title, start,
                                                      filter + QStringLiteral(";;All Files (*)"));
    releaseFileDialogMemory();
    return path;
}

void Application::showHistory()
{
    m_core->history.showFile(m_desktop, [this](const QString &text) { info(text); });
}

bool Application::queryUnload(UnloadMode mode)
{
    MainWindow &w = *m_form1;
    if (!w.isVisible() || mode == UnloadMode::System) {
        w.restoreFromMinimised();
        return true;
    }
    w.restoreFromMinimised();
    // Later features tell what a close would lose: unwritten history, a file being sent.
    return askYesNo(exitPromptText(m_core->history.hasWaiting(), m_core->text.composeEnabled(),
                                   m_core->fileTransfer.fileTimer.isActive()),
                    true);
}

bool Application::askYesNo(const QString &question, bool defaultYes)
{
    FrmYesNo prompt(m_form1.get());
    prompt.Label1->setText(question);
    prompt.defaultYes = defaultYes;
    prompt.cancelYes = false;
    prompt.Update();
    prompt.exec();
    return prompt.responseYes;
}

void Application::Form1_Unload()
{
    MainWindow &w = *m_form1;
    // Too late for the alarm: `kavrel --panic` is told so.
    m_instance->setPanicHandler({});
    setScreenPointer(Qt::WaitCursor);
    for (QTimer *t : m_timers)
        t->stop();
    m_map->unload();

    addText1(QStringLiteral("Saving Settings..."));
    guarded("Form1_Unload", [&] {
        w.recordNormalPosition();
        m_settings->WriteSettings({
            settingEntry(keys::FormState, QString::number(w.currentState())),
            settingEntry(keys::FormWidth, QString::number(w.normalWidth)),
            settingEntry(keys::FormHeight, QString::number(w.normalHeight)),
            settingEntry(keys::FormLeft, QString::number(w.normalLeft)),
            settingEntry(keys::FormTop, QString::number(w.normalTop)),
            settingEntry(keys::BarPosY, twipsText(w.BarPosY)),
            settingEntry(keys::BarPosY2, twipsText(w.BarPosY2)),
            settingEntry(keys::BarPosX, twipsText(w.BarPosX)),
            settingEntry(keys::BarPosX2, twipsText(w.BarPosX2)),
            settingEntry(keys::IpAddress, m_linkSettings.ipAddress),
            settingEntry(keys::IpPort, QString::number(m_linkSettings.ipPort)),
        });
    });

    addText1(QStringLiteral("Unloading Winsocks..."));
    m_ip->stop();
    if (m_serComm1->CommIsOpen())
        m_serComm1->CommClose();

    addText1(QStringLiteral("Unloading Forms..."));
    guarded("Form1_Unload", [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (qsizetype i = windows.size() - 1; i >= 0; --i) {
            QWidget *other = windows.at(i);
            if (other != &w && other->isVisible())
                other->close();
        }
    });

    // The panic key goes back to the desktop.
    guarded("Form1_Unload", [&] {
        if (m_emergency)
            m_emergency->unhook();
    });

    addText1(QStringLiteral("<STOP> %1 stopped").arg(QLatin1String(AppTitle)));
    m_wifi->unload();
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
    m_form1->closeWith(UnloadMode::System);
}

void Application::bringToFront()
{
    if (!m_form1)
        return;
    m_form1->restoreFromMinimised();
    m_form1->show();
    m_form1->raise();
    m_form1->activateWindow();
}

void Application::showAbout()
{
    FrmAbout about(m_form1.get(), VersionInfo::program());
    about.exec();
}

} // namespace kavrel
