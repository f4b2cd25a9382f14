/*
 * Serves place lookups from a memory-mapped gazetteer file that is opened and checked on first
 * use. Places are indexed by an implicit binary tree: node i has children 2i+1 and 2i+2, each
 * level halves the [lo, hi) range of place indices, and each node holds a box in unit-vector space
 * with the largest weight and population below it. nearest() runs a branch-and-bound search over
 * that tree on a score of distance and weight. complete() binary-searches a sorted name index.
 * placesIn() runs a best-first search by population inside a latitude-longitude box. Every record
 * pointer aims into the mapping held by Data's QFile.
 */
#include "Gazetteer.h"

#include "GazetteerFormat.h"
#include "MapGeometry.h"
#include "PlaceNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kavrel {

namespace gz = gazetteer;

namespace {

constexpr double Rad = geo::Pi / 180;
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct Vec {
    double x, y, z;
};

// A point on the unit sphere; two such points an angle θ apart are a chord 2·sin(θ/2) apart.
Vec unitVector(double latitude, double longitude)
{
    const double p = latitude * Rad, l = longitude * Rad;
    return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}

// The central angle, in radians, between two points of the unit sphere a chord apart.
double angleOfChord(double chord)
{
    // The min guards against rounding above 2: chord 0 gives 0, chord 2 gives π.
    return 2 * std::asin(std::min(1.0, chord / 2));
}

// The distance from q to the nearest point of the node's axis-aligned box, 0 inside it. Every
// point below the node lies in the box, so its chord from q is at least this.
double chordToBox(const Vec &q, const gz::TreeNode &n)
{
    auto gap = [](double v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
    const double dx = gap(q.x, n.min[0], n.max[0]), dy = gap(q.y, n.min[1], n.max[1]), dz = gap(q.z, n.min[2], n.max[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The smallest score any place below the node can have: the score rises with distance and
// falls with weight.
double lowerBound(const Vec &q, const gz::TreeNode &n)
{
    // The smallest possible distance paired with the largest weight gives the lowest score. A node
    // with no positive weight gets infinity and is never entered, matching the leaf test that
    // skips such points.
    return n.maxWeight > 0 ? Gazetteer::scoreFor(geo::EarthRadiusKm * angleOfChord(chordToBox(q, n)), n.maxWeight) : Infinity;
}

// A box on the sphere and the box in space around it, for skipping tree nodes.
struct SphereBox {
    double south, north, west, width; // degrees; width 360 is every longitude
    double lo[3], hi[3];

    // The width is measured eastward from west. With west 170 and width 20, longitude -175 gives
    // fmod -345, then 15, so it is inside.
    bool containsLongitude(double longitude) const
    {
        if (width >= 360)
            return true;
        double d = std::fmod(longitude - west, 360.0);
        if (d < 0)
            d += 360;
        return d <= width;
    }
    bool contains(double latitude, double longitude) const
    {
        return latitude >= south && latitude <= north && containsLongitude(longitude);
    }
    bool meets(const gz::TreeNode &n) const
    {
        for (int a = 0; a < 3; ++a)
            if (n.max[a] < lo[a] || n.min[a] > hi[a])
                return false;
        return true;
    }
};

std::optional<SphereBox> sphereBox(const GeoBox &box)
{
    if (!std::isfinite(box.south) || !std::isfinite(box.north) || !std::isfinite(box.west) || !std::isfinite(box.east))
        return std::nullopt;
    SphereBox b;
    b.south = std::max(box.south, -90.0);
    b.north = std::min(box.north, 90.0);
    if (b.south > b.north)
        return std::nullopt;
    b.west = box.west;
    // A box across the antimeridian keeps a positive width: west 170, east -170 gives fmod(380,
    // 360) = 20. A span of 360 or more means every longitude.
    b.width = box.east - box.west >= 360 ? 360 : std::fmod(box.east - box.west + 720, 360.0);
    // z follows latitude; the distance from the axis is largest at the equator.
    const double s = b.south * Rad, n = b.north * Rad;
    b.lo[2] = std::sin(s);
    b.hi[2] = std::sin(n);
    const double rMin = std::min(std::cos(s), std::cos(n));
    // The distance from the axis is cos(latitude), so a box spanning the equator reaches 1.
    const double rMax = s <= 0 && n >= 0 ? 1 : std::max(std::cos(s), std::cos(n));
    // cos and sin of the longitude over the box: the ends, and any extreme the box spans.
    double cMin = -1, cMax = 1, sMin = -1, sMax = 1;
    if (b.width < 360) {
        const double w = b.west, e = b.west + b.width;
        cMin = std::min(std::cos(w * Rad), std::cos(e * Rad));
        cMax = std::max(std::cos(w * Rad), std::cos(e * Rad));
        sMin = std::min(std::sin(w * Rad), std::sin(e * Rad));
        sMax = std::max(std::sin(w * Rad), std::sin(e * Rad));
        // Inside the span, cos and sin can peak away from the ends, at longitudes 0, 180, 90 and
        // -90.
        if (b.containsLongitude(0))
            cMax = 1;
        if (b.containsLongitude(180))
            cMin = -1;
        if (b.containsLongitude(90))
            sMax = 1;
        if (b.containsLongitude(-90))
            sMin = -1;
    }
    // x is r·cos(lon) and y is r·sin(lon); a product of two ranges has its extremes at the corner
    // products. The result can be larger than the true region, so meets() never rejects a node
    // holding a point inside.
    auto span = [&](double fMin, double fMax, double &lo, double &hi) {
        const double p[4] = {rMin * fMin, rMin * fMax, rMax * fMin, rMax * fMax};
        lo = *std::min_element(p, p + 4);
        hi = *std::max_element(p, p + 4);
    };
    span(cMin, cMax, b.lo[0], b.hi[0]);
    span(sMin, sMax, b.lo[1], b.hi[1]);
    // Room for the rounding of the stored single-precision points.
    for (int a = 0; a < 3; ++a) {
        b.lo[a] -= 1e-6;
        b.hi[a] += 1e-6;
    }
    return b;
}

} // namespace

struct Gazetteer::Data {
    QFile file;
    gz::Header h{};
    const gz::TreePoint *points = nullptr;
    const gz::PlaceRecord *places = nullptr;
    const gz::TreeNode *nodes = nullptr;
    const gz::CountryRecord *countries = nullptr;
    const gz::NameEntry *names = nullptr;
    const char *text = nullptr;
    bool ok = false;

    // Every offset and count of the header is checked here; what the records point at is
    // checked where it is read, so a damaged file gives wrong names at worst, never a crash.
    bool open(const QString &path)
    {
        file.setFileName(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = file.size();
        // Offsets in the header are 32-bit, so larger files are refused.
        if (size < qint64(sizeof h) || size > std::numeric_limits<quint32>::max())
            return false;
        const uchar *base = file.map(0, size);
        if (!base)
            return false;
        std::memcpy(&h, base, sizeof h);
        // (1 << depth) ≤ placeCount gives every leaf at least one place; the tree then has
        // 2^(depth+1) − 1 nodes.
        if (std::memcmp(h.magic, gz::Magic, 4) != 0 || h.version != gz::FormatVersion || h.fileSize != size
            || h.placeCount == 0 || h.depth > gz::MaxDepth || (quint64(1) << h.depth) > h.placeCount
            || h.countryCount > 0x10000 || h.textSize == 0)
            return false;
        auto section = [&](quint32 offset, quint64 count, size_t itemSize, auto *&out) {
            // Offsets must be 4-aligned for the record reads, and the end is computed in 64 bits
            // so a huge count cannot wrap.
            if (offset % 4 || quint64(offset) + count * itemSize > quint64(size))
                return false;
            out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(base + offset);
            return true;
        };
        const quint64 nodeCount = (quint64(2) << h.depth) - 1;
        if (!section(h.pointsOffset, h.placeCount, sizeof(gz::TreePoint), points)
            || !section(h.placesOffset, h.placeCount, sizeof(gz::PlaceRecord), places)
            || !section(h.nodesOffset, nodeCount, sizeof(gz::TreeNode), nodes)
            || !section(h.countriesOffset, h.countryCount, sizeof(gz::CountryRecord), countries)
            || !section(h.namesOffset, h.nameCount, sizeof(gz::NameEntry), names)
            || quint64(h.textOffset) + h.textSize > quint64(size))
            return false;
        text = reinterpret_cast<const char *>(base + h.textOffset);
        // A 0 at both ends makes offset 0 the empty string and gives every scan a terminator
        // inside the section.
        if (text[0] != 0 || text[h.textSize - 1] != 0)
            return false;
        ok = true;
        return true;
    }

    std::string_view textAt(quint32 offset) const
    {
        // An offset outside the text, or a string with no 0 before the end, reads as empty.
        if (offset >= h.textSize)
            return {};
        const char *s = text + offset;
        const void *end = std::memchr(s, 0, h.textSize - offset);
        return end ? std::string_view(s, size_t(static_cast<const char *>(end) - s)) : std::string_view();
    }

    QString textString(quint32 offset) const
    {
        const std::string_view s = textAt(offset);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }

    Place place(quint32 i) const
    {
        const gz::PlaceRecord &r = places[i];
        Place p;
        p.index = i;
        p.name = textString(r.name);
        p.asciiName = textString(r.asciiName);
        // An out-of-range country index leaves code and name empty; an empty name falls back to
        // the code.
        if (r.country < h.countryCount) {
            p.countryCode = QString::fromLatin1(countries[r.country].code, 2);
            p.country = textString(countries[r.country].name);
        }
        if (p.country.isEmpty())
            p.country = p.countryCode;
        // Coordinates are stored in 1e-5 degree units: 4512345 becomes 45.12345.
        p.latitude = r.latitude * 1e-5;
        p.longitude = r.longitude * 1e-5;
        p.population = r.population;
        p.capital = r.flags & gz::Capital;
        return p;
    }
};

Gazetteer::Gazetteer() = default;

// An explicit path skips the default lookup; an empty one makes the gazetteer unavailable.
Gazetteer::Gazetteer(QString filePath) : m_path(std::move(filePath)), m_pathResolved(true) {}

Gazetteer::~Gazetteer() = default;

// Tries three directories relative to the executable and takes the first that holds the file.
// Without an application object there is nothing to search from.
QString Gazetteer::defaultFilePath()
{
    if (!QCoreApplication::instance())
        return {};
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString &rel : {QStringLiteral("/../../share/kavrel/map"), QStringLiteral("/../share/kavrel/map"),
                               QStringLiteral("/../data/map")}) {
        const QString path = QDir::cleanPath(app + rel) + "/" + FileName;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

const Gazetteer::Data *Gazetteer::data() const
{
    // Opened once: a failed open still leaves m_data set, so every later call gets nullptr without
    // retrying.
    if (!m_data) {
        if (!m_pathResolved) {
            m_path = defaultFilePath();
            m_pathResolved = true;
        }
        m_data = std::make_unique<Data>();
        if (!m_data->open(m_path))
            m_data->file.close();
    }
    return m_data->ok ? m_data.get() : nullptr;
}

bool Gazetteer::isAvailable() const
{
    return data() != nullptr;
}

quint32 Gazetteer::placeCount() const
{
    const Data *d = data();
    return d ? d->h.placeCount : 0;
}

Place Gazetteer::place(quint32 index) const
{
    const Data *d = data();
    return d && index < d->h.placeCount ? d->place(index) : Place{};
}

// Fourth root of population in thousands, with anything under 1000 counted as 1000: 1000 gives 1,
// 16000 gives 2, 10 million gives 10.
double Gazetteer::weight(quint32 population)
{
    return std::sqrt(std::sqrt(std::max(population, 1000u) / 1000.0));
}

std::optional<NearbyPlace> Gazetteer::nearest(double latitude, double longitude) const
{
    const Data *d = data();
    if (!d || !std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    latitude = std::clamp(latitude, -90.0, 90.0);
    const Vec q = unitVector(latitude, longitude);

    // Depth first, the more promising child first, skipping every node whose lower bound
    // cannot beat the best place found so far.
    struct Frame {
        quint32 node, level, lo, hi;
        double bound;
    };
    // Each inner node popped pushes two children, a net gain of one frame per level, so the stack
    // holds at most depth + 1 frames.
    Frame stack[gz::MaxDepth + 2];
    int top = 0;
    stack[top++] = {0, 0, 0, d->h.placeCount, lowerBound(q, d->nodes[0])};
    double best = Infinity;
    quint32 bestIndex = d->h.placeCount;
    while (top > 0) {
        const Frame f = stack[--top];
        // Bounds are checked again when popped, since best may have improved after the frame was
        // pushed.
        if (f.bound >= best)
            continue;
        if (f.level == d->h.depth) {
            for (quint32 i = f.lo; i < f.hi; ++i) {
                const gz::TreePoint &p = d->points[i];
                // Written as !(> 0) so a NaN weight is skipped too.
                if (!(p.weight > 0))
                    continue;
                const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
                const double s = scoreFor(geo::EarthRadiusKm * angleOfChord(std::sqrt(dx * dx + dy * dy + dz * dz)), p.weight);
                if (s < best) {
                    best = s;
                    bestIndex = i;
                }
            }
            continue;
        }
        const quint32 mid = f.lo + (f.hi - f.lo) / 2;
        Frame a{2 * f.node + 1, f.level + 1, f.lo, mid, lowerBound(q, d->nodes[2 * f.node + 1])};
        Frame b{2 * f.node + 2, f.level + 1, mid, f.hi, lowerBound(q, d->nodes[2 * f.node + 2])};
        // The child with the larger bound is pushed first, so the smaller one is popped next.
        if (a.bound < b.bound)
            std::swap(a, b);
        stack[top++] = a;
        stack[top++] = b;
    }
    // No place with a positive weight was found.
    if (bestIndex >= d->h.placeCount)
        return std::nullopt;
    NearbyPlace near;
    near.place = d->place(bestIndex);
    // Distance and bearing run from the place to the query point, using the clamped latitude.
    const geo::LatLon at{near.place.latitude, near.place.longitude}, unit{latitude, longitude};
    near.distanceKm = geo::greatCircleKm(at, unit);
    near.bearingFromPlace = geo::initialBearing(at, unit);
    return near;
}

QList<Place> Gazetteer::complete(QStringView typed, int limit) const
{
    const Data *d = data();
    const QByteArray key = placeSearchKey(typed);
    if (!d || limit <= 0 || key.isEmpty())
        return {};
    const std::string_view k(key.constData(), size_t(key.size()));
    const gz::NameEntry *begin = d->names, *end = d->names + d->h.nameCount;
    // Keys are sorted in byte order, so every key starting with k lies in one run beginning at the
    // first key not less than k.
    const gz::NameEntry *lo = std::partition_point(begin, end, [&](const gz::NameEntry &e) { return d->textAt(e.key) < k; });
    const gz::NameEntry *hi = std::partition_point(lo, end, [&](const gz::NameEntry &e) { return d->textAt(e.key).starts_with(k); });

    // A place can match by its name and by its ASCII name: keep its first match, whose
    // position in the key order breaks ties of population.
    struct Match {
        quint32 place, order, population;
    };
    std::vector<Match> found;
    found.reserve(size_t(hi - lo));
    for (const gz::NameEntry *e = lo; e != hi; ++e)
        if (e->place < d->h.placeCount)
            found.push_back({e->place, quint32(e - lo), e->population});
    // Sorting by place, then by position in the run, lets unique() keep each place's earliest
    // match.
    std::sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
        return a.place != b.place ? a.place < b.place : a.order < b.order;
    });
    found.erase(std::unique(found.begin(), found.end(), [](const Match &a, const Match &b) { return a.place == b.place; }),
                found.end());
    const size_t n = std::min(found.size(), size_t(limit));
    // Only the first n are ordered: population descending, ties going to the earlier key.
    std::partial_sort(found.begin(), found.begin() + qsizetype(n), found.end(), [](const Match &a, const Match &b) {
        return a.population != b.population ? a.population > b.population : a.order < b.order;
    });
    QList<Place> out;
    out.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        out.append(d->place(found[i].place));
    return out;
}

QList<Place> Gazetteer::placesIn(const GeoBox &box, quint32 minPopulation, int limit) const
{
    const Data *d = data();
    const std::optional<SphereBox> area = sphereBox(box);
    // A box with a non-finite edge or with south above north yields nothing.
    if (!d || !area || limit <= 0)
        return {};
    // Best first by population: a node enters the queue with the largest population below it,
    // a place with its own, so places come out largest first and the search stops at `limit`.
    struct Item {
        quint32 population;
        bool isPlace;
        quint32 id; // place index, or node number
        quint32 level, lo, hi;
    };
    // The queue's top is the largest by this ordering: higher population first, then places before
    // nodes, then lower id. A node's population bounds every place below it, so a place tied with
    // a node can be output without expanding the node.
    auto later = [](const Item &a, const Item &b) {
        if (a.population != b.population)
            return a.population < b.population;
        if (a.isPlace != b.isPlace)
            return !a.isPlace;
        return a.id > b.id;
    };
    std::priority_queue<Item, std::vector<Item>, decltype(later)> queue(later);
    auto pushNode = [&](quint32 node, quint32 level, quint32 lo, quint32 hi) {
        const gz::TreeNode &n = d->nodes[node];
        // A node is queued only if its box meets the area and it may hold a qualifying place, by
        // population or by having a capital.
        if ((n.maxPopulation >= minPopulation || n.capitals > 0) && area->meets(n))
            queue.push({n.maxPopulation, false, node, level, lo, hi});
    };
    pushNode(0, 0, 0, d->h.placeCount);
    QList<Place> out;
    // The search ends once limit places are out; whatever remains queued is never expanded.
    while (!queue.empty() && out.size() < limit) {
        const Item it = queue.top();
        queue.pop();
        if (it.isPlace) {
            out.append(d->place(it.id));
        } else if (it.level == d->h.depth) {
            for (quint32 i = it.lo; i < it.hi; ++i) {
                const gz::PlaceRecord &r = d->places[i];
                // The node box test errs wide, so each leaf place is checked exactly against the
                // area.
                if ((r.population >= minPopulation || (r.flags & gz::Capital)) && area->contains(r.latitude * 1e-5, r.longitude * 1e-5))
                    queue.push({r.population, true, i, 0, 0, 0});
            }
        } else {
            const quint32 mid = it.lo + (it.hi - it.lo) / 2;
            pushNode(2 * it.id + 1, it.level + 1, it.lo, mid);
            pushNode(2 * it.id + 2, it.level + 1, mid, it.hi);
        }
    }
    return out;
}

} // namespace kavrel
