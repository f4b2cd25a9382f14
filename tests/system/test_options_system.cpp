// The options dialog as a crew member uses it: real key presses under Xvfb open View >
// Options, point the serial device at the simulated unit's pty and the message history at a
// new file, and OK; the link reopens on the unit and its next text lands in the new file.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

using namespace kavrel::test;

namespace {

// A serial line with nothing at the far end: the program opens it and hears nothing.
class SilentPty {
public:
    SilentPty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            ::close(slave);
        }
    }
    ~SilentPty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path;

private:
    int m_master = -1;
};

TEST(OptionsSystem, KeysMoveTheLinkAndTheHistory)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());
    SilentPty silent;
    ASSERT_FALSE(silent.path.isEmpty());
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
    ASSERT_TRUE(sim.waitForPty());
    QTemporaryDir files;
    const QString history = files.path() + QStringLiteral("/options-history.txt");

    // Serial mode throughout: nothing is broadcast.
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nPort=4\nDevice=" + silent.path.toUtf8() + "\n[WINDOW]\nFormState=0\n");
    run.setDisplay(x.display);
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<COM> Port 4 open")).isEmpty()) << run.allOutput().toStdString();

    const auto key = [&](const char *k) { x.xdotool({QStringLiteral("key"), QLatin1String(k)}); };
    const QString window = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Kavrel R72$")})
                               .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty());
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    // View > Options, each key once the window it is meant for is there to take it.
    const qint64 pid = run.process().processId();
    const QStringList shown = x.visibleWindows(pid);
    key("alt+v");
    ASSERT_FALSE(x.waitForNewWindow(pid, shown).isEmpty()) << "the View menu did not open";
    key("o");
    const QString options = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Options$")})
                                .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(options.isEmpty());
    ASSERT_TRUE(x.waitForFocus(options)) << "the Options window never took the keyboard";

    // Within the dialog the keys are handled in the order they come: no waits between them.
    // R72 tab, the serial device box, the unit's pty.
    key("ctrl+Tab");
    key("alt+d");
    key("ctrl+a");
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), sim.ptyPath()});
    // Files tab: the history box takes the focus with its text selected.
    key("ctrl+Tab");
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), history});
    key("Return");

    ASSERT_FALSE(run.waitForLine(QStringLiteral("^\\S+ \\S+ <COM> Port closed$")).isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<COM> Port 4 open")).isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run.allOutput().toStdString() << sim.allOutput().toStdString();

    ASSERT_TRUE(sim.command(QStringLiteral("text Base|Options moved the history")));
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<Receive> Text Message")).isEmpty()) << run.allOutput().toStdString();
    QByteArray written;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile f(history);
        written = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return written.contains("Options moved the history");
    }, 5000)) << written.toStdString();

    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());
    const QByteArray ini = run.readIni();
    EXPECT_TRUE(ini.contains("Device=" + sim.ptyPath().toUtf8() + "\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("MsgFile=" + history.toUtf8() + "\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("UseCOM=True\n")) << ini.toStdString();
}

// Quick texts by their keys in the running program: a slot the crew emptied does nothing, the
// next one goes into the compose box and Enter sends it to the unit.
TEST(OptionsSystem, AQuickTextByItsKeyReachesTheUnit)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
    ASSERT_TRUE(sim.waitForPty());

    // Serial mode throughout: nothing is broadcast.
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8()
                 + "\n[WINDOW]\nFormState=0\n[QUICK]\nText1=\nText2=Fuel stop at km 40\n");
    run.setDisplay(x.display);
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run.allOutput().toStdString() << sim.allOutput().toStdString();

    const QString window = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Kavrel R72$")})
                               .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty());
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    for (const char *k : {"alt+1", "alt+2", "Return"})
        x.xdotool({QStringLiteral("key"), QLatin1String(k)});
    EXPECT_FALSE(sim.waitForLine(QStringLiteral("<- T \\d+ \"Fuel stop at km 40\"$")).isEmpty()) << sim.allOutput().toStdString();

    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_TRUE(run.readIni().contains("[QUICK]\nText1=\n")) << run.readIni().toStdString();
}

} // namespace
