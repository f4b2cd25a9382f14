// A text the unit has not yet reported sent survives the program being killed: real key
// presses under Xvfb type and send it, the simulated unit on a pty never answers, the
// whole process is killed with SIGKILL, and the next start puts the text back, unsent.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QTest>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

QString mainWindow(const PrivateX &x)
{
    return x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("Kavrel R72$")})
        .section(QLatin1Char('\n'), 0, 0);
}

TEST(UnsentJournalSystem, TextBeingRetriedComesBackOnceAfterKill9)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());

    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    ASSERT_TRUE(sim.command(QStringLiteral("reply silent")));

    const QByteArray ini = "[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[WINDOW]\nFormState=0\n";
    ProgramRun first;
    first.writeIni(ini);
    first.setDisplay(x.display);
    first.start();
    ASSERT_FALSE(first.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << first.allOutput().toStdString();
    QString window = mainWindow(x);
    ASSERT_FALSE(window.isEmpty());
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QThread::msleep(300); // the window manager's focus settles before typing
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("Need fuel at km 7")});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_FALSE(first.waitForLine(QStringLiteral("<Send> Text Message")).isEmpty()) << first.allOutput().toStdString();
    // Sent once and then retried: the unit stays silent.
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("Need fuel at km 7")).isEmpty()) << sim.allOutput().toStdString();
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("reply mode silent")).isEmpty());
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("reply mode silent"), 30000).isEmpty()); // the retry
    const QString journal = first.home() + QStringLiteral("/unsent_message.json");
    EXPECT_TRUE(QFile::exists(journal));

    first.signal(SIGKILL);
    ASSERT_TRUE(first.waitForExit());

    ASSERT_TRUE(sim.command(QStringLiteral("reply normal")));
    ProgramRun second(first.home());
    second.setDisplay(x.display);
    second.start();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<INFO> Unsent message restored")).isEmpty())
        << second.allOutput().toStdString();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty());
    EXPECT_EQ(second.countLines(QStringLiteral("Unsent message restored")), 1);
    // Not sent by itself: the unit is polled, and no text comes.
    (void)sim.waitForLine(QStringLiteral("<- G"));
    (void)sim.waitForLine(QStringLiteral("<- G"));
    EXPECT_EQ(second.countLines(QStringLiteral("<Send> Text Message")), 0);
    EXPECT_TRUE(sim.waitForLine(QStringLiteral("Need fuel at km 7"), 0).isEmpty());

    // It is in the compose box: Enter sends it, whole, and the unit reports it sent.
    window = mainWindow(x);
    ASSERT_FALSE(window.isEmpty());
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QThread::msleep(300);
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<MSG> Sent"), 30000).isEmpty()) << second.allOutput().toStdString();
    EXPECT_FALSE(sim.waitForLine(QStringLiteral("Need fuel at km 7")).isEmpty());
    // Settled: nothing for a third start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(journal); }, 5000));

    second.signal(SIGTERM);
    EXPECT_TRUE(second.waitForExit());
}

} // namespace
