#include "Gazetteer.h"
#include "MapView.h"
#include "PaintRecorder.h"
#include "PlaceFiles.h"
#include "QtPrinters.h"
#include "TileCache.h"
#include "TileLayer.h"
#include "TilePackFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace kavrel;
using test::PackWriter;

namespace {

const QColor Under(0x80, 0x80, 0x80); // what was painted before the tiles: the world map

// A tile with detail in every pixel, so that resizing it smoothly or not shows.
QByteArray detailedTile(int seed)
{
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed * 40) & 255, (y * 5 + x * 3) & 255, ((x ^ y) * 9 + seed) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// Views over a world of detailed tiles at level 2. resizedAtOnce() is the picture of each tile
// resized smoothly right away and copied to its corner, which the view must end with.
class TileZoom : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TileCache cache;
    QList<QByteArray> tiles;
    const QSize size{512, 512};

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    std::shared_ptr<TilePack> open(const QString &file)
    {
        QString reason;
        auto pack = TilePack::open(file, &reason);
        EXPECT_TRUE(pack) << reason.toStdString();
        return pack;
    }
    void SetUp() override
    {
        const QString file = path("detailed");
        PackWriter w(file, {{"name", "Detailed"}, {"format", "png"}, {"minzoom", "2"}, {"maxzoom", "2"},
                            {"attribution", "Tiles: Example"}});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                tiles << detailedTile(y * 4 + x);
                w.add({2, x, y}, tiles.last());
            }
        w.close();
        cache.setPack(open(file));
    }
    TileView view(double zoom, QPointF centre = {0.5, 0.5}) const { return {centre, zoom, size}; }
    QImage paint(const TileView &v)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Under);
        QPainter p(&image);
        paintTiles(p, cache, v);
        return image;
    }
    // Paints as the view would, on each arrival, until every tile is read and resized.
    QImage settle(const TileView &v)
    {
        QImage image = paint(v);
        for (int round = 0; round < 10 && (cache.pendingCount() > 0 || cache.scalingCount() > 0); ++round) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0 && cache.scalingCount() == 0; }, 5000));
            image = paint(v);
        }
        return image;
    }
    QImage resizedAtOnce(const TileView &v) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Under);
        QPainter p(&image);
        const double world = v.worldPixels(), tilePx = world / 4;
        const double originX = size.width() / 2.0 - v.centre.x() * world, originY = size.height() / 2.0 - v.centre.y() * world;
        const int side = int(std::ceil(tilePx - 1e-6));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const QImage decoded = QImage::fromData(tiles[y * 4 + x]).convertToFormat(QImage::Format_RGB32);
                p.drawImage(QPoint(int(std::floor(originX + x * tilePx + 0.5)), int(std::floor(originY + y * tilePx + 0.5))),
                            decoded.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
        return image;
    }
};

// A zoom change wants every tile at a new size: the frame right after it draws them roughly
// and leaves the resizing to the pool; once that is done the picture is the one the view
// always showed.
TEST_F(TileZoom, AZoomChangeResizesOnThePoolAndEndsWithTheSamePicture)
{
    settle(view(2));
    for (const double zoom : {1.8, 1.63, 2.3, 1.55}) {
        SCOPED_TRACE(zoom);
        const QImage first = paint(view(zoom));
        EXPECT_GT(cache.scalingCount(), 0);
        EXPECT_NE(first, resizedAtOnce(view(zoom)));
        EXPECT_EQ(settle(view(zoom)), resizedAtOnce(view(zoom)));
        // Panning at that zoom is plain copies of what is made.
        EXPECT_EQ(paint(view(zoom, {0.52, 0.49})), resizedAtOnce(view(zoom, {0.52, 0.49})));
        EXPECT_EQ(cache.scalingCount(), 0);
    }
}

// Resizes asked for at every zoom from far out to far in, the view moving on before any is
// done, the pack changed and the cache gone while the pool works: nothing breaks, and the
// view settles on the right picture.
TEST_F(TileZoom, ResizingSurvivesExtremeZoomsAndViewsThatMoveOn)
{
    for (double zoom = -3; zoom < 34; zoom += 0.37)
        paint(view(zoom, {0.5 + zoom / 1000, 0.5}));
    for (int frame = 0; frame < 40; ++frame) {
        paint(view(1.5 + frame * 0.025));
        if (frame % 7 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(settle(view(1.7)), resizedAtOnce(view(1.7)));

    // Sizes no view asks for.
    const TileKey key{2, 1, 1};
    ASSERT_TRUE(cache.find(key));
    EXPECT_EQ(cache.scaled(key, 256), cache.find(key));
    for (const int side : {0, -5, 2048, std::numeric_limits<int>::max()})
        EXPECT_EQ(cache.scaled(key, side), nullptr) << side;
    cache.frameDone();
    EXPECT_EQ(cache.scalingCount(), 0);
    const QImage *one = nullptr;
    cache.scaled(key, 1);
    cache.frameDone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (one = cache.scaled(key, 1)) != nullptr; }, 5000));
    EXPECT_EQ(one->size(), QSize(1, 1));

    // The pack replaced, then the cache destroyed, with resizes under way.
    paint(view(1.9));
    cache.setPack(open(path("detailed")));
    paint(view(2.2));
    EXPECT_EQ(settle(view(2.2)), resizedAtOnce(view(2.2)));
    auto going = std::make_unique<TileCache>();
    going->setPack(open(path("detailed")));
    going->request({{2, 0, 0}, {2, 1, 0}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return going->pendingCount() == 0; }, 5000));
    going->scaled({2, 0, 0}, 200);
    going->scaled({2, 1, 0}, 300);
    going->frameDone();
    going.reset();
    QCoreApplication::processEvents();
}

// The pack's attribution and the place names' credit share the corner, each on its line.
TEST_F(TileZoom, ThePacksAttributionAndThePlaceNamesCreditShareTheCorner)
{
    QTemporaryDir placesDir;
    test::writePlaceFile(placesDir.filePath("places.kgaz"));
    const Gazetteer places(placesDir.filePath("places.kgaz"));
    MapView map;
    map.resize(800, 600);
    map.newDocument(1);
    map.setTileCache(&cache);
    const QString credit = QStringLiteral("Place names: GeoNames (CC BY 4.0)");
    const auto texts = [&] {
        test::PaintRecorder shown(map.size());
        QPainter p(&shown);
        map.render(p);
        return shown.texts;
    };
    EXPECT_EQ(map.credits(), QStringList{"Tiles: Example"});
    map.setGazetteer(&places);
    EXPECT_EQ(map.credits(), (QStringList{"Tiles: Example", credit}));
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("Tiles: Example") && shown.contains(credit)) << shown.join('|').toStdString();
    map.setPlaceNamesShown(false);
    EXPECT_EQ(map.credits(), QStringList{"Tiles: Example"});
    EXPECT_FALSE(texts().contains(credit));
    cache.setPack(nullptr);
    map.setPlaceNamesShown(true);
    EXPECT_EQ(map.credits(), QStringList{credit});
}

} // namespace
