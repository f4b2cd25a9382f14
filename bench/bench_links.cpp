// Whole-process link figures:
//  - unplug detection: from pulling the simulator's pty to the program's removal line;
//  - reconnect (network namespaces, root): from the R72 coming back online (its first
//    heartbeat) to "Found R72 at IP address";
//  - idle cost (network namespaces, root): CPU time over wall time of the program in contact
//    with the simulator for 60 s, beside a Qt program that only runs a 200 ms timer.
#include "Netns.h"
#include "ProcStatus.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace kavrel::test;

namespace {

// Each run starts a fresh simulator on a pty and points the program at it in serial mode. Once the
// unit is found, the simulator is killed and the time until the removal line is measured, with a 5
// s limit. Runs that never attach, or never report the removal, add no sample, so fewer than
// `runs` samples are possible.
void unplugDetection(int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        SimRun sim;
        sim.start({QStringLiteral("--pty"), sim.ptyPath()});
        sim.waitForPty();
        ProgramRun run;
        run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n");
        run.start();
        if (run.waitForLine(QStringLiteral("<INFO> Found R72 attached")).isEmpty())
            continue;
        // The offsets range from 300 ms for i = 0 to 522 ms for i = 6.
        QThread::msleep(300 + 37 * i); // land at different points of the read tick
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(sim.process().processId()), SIGKILL);
        if (!run.waitForLine(QStringLiteral("Port may have been removed"), 5000).isEmpty())
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        run.signal(SIGTERM);
        run.waitForExit();
    }
    // With no samples, both the median and the worst value print as -1.
    std::printf("unplug detection: median %.0f ms, worst %.0f ms over %zu runs (goal < 500 ms)\n", medianOf(ms),
                ms.empty() ? -1.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Needs network namespaces; without them it prints the reason and returns. The simulator listens
// in namespace 1 and the program runs in namespace 2.
void networkFigures(int idleSeconds)
{
    QString why;
    if (!Netns::available(&why)) {
        std::printf("reconnect and idle cost: skipped (%s)\n", qPrintable(why));
        return;
    }
    Netns net(3);
    SimRun sim;
    sim.setNamespace(&net, 1);
    sim.start({QStringLiteral("--listen"), QStringLiteral("192.168.0.1:4004"), QStringLiteral("--heartbeat")});
    sim.waitForLine(QStringLiteral("listening on"));
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=False\n");
    run.setNamespace(&net, 2);
    run.start();
    if (run.waitForLine(QStringLiteral("Found R72 at IP address"), 20000).isEmpty()) {
        std::printf("reconnect: program never found the simulator\n");
        return;
    }

    std::vector<double> reconnect;
    // Three offline and online cycles. The wait for lost contact is not checked, so a cycle can
    // begin early. Timing starts at the simulator's own online line; the backslashes escape the
    // asterisks in that pattern.
    for (int i = 0; i < 3; ++i) {
        sim.command(QStringLiteral("offline"));
        run.waitForLine(QStringLiteral("Lost contact with R72"), 15000);
        QThread::msleep(500);
        sim.command(QStringLiteral("online"));
        sim.waitForLine(QStringLiteral("\\*\\* online"));
        QElapsedTimer t;
        t.start();
        if (!run.waitForLine(QStringLiteral("Found R72 at IP address"), 20000).isEmpty())
            reconnect.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    // A failed reconnect adds no sample, so the count can be below 3.
    std::printf("reconnect: median %.0f ms over %zu runs (goal <= 3500 ms)\n", medianOf(reconnect), reconnect.size());

    // Idle: in contact, nothing changing.
    sim.command(QStringLiteral("track off"));
    sim.command(QStringLiteral("speed 0"));
    QThread::msleep(2000);
    const qint64 pid = run.process().processId();
    const double cpu0 = cpuSeconds(pid);
    QProcess minimal;
    // The minimal timer starts after the program's first reading, and gets its own 500 ms before
    // its own first reading.
    minimal.start(QStringLiteral(MINIMAL_TIMER_BIN), {});
    minimal.waitForStarted();
    QThread::msleep(500);
    const double min0 = cpuSeconds(minimal.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::msleep(static_cast<unsigned long>(idleSeconds) * 1000);
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    // CPU seconds over wall seconds, as a percentage of one core: for example, 0.3 s over 60 s
    // gives 0.5 %.
    const double programShare = (cpuSeconds(pid) - cpu0) / seconds * 100;
    const double minimalShare = (cpuSeconds(minimal.processId()) - min0) / seconds * 100;
    minimal.kill();
    minimal.waitForFinished();
    std::printf("idle cost over %.0f s in contact: kavrel %.3f %% of one core, minimal 200 ms timer %.3f %% "
                "(goal < 1 %% and at most twice the minimal)\n",
                seconds, programShare, minimalShare);
    run.signal(SIGTERM);
    run.waitForExit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument gives 60 s. Values below 5, or text atoi cannot read (it gives 0), become
    // 5.
    const int idle = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    unplugDetection(7);
    networkFigures(idle);
    return 0;
}
