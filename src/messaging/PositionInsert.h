#pragma once

#include "Records.h"

#include <QString>
#include <functional>
#include <optional>

namespace kavrel {

class Clock;
class Gazetteer;
class TextMessaging;

// Reporting › Insert My Position: where the unit is, as text the R72 carries unchanged
// ("34.6123 N 65.7000 E (12 km NE of Kandahar) at 14:05 UTC"), put into the compose box.
class PositionInsert {
public:
    // `places` may be null or without data: the text then names no place. `unitsKM` is
    // GENERAL/UnitsKM as the status list shows it.
    PositionInsert(TextMessaging &text, const DeviceStatus &status, const GpsFix &fix, const Gazetteer *places,
                   const Clock &clock, std::function<bool()> unitsKM);

    // The unit's position now; nothing without a current fix (a valid one from a unit that
    // still answers).
    std::optional<QString> positionText() const;

    // Puts the position in place of the box's characters from..to (the caret when they are
    // equal). The caret after it, or nothing when nothing was put in: then the compose note
    // says why. A position that does not fit is left out whole, never cut.
    std::optional<int> insertMyPosition(int from, int to);

private:
    TextMessaging &m_text;
    const DeviceStatus &m_status;
    const GpsFix &m_fix;
    const Gazetteer *m_places;
    const Clock &m_clock;
    std::function<bool()> m_unitsKM;
};

} // namespace kavrel
