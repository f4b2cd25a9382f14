// The whole program in IP mode against the simulated R72, over real sockets between network
// namespaces made for the test (192.168.0.1 the R72, .2 the program, .3 a second laptop):
// nothing these processes broadcast reaches a real network.
#include "Netns.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

const QByteArray IpMode = "[R72]\nUseCOM=False\n[IP]\nAddress=10.20.30.40\nPort=1234\n";

// Returns the trimmed value from the first line, in any section and ignoring case, that starts
// with key and "="; for example "Port" on "Port=1234" gives "1234". Gives an empty string when no
// line matches.
QString iniValue(const QByteArray &ini, const QString &key)
{
    const QRegularExpression re(QStringLiteral("(?im)^%1=(.*)$").arg(key));
    return re.match(QString::fromUtf8(ini)).captured(1).trimmed();
}

TEST(IpSystem, HeartbeatConnectAnnounceLoseAndReturn)
{
    QString why;
    if (!Netns::available(&why))
        GTEST_SKIP() << "cannot make network namespaces: " << why.toStdString();
    // Namespaces 1 to 3 hold the addresses .1, .2 and .3 named above.
    Netns net(3);
    ASSERT_TRUE(net.ok()) << net.error().toStdString();

    SimRun sim;
    sim.setNamespace(&net, 1);
    ASSERT_TRUE(sim.start({"--listen", "192.168.0.1:4004", "--heartbeat", "-v"}));
    // The program starts only once the unit is listening, so its search has something to find.
    ASSERT_FALSE(sim.waitForLine("listening on 192.168.0.1:4004").isEmpty()) << sim.allOutput().toStdString();

    ProgramRun run;
    run.writeIni(IpMode);
    run.setNamespace(&net, 2);
    run.start();
    ASSERT_FALSE(run.waitForLine("<INTERNET> Using local UDP port 55555").isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine("<INFO> Found R72 at IP address \\[192\\.168\\.0\\.1\\]", 20000).isEmpty())
        << run.allOutput().toStdString();
    // The simulator's side confirms the same contact: the connection from .2, an "I" packet
    // received and the announce it passed on.
    EXPECT_FALSE(sim.waitForLine("client 192\\.168\\.0\\.2:\\d+ connected").isEmpty());
    EXPECT_FALSE(sim.waitForLine("<- I").isEmpty());
    EXPECT_FALSE(sim.waitForLine("announce: Kavrel R72 connected 192\\.168\\.0\\.2 \\(from 192\\.168\\.0\\.2\\)", 15000)
                     .isEmpty())
        << sim.allOutput().toStdString();

    // A second laptop learns that the unit is taken.
    ProgramRun other;
    // The second laptop runs the same ini from namespace 3.
    other.writeIni(IpMode);
    other.setNamespace(&net, 3);
    other.start();
    EXPECT_FALSE(other.waitForOutput("\\[notice\\] Another user is connected to this R72", 20000).isEmpty())
        << other.allOutput().toStdString();
    // ... and the first sees the second waiting.
    EXPECT_FALSE(run.waitForOutput("\\[notice\\] Another user is trying to connect to this R72", 15000).isEmpty());

    // The unit switches off: contact is lost; it comes back: a new connection.
    other.signal(SIGTERM);
    ASSERT_TRUE(sim.command("offline"));
    EXPECT_FALSE(run.waitForLine("<INFO> Lost contact with R72", 15000).isEmpty()) << run.allOutput().toStdString();
    ASSERT_TRUE(sim.command("online"));
    EXPECT_FALSE(run.waitForLine("<INFO> Found R72 at IP address \\[192\\.168\\.0\\.1\\]", 20000).isEmpty())
        << run.allOutput().toStdString();

    // SIGTERM lets the program exit normally, so the ini it writes can be read once it has ended.
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());
    const QByteArray ini = run.readIni();
    EXPECT_EQ(iniValue(ini, "Address"), "192.168.0.1") << ini.constData();
    EXPECT_EQ(iniValue(ini, "Port"), "4004");
    EXPECT_TRUE(other.waitForExit());
}

TEST(IpSystem, PortInUseIsToldAndTheProgramKeepsRunning)
{
    QString why;
    if (!Netns::available(&why))
        GTEST_SKIP() << "cannot make network namespaces: " << why.toStdString();
    Netns net(2);
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    // Something else already holds the presence port in the program's namespace.
    QProcess holder;
    // The script binds UDP port 55555 on all addresses inside namespace 2, prints "bound" and then
    // sleeps 60 s while holding the port.
    const QStringList cmd = net.wrap(2, "python3", {"-c", "import socket,time\n"
                                                          "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                                                          "s.bind(('0.0.0.0',55555))\nprint('bound',flush=True)\n"
                                                          "time.sleep(60)"});
    holder.start(cmd.first(), cmd.mid(1));
    // Waiting for the "bound" line ensures the port is already taken before the program starts.
    ASSERT_TRUE(holder.waitForReadyRead(10000));

    ProgramRun run;
    run.writeIni(IpMode);
    run.setNamespace(&net, 2);
    run.start();
    // The clash must show both as a warning in the log and as a notice on the output.
    EXPECT_FALSE(run.waitForLine("<WARNING> UDP Port 55555 in use by another application!").isEmpty())
        << run.allOutput().toStdString();
    EXPECT_FALSE(run.waitForOutput("\\[notice\\] UDP Port 55555 in use by another application!").isEmpty());
    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
    // The holder would otherwise keep sleeping for the rest of its 60 s.
    holder.kill();
    holder.waitForFinished();
}

} // namespace
