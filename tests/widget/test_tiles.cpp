#include "MapGeometry.h"
#include "MapView.h"
#include "QtPrinters.h"
#include "TileCache.h"
#include "TileLayer.h"
#include "TilePackFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QSqlDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavrel;
using test::PackWriter;
using test::tileBytes;

namespace {

const QColor Under(0x80, 0x80, 0x80); // what was painted before the tiles: the world map
const QColor Red(230, 20, 20), Green(20, 200, 40), Blue(30, 40, 220), Yellow(240, 220, 20);

QMap<QString, QString> meta(std::initializer_list<std::pair<const QString, QString>> extra = {})
{
    QMap<QString, QString> m{{"name", "Test pack"}, {"format", "png"}, {"minzoom", "0"}, {"maxzoom", "2"}};
    for (const auto &[k, v] : extra)
        m.insert(k, v);
    return m;
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

struct Tiles : ::testing::Test {
    QTemporaryDir dir;
    TileCache cache;

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    std::shared_ptr<TilePack> open(const QString &file)
    {
        QString reason;
        auto pack = TilePack::open(file, &reason);
        EXPECT_TRUE(pack) << reason.toStdString();
        return pack;
    }

    // The view at a whole zoom level with the world's north-west corner at the image's
    // top-left, so tile (z, x, y) covers pixels x*256.. and y*256..
    QImage render(int zoom, QSize size = {512, 512})
    {
        const double world = 256.0 * (1 << zoom);
        const TileView view{{size.width() / 2.0 / world, size.height() / 2.0 / world}, double(zoom), size};
        QImage image(size, QImage::Format_RGB32);
        const auto paint = [&] {
            image.fill(Under);
            QPainter p(&image);
            return paintTiles(p, cache, view);
        };
        // The first paint asks; the tiles come off the pool; a paint after the last
        // arrival that asks for nothing more has drawn all there is.
        paint();
        for (int round = 0; round < 6 && cache.pendingCount() > 0; ++round) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 5000));
            paint();
        }
        return image;
    }
};

TEST_F(Tiles, BothRowOrdersAndBothFormatsDrawEachTileWhereItBelongs)
{
    struct Row {
        const char *name;
        const char *scheme; // empty: the MBTiles default
        const char *format;
        int tolerance;
    };
    const Row rows[] = {
        {"tms-png", "", "png", 0},
        {"xyz-png", "xyz", "png", 0},
        {"tms-jpg", "tms", "jpg", 6},
        {"xyz-jpg", "xyz", "jpg", 6},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(r.name);
        {
            auto m = meta({{"format", r.format}});
            if (*r.scheme)
                m.insert("scheme", r.scheme);
            PackWriter w(file, m);
            w.add({1, 0, 0}, tileBytes({Red}, r.format));
            w.add({1, 1, 0}, tileBytes({Green}, r.format));
            w.add({1, 0, 1}, tileBytes({Blue}, r.format));
            w.add({1, 1, 1}, tileBytes({Yellow}, r.format));
        }
        cache.setPack(open(file));
        const QImage shown = render(1);
        const std::pair<QPoint, QColor> expected[] = {
            {{128, 128}, Red}, {{384, 128}, Green}, {{128, 384}, Blue}, {{384, 384}, Yellow},
            {{2, 2}, Red}, {{509, 509}, Yellow}};
        for (const auto &[at, colour] : expected)
            EXPECT_TRUE(near(shown.pixelColor(at), colour, r.tolerance))
                << at.x() << "," << at.y() << " shows " << shown.pixelColor(at).name().toStdString();
    }
}

// Each reading thread keeps a connection to the pack. The cache closes them all when it goes
// (the map switched off), or each would stay registered with the file open.
TEST_F(Tiles, TheCacheClosesItsReadersConnectionsWhenItGoes)
{
    const QString file = path("readers");
    QList<TileKey> keys;
    {
        PackWriter w(file, meta());
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                w.add({2, x, y}, tileBytes({Red}, "png"));
                keys << TileKey{2, x, y};
            }
    }
    const QStringList before = QSqlDatabase::connectionNames();
    {
        TileCache reading;
        reading.setPack(open(file));
        reading.request(keys);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reading.pendingCount() == 0; }, 5000));
        EXPECT_GT(QSqlDatabase::connectionNames().size(), before.size());
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

