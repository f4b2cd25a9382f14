/*
 * Turns the current GPS fix into a position text and puts it into the compose box. positionText
 * refuses a fix that is invalid or comes from a unit that is not connected, picks the distance
 * unit, asks the gazetteer for the nearest place when one is given, and stamps the text with the
 * clock's UTC time. insertMyPosition first checks that the box takes text, then inserts over the
 * selection, and gives the reason for any failure in the compose note.
 */
#include "PositionInsert.h"

#include "Clock.h"
#include "Gazetteer.h"
#include "PlaceText.h"
#include "TextMessaging.h"

#include <algorithm>

namespace kavrel {

PositionInsert::PositionInsert(TextMessaging &text, const DeviceStatus &status, const GpsFix &fix,
                               const Gazetteer *places, const Clock &clock, std::function<bool()> unitsKM)
    : m_text(text), m_status(status), m_fix(fix), m_places(places), m_clock(clock), m_unitsKM(std::move(unitsKM))
{
}

std::optional<QString> PositionInsert::positionText() const
{
    // The last report of a unit that no longer answers is where it was, not where it is.
    if (!m_fix.valid || !m_status.connected)
        return std::nullopt;
    // A missing units callback counts as kilometres; only a callback that returns false picks
    // miles.
    const auto unit = !m_unitsKM || m_unitsKM() ? placetext::DistanceUnit::Kilometres : placetext::DistanceUnit::Miles;
    const std::optional<NearbyPlace> near =
        m_places ? m_places->nearest(m_fix.latitude, m_fix.longitude) : std::nullopt;
    return placetext::positionText(m_fix.latitude, m_fix.longitude, near, unit, m_clock.nowUtc());
}

std::optional<int> PositionInsert::insertMyPosition(int from, int to)
{
    if (!m_text.composeEnabled())
        return std::nullopt;
    const std::optional<QString> text = positionText();
    if (!text) {
        m_text.showNote(QStringLiteral("No GPS fix"));
        return std::nullopt;
    }
    const std::optional<int> caret = m_text.insertText(from, to, *text);
    if (!caret) {
        // A negative room is shown as 0, so the note never reports fewer than no characters left.
        const int room = std::max(m_text.room(from, to), 0);
        m_text.showNote(QStringLiteral("No room for the position (%1 characters, %2 left)").arg(text->size()).arg(room));
    }
    return caret;
}

} // namespace kavrel
