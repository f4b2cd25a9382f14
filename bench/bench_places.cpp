// The gazetteer over the whole GeoNames set: the nearest place to points anywhere on Earth
// (most of them at sea, the slowest case) and to points about towns (the usual one; the aim
// for both is below 20 us), name completion keystroke by keystroke (aim below 10 ms), the
// places for map labels, the status list's heartbeat with its Near line, and the first use
// that maps the file. First the resident memory the gazetteer adds once it has answered
// every kind of question, and a few answers to read.
#include "Gazetteer.h"
#include "PlaceText.h"
#include "ProcStatus.h"
#include "StatusList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace kavrel;

namespace {

constexpr double Rad = 3.14159265358979323846 / 180;

Gazetteer &shared()
{
    static Gazetteer g;
    return g;
}

struct Point {
    double latitude, longitude;
};

std::vector<Point> anywhere(int count)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Point> out;
    for (int i = 0; i < count; ++i)
        out.push_back({std::asin(2 * unit(rng) - 1) / Rad, 360 * unit(rng) - 180});
    return out;
}

// Within about 30 km of a place picked at random.
std::vector<Point> aboutTowns(const Gazetteer &g, int count)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> unit(-0.3, 0.3);
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) {
        const Place p = g.place(quint32(rng() % g.placeCount()));
        out.push_back({std::clamp(p.latitude + unit(rng), -90.0, 90.0), p.longitude + unit(rng)});
    }
    return out;
}

void BM_Nearest(benchmark::State &state, bool towns)
{
    const Gazetteer &g = shared();
    if (!g.isAvailable()) {
        state.SkipWithError("no converted place names in this build");
        return;
    }
    const std::vector<Point> points = towns ? aboutTowns(g, 4096) : anywhere(4096);
    size_t i = 0;
    for (auto _ : state) {
        const Point &p = points[i++ % points.size()];
        benchmark::DoNotOptimize(g.nearest(p.latitude, p.longitude));
    }
}
BENCHMARK_CAPTURE(BM_Nearest, anywhere, false)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Nearest, about_towns, true)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Each keystroke of a name typed in full, the first letters (the most matches) included.
void BM_CompleteKeystroke(benchmark::State &state, const char16_t *name)
{
    const Gazetteer &g = shared();
    if (!g.isAvailable()) {
        state.SkipWithError("no converted place names in this build");
        return;
    }
    const QString typed = QString::fromUtf16(name);
    qint64 keystrokes = 0;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            benchmark::DoNotOptimize(g.complete(QStringView(typed).left(n), 10));
        keystrokes += typed.size();
    }
    // Seconds per keystroke.
    state.counters["keystroke"] = benchmark::Counter(double(keystrokes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_CompleteKeystroke, san_jose, u"San José")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_CompleteKeystroke, kandahar, u"Kandahar")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The single letter with the most names behind it is the slowest keystroke.
void BM_CompleteWorstLetter(benchmark::State &state)
{
    const Gazetteer &g = shared();
    if (!g.isAvailable()) {
        state.SkipWithError("no converted place names in this build");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g.complete(u"s", 10));
}
BENCHMARK(BM_CompleteWorstLetter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Labels(benchmark::State &state, GeoBox box, quint32 minPopulation)
{
    const Gazetteer &g = shared();
    if (!g.isAvailable()) {
        state.SkipWithError("no converted place names in this build");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g.placesIn(box, minPopulation, 60));
}
BENCHMARK_CAPTURE(BM_Labels, world, GeoBox{-85, -180, 85, 180}, 2000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Labels, europe, GeoBox{35, -10, 65, 30}, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Labels, city, GeoBox{48.7, 2.1, 49.0, 2.6}, 0)->Unit(benchmark::kMicrosecond);

// The status list's 200 ms heartbeat with its Near line: a unit standing still (no look-up)
// and one that has moved at every call (one look-up and the line drawn again).
void BM_StatusHeartbeat(benchmark::State &state, bool moving)
{
    const Gazetteer &g = shared();
    if (!g.isAvailable()) {
        state.SkipWithError("no converted place names in this build");
        return;
    }
    DeviceStatus status;
    status.connected = true;
    GpsFix fix;
    fix.valid = true;
    LinkView link;
    StatusList list(status, fix, link, {}, &g);
    const std::vector<Point> points = aboutTowns(g, 4096);
    fix.latitude = points[0].latitude;
    fix.longitude = points[0].longitude;
    list.updateStatus(true);
    size_t i = 0;
    for (auto _ : state) {
        if (moving) {
            const Point &p = points[++i % points.size()];
            fix.latitude = p.latitude;
            fix.longitude = p.longitude;
        }
        list.updateStatus(false);
    }
}
BENCHMARK_CAPTURE(BM_StatusHeartbeat, standing_still, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusHeartbeat, moving, true)->Unit(benchmark::kMicrosecond);

// What the first question costs: opening, mapping and checking the file.
void BM_FirstUse(benchmark::State &state)
{
    for (auto _ : state) {
        Gazetteer g;
        benchmark::DoNotOptimize(g.isAvailable());
    }
}
BENCHMARK(BM_FirstUse)->Unit(benchmark::kMicrosecond);

struct Resident {
    long anon, file;
    static Resident now() { return {procStatusKb("RssAnon"), procStatusKb("RssFile")}; }
};

void report()
{
    const Resident before = Resident::now();
    QElapsedTimer t;
    t.start();
    Gazetteer g;
    const qint64 constructed = t.nsecsElapsed();
    if (!g.isAvailable()) {
        std::printf("no converted place names in this build\n");
        return;
    }
    // An hour's drive, one fix a second, and a name typed: what the program does in use.
    for (int i = 0; i < 3600; ++i)
        g.nearest(31.0 + i * 0.0003, 65.0 + i * 0.0004);
    for (qsizetype n = 1; n <= 8; ++n)
        g.complete(QStringView(u"Kandahar").left(n), 10);
    const Resident inUse = Resident::now();
    // Then every kind of question everywhere, which touches most of the file.
    for (const Point &p : anywhere(2000))
        g.nearest(p.latitude, p.longitude);
    for (const char *typed : {"s", "sa", "san", "k", "ka", "kan", "b", "be", "ber", "m", "mo", "mos"})
        g.complete(QString::fromLatin1(typed), 10);
    g.placesIn({-85, -180, 85, 180}, 2000000, 60);
    const Resident after = Resident::now();
    // Mapped file pages are the page cache, shared and given back under pressure; the kernel
    // may map a whole large folio of it at one touch, so that figure is an upper bound.
    std::printf("%u places; an unused gazetteer costs %.1f us; resident memory, private + mapped file: "
                "+%ld + %ld kB after an hour's drive and a name typed, +%ld + %ld kB after questions all over the "
                "world\n",
                g.placeCount(), constructed / 1000.0, inUse.anon - before.anon, inUse.file - before.file,
                after.anon - before.anon, after.file - before.file);
    const QDateTime at(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC);
    for (const Point &p : {Point{31.72, 65.80}, Point{31.62, 65.71}, Point{51.5, -0.05}, Point{-17.0, 179.9},
                           Point{0, -140}, Point{89.9, 10}}) {
        const auto near = g.nearest(p.latitude, p.longitude);
        std::printf("  %s | %s\n", qPrintable(placetext::nearLine(*near, placetext::DistanceUnit::Kilometres)),
                    qPrintable(placetext::positionText(p.latitude, p.longitude, near, placetext::DistanceUnit::Miles, at)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    report();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