TEST_F(Tiles, AMissingZoomLevelShowsTheLevelAboveScaledUp)
{
    const QString file = path("gap");
    {
        PackWriter w(file, meta());
        w.add({0, 0, 0}, tileBytes({Red, Green, Blue, Yellow}, "png"));
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                w.add({2, x, y}, tileBytes({Under}, "png"));
    }
    cache.setPack(open(file));
    const QImage shown = render(1);
    EXPECT_EQ(shown.pixelColor(128, 128), Red);
    EXPECT_EQ(shown.pixelColor(384, 128), Green);
    EXPECT_EQ(shown.pixelColor(128, 384), Blue);
    EXPECT_EQ(shown.pixelColor(384, 384), Yellow);
    EXPECT_EQ(cache.state({1, 0, 0}), TileCache::State::Absent);
}

TEST_F(Tiles, ACorruptTileShowsWhatIsBeneathAndIsNeverAskedForAgain)
{
    const QString file = path("corrupt");
    const QByteArray png = tileBytes({Green}, "png");
    {
        PackWriter w(file, meta());
        w.add({1, 0, 0}, png);
        w.add({1, 1, 0}, "not an image at all");
        w.add({1, 0, 1}, png.left(png.size() / 2)); // cut short
        w.add({1, 1, 1}, png);
    }
    cache.setPack(open(file));
    QSignalSpy bad(&cache, &TileCache::badTile);
    const QImage shown = render(1);
    EXPECT_EQ(shown.pixelColor(128, 128), Green);
    EXPECT_EQ(shown.pixelColor(384, 128), Under);
    EXPECT_EQ(shown.pixelColor(128, 384), Under);
    EXPECT_EQ(shown.pixelColor(384, 384), Green);
    EXPECT_EQ(bad.count(), 2);
    EXPECT_EQ(cache.request({{1, 1, 0}, {1, 0, 1}}), 0);
    render(1);
    EXPECT_EQ(bad.count(), 2);
}

