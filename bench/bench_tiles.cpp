// Map packs at 1920 x 1080: a synthetic MBTiles pack of the size asked for (MB, default 300)
// is generated in a temporary folder and deleted afterwards. Measured:
//   - frames while panning with the tiles cached, at a whole and at a fractional zoom
//     (median and slowest; the aim is below 16 ms), and 1 to 9 levels past the deepest;
//   - the first frame after a zoom change with the tiles cached, each tile then wanted at a
//     new size (a pinch or a fine wheel), and after a whole wheel step in and out (aim: 16 ms);
//   - the first frame after a jump to tiles never read: it draws what is cached and asks
//     for the rest, so it must not wait on the disk; then how long until all are shown;
//   - resident memory after panning across the whole pack, against the cache's budget.
// The frame is the tile layer over a plain fill (the world map's own cost is bench_map's).
#include "ProcStatus.h"
#include "TileCache.h"
#include "TileLayer.h"
#include "TilePackFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kavrel;

namespace {

constexpr int Zoom = 12;
const QSize Screen(1920, 1080);

// Photo-like tiles (a gradient with noise), so sizes and decoding times are those of aerial
// imagery rather than of flat colour.
QList<QByteArray> sampleTiles(int count)
{
    QList<QByteArray> tiles;
    QRandomGenerator rng(72);
    for (int i = 0; i < count; ++i) {
        QImage image(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int n = int(rng.bounded(48));
                image.setPixel(x, y, qRgb((x + i * 7 + n) & 255, (y + n) & 255, (x + y + i * 13) / 2 & 255));
            }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpg", 80);
        tiles << bytes;
    }
    return tiles;
}

struct Region {
    int x0, y0, side; // a square of side x side tiles at Zoom
};

Region generate(const QString &path, qint64 targetBytes)
{
    const QList<QByteArray> samples = sampleTiles(48);
    qint64 average = 0;
    for (const QByteArray &b : samples)
        average += b.size();
    average /= samples.size();
    const int side = int(std::ceil(std::sqrt(double(targetBytes) / double(average))));
    const int n = 1 << Zoom;
    const Region r{n / 2 - side / 2, n / 2 - side / 2, side};
    test::PackWriter w(path, {{"name", "synthetic"}, {"format", "jpg"}, {"minzoom", QString::number(Zoom - 2)},
                              {"maxzoom", QString::number(Zoom)}, {"attribution", "Synthetic tiles"}});
    int i = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            w.add({Zoom, r.x0 + x, r.y0 + y}, samples[i++ % samples.size()]);
    // Two levels above, so a jump has something coarse to show at once.
    for (int level = Zoom - 1; level >= Zoom - 2; --level) {
        const int shift = Zoom - level;
        for (int y = r.y0 >> shift; y <= (r.y0 + side - 1) >> shift; ++y)
            for (int x = r.x0 >> shift; x <= (r.x0 + side - 1) >> shift; ++x)
                w.add({level, x, y}, samples[i++ % samples.size()]);
    }
    return r;
}

// The view centred on a point given in tiles at Zoom.
TileView viewAt(double tileX, double tileY, double zoom = Zoom)
{
    const double n = std::exp2(Zoom);
    return {{tileX / n, tileY / n}, zoom, Screen};
}

// The machine is shared: the user-interface thread's own CPU time is reported beside the
// wall-clock time, which includes waiting for a core.
double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Sample {
    double wall;
    double cpu;
};

struct Frames {
    QImage image{Screen, QImage::Format_ARGB32_Premultiplied};
    TileCache &cache;

    Sample paint(const TileView &v, int *missing = nullptr)
    {
        // What arrived since the last frame, as the event loop would hand it over between two.
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0xaa, 0xd3, 0xdf));
        const int m = paintTiles(p, cache, v);
        paintAttribution(p, cache, QRectF(image.rect()).adjusted(0, 0, -8, -36));
        p.end();
        if (missing)
            *missing = m;
        return {t.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
    }
    // Paints until nothing is missing and every tile is at its size, as the view would on
    // each tile's arrival.
    void settle(const TileView &v)
    {
        int missing = 1;
        for (int round = 0; round < 50 && (missing > 0 || cache.scalingCount() > 0); ++round) {
            paint(v, &missing);
            if (missing > 0 || cache.scalingCount() > 0)
                (void)QTest::qWaitFor([&] { return cache.pendingCount() == 0 && cache.scalingCount() == 0; }, 10000);
        }
    }
};

