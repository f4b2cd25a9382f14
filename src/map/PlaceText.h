#pragma once

#include "Gazetteer.h"

#include <QDateTime>
#include <QString>
#include <optional>

// How the unit's position is put in words from the gazetteer: the status list's Near line
// and the position text for a message.
namespace kavrel::placetext {

enum class DistanceUnit { Kilometres, Miles };

// "12 km", "9.9 km", "0.6 mi": whole numbers from 10 up, one decimal below.
QString distanceText(double km, DistanceUnit unit);
// The eight-point compass direction of a bearing in degrees: "N", "NE", ... "NW".
QString compassPoint(double bearing);
// Close enough to say "at" the place: under 1 km, or 0.6 mi in miles (the distance as it
// would be shown, so a shown distance is never below those).
bool atPlace(double km, DistanceUnit unit);

// "Near: 12 km NE of Kandahar, Afghanistan", or "Near: Kandahar, Afghanistan" at the place.
QString nearLine(const NearbyPlace &near, DistanceUnit unit);

// "34.6123 N 65.7000 E (12 km NE of Kandahar) at 14:05 UTC", ASCII only: the place by its
// ASCII name, "(Kandahar)" at the place, no brackets without a place or one with no ASCII name.
QString positionText(double latitude, double longitude, const std::optional<NearbyPlace> &near,
                     DistanceUnit unit, const QDateTime &time);

} // namespace kavrel::placetext
