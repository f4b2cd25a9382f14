/*
 * Tests the Gazetteer reader, the builder gz::buildGazetteer and PlaceFinder against brute-force
 * answers over a generated world of 763 places. fixturePlaces feeds the builder and
 * GazetteerFixture writes the result to a temporary file. AllPlaces reads every place back so that
 * nearest, completion and box queries can be recomputed by scanning; comparisons go by score or
 * population, so ties may come in any order. Missing, truncated, patched and randomly damaged
 * files must give no answers or at least no crash. GazetteerData repeats the scans on the build's
 * real data when present, and FinderFixture drives PlaceFinder over the fixture file.
 */
#include "Gazetteer.h"
#include "GazetteerFormat.h"
#include "GazetteerWriter.h"
#include "MapGeometry.h"
#include "PlaceFinder.h"
#include "PlaceNames.h"
#include "QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

using namespace kavrel;
namespace gz = kavrel::gazetteer;

namespace {

constexpr double Rad = geo::Pi / 180;

// A small world made up for the tests: clusters of places of all sizes around the date line
// and both poles, and scattered ones everywhere, a few sharing names and prefixes.
std::vector<gz::PlaceInput> fixturePlaces()
{
    // Fixed seed, so the generated world and every brute-force expectation are the same on each
    // run.
    std::mt19937 rng(72);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<gz::PlaceInput> out;
    auto add = [&](const QString &name, const QString &ascii, const char *country, double lat, double lon, quint32 pop,
                   bool capital = false) { out.push_back({name, ascii, country, lat, lon, pop, capital}); };
    add(QStringLiteral("Zürich"), QStringLiteral("Zurich"), "CH", 47.36667, 8.55, 341730);
    add(QStringLiteral("Zurndorf"), QStringLiteral("Zurndorf"), "AT", 47.96, 16.96, 2000);
    add(QStringLiteral("Łódź"), {}, "PL", 51.75, 19.46667, 768755);
    add(QStringLiteral("São Paulo"), QStringLiteral("Sao Paulo"), "BR", -23.5475, -46.63611, 10021295);
    add(QStringLiteral("Düsseldorf"), QStringLiteral("Duesseldorf"), "DE", 51.22172, 6.77616, 573057);
    add(QStringLiteral("Kandahār"), QStringLiteral("Kandahar"), "AF", 31.61332, 65.71013, 391190);
    add(QStringLiteral("Kabul"), QStringLiteral("Kabul"), "AF", 34.52813, 69.17233, 3043532, true);
    add(QStringLiteral("Suva"), QStringLiteral("Suva"), "FJ", -18.14161, 178.44149, 77366, true);
    add(QStringLiteral("Taveuni"), QStringLiteral("Taveuni"), "FJ", -16.85, 179.95, 1200);
    // Just east of the date line while Taveuni and Suva lie west of it, so a nearest search must
    // look across ±180.
    add(QStringLiteral("Wainikoro"), QStringLiteral("Wainikoro"), "FJ", -16.5, -179.98, 1000);
    add(QStringLiteral("Longyearbyen"), QStringLiteral("Longyearbyen"), "SJ", 78.2232, 15.6267, 2060, true);
    add(QStringLiteral("Amundsen-Scott"), QStringLiteral("Amundsen-Scott"), "AQ", -89.99, 139.27, 0);
    // "XX" has no entry in fixtureCountries, so this place shows its code as its country.
    add(QStringLiteral("Pole Camp"), QStringLiteral("Pole Camp"), "XX", 89.99, -45, 1500);
    for (int i = 0; i < 600; ++i) {
        // asin(2u − 1) spreads latitudes evenly by area instead of crowding the poles; u = 0.75
        // gives asin(0.5) = 30°.
        const double lat = std::asin(2 * unit(rng) - 1) / Rad, lon = 360 * unit(rng) - 180;
        // About one in ten gets population 0; the rest get 1000 × 10^(4·u·v), from 1000 to 10 000
        // 000, mostly small since the product of two uniforms is mostly small. Every 97th, i = 0,
        // 97 … 582, seven in all, is a capital.
        const quint32 pop = unit(rng) < 0.1 ? 0 : quint32(1000 * std::pow(10, 4 * unit(rng) * unit(rng)));
        add(QStringLiteral("Sample %1").arg(i), {}, i % 2 ? "AF" : "CH", lat, lon, pop, i % 97 == 0);
    }
    for (int i = 0; i < 150; ++i) {
        const double centres[3][2] = {{-17, 180}, {88, 0}, {-88, 0}};
        const auto &c = centres[i % 3];
        // Latitudes spread ±2° and are clamped at the poles; longitudes spread ±10°, so the
        // cluster at 180 gives values from 170 up to 190, beyond 180.
        const double lat = std::clamp(c[0] + 4 * (unit(rng) - 0.5), -90.0, 90.0), lon = c[1] + 20 * (unit(rng) - 0.5);
        add(QStringLiteral("Edge %1").arg(i), {}, "FJ", lat, lon, quint32(1000 + 200000 * unit(rng) * unit(rng) * unit(rng)));
    }
    return out;
}

std::vector<gz::CountryInput> fixtureCountries()
{
    return {{"AF", QStringLiteral("Afghanistan")}, {"AQ", QStringLiteral("Antarctica")}, {"AT", QStringLiteral("Austria")},
            {"BR", QStringLiteral("Brazil")},      {"CH", QStringLiteral("Switzerland")}, {"DE", QStringLiteral("Germany")},
            {"FJ", QStringLiteral("Fiji")},        {"PL", QStringLiteral("Poland")},      {"SJ", QStringLiteral("Svalbard and Jan Mayen")}};
}

struct Vec {
    double x, y, z;
};
Vec unitVector(double lat, double lon)
{
    return {std::cos(lat * Rad) * std::cos(lon * Rad), std::cos(lat * Rad) * std::sin(lon * Rad), std::sin(lat * Rad)};
}

// Every place of a gazetteer, for answers by brute force.
struct AllPlaces {
    std::vector<Place> places;
    std::vector<Vec> at;
    std::vector<QByteArray> nameKeys, asciiKeys;

