#pragma once

#include <QDateTime>

namespace kavrel {

// The sun's geometric elevation above the horizon in degrees (no refraction) at `when` seen
// from `latitude`, `longitude` (degrees, north and east positive), by the NOAA
// solar-position equations: good to well under a minute of time from 1900 to 2100.
double sunElevation(const QDateTime &when, double latitude, double longitude);

// Where the sun's centre is at civil dusk and dawn, and at sunrise and sunset as almanacs
// give them (the upper limb on the horizon with average refraction).
inline constexpr double CivilTwilightElevation = -6.0;
inline constexpr double SunriseElevation = -0.833;

} // namespace kavrel
