/*
 * Pins down how a nearby place becomes text: distance rounding and the at-the-place cut-off in
 * kilometres and miles, eight compass points, the "Near:" line for the crew and an ASCII-only
 * position line in UTC. Further tests cover search keys and ASCII names folded from accented
 * names, reading tab-separated city lines, and picking one short country name per code from JSON.
 * Table tests loop over rows and tag each failure with its input.
 */
#include "PlaceNames.h"
#include "PlaceSources.h"
#include "PlaceText.h"
#include "QtPrinters.h"

#include <QBuffer>

#include <map>

#include <gtest/gtest.h>

using namespace kavrel;
using namespace kavrel::placetext;
namespace gz = kavrel::gazetteer;

namespace {

// Sets name and asciiName apart so each test shows which one a function uses: nearLine prints the
// accented name, positionText the ASCII one.
NearbyPlace kandahar(double km, double bearing)
{
    NearbyPlace n;
    n.place.name = QStringLiteral("Kandahār");
    n.place.asciiName = QStringLiteral("Kandahar");
    n.place.countryCode = QStringLiteral("AF");
    n.place.country = QStringLiteral("Afghanistan");
    n.distanceKm = km;
    n.bearingFromPlace = bearing;
    return n;
}

constexpr auto Km = DistanceUnit::Kilometres;
constexpr auto Mi = DistanceUnit::Miles;

} // namespace

