/*
 * Builds a gazetteer file as one byte array: a header, then sections for the places' unit-sphere
 * points, their records, k-d tree nodes, countries and sorted search names, and finally a pool of
 * NUL-terminated strings that the other sections point into by offset. buildGazetteer first
 * normalises country codes and ASCII names and rounds the coordinates. Tree::split then reorders
 * place indices into leaf order. Tree::summarise fills each node's bounding box, largest weight
 * and population, and capital count, working bottom-up. Places are written in tree order, and name
 * entries refer to those new positions.
 */
#include "GazetteerWriter.h"

#include "Gazetteer.h"
#include "GazetteerFormat.h"
#include "MapGeometry.h"
#include "PlaceNames.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

namespace kavrel::gazetteer {

namespace {

// Places per leaf at most: small enough that a leaf is one or two cache lines of points.
constexpr quint32 LeafSize = 16;

// Only a non-empty string of printable ASCII (0x20 to 0x7e) passes. An empty or other name makes
// the caller derive one from the full name.
bool isPlainAscii(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Axis 0 gives x and 1 gives y; any other value gives z.
float coord(const TreePoint &p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Interns strings: each distinct string is stored once, NUL-terminated, and callers keep its
// offset.
class TextPool {
public:
    // The leading NUL means offset 0 reads as an empty string, which is what add returns for empty
    // input.
    QByteArray bytes{1, '\0'};

    quint32 add(const QByteArray &s)
    {
        if (s.isEmpty())
            return 0;
        const auto it = m_offsets.constFind(s);
        if (it != m_offsets.cend())
            return *it;
        // The offset is the pool size before appending. For example, the first add of "Paris"
        // returns 1 and grows the pool to 7, so the next new string starts at 7.
        const quint32 offset = quint32(bytes.size());
        bytes.append(s).append('\0');
        m_offsets.insert(s, offset);
        return offset;
    }

private:
    QHash<QByteArray, quint32> m_offsets;
};

// `order` holds indices into `points` and is rearranged by split. `nodes` is an implicit binary
// tree with children of i at 2i+1 and 2i+2, and leaves sit at level `depth`.
struct Tree {
    const std::vector<TreePoint> &points;
    std::vector<quint32> order;
    std::vector<TreeNode> nodes;
    quint32 depth = 0;

    // Median splits on the axis where the range's points spread widest.
    void split(quint32 level, quint32 lo, quint32 hi)
    {
        // A range at the last level is a leaf; the order inside it is left as it is.
        if (level == depth)
            return;
        int axis = 0;
        float widest = -1;
        for (int a = 0; a < 3; ++a) {
            float mn = std::numeric_limits<float>::max(), mx = std::numeric_limits<float>::lowest();
            for (quint32 i = lo; i < hi; ++i) {
                const float v = coord(points[order[i]], a);
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            // The strict comparison makes ties go to the lower axis. Starting `widest` at -1
            // ensures an axis is chosen even when every spread is zero.
            if (mx - mn > widest) {
                widest = mx - mn;
                axis = a;
            }
        }
        // For example, lo 0 and hi 5 give mid 2: 2 places go left and 3 go right. summarise must
        // split at the same point to walk the same ranges.
        const quint32 mid = lo + (hi - lo) / 2;
        // Puts the median at mid, with nothing larger to its left. Equal coordinates are ordered
        // by index, so the result does not vary between runs.
        std::nth_element(order.begin() + lo, order.begin() + mid, order.begin() + hi, [&](quint32 a, quint32 b) {
            const float va = coord(points[a], axis), vb = coord(points[b], axis);
            return va != vb ? va < vb : a < b;
        });
        split(level + 1, lo, mid);
        split(level + 1, mid, hi);
    }

    // Boxes and maxima, from places already in tree order.
    void summarise(const std::vector<TreePoint> &sorted, const std::vector<PlaceRecord> &records, quint32 node,
                   quint32 level, quint32 lo, quint32 hi)
    {
        TreeNode &n = nodes[node];
        for (int a = 0; a < 3; ++a) {
            // Starting at the extremes lets the first place set the box.
            n.min[a] = std::numeric_limits<float>::max();
            n.max[a] = std::numeric_limits<float>::lowest();
        }
        n.maxWeight = 0;
        n.maxPopulation = 0;
        n.capitals = 0;
        if (level == depth) {
            for (quint32 i = lo; i < hi; ++i) {
                for (int a = 0; a < 3; ++a) {
                    n.min[a] = std::min(n.min[a], coord(sorted[i], a));
                    n.max[a] = std::max(n.max[a], coord(sorted[i], a));
                }
                n.maxWeight = std::max(n.maxWeight, sorted[i].weight);
                // `records` must be in the same tree order as `sorted`, since both are indexed by
                // i.
                n.maxPopulation = std::max(n.maxPopulation, records[i].population);
                n.capitals += records[i].flags & Capital ? 1 : 0;
            }
            return;
        }
        const quint32 mid = lo + (hi - lo) / 2;
        summarise(sorted, records, 2 * node + 1, level + 1, lo, mid);
        summarise(sorted, records, 2 * node + 2, level + 1, mid, hi);
        // An inner node merges its two children, which were filled just above.
        for (const TreeNode &c : {nodes[2 * node + 1], nodes[2 * node + 2]}) {
            for (int a = 0; a < 3; ++a) {
                n.min[a] = std::min(n.min[a], c.min[a]);
                n.max[a] = std::max(n.max[a], c.max[a]);
            }
            n.maxWeight = std::max(n.maxWeight, c.maxWeight);
            n.maxPopulation = std::max(n.maxPopulation, c.maxPopulation);
            n.capitals += c.capitals;
        }
    }
};

template <typename T>
void appendAll(QByteArray &out, const std::vector<T> &items)
{
    // Writes the elements' raw memory, so the file layout is the structs' in-memory layout,
    // including padding and byte order.
    out.append(reinterpret_cast<const char *>(items.data()), qsizetype(items.size() * sizeof(T)));
}

} // namespace

QByteArray buildGazetteer(std::vector<PlaceInput> places, const std::vector<CountryInput> &countries)
{
    // With no places there is no header either: the result is empty.
    if (places.empty())
        return {};
    const quint32 n = quint32(places.size());
    // Codes are cut or space-padded to two characters, for example "USA" becomes "US" and "U"
    // becomes "U ".
    auto twoLetters = [](const QByteArray &code) { return code.left(2).leftJustified(2, ' '); };

    std::map<QByteArray, QString> countryNames;
    for (const CountryInput &c : countries)
        countryNames[twoLetters(c.code)] = c.name;
    for (PlaceInput &p : places) {
        p.country = twoLetters(p.country);
        // A country that only places mention gets an empty name, and a given name is never
        // overwritten. The std::map keeps codes sorted, so country indices follow code order.
        countryNames.try_emplace(p.country);
        if (!isPlainAscii(p.asciiName))
            p.asciiName = asciiPlaceName(p.name);
    }
    TextPool text;
    std::vector<CountryRecord> countryRecords;
    QHash<QByteArray, quint16> countryIndex;
    for (const auto &[code, name] : countryNames) {
        CountryRecord r{};
        std::memcpy(r.code, code.constData(), 2);
        r.name = text.add(name.toUtf8());
        countryIndex.insert(code, quint16(countryRecords.size()));
        countryRecords.push_back(r);
    }

    // Coordinates as stored, so the tree and the records agree to the last digit.
    std::vector<TreePoint> points(n);
    std::vector<PlaceRecord> records(n);
    for (quint32 i = 0; i < n; ++i) {
        const PlaceInput &p = places[i];
        PlaceRecord &r = records[i];
        r.latitude = qint32(std::llround(std::clamp(p.latitude, -90.0, 90.0) * 1e5));
        // Stored in units of 1e-5 degrees. Latitude is clamped; longitude wraps into [-180, 180],
        // so 190 becomes -170 and is stored as -17000000.
        r.longitude = qint32(std::llround(std::remainder(p.longitude, 360.0) * 1e5));
        r.population = p.population;
        r.name = text.add(p.name.toUtf8());
        r.asciiName = text.add(p.asciiName.toUtf8());
        r.country = countryIndex.value(p.country);
        r.flags = p.capital ? Capital : 0;
        // The stored values are converted to radians and then to a point on the unit sphere, with
        // the population weight as the fourth field.
        const double lat = r.latitude * 1e-5 * geo::Pi / 180, lon = r.longitude * 1e-5 * geo::Pi / 180;
        points[i] = {float(std::cos(lat) * std::cos(lon)), float(std::cos(lat) * std::sin(lon)), float(std::sin(lat)),
                     float(Gazetteer::weight(p.population))};
    }

    Tree tree{points, std::vector<quint32>(n), {}, 0};
    // The tree deepens while leaves would average more than LeafSize places and 2^(depth+1) places
    // would still fit. For example, n = 100 stops at depth 3, giving 8 leaves of 12 or 13 places.
    // This keeps 2^depth ≤ n, so no leaf is empty.
    while ((n + (quint32(1) << tree.depth) - 1) >> tree.depth > LeafSize && (quint64(2) << tree.depth) <= n)
        ++tree.depth;
    std::iota(tree.order.begin(), tree.order.end(), 0u);
    tree.split(0, 0, n);
    std::vector<TreePoint> sortedPoints(n);
    std::vector<PlaceRecord> sortedRecords(n);
    std::vector<quint32> position(n);
    for (quint32 i = 0; i < n; ++i) {
        sortedPoints[i] = points[tree.order[i]];
        sortedRecords[i] = records[tree.order[i]];
        // `position` maps a place's input index to its index in the written arrays; the name
        // entries use it.
        position[tree.order[i]] = i;
    }
    // A full tree of 2^(depth+1) - 1 nodes, for example 15 at depth 3.
    tree.nodes.resize((size_t(2) << tree.depth) - 1);
    tree.summarise(sortedPoints, sortedRecords, 0, 0, 0, n);

    // Search keys: by key, then the more populous first.
    struct Key {
        QByteArray key;
        quint32 population, place;
    };
    std::vector<Key> keys;
    for (quint32 i = 0; i < n; ++i) {
        // A place gets a key from its name and another from its ASCII name only if the two differ;
        // empty keys are dropped.
        const QByteArray a = placeSearchKey(places[i].name), b = placeSearchKey(places[i].asciiName);
        if (!a.isEmpty())
            keys.push_back({a, places[i].population, position[i]});
        if (!b.isEmpty() && b != a)
            keys.push_back({b, places[i].population, position[i]});
    }
    // Keys compare byte by byte; ties go to the larger population, then the lower position, so the
    // order is total.
    std::sort(keys.begin(), keys.end(), [](const Key &x, const Key &y) {
        const int c = std::string_view(x.key.constData(), size_t(x.key.size()))
                          .compare(std::string_view(y.key.constData(), size_t(y.key.size())));
        if (c != 0)
            return c < 0;
        return x.population != y.population ? x.population > y.population : x.place < y.place;
    });
    std::vector<NameEntry> names;
    names.reserve(keys.size());
    for (const Key &k : keys)
        names.push_back({text.add(k.key), k.place, k.population});

    Header h{};
    std::memcpy(h.magic, Magic, 4);
    h.version = FormatVersion;
    h.placeCount = n;
    h.depth = tree.depth;
    h.countryCount = quint32(countryRecords.size());
    h.nameCount = quint32(names.size());
    // Sections follow each other in the order they are appended below; each offset is the previous
    // one plus its size.
    h.pointsOffset = sizeof(Header);
    h.placesOffset = h.pointsOffset + n * sizeof(TreePoint);
    h.nodesOffset = h.placesOffset + n * sizeof(PlaceRecord);
    h.countriesOffset = h.nodesOffset + quint32(tree.nodes.size() * sizeof(TreeNode));
    h.namesOffset = h.countriesOffset + h.countryCount * sizeof(CountryRecord);
    h.textOffset = h.namesOffset + h.nameCount * sizeof(NameEntry);
    h.textSize = quint32(text.bytes.size());
    // fileSize is the total that gets appended, so the reserve leaves no regrowth.
    h.fileSize = h.textOffset + h.textSize;

    QByteArray out;
    out.reserve(h.fileSize);
    out.append(reinterpret_cast<const char *>(&h), sizeof h);
    appendAll(out, sortedPoints);
    appendAll(out, sortedRecords);
    appendAll(out, tree.nodes);
    appendAll(out, countryRecords);
    appendAll(out, names);
    out.append(text.bytes);
    return out;
}

} // namespace kavrel::gazetteer
