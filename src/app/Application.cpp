#include "Application.h"

#include "AboutTexts.h"
#include "AboutWindows.h"
#include "CanberraSounds.h"
#include "ComposeView.h"
#include "EventLogView.h"
#include "HistoryView.h"
#include "Lamp.h"
#include "ProgramCore.h"
#include "StatusListView.h"
#include "MainWindow.h"
#include "Paths.h"
#include "PromptDialogs.h"
#include "SecretEncoding.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "Twips.h"
#include "Version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace kavrel {

namespace {

const QString Window = QStringLiteral("WINDOW");

// Until a link is opened nothing reaches the R72.
class ClosedTransport final : public Transport {
public:
    bool serial = false;
    bool serialMode() const override { return serial; }
    bool usable() const override { return false; }
    bool send(const QByteArray &) override { return false; }
    qint64 pendingOutput() const override { return 0; }
    QString peerAddress() const override { return QString(); }
    void dropConnection() override {}
    void reinitialise() override {}
};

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
    // 1. Program-wide state.
    m_connected = false;
    m_pollCount = 0;
    m_wifiMessage = QStringLiteral("Initializing...");
    m_emergencySynced = true;

    // 2. There is no out-of-process map component whose busy calls need reporting.

    // 3. One copy per per-user folder; a second start touches nothing.
    m_folder = perUserFolder();
    m_instance = new SingleInstance(singleInstanceName(m_folder), this);
    if (m_instance->ActivatePrevInstance())
        return false;
    m_instance->listen();
    connect(m_instance, &SingleInstance::activationRequested, this, &Application::bringToFront);

    m_log.setMirror(logMirrorFor(qEnvironmentVariable("KAVREL_LOG")));

    // 4. The per-user folder and the settings file in it.
    QDir().mkpath(m_folder);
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
    static_cast<ClosedTransport &>(*m_transport).serial = m_values.useCOM;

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

    // 16. This build has no map component: the map stays off whatever the setting says.
    if (m_values.useMapPoint)
        m_splash->setStatus(QStringLiteral("Loading and Updating Map..."));

    // 17.
    m_splash->setStatus(QStringLiteral("Initializing Ports..."));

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
    m_started = true;
    if (m_shutdownPending)
        QTimer::singleShot(0, this, &Application::shutdown);
    return true;
}

void Application::Form1_Load()
{
    m_form1 = std::make_unique<MainWindow>(m_log);
    MainWindow &w = *m_form1;
    w.onQueryUnload = [this](UnloadMode mode) { return queryUnload(mode); };
    w.onUnload = [this] { Form1_Unload(); };
    connect(w.aboutChoice, &QAction::triggered, this, &Application::showAbout);

    m_log.clear();
    w.setWindowTitle(QLatin1String(AppTitle));

    guarded("Form1_Load", [&] {
        WindowGeometry g;
        g.state = m_settings->GetSettingInt(Window, QStringLiteral("FormState"), 2);
        g.width = m_settings->GetSettingInt(Window, QStringLiteral("FormWidth"), 11000);
        g.height = m_settings->GetSettingInt(Window, QStringLiteral("FormHeight"), 9000);
        g.left = m_settings->GetSettingInt(Window, QStringLiteral("FormLeft"), 105);
        g.top = m_settings->GetSettingInt(Window, QStringLiteral("FormTop"), 105);
        w.BarPosY = m_settings->GetSettingInt(Window, QStringLiteral("BarPosY"), 915);
        w.BarPosY2 = m_settings->GetSettingInt(Window, QStringLiteral("BarPosY2"), 2550);
        w.BarPosX = m_settings->GetSettingInt(Window, QStringLiteral("BarPosX"), 4000);
        w.BarPosX2 = m_settings->GetSettingInt(Window, QStringLiteral("BarPosX2"), 3870);
        QRect screen = QRect(0, 0, 1024, 768);
        if (QScreen *s = QGuiApplication::primaryScreen())
            screen = s->geometry();
        g = clampGeometry(g, toTwipsX(screen.width(), &w), toTwipsY(screen.height(), &w));
        w.applyGeometry(g.width, g.height, g.left, g.top, g.state);
    });

    guarded("Form1_Load", [&] {
        m_historyView = new HistoryView(m_core->history, w.RichTextBox1, w.Text1, &w);
        m_historyView->setFontSize(m_values.fontSize > 0 ? m_values.fontSize : 10);
        const QString started = QLocale::system().toString(QDateTime(m_clock.now()), QLocale::ShortFormat);
        m_historyView->addLine(QStringLiteral("(%1 started at %2)").arg(QLatin1String(AppTitle), started));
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
        m_composeView = new ComposeView(m_core->text, w.Text1, w.Command1, nullptr, &w);
        m_composeView->setFontSize(m_values.fontSize);
        showLamps(false, false);
    });

    // Message history: the menu item and the toolbar's first button.
    QAction *history = w.menuItem(QStringLiteral("mnuViewMessages"));
    history->setEnabled(true);
    connect(history, &QAction::triggered, this, &Application::showHistory);
    w.toolbarButtons[0]->setEnabled(true);
    connect(w.toolbarButtons[0], &QAction::triggered, this, &Application::showHistory);

    // The heartbeat and the history file's retry run from now until unload.
    m_timer2 = new QTimer(&w);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(200);
    connect(m_timer2, &QTimer::timeout, m_core.get(), &ProgramCore::tick);
    m_timer2->start();
    m_timer5 = new QTimer(&w);
    m_timer5->setObjectName(QStringLiteral("Timer5"));
    m_timer5->setInterval(60000);
    connect(m_timer5, &QTimer::timeout, &m_core->history, &MessageHistory::retry);
    m_timer5->start();
    m_timers = {m_timer2, m_timer5};
}

