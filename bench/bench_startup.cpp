// Start-up time and idle memory of the whole program beside minimal Qt Widgets programs: a
// bare window, one with a line of text, and that one behind the program's splash window.
// Each is started N times, alternately, offscreen; the time runs from starting the process
// to the line it prints once its main window is shown. Peak resident size (VmHWM) is read
// after it has idled for a second. The program runs in serial mode with its own folder, so
// it sends nothing onto any network.
#include "ProcStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    long hwmKb = 0;
};


Sample runOnce(const QString &program, const QByteArray &marker, const QString &home,
               const QStringList &args = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KAVREL_HOME"), home);
    env.insert(QStringLiteral("KAVREL_LOG"), QStringLiteral("stderr"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    Sample s;
    while (t.elapsed() < 20000) {
        p.waitForReadyRead(50);
        out += p.readAll();
        if (out.contains(marker)) {
            s.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    QThread::msleep(1000);
    s.hwmKb = procStatusKb(QStringLiteral("VmHWM"), p.processId());
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(5000))
        p.kill();
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double fastest(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir home;
    QFile ini(home.path() + QStringLiteral("/Kavrel R72.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[R72]\nUseCOM=True\n[WINDOW]\nFormState=0\n");
    ini.close();
    // The same with the map switched on (its document is made by the first run).
    QTemporaryDir mapHome;
    QFile mapIni(mapHome.path() + QStringLiteral("/Kavrel R72.ini"));
    if (mapIni.open(QIODevice::WriteOnly))
        mapIni.write("[R72]\nUseCOM=True\n[MAPS]\nUseMapPoint=True\n[WINDOW]\nFormState=0\n");
    mapIni.close();
    runOnce(QStringLiteral(KAVREL_BIN), "<INFO> Message history will be written", mapHome.path());

    std::vector<double> kTime, mTime, tTime, sTime, kMem, mMem, mapTime, mapMem;
    for (int i = 0; i < runs; ++i) {
        const Sample m = runOnce(QStringLiteral(MINIMAL_BIN), "shown", home.path());
        const Sample t = runOnce(QStringLiteral(MINIMAL_BIN), "shown", home.path(), {QStringLiteral("--text")});
        tTime.push_back(t.ms);
        const QStringList text{QStringLiteral("--text")};
        sTime.push_back(runOnce(QStringLiteral(MINIMAL_SPLASH_BIN), "shown", home.path(), text).ms);
        const Sample k = runOnce(QStringLiteral(KAVREL_BIN), "<INFO> Message history will be written", home.path());
        const Sample withMap =
            runOnce(QStringLiteral(KAVREL_BIN), "<INFO> Message history will be written", mapHome.path());
        mapTime.push_back(withMap.ms);
        mapMem.push_back(static_cast<double>(withMap.hwmKb));
        mTime.push_back(m.ms);
        kTime.push_back(k.ms);
        mMem.push_back(static_cast<double>(m.hwmKb));
        kMem.push_back(static_cast<double>(k.hwmKb));
    }
    const double kt = median(kTime), mt = median(mTime);
    const double km = median(kMem), mm = median(mMem);
    std::printf("runs: %d (median)\n", runs);
    std::printf("start-up to window shown: kavrel %.1f ms, minimal %.1f ms, ratio %.2f (goal <= 1.5)\n", kt, mt,
                mt > 0 ? kt / mt : 0.0);
    const double tt = median(tTime);
    std::printf("                          minimal with one line of text %.1f ms, ratio %.2f\n", tt,
                tt > 0 ? kt / tt : 0.0);
    // The program must show its splash before it builds its main window; the text window
    // behind that splash is what no start-up in that order can beat.
    const double st = median(sTime);
    std::printf("                          the same behind the program's splash %.1f ms (%.2f x the text window), "
                "ratio %.2f\n",
                st, tt > 0 ? st / tt : 0.0, st > 0 ? kt / st : 0.0);
    std::printf("fastest runs: kavrel %.1f ms, minimal %.1f ms (ratio %.2f), with text %.1f ms (ratio %.2f)\n",
                fastest(kTime), fastest(mTime), fastest(kTime) / std::max(0.001, fastest(mTime)), fastest(tTime),
                fastest(kTime) / std::max(0.001, fastest(tTime)));
    std::printf("peak resident size idle:  kavrel %.1f MB, minimal %.1f MB, difference %.1f MB (goal <= 15)\n",
                km / 1024, mm / 1024, (km - mm) / 1024);
    std::printf("with the map: %.1f ms (%+.1f ms, goal <= +15), peak resident %.1f MB (%+.1f MB, goal <= +20)\n",
                median(mapTime), median(mapTime) - kt, median(mapMem) / 1024, (median(mapMem) - km) / 1024);
    return 0;
}
