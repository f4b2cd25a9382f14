// The main window's layout on a resize: the arithmetic alone, and the whole pass that
// places every region (offscreen), with the slowest pass of a resize drag across sizes.
#include "Clock.h"
#include "EventLog.h"
#include "MainLayout.h"
#include "MainWindow.h"
#include "Sounds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

using namespace kavrel;

namespace {

void BM_DoSizeArithmetic(benchmark::State &state)
{
    LayoutInput in;
    in.mapReady = true;
    in.mapExists = true;
    int w = 9000;
    for (auto _ : state) {
        in.clientWidth = w;
        in.clientHeight = 7000 + (w & 255);
        benchmark::DoNotOptimize(doSizeLayout(in));
        w = w == 20000 ? 9000 : w + 15;
    }
}
BENCHMARK(BM_DoSizeArithmetic);

void BM_DoSizeWholePass(benchmark::State &state)
{
    SystemClock clock;
    SilentSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    w.show();
    w.resize(1000, 700);
    QApplication::processEvents();
    for (auto _ : state)
        w.doSize(true);
}
BENCHMARK(BM_DoSizeWholePass)->Unit(benchmark::kMicrosecond);

// A drag from 800 x 600 to 1600 x 1000 and back in 4-pixel steps, each resize painted.
void slowestResizePass()
{
    SystemClock clock;
    SilentSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    w.show();
    w.resize(800, 600);
    QApplication::processEvents(); // the first paint loads fonts and styles: not a resize
    qint64 slowest = 0;
    QList<qint64> all;
    int passes = 0;
    for (int step = 0; step <= 400; ++step) {
        const int d = step <= 200 ? step : 400 - step;
        QElapsedTimer t;
        t.start();
        w.resize(800 + 4 * d, 600 + 2 * d);
        QApplication::processEvents();
        slowest = std::max(slowest, t.nsecsElapsed());
        all << t.nsecsElapsed();
        ++passes;
    }
    std::sort(all.begin(), all.end());
    std::printf("resize drag: %d layout and paint passes, median %.2f ms, slowest %.2f ms\n", passes,
                all.at(all.size() / 2) / 1e6, slowest / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    slowestResizePass();
    return 0;
}
