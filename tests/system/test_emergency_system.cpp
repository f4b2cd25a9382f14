// The alarm as a crew raises it: real F-key presses from xdotool on a private X server with a
// window manager, while another program has the focus and the main window is minimised; the
// simulated unit on a pty tells whether the Emergency command arrived.
#include "OtherProgram.h"
#include "PrivateBus.h"
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <X11/keysym.h>
#include <csignal>
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

using namespace kavrel::test;

namespace {

const QString MainTitle = QStringLiteral("^Kavrel R72$");
const QString CountdownTitle = QStringLiteral("^(Triggering in|Emergency Trigger)");

struct CommandRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// `kavrel --panic` as a desktop shortcut or a launcher button runs it.
CommandRun runPanicCommand(const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KAVREL_BIN), {QStringLiteral("--panic")});
    CommandRun r;
    r.finished = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class EmergencySystem : public ::testing::Test {
protected:
    std::unique_ptr<PrivateX> x;
    SimRun sim;
    std::unique_ptr<ProgramRun> prog = std::make_unique<ProgramRun>();
    ProgramRun &run() { return *prog; }

    void SetUp() override
    {
        if (!PrivateX::available() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
        x = std::make_unique<PrivateX>();
        ASSERT_FALSE(x->display.isEmpty());
        // A window manager, so that minimising and raising mean what they do on a desktop.
        ASSERT_TRUE(x->startWindowManager()) << "openbox did not start";
        ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
        ASSERT_TRUE(sim.waitForPty());
    }
    void TearDown() override
    {
        stopProgram();
    }
    void stopProgram()
    {
        if (prog->process().state() != QProcess::NotRunning) {
            prog->signal(SIGTERM);
            EXPECT_TRUE(prog->waitForExit());
        }
    }
    // A fresh run with its own folder, after the previous one has ended.
    void newProgram()
    {
        stopProgram();
        prog = std::make_unique<ProgramRun>();
    }
    void startProgram(const QByteArray &emergency)
    {
        run().writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[WINDOW]\nFormState=0\n[EMERGENCY]\n"
                     + emergency);
        run().setDisplay(x->display);
        run().start();
        ASSERT_FALSE(run().waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
            << run().allOutput().toStdString();
    }
    QString visible(const QString &title, int timeoutMs = 5000)
    {
        QString id;
        (void)QTest::qWaitFor(
            [&] {
                id = x->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                         .section(u'\n', 0, 0);
                return !id.isEmpty();
            },
            timeoutMs);
        return id;
    }
    // Another program in front, the main window minimised.
    std::unique_ptr<OtherProgram> putAnotherProgramInFront()
    {
        auto other = std::make_unique<OtherProgram>(x->display);
        const QString main = visible(MainTitle);
        EXPECT_FALSE(main.isEmpty());
        x->xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
        x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other->window)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return visible(MainTitle, 100).isEmpty(); }, 3000));
        return other;
    }
    void press(const char *key) { x->xdotool({QStringLiteral("key"), QLatin1String(key)}); }
};

TEST_F(EmergencySystem, APanicPressFromAnotherProgramBringsTheWindowUpAndRaisesTheAlarm)
{
    startProgram("Delay=2\n");
    const auto other = putAnotherProgramInFront();
    press("F7");
    EXPECT_FALSE(visible(CountdownTitle).isEmpty()) << run().allOutput().toStdString();
    EXPECT_FALSE(visible(MainTitle).isEmpty());
    // The countdown runs out and the unit hears the Emergency command.
    EXPECT_FALSE(run().waitForLine(QStringLiteral("<ALERT> Emergency Trigger On"), 6000).isEmpty());
    EXPECT_FALSE(sim.waitForLine(QStringLiteral("alarm state now 6"), 5000).isEmpty()) << sim.allOutput().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(CountdownTitle, 100).isEmpty(); }, 3000));
    EXPECT_FALSE(other->presses().contains(other->keycode(XK_F7))) << "the focused program saw F7 too";
}

TEST_F(EmergencySystem, ASecondPressDuringTheCountdownCancelsIt)
{
    startProgram("Delay=30\n");
    const auto other = putAnotherProgramInFront();
    press("F7");
    ASSERT_FALSE(visible(CountdownTitle).isEmpty()) << run().allOutput().toStdString();
    press("F7");
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(CountdownTitle, 100).isEmpty(); }, 3000));
    run().signal(SIGTERM);
    EXPECT_TRUE(run().waitForExit());
    EXPECT_EQ(run().countLines(QStringLiteral("Emergency Trigger On")), 0);
    EXPECT_FALSE(sim.allOutput().contains(QStringLiteral("alarm state now 6")));
}

