#include "Fakes.h"
#include "MapSymbols.h"
#include "MapView.h"
#include "PaintRecorder.h"
#include "Track.h"
#include "TrailPainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

using namespace kavrel;
using kavrel::test::FakeClock;

namespace {

// The whole world on a 360 x 180 image: a pixel a degree, 180 W at the left edge.
QPointF plate(double latitude, double longitude)
{
    return {longitude + 180, 90 - latitude};
}

struct Place {
    double latitude, longitude;
    qint64 secondsAgo;
};

// The track through `places` (oldest first), as it is `now`.
void fill(Track &track, FakeClock &clock, const std::vector<Place> &places, QDateTime now)
{
    for (const Place &p : places) {
        clock.t = now.addSecs(-p.secondsAgo);
        track.add(p.latitude, p.longitude, std::nullopt);
    }
    clock.t = now;
}

QImage drawn(const Track &track, const QDateTime &now)
{
    QImage image(360, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintTrail(p, track, plate, now);
    return image;
}

struct TrailRow {
    const char *name;
    std::vector<Place> places;
    std::vector<QPoint> painted, clear;
};

class TrailTable : public testing::TestWithParam<TrailRow> {};

TEST_P(TrailTable, PaintsWhereTheUnitWent)
{
    const TrailRow &row = GetParam();
    FakeClock clock;
    Track track(clock);
    fill(track, clock, row.places, clock.t);
    const QImage image = drawn(track, clock.t);
    for (QPoint at : row.painted)
        EXPECT_GT(qAlpha(image.pixel(at)), 0) << at.x() << "," << at.y();
    for (QPoint at : row.clear)
        EXPECT_EQ(qAlpha(image.pixel(at)), 0) << at.x() << "," << at.y();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrailTable,
    testing::Values(
        TrailRow{"OneFixIsNoTrail", {{10, 20, 0}}, {}, {{200, 80}}},
        TrailRow{"OneLeg", {{0, -90, 1}, {0, 90, 0}}, {{90, 90}, {180, 90}, {270, 90}}, {{180, 60}, {20, 90}}},
        // The short way round: two stubs at the edges, nothing across the map.
        TrailRow{"EastOverTheDateLine",
                 {{0, 179, 1}, {0, -179, 0}},
                 {{359, 90}, {0, 90}},
                 {{180, 90}, {90, 90}, {270, 90}, {355, 90}, {5, 90}}},
        TrailRow{"WestOverTheDateLine", {{0, -179, 1}, {0, 179, 0}}, {{359, 90}, {0, 90}}, {{180, 90}, {355, 90}}},
        // The crossing's latitude lies between the ends: the stubs meet the edges at the equator.
        TrailRow{"SlantOverTheDateLine",
                 {{10, 170, 1}, {-10, -170, 0}},
                 {{355, 85}, {5, 95}},
                 {{180, 90}, {355, 95}, {5, 85}}}),
    [](const testing::TestParamInfo<TrailRow> &row) { return std::string(row.param.name); });

// Rows of pixels in column `x` that the trail touches, and the strongest alpha among them.
std::pair<int, int> across(const QImage &image, int x, int fromY, int toY)
{
    int rows = 0, strongest = 0;
    for (int y = fromY; y <= toY; ++y) {
        const int a = qAlpha(image.pixel(x, y));
        rows += a > 0;
        strongest = std::max(strongest, a);
    }
    return {rows, strongest};
}

TEST(Trail, OlderLegsAreThinnerAndFainter)
{
    FakeClock clock;
    Track track(clock);
    const qint64 hours = 3600;
    // A leg 23 hours old along 60 N, then a fresh one along 40 S.
    fill(track, clock, {{60, -150, 23 * hours + 1}, {60, -30, 23 * hours}, {-40, -150, 1}, {-40, -30, 0}}, clock.t);
    const QImage image = drawn(track, clock.t);
    const auto [oldRows, oldAlpha] = across(image, 90, 20, 40);
    const auto [newRows, newAlpha] = across(image, 90, 120, 140);
    EXPECT_GT(oldRows, 0);
    EXPECT_GT(newRows, oldRows);
    EXPECT_GT(newAlpha, oldAlpha);
}

// The map component draws the trail over the map and under the pushpins.
TEST(MapViewTrail, DrawnUnderThePushpins)
{
    FakeClock clock;
    Track track(clock);
    std::vector<Place> places;
    for (int i = 0; i <= 10; ++i)
        places.push_back({10, 15.0 + i, 10 - i});
    fill(track, clock, places, clock.t);

    MapView map(nullptr, QString());
    map.resize(400, 300);
    map.newDocument(1);
    map.centreOn(map.locationFromCoordinates(10, 20, 0));
    map.setAltitude(2000);
    const MapLocation end = map.locationFromCoordinates(10, 25, 0);
    map.setPushpinSymbol(map.addPushpin(end, QStringLiteral("My Location")), symbol::PlainMarker);
    const auto render = [&] {
        QImage image(map.size(), QImage::Format_RGB32);
        QPainter p(&image);
        map.render(p);
        return image;
    };
    const QImage before = render();
    map.setTrack(&track);
    const QImage after = render();

    int changed = 0;
    for (double lon : {16.0, 18.5, 21.0, 23.5}) {
        const QPoint at = map.pixelOf(map.locationFromCoordinates(10, lon, 0)).toPoint();
        changed += before.pixel(at) != after.pixel(at);
    }
    EXPECT_EQ(changed, 4);
    const QPoint pin = map.pixelOf(end).toPoint();
    EXPECT_EQ(before.pixel(pin), after.pixel(pin)) << "the pushpin stays on top";

    map.setTrack(nullptr);
    EXPECT_EQ(render(), before);
}

} // namespace

namespace {

// One leg far longer than the view (a GPS jump, a ferry) is stroked only where the view shows
// it: the painter gets no line reaching far off the screen, and the part inside is drawn.
TEST(Trail, LegsAreCutToTheViewBeforeStroking)
{
    FakeClock clock;
    Track track(clock);
    // A town, then 400 km east in one leg, across a view 10 km wide.
    fill(track, clock, {{50, 10.00, 40}, {50, 10.01, 30}, {50, 10.02, 20}, {50, 15.6, 10}, {50, 15.61, 0}}, clock.t);
    // 800 pixels for 0.14 degrees of longitude, centred on 10.05 E, 50 N.
    const auto zoomed = [](double latitude, double longitude) {
        return QPointF(400 + (longitude - 10.05) / 0.14 * 800, 300 - (latitude - 50) / 0.14 * 800);
    };
    test::PaintRecorder recorder(QSize(800, 600));
    {
        QPainter p(&recorder);
        paintTrail(p, track, zoomed, clock.t);
    }
    ASSERT_FALSE(recorder.lines.isEmpty());
    const QRectF near = QRectF(0, 0, 800, 600).adjusted(-16, -16, 16, 16);
    for (const QLineF &l : recorder.lines)
        EXPECT_TRUE(near.contains(l.p1()) && near.contains(l.p2()))
            << l.x1() << "," << l.y1() << " to " << l.x2() << "," << l.y2();

    // The long leg still crosses the whole view.
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintTrail(p, track, zoomed, clock.t);
    }
    for (int x : {400, 600, 799})
        EXPECT_GT(qAlpha(image.pixel(x, 300)), 0) << x;
}

} // namespace