TEST_F(Tiles, PacksThatCannotServeTilesSayWhy)
{
    QFile text(path("notes.mbtiles"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    {
        PackWriter w(path("vector.mbtiles"), meta({{"format", "pbf"}}));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "no-tiles");
        db.setDatabaseName(path("empty.mbtiles"));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE metadata (name TEXT, value TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("no-tiles");
    {
        // Neither minzoom nor maxzoom, and no tiles to take them from.
        PackWriter w(path("blank.mbtiles"), {{"name", "blank"}});
    }

    struct Row {
        QString file;
        QString reason;
    };
    const Row rows[] = {
        {path("absent.mbtiles"), "'" + path("absent.mbtiles") + "' not found"},
        {dir.path(), "'" + dir.path() + "' is not a file"},
        {path("notes.mbtiles"), "'" + path("notes.mbtiles") + "' is not an MBTiles file"},
        {path("empty.mbtiles"), "'" + path("empty.mbtiles") + "' has no tiles table"},
        {path("vector.mbtiles"), "'" + path("vector.mbtiles") + "' holds pbf tiles, which cannot be drawn"},
        {path("blank.mbtiles"), "'" + path("blank.mbtiles") + "' holds no tiles"},
    };
    for (const Row &r : rows) {
        QString reason;
        EXPECT_FALSE(TilePack::open(r.file, &reason));
        EXPECT_EQ(reason, r.reason);
    }
}

TEST_F(Tiles, APackLockedByAnotherWriterIsRefusedAtOnceAndReadAgainOnceFree)
{
    const QString file = path("locked");
    {
        PackWriter w(file, meta());
        w.add({1, 0, 0}, tileBytes({Red}, "png"));
    }
    QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
    writer.setDatabaseName(file);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(QSqlQuery(writer).exec("BEGIN EXCLUSIVE"));

    QString reason;
    EXPECT_FALSE(TilePack::open(file, &reason));
    EXPECT_EQ(reason, "'" + file + "' is locked by another program");

    // Opened before the lock: its tiles fail for now, neither bad nor absent.
    QSqlQuery(writer).exec("ROLLBACK");
    cache.setPack(open(file));
    ASSERT_TRUE(QSqlQuery(writer).exec("BEGIN EXCLUSIVE"));
    EXPECT_EQ(render(1).pixelColor(128, 128), Under);
    EXPECT_EQ(cache.state({1, 0, 0}), TileCache::State::Unknown);

    QSqlQuery(writer).exec("ROLLBACK");
    EXPECT_EQ(render(1).pixelColor(128, 128), Red);
    writer.close();
    writer = {};
    QSqlDatabase::removeDatabase("other-writer");
}

TEST_F(Tiles, MetadataIsReadAndThePackIsNeverWritten)
{
    const QString file = path("meta");
    {
        PackWriter w(file, meta({{"bounds", "5.5,45,10.5,48"},
                                 {"attribution", "<a href=\"https://example.org\">&copy; Example &amp; Co</a> contributors"},
                                 {"scheme", "xyz"}, {"minzoom", "1"}, {"maxzoom", "1"}}));
        w.add({1, 1, 0}, tileBytes({Red}, "png"));
    }
    const auto digest = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();
    auto pack = open(file);
    const TilePackInfo &info = pack->info();
    EXPECT_EQ(info.name, "Test pack");
    EXPECT_EQ(info.format, "png");
    EXPECT_EQ(info.attribution, "\u00a9 Example & Co contributors");
    EXPECT_TRUE(info.xyzRows);
    EXPECT_EQ(std::pair(info.minZoom, info.maxZoom), std::pair(1, 1));
    EXPECT_EQ(info.bounds.west, 5.5);
    EXPECT_EQ(info.bounds.north, 48);
    // Bounds in the north-east quarter: the other tiles are never asked for.
    EXPECT_TRUE(pack->covers({1, 1, 0}));
    EXPECT_FALSE(pack->covers({1, 0, 0}));
    EXPECT_FALSE(pack->covers({1, 1, 1}));
    EXPECT_FALSE(pack->covers({2, 2, 1}));
    cache.setPack(pack);
    EXPECT_EQ(render(1).pixelColor(384, 128), Red);
    EXPECT_EQ(cache.state({1, 0, 0}), TileCache::State::Unknown);
    cache.setPack(nullptr);
    pack.reset();
    EXPECT_EQ(digest(), before);
    EXPECT_FALSE(QFile::exists(file + "-journal"));
}

TEST_F(Tiles, TheCacheKeepsToItsBudgetDroppingTheLeastRecentlyUsed)
{
    const QString file = path("many");
    {
        PackWriter w(file, meta({{"minzoom", "2"}, {"maxzoom", "2"}}));
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                w.add({2, x, y}, tileBytes({QColor(x * 60, y * 60, 100)}, "png"));
    }
    TileCache small(3 * 256 * 256 * 4);
    small.setPack(open(file));
    const auto fetch = [&](QList<TileKey> keys) {
        small.request(keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return small.pendingCount() == 0; }, 5000));
    };
    fetch({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
    EXPECT_EQ(small.tileCount(), 3);
    // Used again, so (2, 1, 0) is the least recently used whatever order they came in.
    ASSERT_TRUE(small.find({2, 2, 0}));
    ASSERT_TRUE(small.find({2, 0, 0}));
    fetch({{2, 3, 0}});
    EXPECT_EQ(small.tileCount(), 3);
    EXPECT_LE(small.bytesUsed(), small.budget());
    EXPECT_EQ(small.state({2, 1, 0}), TileCache::State::Unknown);
    EXPECT_EQ(small.state({2, 0, 0}), TileCache::State::Ready);
    EXPECT_EQ(small.state({2, 3, 0}), TileCache::State::Ready);
    EXPECT_EQ(small.find({2, 3, 0})->pixelColor(10, 10), QColor(180, 0, 100));
}

TEST_F(Tiles, TheWorldRepeatsEastAndWestAndOverzoomUsesTheDeepestLevel)
{
    const QString file = path("wrap");
    {
        PackWriter w(file, meta({{"minzoom", "0"}, {"maxzoom", "0"}}));
        w.add({0, 0, 0}, tileBytes({Red, Green, Blue, Yellow}, "png"));
    }
    cache.setPack(open(file));
    // 1024 wide at zoom 0: the world three times over, 256 pixels each.
    const TileView view{{0.5, 0.5}, 0, {1024, 256}};
    QImage image(view.size, QImage::Format_RGB32);
    const auto paint = [&] {
        image.fill(Under);
        QPainter p(&image);
        return paintTiles(p, cache, view);
    };
    paint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 5000));
    EXPECT_EQ(paint(), 0);
    // The world's copies start at x = -128, 128, 384, 640 and 896.
    for (int copy : {128, 384, 640, 896})
        EXPECT_EQ(image.pixelColor(copy + 64, 64), Red) << copy;
    EXPECT_EQ(image.pixelColor(64, 64), Green);
    EXPECT_EQ(image.pixelColor(320, 192), Yellow);

    // Zoom 2 over a pack that stops at 0: its one tile, four times larger.
    const QImage deep = render(2, {1024, 1024});
    EXPECT_EQ(deep.pixelColor(500, 500), Red);
    EXPECT_EQ(deep.pixelColor(530, 530), Yellow);
}

} // namespace