// The command that desktop shortcuts run where no program may hold a key: the same as a press.
TEST_F(EmergencySystem, ThePanicCommandBringsTheWindowUpAndRaisesTheAlarm)
{
    startProgram("Delay=2\n");
    const auto other = putAnotherProgramInFront();
    const CommandRun panic = runPanicCommand(run().process().processEnvironment());
    EXPECT_TRUE(panic.finished);
    EXPECT_EQ(panic.exitCode, 0);
    EXPECT_EQ(panic.out, QByteArray());
    EXPECT_EQ(panic.err, QByteArray());
    EXPECT_FALSE(visible(CountdownTitle).isEmpty()) << run().allOutput().toStdString();
    EXPECT_FALSE(visible(MainTitle).isEmpty());
    EXPECT_FALSE(run().waitForLine(QStringLiteral("<ALERT> Emergency Trigger On"), 6000).isEmpty());
    EXPECT_FALSE(sim.waitForLine(QStringLiteral("alarm state now 6"), 5000).isEmpty()) << sim.allOutput().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(CountdownTitle, 100).isEmpty(); }, 3000));
}

TEST_F(EmergencySystem, ASecondPanicCommandDuringTheCountdownCancelsIt)
{
    startProgram("Delay=2\n");
    const QProcessEnvironment env = run().process().processEnvironment();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    EXPECT_EQ(runPanicCommand(env).exitCode, 0);
    ASSERT_FALSE(visible(CountdownTitle).isEmpty()) << run().allOutput().toStdString();
    const CommandRun second = runPanicCommand(env);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out + second.err, QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(CountdownTitle, 100).isEmpty(); }, 3000));
    // Well past the moment the countdown would have run out, the unit has heard nothing.
    const int untilPastTheDelay = 5000 - static_cast<int>(sinceFirst.elapsed());
    EXPECT_TRUE(sim.waitForLine(QStringLiteral("alarm state now 6"), qMax(untilPastTheDelay, 1000)).isEmpty());
    EXPECT_EQ(run().countLines(QStringLiteral("Emergency Trigger On")), 0) << run().allOutput().toStdString();
}

TEST_F(EmergencySystem, TheKeyFollowsTheSettingsAndATakenKeyIsAWarning)
{
    struct Row {
        const char *name;
        QByteArray settings;
        const char *pressed;
        bool counts;      // the countdown opens
        bool passesOn;    // the focused program gets the key: nobody grabbed it
        bool warning;
    };
    const Row rows[] = {
        {"panic key off", "UsePanicKey=False\n", "F7", false, true, false},
        {"key 3 takes F3", "Key=3\n", "F3", true, false, false},
        {"key 3 leaves F7", "Key=3\n", "F7", false, true, false},
        {"F7 held by another program", "", "F7", false, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        newProgram();
        auto holder = std::make_unique<OtherProgram>(x->display);
        if (r.warning) {
            ASSERT_TRUE(holder->grab(XK_F7));
        }
        startProgram("Delay=30\n" + r.settings);
        EXPECT_EQ(run().countLines(QStringLiteral("<WARNING> Could not register Hotkey")), r.warning ? 1 : 0);
        x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(holder->window)});
        holder->forget();
        press(r.pressed);
        const xcb_keysym_t sym = QByteArray(r.pressed) == "F3" ? XK_F3 : XK_F7;
        if (r.passesOn) {
            EXPECT_TRUE(holder->waitForPress(sym));
        }
        EXPECT_EQ(!visible(CountdownTitle, r.counts ? 5000 : 300).isEmpty(), r.counts);
        if (r.counts)
            press(r.pressed); // close it again
    }
}

TEST_F(EmergencySystem, TheScreenSaverIsWokenForEachNewTextAndEachPanicPress)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
    for (const bool withService : {false, true}) {
        SCOPED_TRACE(withService ? "with a screen saver" : "without one");
        PrivateBus bus;
        ASSERT_FALSE(bus.address.isEmpty());
        if (withService) {
            ASSERT_TRUE(bus.startMock(service, path, service));
            ASSERT_TRUE(bus.addMethod(service, path, service, QStringLiteral("SetActive"), QStringLiteral("b"),
                                      QStringLiteral("b"), QStringLiteral("ret = True")));
            ASSERT_TRUE(bus.addMethod(service, path, service, QStringLiteral("SimulateUserActivity"), QString(),
                                      QString(), QString()));
        }
        newProgram();
        run().setSessionBus(bus.address);
        startProgram("Delay=30\n");
        const auto activity = [&] { return bus.calls(service, path).filter(QStringLiteral("SimulateUserActivity")).size(); };

        // A new text, then the same text again (a repeat), then another new one.
        sim.command(QStringLiteral("raw R|41|7||Base|First"));
        sim.command(QStringLiteral("raw R|41|7||Base|First"));
        sim.command(QStringLiteral("raw R|42|8||Base|Second"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return run().countLines(QStringLiteral("<Receive> Text Message")) == 3; }, 5000));
        if (withService) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return activity() == 2; }, 3000))
                << bus.calls(service, path).join(' ').toStdString();
        }

        press("F7");
        ASSERT_FALSE(visible(CountdownTitle).isEmpty());
        if (withService) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return activity() == 3; }, 3000)) << bus.calls(service, path).join(' ').toStdString();
            EXPECT_EQ(bus.calls(service, path).filter(QStringLiteral("SetActive")).size(), 3);
        }
        press("F7");
        run().signal(SIGTERM);
        EXPECT_TRUE(run().waitForExit());
        EXPECT_EQ(run().countLines(QStringLiteral("CancelScreenSaver")), 0) << run().allOutput().toStdString();
    }
}

