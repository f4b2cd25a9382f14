// The whole program on a real pty, with the simulated R72 at the other end.
#include "ProgramRun.h"
#include "SimRun.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

TEST(SerialSystem, OpensFindsAndNoticesTheUnplug)
{
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty()) << sim.allOutput().toStdString();

    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nPort=7\nDevice=" + sim.ptyPath().toUtf8() + "\n");
    run.start();
    ASSERT_FALSE(run.waitForLine("<COM> Port 7 open").isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine("<INFO> Found R72 attached to COM port").isEmpty()) << run.allOutput().toStdString();
    // The answer to the Status report is the Full poll.
    EXPECT_FALSE(sim.waitForLine("<- I").isEmpty()) << sim.allOutput().toStdString();
    EXPECT_FALSE(sim.waitForLine("<- G").isEmpty());

    // A text from base is shown and receipted.
    ASSERT_TRUE(sim.command("text Base|Checkpoint 3 open"));
    EXPECT_FALSE(run.waitForLine("<Receive> Text Message").isEmpty());
    EXPECT_FALSE(sim.waitForLine("text 1 confirmed").isEmpty()) << sim.allOutput().toStdString();

    ASSERT_TRUE(sim.command("unplug"));
    ASSERT_FALSE(run.waitForLine("<COM> Port closed. Port may have been removed or driver update required").isEmpty())
        << run.allOutput().toStdString();
    QThread::msleep(1000); // later read ticks must stay quiet
    EXPECT_EQ(run.countLines("Port may have been removed"), 1);
    EXPECT_FALSE(run.waitForLine("<INFO> Lost contact with R72").isEmpty());

    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.logLines().last(), "<STOP> Kavrel R72 stopped");
    EXPECT_TRUE(run.readIni().contains("Device=" + sim.ptyPath().toUtf8()));
}

TEST(SerialSystem, AnAdapterPluggedBackIsReopenedAtOnce)
{
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nPort=7\nDevice=" + sim.ptyPath().toUtf8() + "\n");
    run.start();
    ASSERT_FALSE(run.waitForLine("<INFO> Found R72 attached to COM port").isEmpty()) << run.allOutput().toStdString();

    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(sim.command("unplug"));
        ASSERT_FALSE(run.waitForLine("Port may have been removed").isEmpty()) << run.allOutput().toStdString();
        QThread::msleep(1500); // out for a while: nothing is retried meanwhile
        EXPECT_EQ(run.countLines("<COM> Port 7 open"), round) << round;
        EXPECT_EQ(run.countLines("Could not open COM port"), 0) << round;

        ASSERT_TRUE(sim.command("plug"));
        ASSERT_FALSE(sim.waitForLine("pty ready").isEmpty());
        QElapsedTimer back;
        back.start();
        ASSERT_FALSE(run.waitForLine("<COM> Port 7 open", 5000).isEmpty()) << run.allOutput().toStdString();
        EXPECT_LT(back.elapsed(), 2000) << round;
        // Back before contact was given up: the unit's Status report is answered by the Full
        // poll again, and its next text simply arrives.
        ASSERT_FALSE(sim.waitForLine("<- I$").isEmpty()) << sim.allOutput().toStdString();
        ASSERT_TRUE(sim.command(QStringLiteral("text Base|Back %1").arg(round)));
        EXPECT_FALSE(run.waitForLine("<Receive> Text Message").isEmpty()) << round;
    }
    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
}

// Out long enough for contact to be lost: once back, the unit is found once and stays found.
TEST(SerialSystem, AfterAReplugTheUnitIsFoundOnce)
{
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nPort=7\nDevice=" + sim.ptyPath().toUtf8() + "\n");
    run.start();
    ASSERT_FALSE(run.waitForLine("<INFO> Found R72 attached to COM port").isEmpty()) << run.allOutput().toStdString();

    ASSERT_TRUE(sim.command("unplug"));
    ASSERT_FALSE(run.waitForLine("<INFO> Lost contact with R72", 10000).isEmpty()) << run.allOutput().toStdString();
    ASSERT_TRUE(sim.command("plug"));
    ASSERT_FALSE(run.waitForLine("<COM> Port 7 open", 5000).isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine("<INFO> Found R72 attached to COM port", 5000).isEmpty()) << run.allOutput().toStdString();
    // Longer in contact than it takes to lose it: the unit answers every Full poll.
    for (int i = 0; i < 8; ++i)
        ASSERT_FALSE(sim.waitForLine("<- I$").isEmpty()) << i << sim.allOutput().toStdString();
    ASSERT_TRUE(sim.command("text Base|Back again"));
    EXPECT_FALSE(run.waitForLine("<Receive> Text Message").isEmpty());
    EXPECT_EQ(run.countLines("<INFO> Found R72 attached to COM port"), 2) << run.allOutput().toStdString();
    EXPECT_EQ(run.countLines("<INFO> Lost contact with R72"), 1);
    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
}

TEST(SerialSystem, MissingPortIsToldAndTheProgramGoesOn)
{
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nPort=3\nDevice=/dev/kavrel-no-such-port\n");
    run.start();
    EXPECT_FALSE(
        run.waitForLine("<WARNING> Could not open COM port 3 \\(/dev/kavrel-no-such-port: No such file or directory\\)$")
            .isEmpty())
        << run.allOutput().toStdString();
    EXPECT_FALSE(run.waitForOutput("^\\[notice\\] Could not open serial device /dev/kavrel-no-such-port$").isEmpty());
    EXPECT_FALSE(run.waitForOutput("^No such file or directory$").isEmpty());
    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
    // The warning beeped; on a machine without a sound card ALSA must not have said so.
    EXPECT_FALSE(run.allOutput().contains("ALSA lib")) << run.allOutput().toStdString();
}

} // namespace