    explicit AllPlaces(const Gazetteer &g)
    {
        for (quint32 i = 0; i < g.placeCount(); ++i) {
            places.push_back(g.place(i));
            at.push_back(unitVector(places.back().latitude, places.back().longitude));
            nameKeys.push_back(placeSearchKey(places.back().name));
            asciiKeys.push_back(placeSearchKey(places.back().asciiName));
        }
    }

    // Angle from atan2(|a×b|, a·b), which keeps precision for tiny and near-antipodal angles where
    // acos of the dot product would not, times EarthRadiusKm.
    static double km(const Vec &a, const Vec &b)
    {
        const Vec c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        return geo::EarthRadiusKm * std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), a.x * b.x + a.y * b.y + a.z * b.z);
    }
    double bestScore(double lat, double lon) const
    {
        const Vec q = unitVector(lat, lon);
        double best = INFINITY;
        // The minimum Gazetteer::score over every place, the value nearest() must reach.
        for (size_t i = 0; i < places.size(); ++i)
            best = std::min(best, Gazetteer::score(km(q, at[i]), places[i].population));
        return best;
    }
    // Populations of the places the answer should hold, largest first.
    template <typename Keep>
    std::vector<quint32> largest(Keep keep, int limit) const
    {
        std::vector<quint32> pops;
        for (size_t i = 0; i < places.size(); ++i)
            if (keep(i))
                pops.push_back(places[i].population);
        // Reverse iterators sort descending, then the list is cut to limit; only populations are
        // kept, so places of equal population may come in any order.
        std::sort(pops.rbegin(), pops.rend());
        pops.resize(std::min(pops.size(), size_t(limit)));
        return pops;
    }
};