void Application::makeMessaging()
{
    m_transport = std::make_unique<ClosedTransport>();
    m_core = std::make_unique<ProgramCore>(m_clock, *m_settings, *m_transport, *m_sounds, m_desktop,
                                           [this](const QString &l) { addText1(l); });
    connect(m_core.get(), &ProgramCore::emergencyShown, this, &Application::showEmergency);
    connect(&m_core->lamps, &Lamps::changed, this, &Application::showLamps);
}

void Application::showEmergency(bool on)
{
    if (!m_form1)
        return;
    if (QAction *item = m_form1->menuItem(QStringLiteral("emgChoice"))) {
        item->setCheckable(true);
        item->setChecked(on);
    }
    m_form1->toolbarButtons[8]->setChecked(on);
    m_form1->List1->setAlarmColours(on);
}

void Application::showLamps(bool rxOn, bool txOn)
{
    if (!m_form1)
        return;
    m_form1->panel(QStringLiteral("rx"))->setPixmap(lampPixmap(rxOn ? LampPicture::Receive : LampPicture::Off));
    m_form1->panel(QStringLiteral("tx"))->setPixmap(lampPixmap(txOn ? LampPicture::Transmit : LampPicture::Off));
}

void Application::info(const QString &text)
{
    if (!m_frmInfo)
        m_frmInfo = new FrmInfo(m_form1.get(), *m_sounds, true);
    m_frmInfo->showMessage(text, false);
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
    const QString question = exitPromptText(m_core->history.hasWaiting(), m_core->text.composeEnabled(), false);
    FrmYesNo prompt(&w);
    prompt.Label1->setText(question);
    prompt.defaultYes = true;
    prompt.cancelYes = false;
    prompt.Update();
    prompt.exec();
    return prompt.responseYes;
}

void Application::Form1_Unload()
{
    MainWindow &w = *m_form1;
    setScreenPointer(Qt::WaitCursor);
    for (QTimer *t : m_timers)
        t->stop();

    addText1(QStringLiteral("Saving Settings..."));
    guarded("Form1_Unload", [&] {
        w.recordNormalPosition();
        Settings &s = *m_settings;
        s.WriteSetting(Window, QStringLiteral("FormState"), QString::number(w.currentState()));
        s.WriteSetting(Window, QStringLiteral("FormWidth"), QString::number(w.normalWidth));
        s.WriteSetting(Window, QStringLiteral("FormHeight"), QString::number(w.normalHeight));
        s.WriteSetting(Window, QStringLiteral("FormLeft"), QString::number(w.normalLeft));
        s.WriteSetting(Window, QStringLiteral("FormTop"), QString::number(w.normalTop));
        s.WriteSetting(Window, QStringLiteral("BarPosY"), twipsText(w.BarPosY));
        s.WriteSetting(Window, QStringLiteral("BarPosY2"), twipsText(w.BarPosY2));
        s.WriteSetting(Window, QStringLiteral("BarPosX"), twipsText(w.BarPosX));
        s.WriteSetting(Window, QStringLiteral("BarPosX2"), twipsText(w.BarPosX2));
        s.WriteSetting(QStringLiteral("IP"), QStringLiteral("Address"), m_values.ipAddress);
        s.WriteSetting(QStringLiteral("IP"), QStringLiteral("Port"), QString::number(m_values.ipPort));
    });

    addText1(QStringLiteral("Unloading Winsocks..."));

    addText1(QStringLiteral("Unloading Forms..."));
    guarded("Form1_Unload", [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (qsizetype i = windows.size() - 1; i >= 0; --i) {
            QWidget *other = windows.at(i);
            if (other != &w && other->isVisible())
                other->close();
        }
    });

    addText1(QStringLiteral("<STOP> %1 stopped").arg(QLatin1String(AppTitle)));
    setScreenPointer(Qt::ArrowCursor);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void Application::shutdown()
{
    // Asked for during start-up: done once the main window shows.
    if (!m_started) {
        m_shutdownPending = true;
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
