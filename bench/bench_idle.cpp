// Idle cost in contact against its floor. Side by side over the same kind of link (a
// simulated unit on a pty each), for S seconds per run: the program (offscreen, serial mode,
// in contact) and bench/minimal_poller (a 200 ms timer writing the full poll and reading the
// answers) three times: reading on the timer as the program does (one wake-up a cycle, the
// floor the goal is measured against), the same inside a Qt Widgets application (no window:
// what the GUI event loop adds by itself), and reading as the answers arrive (two wake-ups a
// cycle, the floor of earlier measurements), plus a Qt program that only runs a 200 ms timer.
// CPU time from /proc/PID/task/*/schedstat. Serial mode only: nothing reaches any network.
#include "ProcStatus.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavrel::test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    std::vector<double> program, floor, gui, timer, onTimer;
    for (int run = 0; run < runs; ++run) {
        SimRun simA, simB, simC, simD;
        if (!simA.start({QStringLiteral("--pty"), simA.ptyPath()}) || !simA.waitForPty()
            || !simB.start({QStringLiteral("--pty"), simB.ptyPath()}) || !simB.waitForPty()
            || !simC.start({QStringLiteral("--pty"), simC.ptyPath()}) || !simC.waitForPty()
            || !simD.start({QStringLiteral("--pty"), simD.ptyPath()}) || !simD.waitForPty()) {
            std::printf("the simulator did not start\n");
            return 1;
        }
        ProgramRun kavrel;
        kavrel.writeIni("[R72]\nUseCOM=True\nDevice=" + simA.ptyPath().toUtf8() + "\n");
        kavrel.start();
        if (kavrel.waitForLine(QStringLiteral("<INFO> Found R72 attached"), 20000).isEmpty()) {
            std::printf("the program found no unit\n");
            return 1;
        }
        QProcess poller, guiPoller, minimal, timerPoller;
        QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        guiPoller.setProcessEnvironment(offscreen);
        poller.start(QStringLiteral(MINIMAL_POLLER_BIN), {simB.ptyPath()});
        guiPoller.start(QStringLiteral(MINIMAL_POLLER_BIN),
                        {QStringLiteral("--widgets"), QStringLiteral("--on-timer"), simC.ptyPath()});
        minimal.start(QStringLiteral(MINIMAL_TIMER_BIN), {});
        timerPoller.start(QStringLiteral(MINIMAL_POLLER_BIN), {QStringLiteral("--on-timer"), simD.ptyPath()});
        timerPoller.waitForStarted();
        poller.waitForStarted();
        guiPoller.waitForStarted();
        minimal.waitForStarted();
        QThread::msleep(3000); // past start-up and the first status
        const qint64 pids[] = {kavrel.process().processId(), poller.processId(), minimal.processId(),
                               guiPoller.processId(), timerPoller.processId()};
        double before[5];
        for (int i = 0; i < 5; ++i)
            before[i] = cpuSeconds(pids[i]);
        QElapsedTimer wall;
        wall.start();
        QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
        const double s = wall.nsecsElapsed() / 1e9;
        program.push_back((cpuSeconds(pids[0]) - before[0]) / s * 100);
        floor.push_back((cpuSeconds(pids[1]) - before[1]) / s * 100);
        timer.push_back((cpuSeconds(pids[2]) - before[2]) / s * 100);
        gui.push_back((cpuSeconds(pids[3]) - before[3]) / s * 100);
        onTimer.push_back((cpuSeconds(pids[4]) - before[4]) / s * 100);
        std::printf("run %d: kavrel %.3f %%, floor reading on its timer %.3f %% (in a widgets app %.3f %%), floor "
                    "reading as answers arrive %.3f %%, 200 ms timer %.3f %% of one core\n",
                    run + 1, program.back(), onTimer.back(), gui.back(), floor.back(), timer.back());
        std::fflush(stdout);
        poller.kill();
        guiPoller.kill();
        minimal.kill();
        timerPoller.kill();
        timerPoller.waitForFinished();
        poller.waitForFinished();
        guiPoller.waitForFinished();
        minimal.waitForFinished();
    }
    const double k = medianOf(program), f = medianOf(floor), t = medianOf(timer), g = medianOf(gui),
                 o = medianOf(onTimer);
    std::printf("idle in contact, median of %d runs of %d s: kavrel %.3f %%, floor reading on its timer %.3f %%, "
                "ratio %.2f (goal <= 1.5); 200 ms timer %.3f %%, ratio %.2f\n",
                runs, seconds, k, o, o > 0 ? k / o : 0.0, t, t > 0 ? k / t : 0.0);
    std::printf("floor reading as the answers arrive %.3f %%, ratio %.2f\n", f, f > 0 ? k / f : 0.0);
    std::printf("the floor's I/O in a widgets app %.3f %% (%.2f x the floor); kavrel %.2f x it\n", g, o > 0 ? g / o : 0.0,
                g > 0 ? k / g : 0.0);
    return 0;
}