std::vector<quint32> populations(const QList<Place> &list)
{
    std::vector<quint32> out;
    for (const Place &p : list)
        out.push_back(p.population);
    return out;
}

// Random points everywhere, the poles, both sides of the date line, open ocean.
std::vector<geo::LatLon> queryPoints(int randomCount)
{
    std::vector<geo::LatLon> out = {{90, 0},       {-90, 0},       {89.999, 120}, {-89.999, -60}, {0, 180},
                                    {0, -180},     {-16.7, 179.99}, {-16.7, -179.99}, {52, 180},  {-17, 540},
                                    {-48.9, -123.4}, {0, -140},    {-60, 90},      {35, -40},     {31.7, 65.8}};
    std::mt19937 rng(4004);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < randomCount; ++i)
        out.push_back({std::asin(2 * unit(rng) - 1) / Rad, 360 * unit(rng) - 180});
    return out;
}

void expectNearestMatchesBruteForce(const Gazetteer &g, int randomCount)
{
    const AllPlaces all(g);
    for (const geo::LatLon &q : queryPoints(randomCount)) {
        const auto near = g.nearest(q.latitude, q.longitude);
        ASSERT_TRUE(near) << q.latitude << " " << q.longitude;
        const double best = all.bestScore(q.latitude, q.longitude);
        const double got = Gazetteer::score(near->distanceKm, near->place.population);
        // Scores, not names, are compared, so either of two equally scored places passes; the
        // tolerance is 1e-6 relative plus 0.002 absolute.
        EXPECT_NEAR(got, best, 1e-6 * best + 0.002) << q.latitude << " " << q.longitude << " got " << near->place.name.toStdString();
    }
}

void expectCompletionMatchesBruteForce(const Gazetteer &g, const QStringList &typed)
{
    const AllPlaces all(g);
    for (const QString &t : typed) {
        const QByteArray key = placeSearchKey(t);
        const QList<Place> got = g.complete(t, 10);
        // The filter runs once per place, so a place whose name and ASCII name both match counts
        // once.
        const auto want = all.largest([&](size_t i) { return all.nameKeys[i].startsWith(key) || all.asciiKeys[i].startsWith(key); }, 10);
        EXPECT_EQ(populations(got), want) << t.toStdString();
        for (const Place &p : got)
            EXPECT_TRUE(placeSearchKey(p.name).startsWith(key) || placeSearchKey(p.asciiName).startsWith(key)) << t.toStdString();
    }
}

void expectBoxesMatchBruteForce(const Gazetteer &g, const std::vector<std::pair<GeoBox, quint32>> &boxes)
{
    const AllPlaces all(g);
    for (const auto &entry : boxes) {
        const GeoBox &box = entry.first;
        const quint32 minPop = entry.second;
        auto inside = [&](size_t i) {
            const Place &p = all.places[i];
            // Width east of the west edge, wrapping: for {-30, 170, 0, -170}, given as south,
            // west, north, east, east − west = −340 gives fmod(380, 360) = 20; 360 or more, like
            // −200 to 200, takes the whole circle.
            const double width = box.east - box.west >= 360 ? 360 : std::fmod(box.east - box.west + 720, 360.0);
            // Adding 720 keeps fmod's argument positive. In that box Taveuni at 179.95 gives 9.95
            // and Wainikoro at −179.98 gives 10.02, both within 20, so it holds both sides of the
            // date line.
            const double d = std::fmod(p.longitude - box.west + 720, 360.0);
            return p.latitude >= box.south && p.latitude <= box.north && d <= width && (p.population >= minPop || p.capital);
        };
        const QList<Place> got = g.placesIn(box, minPop, 25);
        EXPECT_EQ(populations(got), all.largest(inside, 25)) << box.south << " " << box.west << " " << box.north << " " << box.east;
        for (const Place &p : got)
            EXPECT_TRUE(p.population >= minPop || p.capital);
    }
}

