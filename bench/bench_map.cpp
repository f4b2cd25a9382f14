// Drawing the map onto an offscreen 1920 x 1080 image: the whole world (coarse outlines) and
// street-level views inside a continent (fine outlines cut to the screen), each with a
// pushpin, a route and the directions pane as the program shows them; the world outlines
// alone and the place names alone (the aim: below 2 ms at any zoom). Then the trail: a
// city view crossed by one 400 km leg (a GPS jump, a ferry), the whole frame and the trail
// painter alone (the aim is a frame below 8 ms), and a full day of points. First the
// resident memory the map adds once every detail has been drawn.
#include "Clock.h"
#include "MapGeometry.h"
#include "Gazetteer.h"
#include "MapView.h"
#include "PlaceNameLayer.h"
#include "ProcStatus.h"
#include "Track.h"
#include "TrailPainter.h"
#include "WorldMap.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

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

Gazetteer &places();

void BM_DrawMap(benchmark::State &state, Scene scene, bool names = false)
{
    MapView map;
    setUp(map, scene);
    if (names)
        map.setGazetteer(&places());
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
// The same with the place names, once each name has been drawn the first time.
BENCHMARK_CAPTURE(BM_DrawMap, world_named, Scene{0, 0, 1080 * 2 * 3.14159265358979 * 6371.0088 / 1920}, true)
    ->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DrawMap, paris_city_named, Scene{48.8566, 2.3522, 10}, true)
    ->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The world outlines alone, as the view draws them over its sea, for the same scenes.
void BM_WorldOutlines(benchmark::State &state, Scene s)
{
    const WorldMap world;
    if (!world.hasData())
        state.SkipWithError("no converted world outlines in this build");
    const QSize size(1920, 1080);
    const double cosLat = std::cos(s.latitude * geo::Pi / 180);
    const Viewport view{geo::project(s.latitude, s.longitude), s.altitudeKm / size.height() / (cosLat * geo::WorldWidthKm), size};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        world.draw(p, view);
    }
}
BENCHMARK_CAPTURE(BM_WorldOutlines, world, Scene{0, 0, 1080 * 2 * 3.14159265358979 * 6371.0088 / 1920})
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_WorldOutlines, europe, Scene{50, 10, 3000})
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_WorldOutlines, paris_city, Scene{48.8566, 2.3522, 10})
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The place names alone over the same 1920 x 1080 frame, from the whole world to a street:
// while the view pans (laid out again each frame, the names' images kept), while it stands
// still (a repaint), and the first frame after a jump, when every name is drawn anew.
enum class Names { Panning, Still, Jump };

Gazetteer &places()
{
    static Gazetteer g;
    return g;
}