void report(const char *what, const std::vector<Sample> &samples)
{
    std::vector<double> wall, cpu;
    for (const Sample &s : samples) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const auto at = [](const std::vector<double> &v, double q) { return v[size_t(q * double(v.size() - 1))]; };
    std::printf("%-32s wall median %6.2f p95 %6.2f slowest %6.2f ms | cpu median %6.2f p95 %6.2f slowest %6.2f ms (%zu)\n",
                what, at(wall, 0.5), at(wall, 0.95), wall.back(), at(cpu, 0.5), at(cpu, 0.95), cpu.back(), samples.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const qint64 targetMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 300;

    QTemporaryDir dir;
    const QStorageInfo disk(dir.path());
    if (disk.bytesAvailable() < (targetMb + 512) * 1024 * 1024) {
        std::printf("bench_tiles: not enough room in %s for a %lld MB pack\n", qPrintable(dir.path()), targetMb);
        return 0;
    }
    const QString path = dir.filePath("synthetic.mbtiles");
    QElapsedTimer t;
    t.start();
    const Region region = generate(path, targetMb * 1024 * 1024);
    std::printf("pack: %.0f MB, %d x %d tiles at zoom %d (generated in %.1f s)\n",
                QFileInfo(path).size() / 1048576.0, region.side, region.side, Zoom, t.elapsed() / 1000.0);
    const long rssStart = procStatusKb("VmRSS");

    QString reason;
    t.restart();
    auto pack = TilePack::open(path, &reason);
    if (!pack) {
        std::printf("bench_tiles: %s\n", qPrintable(reason));
        return 1;
    }
    std::printf("open: %.2f ms\n", t.nsecsElapsed() / 1e6);
    TileCache cache;
    cache.setPack(pack);
    Frames frames{QImage(Screen, QImage::Format_ARGB32_Premultiplied), cache};

    // Panning with the tiles cached: a 2000-pixel stroke east, loaded once, then timed.
    const double cx = region.x0 + region.side / 2.0, cy = region.y0 + region.side / 2.0;
    for (const double zoom : {double(Zoom), Zoom - 0.4}) {
        const double scale = std::exp2(zoom - Zoom);
        for (int step = 0; step <= 200; step += 20)
            frames.settle(viewAt(cx + step * 10 / 256.0 / scale, cy, zoom));
        std::vector<Sample> ms;
        for (int round = 0; round < 3; ++round)
            for (int step = 0; step <= 200; ++step)
                ms.push_back(frames.paint(viewAt(cx + step * 10 / 256.0 / scale, cy, zoom)));
        report(zoom == Zoom ? "pan, cached, whole zoom" : "pan, cached, between zooms", ms);
    }

    // Zoom changes over cached tiles: the frame right after each step, then the view settles
    // (every tile at its new size) before the next.
    {
        std::vector<Sample> fine, wheel;
        for (int round = 0; round < 3; ++round)
            for (double zoom = Zoom - 0.45; zoom < Zoom + 0.45; zoom += 0.1) {
                frames.settle(viewAt(cx, cy, zoom));
                fine.push_back(frames.paint(viewAt(cx, cy, zoom + 0.05)));
                frames.settle(viewAt(cx, cy, zoom + 0.05));
            }
        report("first frame after a fine zoom", fine);
        for (int round = 0; round < 4; ++round) {
            const double tx = cx + (round - 2) * 3;
            frames.settle(viewAt(tx, cy, Zoom - 0.6));
            wheel.push_back(frames.paint(viewAt(tx, cy, Zoom + 0.4)));
            frames.settle(viewAt(tx, cy, Zoom + 0.4));
            wheel.push_back(frames.paint(viewAt(tx, cy, Zoom - 0.6)));
        }
        report("first frame after a wheel step", wheel);
    }

    // Past the pack's deepest level, as a close view over a shallow pack: frames while
    // panning, and the memory they hold (the aim: no more than a view between levels).
    for (const int past : {1, 3, 6, 9}) {
        const double zoom = Zoom + past;
        const long before = procStatusKb("VmRSS");
        frames.settle(viewAt(cx, cy, zoom));
        std::vector<Sample> ms;
        for (int step = 0; step <= 100; ++step)
            ms.push_back(frames.paint(viewAt(cx + step * 10 / 256.0 / std::exp2(past), cy, zoom)));
        char what[48];
        std::snprintf(what, sizeof what, "pan, %d level%s past the deepest", past, past == 1 ? "" : "s");
        report(what, ms);
        std::printf("%-32s resident %+ld MB\n", "", (procStatusKb("VmRSS") - before) / 1024);
    }

    // Jumps to places never read: the first frame, then until every tile is shown.
    std::vector<Sample> first, complete;
    for (int jump = 0; jump < 8; ++jump) {
        const double jx = region.x0 + 6 + (jump * 37) % (region.side - 12);
        const double jy = region.y0 + 4 + (jump * 53) % (region.side - 8);
        int missing = 0;
        QElapsedTimer whole;
        whole.start();
        const double cpu = threadCpuMs();
        first.push_back(frames.paint(viewAt(jx, jy), &missing));
        frames.settle(viewAt(jx, jy));
        complete.push_back({whole.nsecsElapsed() / 1e6, threadCpuMs() - cpu});
    }
    report("first frame after a jump", first);
    report("jump until all tiles shown", complete);

    // Across the whole pack, a screen at a time, letting each view load.
    const int across = std::max(1, region.side * 256 / Screen.width()), down = std::max(1, region.side * 256 / Screen.height());
    long peakCache = 0;
    t.restart();
    for (int row = 0; row < down; ++row)
        for (int col = 0; col < across; ++col) {
            frames.settle(viewAt(region.x0 + (col + 0.5) * Screen.width() / 256.0,
                                 region.y0 + (row + 0.5) * Screen.height() / 256.0));
            peakCache = std::max(peakCache, long(cache.bytesUsed() / 1024));
        }
    std::printf("panned across the pack: %d views in %.1f s\n", across * down, t.elapsed() / 1000.0);
    std::printf("resident: %ld MB at start, %ld MB after (peak %ld MB); cache %ld MB of %lld MB budget\n",
                rssStart / 1024, procStatusKb("VmRSS") / 1024, procStatusKb("VmHWM") / 1024, peakCache / 1024,
                cache.budget() / 1048576);
    return 0;
}