std::vector<std::pair<GeoBox, quint32>> someBoxes()
{
    // Whole world with and without a threshold, a date-line box written with east 190 and with
    // east −170, both polar caps, a 1° strip, and edges past ±180.
    return {{{-90, -180, 90, 180}, 0},     {{-90, -180, 90, 180}, 100000}, {{-30, 170, 0, 190}, 0},
            {{-30, 170, 0, -170}, 1500},   {{80, -180, 90, 180}, 0},        {{-90, 0, -80, 360}, 0},
            {{20, -10, 60, 30}, 5000},     {{-60, 100, 10, 101}, 0},         {{10, 50, 40, 80}, 1000000},
            {{-5, -200, 5, 200}, 0}};
}

class GazetteerFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    void SetUp() override
    {
        // Built anew for each test; `bytes` stays so later tests can write truncated or patched
        // copies over the same path.
        bytes = gz::buildGazetteer(fixturePlaces(), fixtureCountries());
        path = dir.filePath(QStringLiteral("places.kgaz"));
        write(bytes);
    }
    void write(const QByteArray &b) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(b), b.size());
    }
};

// Queries that must neither crash nor answer.
void expectNoAnswers(const Gazetteer &g)
{
    EXPECT_FALSE(g.isAvailable());
    EXPECT_EQ(g.placeCount(), 0u);
    EXPECT_FALSE(g.nearest(31.6, 65.7));
    EXPECT_TRUE(g.complete(u"Kan", 10).isEmpty());
    EXPECT_TRUE(g.placesIn(GeoBox{}, 0, 10).isEmpty());
    EXPECT_TRUE(g.place(0).name.isEmpty());
}

} // namespace

TEST_F(GazetteerFixture, NearestIsTheLowestScoreAnywhere)
{
    const Gazetteer g(path);
    ASSERT_TRUE(g.isAvailable());
    // Equal to the input count, so no place is merged or dropped, not even those with population 0
    // or a shared name prefix.
    EXPECT_EQ(g.placeCount(), fixturePlaces().size());
    expectNearestMatchesBruteForce(g, 400);
}

TEST_F(GazetteerFixture, NearestAcrossTheDateLine)
{
    const Gazetteer g(path);
    // West of the date line, 2.3 km from Wainikoro on its other side.
    const auto near = g.nearest(-16.5, 179.9988);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->place.name, QStringLiteral("Wainikoro"));
    // From 179.9988 east to −179.98 is 0.0212° of longitude; at latitude −16.5 that is 0.0212 ×
    // 111.2 × cos 16.5° ≈ 2.26 km, and the query lies due west of Wainikoro.
    EXPECT_NEAR(near->distanceKm, 2.26, 0.01);
    EXPECT_NEAR(near->bearingFromPlace, 270, 0.1);
}

