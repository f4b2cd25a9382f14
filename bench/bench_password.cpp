// The settings password's cost: one hash when the crew sets a password, one check each time
// the options are opened behind it. The iteration count trades this wait against guessing.
#include "SettingsPassword.h"

#include <benchmark/benchmark.h>

namespace {

void BM_HashSettingsPassword(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kavrel::hashSettingsPassword(QStringLiteral("Secret 1")));
    state.counters["iterations"] = kavrel::SettingsPasswordIterations;
}
BENCHMARK(BM_HashSettingsPassword)->Unit(benchmark::kMillisecond);

void BM_VerifySettingsPassword(benchmark::State &state)
{
    const QString stored = kavrel::hashSettingsPassword(QStringLiteral("Secret 1"));
    if (stored.isEmpty()) {
        state.SkipWithError("no hash: libcrypto failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kavrel::verifySettingsPassword(stored, QStringLiteral("Secret 1")));
}
BENCHMARK(BM_VerifySettingsPassword)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
