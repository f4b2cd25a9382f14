// File transfer against the simulated unit, on simulated time: how long a 100 kB file of
// random bytes takes with 0 %, 10 % and 30 % of File data frames lost, as a share of the
// protocol's own pace (one 1024-byte frame per second), and the peak memory of sending a
// file of 16 MB - 1 byte.
#include "ProcStatus.h"
#include "CoreWithSimulator.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavrel::test;

namespace {


bool sendOnce(int size, int dropPercent, int seed, double *seconds)
{
    CoreWithSimulator bench;
    bench.command(QStringLiteral("net 19"));
    bench.command(QStringLiteral("seed %1").arg(seed));
    bench.command(QStringLiteral("file-drop %1").arg(dropPercent));
    bench.command(QStringLiteral("polls off"));
    bench.run(2);
    const QByteArray content = CoreWithSimulator::randomBytes(size, 1000 + static_cast<quint32>(dropPercent));
    bench.program.fileTransfer.SendFile(bench.makeFile(QStringLiteral("sample.bin"), content));
    *seconds = bench.sendUntilDone(24 * 3600);
    const auto &last = bench.unit.files().lastFile();
    return last.has_value() && last->bytes == content
           && bench.log.lines.contains(QStringLiteral("<SENT> File Sent OK 'sample.bin'"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int size = 100 * 1024;
    const double limit = size / 1024.0; // seconds at one full frame a second
    // Losses are random: each rate runs with several seeds of the unit's loss generator.
    const int seeds = 9;
    for (int drop : {0, 10, 30}) {
        std::vector<double> times;
        int gaveUp = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            double seconds = 0;
            if (sendOnce(size, drop, seed, &seconds))
                times.push_back(seconds);
            else
                ++gaveUp;
        }
        std::sort(times.begin(), times.end());
        const double median = times.empty() ? 0 : times[times.size() / 2];
        std::printf("100 kB with %2d %% of data frames lost: median %.1f s simulated = %.0f %% of the "
                    "one-frame-a-second pace; %zu of %d arrived byte-identical, %d given up after six frames "
                    "without progress\n",
                    drop, median, median > 0 ? limit / median * 100.0 : 0.0, times.size(), seeds, gaveUp);
    }

    const long before = procStatusKb(QStringLiteral("VmHWM"));
    {
        CoreWithSimulator bench;
        bench.command(QStringLiteral("net 19"));
        bench.command(QStringLiteral("polls off"));
        bench.run(2);
        const QString path = bench.makeFile(QStringLiteral("huge.bin"), QByteArray());
        QFile::resize(path, 16 * 1024 * 1024 - 1);
        bench.program.fileTransfer.SendFile(path);
        bench.run(30); // start, acknowledgement and a few chunks
        std::printf("16 MB - 1 byte: transfer %s; ", bench.program.fileTransfer.active() ? "running" : "NOT running");
    }
    std::printf("peak resident size grew by %.1f MB while sending it\n", (procStatusKb(QStringLiteral("VmHWM")) - before) / 1024.0);
    return 0;
}