TEST(Gazetteer, ANearVillageBeatsAFarCityAndACloseCityAFarVillage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.kgaz"));
    // On the equator, 0.1 degrees is 11.1 km.
    const std::vector<gz::PlaceInput> two = {{QStringLiteral("Village"), {}, "KE", 0, 0, 1000, false},
                                             {QStringLiteral("City"), {}, "KE", 0, 0.4, 1000000, false}};
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gz::buildGazetteer(two, {}));
    f.close();
    const Gazetteer g(path);
    struct Row {
        double longitude;
        const char *place;
    } rows[] = {{0.018, "Village"}, {0.05, "Village"}, {0.135, "City"}, {-0.36, "City"}, {0.5, "City"}, {-20, "City"}};
    // One degree is 111.2 km. At 0.05 the village is 5.6 km away and the city 38.9 km. At 0.135
    // they are 15.0 and 29.5 km and the city wins by its weight. At −0.36 the city is 84.5 km off
    // against the village's 40 km.
    for (const Row &r : rows)
        EXPECT_EQ(g.nearest(0, r.longitude).value().place.name, QLatin1String(r.place)) << r.longitude;
    // Up to 999 inhabitants the weight is 1; 16 000 gives 2.
    EXPECT_DOUBLE_EQ(Gazetteer::weight(0), 1);
    EXPECT_DOUBLE_EQ(Gazetteer::weight(999), 1);
    EXPECT_DOUBLE_EQ(Gazetteer::weight(16000), 2);
    // Far away the weight fades: a 16 000 town at 1000 km counts as if 91 % of the way there.
    EXPECT_NEAR(Gazetteer::score(1000, 16000) / 1000, 1100.0 / 1200, 1e-12);
    // Close by, the score is very nearly distance divided by weight.
    EXPECT_NEAR(Gazetteer::score(2, 1000000) / 2, 1 / Gazetteer::weight(1000000), 0.02);
}

TEST_F(GazetteerFixture, PlacesCarryTheirNamesAndCountry)
{
    const Gazetteer g(path);
    const auto near = g.nearest(31.61332, 65.71013);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->place.name, QStringLiteral("Kandahār"));
    EXPECT_EQ(near->place.asciiName, QStringLiteral("Kandahar"));
    EXPECT_EQ(near->place.countryCode, QStringLiteral("AF"));
    EXPECT_EQ(near->place.country, QStringLiteral("Afghanistan"));
    EXPECT_EQ(near->place.population, 391190u);
    EXPECT_LT(near->distanceKm, 0.001);
    // An ASCII name is made where the source has none; an unnamed country shows its code.
    EXPECT_EQ(g.complete(u"lodz", 1).value(0).asciiName, QStringLiteral("Lodz"));
    EXPECT_EQ(g.complete(u"pole camp", 1).value(0).country, QStringLiteral("XX"));
}

TEST_F(GazetteerFixture, CompletionIgnoresCaseAndAccentsLargestFirst)
{
    const Gazetteer g(path);
    // Case and accents fold away, so "ZÜR" matches both names, largest population first.
    const QList<Place> zu = g.complete(u"ZÜR", 5);
    ASSERT_EQ(zu.size(), 2);
    EXPECT_EQ(zu[0].name, QStringLiteral("Zürich"));
    EXPECT_EQ(zu[1].name, QStringLiteral("Zurndorf"));
    // By the ASCII name as well, and a place matched twice is listed once.
    EXPECT_EQ(g.complete(u"duess", 5).value(0).name, QStringLiteral("Düsseldorf"));
    EXPECT_EQ(g.complete(u"d", 50).count(), 1);
    EXPECT_EQ(g.complete(u"são p", 5).value(0).country, QStringLiteral("Brazil"));
    // An empty query and a limit of 0 both give nothing.
    EXPECT_TRUE(g.complete(u"", 5).isEmpty());
    EXPECT_TRUE(g.complete(u"Zürich", 0).isEmpty());
    expectCompletionMatchesBruteForce(g, {"s", "Sa", "sample 1", "SAMPLE 5", "e", "Edge 1", "k", "x", "zz", " z", "łó"});
}

TEST_F(GazetteerFixture, BoxesGiveTheLargestFirstWithEveryCapital)
{
    const Gazetteer g(path);
    expectBoxesMatchBruteForce(g, someBoxes());
    // Longyearbyen is far below the threshold but a capital.
    const QList<Place> north = g.placesIn({70, 0, 80, 30}, 1000000, 10);
    ASSERT_EQ(north.size(), 1);
    EXPECT_EQ(north[0].name, QStringLiteral("Longyearbyen"));
    EXPECT_TRUE(north[0].capital);
    // A box whose south lies above its north, or with a NaN edge, holds nothing.
    EXPECT_TRUE(g.placesIn({10, 0, 5, 10}, 0, 10).isEmpty());
    EXPECT_TRUE(g.placesIn({NAN, 0, 5, 10}, 0, 10).isEmpty());
}

