// Drawing the map onto an offscreen 1920 x 1080 image: the whole world (coarse outlines) and
// street-level views inside a continent (fine outlines cut to the screen), each with a
// pushpin, a route and the directions pane as the program shows them. Then the resident
// memory the map adds once every detail has been drawn.
#include "MapView.h"
#include "ProcStatus.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace kavrel;

namespace {

struct Scene {
    double latitude, longitude, altitudeKm;
};

void setUp(MapView &map, const Scene &s)
{
    map.resize(1920, 1080);
    map.newDocument(2);
    const auto pin = map.addPushpin(map.locationFromCoordinates(s.latitude + 0.001, s.longitude, 0), "My Location");
    map.setPushpinSymbol(pin, 128);
    map.setPushpinDisplayState(pin, 1);
    map.setPushpinHighlight(pin, true);
    map.addRouteWaypoint(map.locationFromCoordinates(s.latitude, s.longitude, 10), "Start");
    map.addRouteWaypoint(map.locationFromCoordinates(s.latitude - 1, s.longitude + 2, 10), "Destination");
    map.calculateRoute();
    map.setDirectionsPaneVisible(true);
    map.centreOn(map.locationFromCoordinates(s.latitude, s.longitude, 0));
    map.setAltitude(s.altitudeKm);
}

void BM_DrawMap(benchmark::State &state, Scene scene)
{
    MapView map;
    setUp(map, scene);
    QImage image(map.size(), QImage::Format_ARGB32_Premultiplied);
    if (!map.hasWorldData())
        state.SkipWithError("no converted world outlines in this build");
    for (auto _ : state) {
        QPainter p(&image);
        map.render(p);
    }
}
// The whole world spans the 1920 pixels.
BENCHMARK_CAPTURE(BM_DrawMap, world, Scene{0, 0, 1080 * 2 * 3.14159265358979 * 6371.0088 / 1920})
    ->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DrawMap, europe, Scene{50, 10, 3000})
    ->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DrawMap, paris_city, Scene{48.8566, 2.3522, 10})
    ->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DrawMap, oslo_fjord_coast, Scene{59.9, 10.7, 30})
    ->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void reportMemory()
{
    const long before = procStatusKb("VmRSS");
    MapView map;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (const Scene &s : {Scene{0, 0, 22000}, Scene{50, 10, 3000}, Scene{48.8566, 2.3522, 10}}) {
        setUp(map, s);
        QPainter p(&image);
        map.render(p);
    }
    const long after = procStatusKb("VmRSS");
    std::printf("resident memory: %ld kB before the map, %ld kB with every detail loaded and drawn (+%.1f MB)\n",
                before, after, (after - before) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A first image so the memory figure does not count the painter's own start-up.
    {
        QImage warm(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&warm);
        p.drawText(10, 10, "warm");
    }
    reportMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