TEST(PlaceText, DistancesWholeFromTenOneDecimalBelow)
{
    struct Row {
        double km;
        DistanceUnit unit;
        const char *text;
        bool at;
    } rows[] = {
        {0, Km, "0.0 km", true},       {0.94, Km, "0.9 km", true},     {0.95, Km, "1.0 km", false},
        {1, Km, "1.0 km", false},      {9.94, Km, "9.9 km", false},    {9.95, Km, "10 km", false},
        {10.49, Km, "10 km", false},   {12.4, Km, "12 km", false},     {1234.5, Km, "1235 km", false},
        {0.88, Mi, "0.5 mi", true},    {0.9, Mi, "0.6 mi", false},     {1.609344, Mi, "1.0 mi", false},
        {16.01, Mi, "9.9 mi", false},  {16.02, Mi, "10 mi", false},    {160.9344, Mi, "100 mi", false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(distanceText(r.km, r.unit), QLatin1String(r.text)) << r.km;
        EXPECT_EQ(atPlace(r.km, r.unit), r.at) << r.km;
    }
}

// Each point spans 45 degrees centred on its direction, so N runs from 337.5 up to but not
// including 22.5. Bearings outside 0 to 360 wrap first: -10 reads as 350 (N), -45 as 315 (NW), 810
// as 90 (E).
TEST(PlaceText, EightCompassPointsCentredOnTheirDirection)
{
    struct Row {
        double bearing;
        const char *point;
    } rows[] = {{0, "N"},     {22.49, "N"},  {22.5, "NE"},  {45, "NE"},   {67.5, "E"},    {90, "E"},
                {135, "SE"},  {180, "S"},    {225, "SW"},   {270, "W"},   {315, "NW"},    {337.49, "NW"},
                {337.5, "N"}, {359.99, "N"}, {360, "N"},    {-10, "N"},   {-45, "NW"},    {720 + 90, "E"}};
    for (const Row &r : rows)
        EXPECT_EQ(compassPoint(r.bearing), QLatin1String(r.point)) << r.bearing;
}

// 12.3 km is 7.64 mi, so the mile line says "7.6 mi", and 9.96 km rounds up to "10 km". Within the
// at-place distance, 0.6 km or 0.8 km (0.497 mi), distance and direction are left out; an empty
// country drops the comma and country.
TEST(PlaceText, NearLine)
{
    EXPECT_EQ(nearLine(kandahar(12.3, 44), Km), QStringLiteral("Near: 12 km NE of Kandahār, Afghanistan"));
    EXPECT_EQ(nearLine(kandahar(12.3, 44), Mi), QStringLiteral("Near: 7.6 mi NE of Kandahār, Afghanistan"));
    EXPECT_EQ(nearLine(kandahar(9.96, 181), Km), QStringLiteral("Near: 10 km S of Kandahār, Afghanistan"));
    EXPECT_EQ(nearLine(kandahar(0.6, 300), Km), QStringLiteral("Near: Kandahār, Afghanistan"));
    EXPECT_EQ(nearLine(kandahar(0.8, 300), Mi), QStringLiteral("Near: Kandahār, Afghanistan"));
    NearbyPlace noCountry = kandahar(3, 90);
    noCountry.place.country.clear();
    EXPECT_EQ(nearLine(noCountry, Km), QStringLiteral("Near: 3.0 km E of Kandahār"));
}

// Coordinates go out with four decimals and a hemisphere letter, the time as UTC hours and minutes
// with seconds dropped, so 14:05:59 gives 14:05.
TEST(PlaceText, PositionTextIsAsciiInUtc)
{
    const QDateTime utc(QDate(2026, 3, 1), QTime(14, 5, 59), Qt::UTC);
    EXPECT_EQ(positionText(34.61234, 65.7, kandahar(12.3, 44), Km, utc),
              QStringLiteral("34.6123 N 65.7000 E (12 km NE of Kandahar) at 14:05 UTC"));
    EXPECT_EQ(positionText(34.61234, 65.7, kandahar(0.2, 44), Km, utc), QStringLiteral("34.6123 N 65.7000 E (Kandahar) at 14:05 UTC"));
    // A longitude of -511.20732 is brought back into range as 151.2073 W, and a time carried with
    // a one-hour offset is still written in UTC.
    EXPECT_EQ(positionText(-33.86781, -151.20732 - 360, std::nullopt, Mi, utc.toOffsetFromUtc(3600)),
              QStringLiteral("33.8678 S 151.2073 W at 14:05 UTC"));
    // -0.00001 rounds to zero and is written N, not S.
    EXPECT_EQ(positionText(-0.00001, 179.99999, std::nullopt, Km, utc), QStringLiteral("0.0000 N 180.0000 E at 14:05 UTC"));
    // Whatever the file says, nothing beyond ASCII goes out.
    NearbyPlace odd = kandahar(5, 0);
    // An asciiName still holding non-ASCII characters is folded again: the curly quote becomes a
    // straight one, Ł and ą become L and a.
    odd.place.asciiName = QStringLiteral("Ak”yar Łąka");
    EXPECT_EQ(positionText(1, 2, odd, Km, utc), QStringLiteral("1.0000 N 2.0000 E (5.0 km N of Ak\"yar Laka) at 14:05 UTC"));
    // When no ASCII form remains, the place part is left out altogether rather than printed empty.
    odd.place.asciiName = odd.place.name = QStringLiteral("東京");
    EXPECT_EQ(positionText(1, 2, odd, Km, utc), QStringLiteral("1.0000 N 2.0000 E at 14:05 UTC"));
}

// Keys are lower case with accents stripped, ß as ss and Æ as ae; hyphens and full stops become
// spaces, runs of spaces collapse, leading ones go and one trailing space stays; apostrophes
// vanish; text with no Latin folding passes unchanged.
TEST(PlaceNames, SearchKeysFoldCaseAccentsAndPunctuation)
{
    struct Row {
        const char16_t *text;
        const char *key;
    } rows[] = {{u"Zürich", "zurich"},          {u"ZURICH", "zurich"},         {u"São Paulo", "sao paulo"},
                {u"ŁÓDŹ", "lodz"},              {u"Straße", "strasse"},        {u"Æro Ø", "aero o"},
                {u"Saint-Denis", "saint denis"}, {u"  St.  Louis ", "st louis "}, {u"L’Aquila", "laquila"},
                {u"İstanbul", "istanbul"},      {u"Chişinău", "chisinau"},     {u"Đà Nẵng", "da nang"},
                {u"東京", "東京"},               {u"", ""}};
    for (const Row &r : rows)
        EXPECT_EQ(placeSearchKey(QStringView(r.text)), QByteArray(r.key)) << QString::fromUtf16(r.text).toStdString();
}

// Unlike search keys, case survives; œ becomes oe, and a name with nothing to fold to returns a
// null QString.
TEST(PlaceNames, AsciiNamesKeepCase)
{
    EXPECT_EQ(asciiPlaceName(u"Kandahār"), QStringLiteral("Kandahar"));
    EXPECT_EQ(asciiPlaceName(u"Hœnheim"), QStringLiteral("Hoenheim"));
    EXPECT_EQ(asciiPlaceName(u"Ak”yar"), QStringLiteral("Ak\"yar"));
    EXPECT_EQ(asciiPlaceName(u"Øster Łąka"), QStringLiteral("Oster Laka"));
    EXPECT_EQ(asciiPlaceName(u"東京"), QString());
}

// Builds a 19-column row holding name, ASCII name, latitude, longitude, feature code, country code
// and population at their GeoNames column positions.
TEST(PlaceSources, GeoNamesLinesBecomePlaces)
{
    auto line = [](const char *name, const char *ascii, const char *lat, const char *lon, const char *code,
                   const char *country, const char *pop) {
        return QByteArray("1\t") + name + '\t' + ascii + "\talt\t" + lat + '\t' + lon + "\tP\t" + code + '\t' + country
            + "\t\t01\t\t\t\t" + pop + "\t\t100\tAsia/Kabul\t2020-01-01\n";
    };
    // The blank line, the PPLH line, the unparsable latitude and the short CRLF line all fail to
    // become places, yet only two are counted as skipped.
    QByteArray tsv = line("Kandahār", "Kandahar", "31.61332", "65.71013", "PPLA", "AF", "391190")
        + line("Kabul", "Kabul", "34.52813", "69.17233", "PPLC", "AF", "3043532")
        + line("Old Town", "Old Town", "10", "10", "PPLH", "AF", "5000")
        + line("No Count", "No Count", "10", "10", "PPL", "AF", "") + "\n"
        + line("Bad", "Bad", "north", "10", "PPL", "AF", "1") + "too\tfew\tcolumns\r\n";
    QBuffer in(&tsv);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Starting at -1 shows that the reader writes the count.
    int skipped = -1;
    const auto places = gz::readGeoNamesCities(in, &skipped);
    EXPECT_EQ(skipped, 2);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].name, QStringLiteral("Kandahār"));
    EXPECT_EQ(places[0].asciiName, QStringLiteral("Kandahar"));
    EXPECT_EQ(places[0].country, QByteArray("AF"));
    EXPECT_DOUBLE_EQ(places[0].latitude, 31.61332);
    EXPECT_DOUBLE_EQ(places[0].longitude, 65.71013);
    EXPECT_EQ(places[0].population, 391190u);
    EXPECT_FALSE(places[0].capital);
    // Only the PPLC line is a capital, and an empty population column reads as 0.
    EXPECT_TRUE(places[1].capital);
    EXPECT_EQ(places[2].population, 0u);
}