TEST_F(GazetteerFixture, NoPointNoAnswer)
{
    const Gazetteer g(path);
    // A NaN latitude or an infinite longitude gives no answer.
    EXPECT_FALSE(g.nearest(NAN, 0));
    EXPECT_FALSE(g.nearest(0, INFINITY));
    EXPECT_TRUE(g.nearest(95, 0)); // beyond the pole counts as the pole
}

TEST_F(GazetteerFixture, MissingTruncatedOrForeignFileIsNoGazetteer)
{
    expectNoAnswers(Gazetteer(dir.filePath(QStringLiteral("absent.kgaz"))));
    expectNoAnswers(Gazetteer(QString()));
    // Empty, 10 bytes, header only, half the file, all but its last byte.
    for (const qsizetype size : {qsizetype(0), qsizetype(10), qsizetype(sizeof(gz::Header)), bytes.size() / 2, bytes.size() - 1}) {
        write(bytes.left(size));
        expectNoAnswers(Gazetteer(path));
    }
    // Header fields that do not fit the file.
    auto patched = [&](size_t offset, quint32 value) {
        QByteArray b = bytes;
        std::memcpy(b.data() + offset, &value, sizeof value);
        return b;
    };
    // Zeroed first four bytes, version 2, a size past the end, no places, huge counts, depth 40,
    // names inside the header, no text: each must make the reader refuse the file.
    for (const QByteArray &b : {patched(0, 0), patched(offsetof(gz::Header, version), 2),
                                patched(offsetof(gz::Header, fileSize), quint32(bytes.size() + 1)),
                                patched(offsetof(gz::Header, placeCount), 0),
                                patched(offsetof(gz::Header, placeCount), 0x7fffffff),
                                patched(offsetof(gz::Header, depth), 40),
                                patched(offsetof(gz::Header, nameCount), 0x10000000),
                                patched(offsetof(gz::Header, namesOffset), 2),
                                patched(offsetof(gz::Header, textSize), 0)}) {
        write(b);
        expectNoAnswers(Gazetteer(path));
    }
}

TEST_F(GazetteerFixture, DamagedRecordsGiveWrongNamesAtWorstNeverACrash)
{
    std::mt19937 rng(1);
    // Seed 1 makes any crash repeatable; each round writes 2000 random bytes at random offsets
    // past the header and leaves the header as built.
    for (int round = 0; round < 20; ++round) {
        QByteArray b = bytes;
        // Scribble over everything after the header: indices, offsets, coordinates, text.
        for (int i = 0; i < 2000; ++i)
            b[qsizetype(sizeof(gz::Header) + rng() % (b.size() - sizeof(gz::Header)))] = char(rng());
        // The text's two end markers are checked at opening; everything else is read as found.
        gz::Header h;
        std::memcpy(&h, bytes.constData(), sizeof h);
        // h comes from the undamaged bytes, so the offsets it gives still point at the text's
        // first and last bytes.
        b[h.textOffset] = b[h.textOffset + h.textSize - 1] = 0;
        write(b);
        const Gazetteer g(path);
        ASSERT_TRUE(g.isAvailable());
        // Results are ignored: each query, and reading the last record, only has to return.
        for (const geo::LatLon &q : queryPoints(20))
            g.nearest(q.latitude, q.longitude);
        for (const char *t : {"s", "zu", "e", "k"})
            g.complete(QString::fromLatin1(t), 20);
        for (const auto &[box, pop] : someBoxes())
            g.placesIn(box, pop, 50);
        g.place(g.placeCount() - 1);
    }
}