// The windows go to the display named on the command line, with no $DISPLAY to fall back
// on; the panic key and the X screen saver's reset go to the same display.
TEST_F(EmergencySystem, ThePanicKeyAndTheScreenSaverUseTheDisplayGivenOnTheCommandLine)
{
    run().writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8()
                   + "\n[WINDOW]\nFormState=0\n[EMERGENCY]\nDelay=30\n");
    // Without setDisplay() the run has no DISPLAY in its environment.
    run().start(false, {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-display"), x->display});
    ASSERT_FALSE(run().waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run().allOutput().toStdString();
    ASSERT_FALSE(visible(MainTitle).isEmpty());
    EXPECT_EQ(run().countLines(QStringLiteral("Could not register Hotkey")), 0) << run().allOutput().toStdString();
    EXPECT_EQ(run().countLines(QStringLiteral("<INFO> Panic key: F7 held by the X server")), 1);

    // A new text ends a running screen saver (a key press would end it by itself).
    xcb_connection_t *conn = xcb_connect(x->display.toLatin1().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(conn), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const auto saverOn = [&] {
        auto *r = xcb_screensaver_query_info_reply(conn, xcb_screensaver_query_info(conn, root), nullptr);
        const bool on = r && r->state == XCB_SCREENSAVER_STATE_ON;
        std::free(r);
        return on;
    };
    xcb_force_screen_saver(conn, XCB_SCREEN_SAVER_ACTIVE);
    xcb_flush(conn);
    ASSERT_TRUE(QTest::qWaitFor(saverOn, 2000));
    ASSERT_TRUE(sim.command(QStringLiteral("text Base|Wake up")));
    ASSERT_FALSE(run().waitForLine(QStringLiteral("<Receive> Text Message")).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !saverOn(); }, 3000)) << "the screen saver still runs";
    xcb_disconnect(conn);

    press("F7");
    EXPECT_FALSE(visible(CountdownTitle).isEmpty()) << run().allOutput().toStdString();
    press("F7");
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(CountdownTitle, 100).isEmpty(); }, 3000));
}

// The children of this process, orphans of its children included while it is their subreaper.
QList<int> ourChildren()
{
    QList<int> children;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            children << pid.toInt();
    }
    return children;
}

// With nothing running the command says so on one line and starts nothing itself: a shortcut
// pressed by mistake must not leave a program behind.
TEST(PanicCommand, WithNoProgramRunningItSaysSoAndStartsNothing)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir tmp;
    ASSERT_TRUE(home.isValid() && runtime.isValid() && tmp.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Serial mode on a device that is not there: were the program started by mistake, it
    // would stay off the network.
    const QByteArray ini = "[R72]\nUseCOM=True\nDevice=" + QFile::encodeName(tmp.path()) + "/no-such-tty\n";
    {
        QFile f(home.filePath(QStringLiteral("Kavrel R72.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVREL_HOME"), home.path());
    env.insert(QStringLiteral("KAVREL_LOG"), home.filePath(QStringLiteral("log.txt")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QList<int> before = ourChildren();
    const CommandRun panic = runPanicCommand(env);
    const QList<int> after = ourChildren();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);

    EXPECT_TRUE(panic.finished);
    EXPECT_EQ(panic.exitCode, 1);
    EXPECT_EQ(panic.out, QByteArray());
    EXPECT_EQ(panic.err, QByteArray("kavrel: Kavrel R72 is not running; the alarm was not raised\n"));
    EXPECT_EQ(after, before) << "a process was left behind";
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Kavrel R72.ini")});
    QFile f(home.filePath(QStringLiteral("Kavrel R72.ini")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), ini);
    EXPECT_TRUE(QDir(runtime.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
}

} // namespace