void BM_PlaceNames(benchmark::State &state, Scene s, Names mode)
{
    if (!places().isAvailable()) {
        state.SkipWithError("no converted place names in this build");
        return;
    }
    const QSize size(1920, 1080);
    const double cosLat = std::cos(s.latitude * geo::Pi / 180);
    Viewport view{geo::project(s.latitude, s.longitude), s.altitudeKm / size.height() / (cosLat * geo::WorldWidthKm), size};
    // A pushpin and its label in the middle, the buttons and the credits in the corners.
    const QList<QRectF> keepClear = {QRectF(950, 505, 90, 40), QRectF(8, 8, 28, 60), QRectF(1720, 1010, 200, 70)};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    auto layer = std::make_unique<PlaceNameLayer>();
    layer->setGazetteer(&places());
    qint64 shown = 0, frames = 0, following = 0;
    const QPointF step(view.unitsPerPixel, 0);
    for (auto _ : state) {
        if (mode == Names::Jump) {
            state.PauseTiming();
            layer = std::make_unique<PlaceNameLayer>();
            layer->setGazetteer(&places());
            state.ResumeTiming();
        } else if (mode == Names::Panning) {
            view.centre += frames % 2 ? -step : step;
        }
        QPainter p(&image);
        layer->paint(p, view, keepClear);
        shown += layer->labels().size();
        ++frames;
        if (mode == Names::Jump) {
            // The frames that follow until every name is there.
            state.PauseTiming();
            for (; !layer->complete(); ++following)
                layer->paint(p, view, keepClear);
            state.ResumeTiming();
        }
    }
    state.counters["names"] = double(shown) / double(std::max<qint64>(frames, 1));
    if (mode == Names::Jump)
        state.counters["frames_to_all"] = 1 + double(following) / double(std::max<qint64>(frames, 1));
}
#define PLACE_NAMES(name, scene)                                                                                       \
    BENCHMARK_CAPTURE(BM_PlaceNames, name##_panning, scene, Names::Panning)->Unit(benchmark::kMillisecond);            \
    BENCHMARK_CAPTURE(BM_PlaceNames, name##_still, scene, Names::Still)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_CAPTURE(BM_PlaceNames, name##_jump, scene, Names::Jump)->Unit(benchmark::kMillisecond)
PLACE_NAMES(world, (Scene{20, 0, 1080 * 2 * 3.14159265358979 * 6371.0088 / 1920}));
PLACE_NAMES(continent, (Scene{50, 10, 3000}));
PLACE_NAMES(country, (Scene{46.5, 2.5, 1200}));
PLACE_NAMES(region, (Scene{48.5, 3, 250}));
PLACE_NAMES(city, (Scene{48.83, 2.25, 40}));
PLACE_NAMES(street, (Scene{48.8566, 2.3522, 2}));

// Time stands still unless a point is added.
class StepClock final : public Clock {
public:
    QDateTime t{QDate(2026, 1, 1), QTime(6, 0), Qt::UTC};
    QDateTime now() const override { return t; }
};

// `townSeconds` of one point a second about town at `s`, then one leg of 400 km from the
// south-west of the view to its north-east, straight through its middle.
void cityTrack(Track &track, StepClock &clock, const Scene &s, int townSeconds)
{
    for (int i = 0; i < townSeconds; ++i) {
        track.add(s.latitude + 0.01 * std::sin(i / 90.0), s.longitude + 0.015 * std::cos(i / 70.0), 35.0);
        clock.t = clock.t.addSecs(1);
    }
    // South-west to north-east: 140 km each way along both axes.
    const double north = 140 / 111.195, east = 140 / (111.195 * std::cos(s.latitude * 3.14159265358979 / 180));
    track.add(s.latitude - north, s.longitude - east, 35.0);
    clock.t = clock.t.addSecs(1);
    track.add(s.latitude + north, s.longitude + east, 35.0);
}

const Scene City{48.8566, 2.3522, 10};

void BM_DrawCityWithLongLeg(benchmark::State &state)
{
    MapView map;
    setUp(map, City);
    StepClock clock;
    Track track(clock);
    cityTrack(track, clock, City, int(state.range(0)));
    map.setTrack(&track);
    QImage image(map.size(), QImage::Format_ARGB32_Premultiplied);
    if (!map.hasWorldData())
        state.SkipWithError("no converted world outlines in this build");
    for (auto _ : state) {
        QPainter p(&image);
        map.render(p);
    }
}
// The leg alone, then after half an hour's drive about town.
BENCHMARK(BM_DrawCityWithLongLeg)
    ->Arg(0)
    ->Arg(1800)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The trail painter alone over the same view: 10 km across 1080 pixels, plate carrée about
// the view's middle.
std::function<QPointF(double, double)> cityProjection()
{
    const double pixelsPerKm = 1080 / 10.0;
    const double kmPerDegreeLon = 111.195 * std::cos(City.latitude * 3.14159265358979 / 180);
    return [=](double latitude, double longitude) {
        return QPointF(960 + (longitude - City.longitude) * kmPerDegreeLon * pixelsPerKm,
                       540 - (latitude - City.latitude) * 111.195 * pixelsPerKm);
    };
}

void BM_TrailWithLongLeg(benchmark::State &state)
{
    StepClock clock;
    Track track(clock);
    cityTrack(track, clock, City, int(state.range(0)));
    const auto project = cityProjection();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        paintTrail(p, track, project, clock.t);
    }
}
// The leg alone, then after half an hour's drive about town.
BENCHMARK(BM_TrailWithLongLeg)
    ->Arg(0)
    ->Arg(1800)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// A day of one point a second (the most the track keeps) wandering about the region.
void BM_TrailFullDay(benchmark::State &state)
{
    StepClock clock;
    Track track(clock);
    for (int i = 0; i < int(Track::MaxPoints); ++i) {
        track.add(City.latitude + 0.5 * std::sin(i / 5000.0), City.longitude + 0.8 * std::cos(i / 3000.0), 35.0);
        clock.t = clock.t.addSecs(1);
    }
    const auto project = cityProjection();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        paintTrail(p, track, project, clock.t);
    }
    state.counters["points"] = double(track.size());
}
BENCHMARK(BM_TrailFullDay)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