// The real data, when the build made it.
class GazetteerData : public ::testing::Test {
protected:
    Gazetteer g;
    void SetUp() override
    {
        // The default-constructed Gazetteer opens whatever data the build provides; without it the
        // tests of this fixture are skipped.
        if (!g.isAvailable())
            GTEST_SKIP() << "no converted place names in this build (npm packages not installed)";
    }
};

TEST_F(GazetteerData, HoldsTheGeoNamesPlaces)
{
    EXPECT_GT(g.placeCount(), 130000u);
    const auto near = g.nearest(31.61332, 65.71013);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->place.asciiName, QStringLiteral("Kandahar"));
    EXPECT_EQ(near->place.country, QStringLiteral("Afghanistan"));
    EXPECT_EQ(g.complete(u"zur", 1).value(0).name, QStringLiteral("Zürich"));
    EXPECT_EQ(g.complete(u"zur", 1).value(0).country, QStringLiteral("Switzerland"));
    EXPECT_EQ(g.complete(u"SAO PAULO", 1).value(0).name, QStringLiteral("São Paulo"));
    EXPECT_EQ(g.complete(u"tehran", 1).value(0).country, QStringLiteral("Iran"));
    EXPECT_EQ(g.complete(u"kinshasa", 1).value(0).country, QStringLiteral("Democratic Republic of the Congo"));
    EXPECT_EQ(g.complete(u"chisinau", 1).value(0).country, QStringLiteral("Moldova"));
    EXPECT_EQ(g.complete(u"london", 1).value(0).country, QStringLiteral("United Kingdom"));
    // Samples every 97th place: each ASCII name is non-empty and every character is below 0x80.
    for (quint32 i = 0; i < g.placeCount(); i += 97) {
        const QString ascii = g.place(i).asciiName;
        EXPECT_FALSE(ascii.isEmpty()) << i;
        EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(), [](QChar c) { return c.unicode() < 0x80; })) << i;
    }
}

TEST_F(GazetteerData, NearestIsTheLowestScoreAnywhere)
{
    expectNearestMatchesBruteForce(g, 60);
}

TEST_F(GazetteerData, CompletionMatchesAScanOfEveryName)
{
    expectCompletionMatchesBruteForce(g, {"a", "Ber", "SAN ", "sao", "São", "new y", "ZÜ", "lo", "Łó", "st ", "x", "qq"});
}

TEST_F(GazetteerData, BoxesMatchAScanOfEveryPlace)
{
    expectBoxesMatchBruteForce(g, someBoxes());
}

// ---- The Find Place box's logic ----------------------------------------------------------

namespace {

// The finder over the fixture; each place it goes to is a line "label" or "label +route".
class FinderFixture : public GazetteerFixture {
protected:
    // Pointers because both need `path`, set only in the base SetUp. finder holds a reference to
    // *places; declared later, it is destroyed first.
    std::unique_ptr<Gazetteer> places;
    std::unique_ptr<PlaceFinder> finder;
    QStringList gone;

    void SetUp() override
    {
        // Base first: it writes the file the Gazetteer then opens.
        GazetteerFixture::SetUp();
        places = std::make_unique<Gazetteer>(path);
        finder = std::make_unique<PlaceFinder>(*places, [this](const Place &p, bool route) {
            gone << PlaceFinder::label(p) + (route ? QStringLiteral(" +route") : QString());
        });
        finder->open();
    }
    QStringList labels() const
    {
        QStringList out;
        for (const Place &p : finder->suggestions())
            out << PlaceFinder::label(p);
        return out;
    }
};

} // namespace

