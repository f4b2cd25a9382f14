/*
 * Parses the GeoNames cities dump into PlaceInput records and the country-name JSON into
 * CountryInput records, both of which feed buildGazetteer. The city reader goes line by line: it
 * rejects malformed rows and quietly drops places whose feature code marks them as no longer
 * inhabited. The country reader works in two passes. The first picks a short alias for each code,
 * and the second falls back to the official name where aliases collide and cuts inverted "X,
 * Republic of" names. The two readers share no state.
 */
#include "PlaceSources.h"

#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavrel::gazetteer {

namespace {

// Zero-based indices into the tab-split fields. A line is only parsed when it has exactly
// ColumnCount fields.
enum Column { Name = 1, AsciiName = 2, Latitude = 4, Longitude = 5, FeatureCode = 7, Country = 8, Population = 14,
              ColumnCount = 19 };

bool noLongerInhabited(const QByteArray &featureCode)
{
    return featureCode == "PPLH" || featureCode == "PPLQ" || featureCode == "PPLW" || featureCode == "PPLCH";
}

} // namespace

// A line counts as bad if it has the wrong field count, an unparsable latitude, longitude or
// population, an empty name, a country code that is not two bytes, or a coordinate out of range.
// Uninhabited places are dropped without being counted.
std::vector<PlaceInput> readGeoNamesCities(QIODevice &in, int *skipped)
{
    std::vector<PlaceInput> out;
    int bad = 0;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        // The two chops together strip CRLF as well as LF endings, so "x\r\n" becomes "x".
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        // latOk and lonOk start false so that a line with the wrong column count fails the check
        // below. popOk starts true because an empty population column is allowed and leaves the
        // population at 0.
        bool latOk = false, lonOk = false, popOk = true;
        PlaceInput p;
        if (f.size() == ColumnCount) {
            p.name = QString::fromUtf8(f[Name]).trimmed();
            p.asciiName = QString::fromUtf8(f[AsciiName]).trimmed();
            p.latitude = f[Latitude].toDouble(&latOk);
            p.longitude = f[Longitude].toDouble(&lonOk);
            p.country = f[Country];
            if (!f[Population].isEmpty())
                p.population = f[Population].toUInt(&popOk);
            p.capital = f[FeatureCode] == "PPLC";
        }
        if (!latOk || !lonOk || !popOk || p.name.isEmpty() || p.country.size() != 2 || std::abs(p.latitude) > 90
            || std::abs(p.longitude) > 180) {
            ++bad;
            continue;
        }
        // Reached only when all 19 fields were present, so f[FeatureCode] is in range here.
        if (!noLongerInhabited(f[FeatureCode]))
            out.push_back(std::move(p));
    }
    // The skipped count is optional, so it is written only through a non-null pointer.
    if (skipped)
        *skipped = bad;
    return out;
}

// Unparsable JSON or a missing "countries" object yields an empty result. Entries whose key is not
// two characters, or whose first name is empty, are skipped.
std::vector<CountryInput> readCountryNames(const QByteArray &json)
{
    const QJsonObject all = QJsonDocument::fromJson(json).object().value("countries").toObject();
    std::vector<CountryInput> out;
    QHash<QString, int> uses;
    std::vector<QString> officials;
    for (auto it = all.begin(); it != all.end(); ++it) {
        QStringList names;
        if (it.value().isArray()) {
            for (const QJsonValue &v : it.value().toArray())
                names << v.toString();
        } else {
            names << it.value().toString();
        }
        if (it.key().size() != 2 || names.isEmpty() || names.first().isEmpty())
            continue;
        // The best name is the shortest non-empty alias contained in the official name. For
        // example, ["Islamic Republic of Iran", "Iran"] gives "Iran", and the check is
        // case-sensitive.
        QString best = names.first();
        for (const QString &alias : names.mid(1))
            if (!alias.isEmpty() && alias.size() < best.size() && names.first().contains(alias))
                best = alias;
        // officials runs parallel to out by index, so the second pass can restore the official
        // name.
        officials.push_back(names.first());
        out.push_back({it.key().toLatin1(), best});
        ++uses[best];
    }
    // The second pass runs only after every alias has been counted, so that when two codes chose
    // the same alias, both get their official names back.
    for (size_t i = 0; i < out.size(); ++i) {
        QString &name = out[i].name;
        if (uses.value(name) > 1)
            name = officials[i];
        // For "Moldova, Republic of" the comma is at 7 and the name ends with " of", so it is
        // truncated to "Moldova". The cut is applied after the collision fallback, so it also
        // applies to a restored official name.
        const qsizetype comma = name.indexOf(QStringLiteral(", "));
        if (comma > 0 && name.endsWith(QStringLiteral(" of")))
            name.truncate(comma);
    }
    return out;
}

} // namespace kavrel::gazetteer
