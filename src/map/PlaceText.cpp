/*
 * Turns distances, bearings and coordinates into the texts that placetext declares. A distance is
 * rounded once, in the chosen unit, and both its display and the at-place test use that rounded
 * value, so the two never disagree. nearLine names the place with its country, and positionText
 * builds an ASCII line of coordinates, an optional place and the UTC time.
 */
#include "PlaceText.h"

#include "MapGeometry.h"
#include "PlaceNames.h"

#include <cmath>

namespace kavrel::placetext {

namespace {

double inUnit(double km, DistanceUnit unit)
{
    return unit == DistanceUnit::Miles ? km / geo::KmPerMile : km;
}

// Tenths of the distance as shown: whole numbers from 10 up.
qint64 shownTenths(double km, DistanceUnit unit)
{
    const qint64 tenths = std::llround(inUnit(km, unit) * 10);
    // At ten and above the value is rounded again from the unit value: 9.96 km gives 100 tenths,
    // then llround(9.96) * 10 = 100 and "10 km"; 12.4 km gives 124 tenths, then 120.
    return tenths >= 100 ? std::llround(inUnit(km, unit)) * 10 : tenths;
}

QString coordinate(double value, char positive, char negative)
{
    // The hemisphere of the value as shown, so that a value rounding to zero says N or E.
    const QString digits = QString::number(std::abs(value), 'f', 4);
    // -0.00004 prints as "0.0000", so it gets N rather than S.
    const bool zero = digits == QLatin1String("0.0000");
    return digits + ' ' + QLatin1Char(value < 0 && !zero ? negative : positive);
}

} // namespace

QString distanceText(double km, DistanceUnit unit)
{
    const qint64 tenths = shownTenths(km, unit);
    // From 100 tenths up the value is a multiple of ten, so the integer division is exact.
    const QString number = tenths >= 100 ? QString::number(tenths / 10) : QString::number(tenths / 10.0, 'f', 1);
    return number + (unit == DistanceUnit::Miles ? QStringLiteral(" mi") : QStringLiteral(" km"));
}

QString compassPoint(double bearing)
{
    static const char *const Points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    double b = std::fmod(bearing, 360.0);
    if (b < 0)
        b += 360;
    // Adding half a sector before flooring centres each point on its bearing: 22.4 gives 0.998 and
    // N, 22.5 gives 1.0 and NE, and 350 gives 8.28, floored to 8, and 8 % 8 is N.
    return QLatin1String(Points[int(std::floor(b / 45 + 0.5)) % 8]);
}

bool atPlace(double km, DistanceUnit unit)
{
    // The test uses shown tenths: 0.95 km rounds to 10 and shows "1.0 km", so it is not at the
    // place, while 0.94 km rounds to 9 and is.
    return shownTenths(km, unit) < (unit == DistanceUnit::Miles ? 6 : 10);
}

QString nearLine(const NearbyPlace &near, DistanceUnit unit)
{
    const QString where = near.place.country.isEmpty() ? near.place.name : near.place.name + QStringLiteral(", ") + near.place.country;
    if (atPlace(near.distanceKm, unit))
        return QStringLiteral("Near: ") + where;
    return QStringLiteral("Near: %1 %2 of %3").arg(distanceText(near.distanceKm, unit), compassPoint(near.bearingFromPlace), where);
}

QString positionText(double latitude, double longitude, const std::optional<NearbyPlace> &near,
                     DistanceUnit unit, const QDateTime &time)
{
    // std::remainder brings the longitude into -180..180, so 190 becomes -170 and is shown as W.
    QString text = coordinate(latitude, 'N', 'S') + ' ' + coordinate(std::remainder(longitude, 360.0), 'E', 'W');
    // The file's ASCII names are ASCII already; this keeps the promise whatever the file holds.
    const QString name = near ? asciiPlaceName(near->place.asciiName.isEmpty() ? near->place.name : near->place.asciiName) : QString();
    if (!name.isEmpty()) {
        if (atPlace(near->distanceKm, unit))
            text += QStringLiteral(" (%1)").arg(name);
        else
            text += QStringLiteral(" (%1 %2 of %3)").arg(distanceText(near->distanceKm, unit), compassPoint(near->bearingFromPlace), name);
    }
    // The time is converted to UTC before formatting so it matches the " UTC" suffix whatever zone
    // the QDateTime carries.
    return text + QStringLiteral(" at ") + time.toUTC().toString(QStringLiteral("HH:mm")) + QStringLiteral(" UTC");
}

} // namespace kavrel::placetext