// The expected map shows the choice: abbreviations such as UK, USA and US are passed over, Congo,
// shared by CG and CD, gives way to each code's full name, and the ", Republic of" tail is cut
// from Moldova while "Virgin Islands, British" keeps its comma.
TEST(PlaceSources, CountryNamesShortButUnambiguous)
{
    const QByteArray json = R"({"locale":"en","countries":{
        "AF":"Afghanistan",
        "IR":["Islamic Republic of Iran","Iran"],
        "GB":["United Kingdom","UK","Great Britain"],
        "US":["United States of America","United States","USA","US"],
        "CG":["Republic of the Congo","Congo"],
        "CD":["Democratic Republic of the Congo","Congo"],
        "MD":"Moldova, Republic of",
        "TW":["Taiwan, Province of China","Taiwan"],
        "VG":"Virgin Islands, British",
        "XK":"Kosovo"}})";
    // A std::map makes the comparison independent of the order the names are returned in.
    std::map<QByteArray, QString> names;
    for (const gz::CountryInput &c : gz::readCountryNames(json))
        names[c.code] = c.name;
    const std::map<QByteArray, QString> want = {
        {"AF", "Afghanistan"}, {"IR", "Iran"}, {"GB", "United Kingdom"}, {"US", "United States"},
        {"CG", "Republic of the Congo"}, {"CD", "Democratic Republic of the Congo"}, {"MD", "Moldova"},
        {"TW", "Taiwan"}, {"VG", "Virgin Islands, British"}, {"XK", "Kosovo"}};
    EXPECT_EQ(names, want);
    // Input that is not JSON yields an empty list.
    EXPECT_TRUE(gz::readCountryNames("not json").empty());
}