TEST_F(FinderFixture, SuggestsTheLargestFirstWithTheirCountriesIgnoringCaseAndAccents)
{
    ASSERT_TRUE(finder->isAvailable());
    const struct {
        const char16_t *typed;
        QStringList expected;
    } rows[] = {
        {u"zurich", {"Zürich, Switzerland"}},
        {u"ZÜR", {"Zürich, Switzerland", "Zurndorf, Austria"}},
        {u"zu", {"Zürich, Switzerland", "Zurndorf, Austria"}},
        {u"kandahar", {"Kandahār, Afghanistan"}},
        {u"  sao", {"São Paulo, Brazil"}},
        {u"k", {"Kabul, Afghanistan", "Kandahār, Afghanistan"}},
        {u"", {}},
        {u"   ", {}},
        {u"qq", {}},
    };
    // "  sao" still finds São Paulo, so leading spaces are dropped before matching, and "   "
    // counts as empty.
    for (const auto &row : rows) {
        finder->setQuery(QString::fromUtf16(row.typed));
        EXPECT_EQ(labels(), row.expected) << QString::fromUtf16(row.typed).toStdString();
        // current is 0 whenever there is a suggestion and −1 when there is none.
        EXPECT_EQ(finder->current(), row.expected.isEmpty() ? -1 : 0);
    }
    // The 600 "Sample" places exceed SuggestionLimit, so the list is cut at it; query() returns
    // the text as typed.
    finder->setQuery(QStringLiteral("Sample"));
    EXPECT_EQ(finder->suggestions().size(), PlaceFinder::SuggestionLimit);
    EXPECT_EQ(finder->query(), QStringLiteral("Sample"));
}

TEST_F(FinderFixture, DownAndUpStopAtTheEnds)
{
    // "z" gives two suggestions, indexes 0 and 1: move stops at both ends and pick outside the
    // list leaves current alone.
    finder->setQuery(QStringLiteral("z"));
    finder->move(1);
    EXPECT_EQ(finder->current(), 1);
    finder->move(1);
    EXPECT_EQ(finder->current(), 1);
    finder->move(-5);
    EXPECT_EQ(finder->current(), 0);
    finder->pick(7);
    EXPECT_EQ(finder->current(), 0);
    // A new letter starts again from the largest place.
    finder->move(1);
    finder->setQuery(QStringLiteral("zu"));
    EXPECT_EQ(finder->current(), 0);
}

TEST_F(FinderFixture, EnterGoesToThePickedPlaceAltEnterRoutesThereEscapeCloses)
{
    // "k" lists Kabul first, the larger, so move(1) selects Kandahār.
    finder->setQuery(QStringLiteral("k"));
    finder->move(1);
    EXPECT_TRUE(finder->enter(false));
    EXPECT_FALSE(finder->isOpen());

    finder->open();
    EXPECT_TRUE(finder->isOpen());
    finder->setQuery(QStringLiteral("zürich"));
    EXPECT_TRUE(finder->enter(true));
    EXPECT_EQ(gone, QStringList({"Kandahār, Afghanistan", "Zürich, Switzerland +route"}));

    // Nothing suggested: Enter does nothing and the box stays.
    finder->open();
    // "qq" matches nothing, so enter returns false with or without routing.
    finder->setQuery(QStringLiteral("qq"));
    EXPECT_FALSE(finder->enter(false));
    EXPECT_FALSE(finder->enter(true));
    EXPECT_TRUE(finder->isOpen());

    finder->setQuery(QStringLiteral("z"));
    // escape closes without calling back, so gone stays at two.
    finder->escape();
    EXPECT_FALSE(finder->isOpen());
    EXPECT_EQ(gone.size(), 2);
}

TEST(PlaceFinder, WithoutPlaceDataItIsOffAndFindsNothing)
{
    QTemporaryDir dir;
    // The temporary folder is empty, so this file does not exist.
    const Gazetteer none(dir.filePath(QStringLiteral("places.kgaz")));
    bool went = false;
    PlaceFinder finder(none, [&](const Place &, bool) { went = true; });
    EXPECT_FALSE(finder.isAvailable());
    finder.open();
    finder.setQuery(QStringLiteral("Kabul"));
    EXPECT_TRUE(finder.suggestions().isEmpty());
    EXPECT_FALSE(finder.enter(false));
    EXPECT_FALSE(went);
}
