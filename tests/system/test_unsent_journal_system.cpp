// A text the unit has not yet reported sent survives the program being killed: real key
// presses under Xvfb type and send it, the simulated unit on a pty holds its answer, the
// whole process is killed with SIGKILL, and the next start takes the text up again under
// its own number: sent again if the unit never queued it, awaited if it did.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QRegularExpression>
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

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first run: the crew types a text and presses Enter; the unit answers as it is told.
struct FirstRun {
    FirstRun(PrivateX &display, SimRun &unit) : x(display), sim(unit) {}
    PrivateX &x;
    SimRun &sim;
    ProgramRun run;

    bool typeAndSend(const QString &text)
    {
        const QByteArray ini = "[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[WINDOW]\nFormState=0\n";
        run.writeIni(ini);
        run.setDisplay(x.display);
        run.start();
        if (run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
            return false;
        const QString window = mainWindow(x);
        if (window.isEmpty())
            return false;
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        QThread::msleep(300); // the window manager's focus settles before typing
        x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
        x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        return !run.waitForLine(QStringLiteral("<Send> Text Message")).isEmpty();
    }
};

// Not queued when killed: the next start sends it again under the same number, and the
// unit's "s" records it once and settles it.
TEST(UnsentJournalSystem, TextBeingRetriedGoesOutAgainUnderItsNumberAfterKill9)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());

    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    ASSERT_TRUE(sim.command(QStringLiteral("reply silent")));

    FirstRun first(x, sim);
    ASSERT_TRUE(first.typeAndSend(QStringLiteral("Need fuel at km 7"))) << first.run.allOutput().toStdString();
    // Sent once and then retried: the unit stays silent.
    const QString sent = sim.waitForLine(QStringLiteral("<- T \\d+ \"Need fuel at km 7\""));
    ASSERT_FALSE(sent.isEmpty()) << sim.allOutput().toStdString();
    const QString number = QRegularExpression(QStringLiteral("<- T (\\d+) ")).match(sent).captured(1);
    ASSERT_FALSE(number.isEmpty()) << sent.toStdString();
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("reply mode silent")).isEmpty());
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("reply mode silent"), 30000).isEmpty()); // the retry
    const QString journal = first.run.home() + QStringLiteral("/unsent_message.json");
    EXPECT_TRUE(QFile::exists(journal));

    first.run.signal(SIGKILL);
    ASSERT_TRUE(first.run.waitForExit());

    ASSERT_TRUE(sim.command(QStringLiteral("reply normal")));
    ProgramRun second(first.run.home());
    second.setDisplay(x.display);
    second.start();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<INFO> Unsent message restored")).isEmpty())
        << second.allOutput().toStdString();
    EXPECT_EQ(second.countLines(QStringLiteral("Unsent message restored")), 1);
    // Nobody presses anything: it goes out by itself, under the number it had.
    EXPECT_FALSE(sim.waitForLine(QStringLiteral("<- T ") + number + QStringLiteral(" \"Need fuel at km 7\""), 30000)
                     .isEmpty())
        << sim.allOutput().toStdString();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<MSG> Sent"), 30000).isEmpty()) << second.allOutput().toStdString();
    EXPECT_EQ(second.countLines(QStringLiteral("<Send> Text Message")), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(journal); }, 5000));
    EXPECT_EQ(readFile(first.run.home() + QStringLiteral("/kavrel_messages.txt")).count(" SENT---\r\nNeed fuel at km 7\r\n"), 1);

    second.signal(SIGTERM);
    EXPECT_TRUE(second.waitForExit());
}

// Queued by the unit when killed: the next start does not send it again, and the unit's late
// "s" is recorded in the history once.
TEST(UnsentJournalSystem, QueuedTextIsAwaitedNotResentAfterKill9)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());

    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    ASSERT_TRUE(sim.command(QStringLiteral("reply-delay 30"))); // "t" at once, "s" 30 s later

    FirstRun first(x, sim);
    ASSERT_TRUE(first.typeAndSend(QStringLiteral("Need fuel at km 7"))) << first.run.allOutput().toStdString();
    ASSERT_FALSE(first.run.waitForLine(QStringLiteral("<MSG> Queued")).isEmpty()) << first.run.allOutput().toStdString();
    const QString journal = first.run.home() + QStringLiteral("/unsent_message.json");
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(journal).contains("queuedSince"); }, 5000));

    first.run.signal(SIGKILL);
    ASSERT_TRUE(first.run.waitForExit());

    ProgramRun second(first.run.home());
    second.setDisplay(x.display);
    second.start();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<INFO> Unsent message restored")).isEmpty())
        << second.allOutput().toStdString();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<MSG> Sent"), 40000).isEmpty()) << second.allOutput().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(journal); }, 5000));
    EXPECT_EQ(readFile(first.run.home() + QStringLiteral("/kavrel_messages.txt")).count(" SENT---\r\nNeed fuel at km 7\r\n"), 1);
    // The unit got the text once, from the first run.
    EXPECT_EQ(sim.allOutput().count(QStringLiteral("\"Need fuel at km 7\"")), 1) << sim.allOutput().toStdString();

    second.signal(SIGTERM);
    EXPECT_TRUE(second.waitForExit());
}

} // namespace
