// Adding event-log lines: the model alone, and with its list box on screen (offscreen).
// 100 000 lines must stay within the 200-line cap with flat memory.
#include "ProcStatus.h"
#include "Clock.h"
#include "EventLog.h"
#include "EventLogView.h"
#include "Sounds.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {


// Runs once per benchmark, because both registrations set Iterations(1). The log is first filled
// past its cap, so the resident-size reading that follows starts from a full log. Then `lines`
// more lines are added and the resident size is read again. The run fails unless the model, and
// the list box when there is one, hold exactly MaxLines lines.
void addLines(benchmark::State &state, bool withView)
{
    kavrel::SystemClock clock;
    kavrel::SilentSounds sounds;
    kavrel::EventLog log(clock, sounds);
    // Stays null in the model-only run; the cap check below looks at the view only when it exists.
    std::unique_ptr<kavrel::EventLogView> view;
    if (withView) {
        view = std::make_unique<kavrel::EventLogView>(log);
        view->resize(600, 200);
        view->show();
    }
    const int lines = static_cast<int>(state.range(0));
    long before = 0, after = 0;
    for (auto _ : state) {
        // These 1000 lines fall inside the timed loop, so the reported time covers 1000 + `lines`
        // additions, while the rate counter below counts only `lines`.
        for (int i = 0; i < 1000; ++i) // warm up to the cap
            log.addLine(QStringLiteral("<INFO> warm-up line %1").arg(i));
        // procStatusKb gives -1 when it cannot read the value, and that would skew the growth
        // figure.
        before = procStatusKb(QStringLiteral("VmRSS"));
        for (int i = 0; i < lines; ++i)
            log.addLine(QStringLiteral("<INFO> R72 status report %1 with a little more text").arg(i));
        after = procStatusKb(QStringLiteral("VmRSS"));
        if (log.lines().size() != kavrel::EventLog::MaxLines || (view && view->count() != kavrel::EventLog::MaxLines))
            state.SkipWithError("cap not kept");
    }
    // kIsRate divides by elapsed time: for example, 100000 lines in 50 ms reports 2 000 000
    // lines/s.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    // Comes from the last iteration only; with one iteration, that is the only measurement.
    state.counters["rss_growth_kB"] = static_cast<double>(after - before);
}

void BM_AddText1_Model(benchmark::State &state) { addLines(state, false); }
void BM_AddText1_WithListBox(benchmark::State &state) { addLines(state, true); }

BENCHMARK(BM_AddText1_Model)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AddText1_WithListBox)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Keeps a platform already chosen in the environment; otherwise the view is shown offscreen,
    // with no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before any benchmark creates the list box.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