namespace {

// The tiles in the real map view: over the world map where they cover it, under pushpins.
TEST_F(Tiles, TheMapViewDrawsTilesOverTheWorldMapAndPushpinsOverTheTiles)
{
    const QString file = path("view");
    {
        // Only the tile north-east of (0, 0) at zoom 2.
        PackWriter w(file, meta({{"minzoom", "2"}, {"maxzoom", "2"}}));
        w.add({2, 2, 1}, tileBytes({Green}, "png"));
    }
    MapView map;
    map.resize(512, 512);
    map.newDocument(1);
    map.centreOn(map.locationFromCoordinates(0, 0, 0));
    // 512 pixels high at the equator: the world 1024 pixels wide, zoom 2 exactly.
    map.setAltitude(512 * geo::WorldWidthKm / 1024);
    const auto shot = [&] {
        QImage image(map.size(), QImage::Format_RGB32);
        QPainter p(&image);
        map.render(p);
        return image;
    };
    const QImage without = shot();

    map.setTileCache(&cache);
    cache.setPack(open(file));
    QSignalSpy repaints(&cache, &TileCache::tileReady);
    shot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 5000));
    EXPECT_EQ(repaints.count(), 4); // the view's four tiles, each answered once: one found, three absent
    const QImage with = shot();
    // Tile (2, 2, 1) covers pixels 256-511 across and 0-255 down; the graticule's faint
    // lines and labels may cross it, so most of it, not all, is the tile's colour.
    int green = 0;
    for (int y = 0; y < 256; y += 8)
        for (int x = 256; x < 512; x += 8)
            green += with.pixelColor(x, y) == Green;
    EXPECT_GT(green, 32 * 32 * 9 / 10);
    // Elsewhere the world map, as without a pack.
    for (const QPoint at : {QPoint(100, 100), QPoint(100, 400), QPoint(300, 400)})
        EXPECT_EQ(with.pixelColor(at), without.pixelColor(at)) << at.x() << "," << at.y();

    // A pushpin in the tile's middle is drawn over it.
    const MapLocation pin = map.locationFromCoordinates(40, 45, 0);
    map.addPushpin(pin, "Here");
    const QPoint at = map.pixelOf(pin).toPoint();
    ASSERT_GT(at.x(), 256);
    ASSERT_LT(at.y(), 256);
    const QImage pinned = shot();
    int changed = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            changed += pinned.pixelColor(at + QPoint(dx, dy)) != Green;
    EXPECT_GT(changed, 10);

    // With no pack open, the world map alone.
    cache.setPack(nullptr);
    EXPECT_EQ(shot().pixelColor(400, 100), without.pixelColor(400, 100));
}

} // namespace

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Zoomed far past the pack's deepest level, each tile covers millions of pixels: the view
// draws the part it shows, never the whole tile at that size.
TEST_F(Tiles, FarPastTheDeepestLevelTheViewCostsNoMoreThanANormalOne)
{
    const QString file = path("shallow");
    // Tile (5, 16, 11) in quadrants, and its ancestors up to the whole world in blue.
    const TileKey deepest{5, 16, 11};
    {
        PackWriter w(file, meta({{"minzoom", "0"}, {"maxzoom", "5"}}));
        w.add(deepest, tileBytes({Red, Green, Blue, Yellow}, "png"));
        for (TileKey k = deepest.parent(); k.z >= 0; k = k.parent())
            w.add(k, tileBytes({Blue}, "png"));
    }
    MapView map;
    map.resize(800, 600);
    map.newDocument(1);
    map.setTileCache(&cache);
    cache.setPack(open(file));
    // The middle of the tile's north-west quarter.
    const geo::LatLon middle = geo::unproject({(deepest.x + 0.25) / 32, (deepest.y + 0.25) / 32});
    map.centreOn(map.locationFromCoordinates(middle.latitude, middle.longitude, 0));
    QImage image(map.size(), QImage::Format_RGB32);
    const auto shot = [&] {
        for (int round = 0; round < 6; ++round) {
            QPainter p(&image);
            map.render(p);
            p.end();
            if (cache.pendingCount() == 0 && round > 0)
                break;
            EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 5000));
        }
        int red = 0;
        for (int y = 0; y < image.height(); y += 10)
            for (int x = 0; x < image.width(); x += 10)
                red += near(image.pixelColor(x, y), Red, 8);
        return red;
    };
    const int samples = 80 * 60;

    // Zoom 5 exactly: the tile at its own size, its red quarter 128 pixels square.
    map.setAltitude(600 * geo::WorldWidthKm * std::cos(middle.latitude * geo::Pi / 180) / (256 * 32));
    EXPECT_NEAR(shot(), 128 * 128 / 100, 20);
    const long normal = residentKb();

    map.setAltitude(0.05);
    ASSERT_DOUBLE_EQ(map.altitude(), 0.05);
    EXPECT_GT(shot(), samples * 9 / 10) << "the view lies in the tile's red quarter";
    EXPECT_TRUE(near(image.pixelColor(400, 300), Red, 8));
    EXPECT_LT(residentKb() - normal, 50 * 1024);
}

} // namespace
