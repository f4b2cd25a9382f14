/*
 * Keeps a sorted list of status lines for the R72 link, network, alarm, buffer, GPS, nearest place
 * and battery, and signals each change so a view can mirror it. updateStatus runs one draw step
 * per line group, most inside guarded so an exception in one step is reported and the others still
 * run. Each step compares the device values with m_cache and returns early when nothing it shows
 * has changed; otherwise it ends in draw or remove, which edit m_lines, set m_redrawn and emit
 * per-line signals. The device line runs first because a link change turns on reset for every
 * later step.
 */
#include "StatusList.h"

#include "Gazetteer.h"
#include "PlaceText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kavrel {

namespace {

// Each prefix names one line: draw and remove find a line by it, while the line's sort key fixes
// its place in the list.
const QString R72 = QStringLiteral("R72:");
const QString Network = QStringLiteral("Network:");
const QString Alarm = QStringLiteral("Alarm:");
const QString Buffer = QStringLiteral("Buffer:");
const QString Gps = QStringLiteral("GPS:");
const QString Speed = QStringLiteral("Speed:");
const QString Altitude = QStringLiteral("Altitude:");
const QString Heading = QStringLiteral("Heading:");
const QString Battery = QStringLiteral("Battery:");
const QString Near = QStringLiteral("Near:");
// Appended to the alarm caption when the alarm is acknowledged; drawAlarm cuts it off before
// reusing a caption.
const QString AckSuffix = QStringLiteral(" (ACK Received)");

// Nearest whole number, an exact half to the even neighbour, as a 16-bit integer.
qint16 nearest16(double value)
{
    const double r = std::nearbyint(value);
    // The negated test also catches NaN, which fails both comparisons; the range_error then
    // reaches guarded, and the line keeps its old text.
    if (!(r >= -32768 && r <= 32767))
        throw std::range_error("Overflow");
    return qint16(r);
}

// Format "000": at least three digits, the sign in front.
QString threeDigits(int value)
{
    // For example, -7 gives "-007", 45 gives "045" and 1234 stays "1234".
    const QString digits = QString::number(std::abs(value)).rightJustified(3, u'0');
    return value < 0 ? u'-' + digits : digits;
}

const char *sector(int degrees)
{
    // The table has eight entries, so compassSector's result must lie in 0 to 7.
    static const char *const names[] = {" (N)", " (NE)", " (E)", " (SE)", " (S)", " (SW)", " (W)", " (NW)"};
    return names[compassSector(degrees)];
}

// Format "0.0". Rounds the value as written in decimal, half away from zero, so 12.45 V
// (stored as 12.4499998) shows 12.5 as the user would expect.
QString oneDecimal(float value)
{
    char buf[64];
    // Without a precision, to_chars gives the shortest decimal that reads back as the same float,
    // so 12.45f prints "12.45" and not its binary expansion.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    // Infinity, NaN or a buffer too small fall back to Qt's own formatting.
    if (ec != std::errc() || !std::isfinite(value))
        return QString::number(value);
    std::string text(buf, end);
    const bool negative = text.front() == '-';
    if (negative)
        text.erase(0, 1);
    const auto point = text.find('.');
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // digits is the integer part followed by the first decimal, so the rounding works on one
    // string: "12.45" gives "124", and a value printed without a point gets "0" as its decimal.
    std::string digits = text.substr(0, point) + (fraction.empty() ? '0' : fraction[0]);
    // A second decimal of 5 or more carries into the first, rippling through nines: "99.96" gives
    // digits "999", then "000" with a 1 put in front, "1000", which prints as 100.0.
    if (fraction.size() > 1 && fraction[1] >= '5') {
        auto i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(0, 1, '1');
        else
            ++digits[i - 1];
    }
    // A negative value that rounds to zero, such as -0.04, prints as "0.0" without a sign.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero ? "-" : "") + digits.substr(0, digits.size() - 1) + '.' + digits.back();
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

StatusList::StatusList(const DeviceStatus &status, GpsFix &fix, const LinkView &link,
                       std::function<void(const QString &)> report, const Gazetteer *places, QObject *parent)
    : QObject(parent), m_status(status), m_fix(fix), m_link(link), m_report(std::move(report)), m_places(places)
{
}

// Empty when no line has this prefix.
QString StatusList::caption(const QString &prefix) const
{
    for (const StatusLine &line : m_lines) {
        if (line.prefix == prefix)
            return line.caption;
    }
    return {};
}

// Runs one step and turns a std::exception into an error report, so one failing line does not stop
// the others; exceptions of other types are not caught here.
template <typename Step> void StatusList::guarded(Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        if (m_report)
            m_report(QStringLiteral("<ERROR> updateStatus (%1)").arg(QString::fromLocal8Bit(e.what())));
    }
}

void StatusList::updateStatus(bool reset)
{
    // Both flags start fresh each update: m_redrawn records whether any line changed, and
    // m_redrawAll makes draw emit lines that read as before.
    m_redrawn = false;
    m_redrawAll = reset;
    // The lambda passes the local reset by reference, so a link change found here makes every
    // later step redraw its line.
    guarded([&] { drawDevice(reset); });
    if (m_status.connected) {
        guarded([&] { drawNetwork(reset); });
        guarded([&] { drawAlarm(reset); });
        guarded([&] { drawBuffer(reset); });
        // Not wrapped: drawGps guards each of its four lines itself, so a speed that fails still
        // lets the altitude and heading lines draw.
        drawGps(reset);
        guarded([&] { drawNear(reset); });
        guarded([&] { drawBattery(reset); });
    }
    if (m_redrawn)
        guarded([&] { emit renderFinished(); });
}

void StatusList::drawDevice(bool &reset)
{
    // Only whether the countdown is zero matters here, so a countdown that merely ticks down
    // leaves the line alone.
    const bool sighted = m_link.sightedCountdown != 0;
    const bool wasSighted = m_cache.sightedCountdown != 0;
    const bool linkChanged = reset || m_link.connectedSSID != m_cache.connectedSSID
                             || m_status.connected != m_cache.connected || m_link.radioState != m_cache.radioState
                             || sighted != wasSighted;
    // The network the R72 names is part of this line's caption: a change redraws the line.
    const bool viaChanged = m_status.connected
                            && (m_status.viaText != m_cache.viaText || m_status.viaDetail != m_cache.viaDetail);
    if (!linkChanged && !viaChanged)
        return;
    m_cache.viaText = m_status.viaText;
    m_cache.viaDetail = m_status.viaDetail;

    // A change of via alone only recaptions this line; a link change also rebuilds the list and
    // sets the background.
    if (linkChanged) {
        m_cache.connectedSSID = m_link.connectedSSID;
        m_cache.connected = m_status.connected;
        m_cache.radioState = m_link.radioState;
        m_cache.sightedCountdown = m_link.sightedCountdown;
        // A new link state rebuilds the whole list.
        reset = true;
        m_redrawAll = true;
        // With the link lost the list is emptied and the other steps are skipped, so only the R72
        // line drawn below remains.
        if (!m_status.connected) {
            m_lines.clear();
            emit allLinesRemoved();
        }
    }

    QString text;
    Rgb background;
    const QString ssid = m_link.connectedSSID.isEmpty() ? QString() : u' ' + m_link.connectedSSID;
    if (m_status.connected) {
        text = QStringLiteral("R72: Connected");
        if (!m_status.viaText.isEmpty())
            text += QStringLiteral(" via ") + m_status.viaText;
        if (!m_status.viaDetail.isEmpty())
            text += QStringLiteral(" (") + m_status.viaDetail + u')';
        background = ConnectedBackground;
    } else if (m_link.sightedCountdown < 1 && m_link.radioState == RadioState::Connected) {
        text = QStringLiteral("R72: Searching") + ssid + QStringLiteral("...");
        background = SearchingBackground;
    } else if (m_link.sightedCountdown < 1) {
        text = QStringLiteral("R72: Not Found");
        background = NotFoundBackground;
    } else {
        text = QStringLiteral("R72: Found") + ssid + QStringLiteral(". Trying to connect...");
        background = SearchingBackground;
    }
    if (linkChanged) {
        m_background = background;
        emit backgroundChanged(background);
    }
    // Sort key "00" keeps this line first.
    draw(R72, QStringLiteral("00"), text);
}

void StatusList::drawNetwork(bool reset)
{
    // The raw networkType is cached and compared; a value network() does not name shows its raw
    // number in brackets.
    if (!reset && m_status.networkType == m_cache.networkType)
        return;
    m_cache.networkType = m_status.networkType;

    QString name;
    switch (m_status.network()) {
    case NetworkType::None: name = QStringLiteral("None Available"); break;
    case NetworkType::Satellite: name = QStringLiteral("Satellite"); break;
    case NetworkType::Radio: name = QStringLiteral("Radio"); break;
    case NetworkType::Cellular: name = QStringLiteral("Cellular"); break;
    case NetworkType::Globalstar: name = QStringLiteral("Globalstar"); break;
    case NetworkType::Iridium: name = QStringLiteral("Iridium"); break;
    case NetworkType::WiFi: name = QStringLiteral("Wi-Fi"); break;
    default: name = QStringLiteral("Available (%1)").arg(m_status.networkType);
    }
    draw(Network, QStringLiteral("01"), QStringLiteral("Network: ") + name);
}

void StatusList::drawAlarm(bool reset)
{
    // State and acknowledgement are both cached, since either one changes the text.
    if (!reset && m_status.alarmState == m_cache.alarmState && m_status.alarmAck == m_cache.alarmAck)
        return;
    m_cache.alarmState = m_status.alarmState;
    m_cache.alarmAck = m_status.alarmAck;

    const AlarmState a = m_status.shownAlarm();
    QString text;
    bool active = false;
    switch (a) {
    case AlarmState::Off: text = QStringLiteral("Alarm: Off"); break;
    case AlarmState::Cancelled: text = QStringLiteral("Alarm: Cancelled"); break;
    case AlarmState::ActiveSilenced: text = QStringLiteral("Alarm: Active (Silenced)"); active = true; break;
    case AlarmState::Active: text = QStringLiteral("Alarm: Active"); active = true; break;
    default:
        // No caption of its own: the line keeps its text, without a previous suffix so
        // that it is not doubled.
        text = caption(Alarm);
        if (text.endsWith(AckSuffix))
            text.chop(AckSuffix.size());
        if (text.isEmpty())
            text = Alarm;
    }
    // The suffix goes on every shown state but Off, including a kept caption whose old suffix was
    // just cut.
    if (a != AlarmState::Off && m_status.alarmAcknowledged())
        text += AckSuffix;
    draw(Alarm, QStringLiteral("02"), text, active, active ? AlarmColour : TextColour);
}

void StatusList::drawBuffer(bool reset)
{
    if (!reset && m_status.bufferCount == m_cache.bufferCount)
        return;
    m_cache.bufferCount = m_status.bufferCount;

    // A count of zero or below reads as all data sent.
    const qint16 n = m_status.bufferCount;
    QString text;
    if (n < 1)
        text = QStringLiteral("Buffer: Data sent OK");
    else if (n == 1)
        text = QStringLiteral("Buffer: 1 packet waiting");
    else
        text = QStringLiteral("Buffer: %1 packets waiting").arg(n);
    draw(Buffer, QStringLiteral("06"), text);
}

void StatusList::drawGps(bool reset)
{
    // This step follows the fix's own changed flag instead of a cached copy.
    if (!reset && !m_fix.changed)
        return;
    // Cleared first: a line that cannot be drawn waits for the next change instead of
    // failing on every tick.
    m_fix.changed = false;
    const GpsFix &f = m_fix;
    const QString unavailable = QStringLiteral("Unavailable");

    guarded([&] {
        QString text;
        if (f.antennaShort)
            text = QStringLiteral("GPS: Antenna short circuit");
        else if (f.valid && f.satellites == 1)
            text = QStringLiteral("GPS: OK (1 satellite)");
        else if (f.valid)
            text = QStringLiteral("GPS: OK (%1 satellites)").arg(f.satellites);
        else
            text = QStringLiteral("GPS: Scanning");
        draw(Gps, QStringLiteral("07"), text);
    });
    guarded([&] {
        QString text = QStringLiteral("Speed: ");
        // Speed times 1.852 gives km/h, and that divided by 1.6 gives mph: 10 gives 18.52, shown
        // as 19 km/h, or 11.575, shown as 12 mph.
        if (!f.valid)
            text += unavailable;
        else if (m_unitsKM)
            text += QString::number(nearest16(f.speed * 1.852)) + QStringLiteral(" km/h");
        else
            text += QString::number(nearest16(f.speed * 1.852 / 1.6)) + QStringLiteral(" mph");
        draw(Speed, QStringLiteral("08"), text);
    });
    guarded([&] {
        QString text = QStringLiteral("Altitude: ");
        // Metres are shown as QString::number gives them; feet go through nearest16, so 100 metres
        // shows as 328 feet.
        if (!f.valid)
            text += unavailable;
        else if (m_unitsKM)
            text += QString::number(f.altitude) + QStringLiteral(" metres");
        else
            text += QString::number(nearest16(f.altitude * 3.28)) + QStringLiteral(" feet");
        draw(Altitude, QStringLiteral("09"), text);
    });
    guarded([&] {
        QString text = QStringLiteral("Heading: ");
        if (!f.valid)
            text += unavailable;
        else
            text += threeDigits(f.heading) + QLatin1String(sector(f.heading));
        draw(Heading, QStringLiteral("10"), text);
    });
}

void StatusList::drawBattery(bool reset)
{
    // The volts are compared exactly, so any change in the float redraws the line.
    if (!reset && m_status.batteryVolts == m_cache.batteryVolts)
        return;
    m_cache.batteryVolts = m_status.batteryVolts;
    draw(Battery, QStringLiteral("30"),
         QStringLiteral("Battery: ") + oneDecimal(m_status.batteryVolts) + QStringLiteral(" Volts"));
}

void StatusList::drawNear(bool reset)
{
    // Without a fix or a gazetteer the line goes and the cache is cleared, so a returning fix
    // always looks the place up again.
    if (!m_fix.valid || !m_places) {
        m_cache.nearKnown = false;
        m_cache.nearCaption.clear();
        remove(Near);
        return;
    }
    // Five calls a second: the place is looked up again only when the unit has moved.
    const bool moved = !m_cache.nearKnown || m_fix.latitude != m_cache.nearLatitude
                       || m_fix.longitude != m_cache.nearLongitude || m_unitsKM != m_cache.nearUnitsKM;
    // A reset with an unmoved unit redraws the cached caption without a new lookup.
    if (!moved && !reset)
        return;
    if (moved) {
        m_cache.nearKnown = true;
        m_cache.nearLatitude = m_fix.latitude;
        m_cache.nearLongitude = m_fix.longitude;
        m_cache.nearUnitsKM = m_unitsKM;
        const std::optional<NearbyPlace> near = m_places->nearest(m_fix.latitude, m_fix.longitude);
        m_cache.nearCaption = near ? placetext::nearLine(*near, m_unitsKM ? placetext::DistanceUnit::Kilometres
                                                                          : placetext::DistanceUnit::Miles)
                                   : QString();
    }
    if (m_cache.nearCaption.isEmpty())
        remove(Near);
    else
        draw(Near, QStringLiteral("071"), m_cache.nearCaption);
}

void StatusList::remove(const QString &prefix)
{
    const auto it = std::find_if(m_lines.begin(), m_lines.end(),
                                 [&](const StatusLine &line) { return line.prefix == prefix; });
    // A line that is not there is no change: m_redrawn stays as it was and no signal goes out.
    if (it == m_lines.end())
        return;
    m_lines.erase(it);
    m_redrawn = true;
    emit lineRemoved(prefix);
}

void StatusList::draw(const QString &prefix, const QString &sortKey, const QString &caption, bool bold,
                      Rgb colour)
{
    auto it = std::find_if(m_lines.begin(), m_lines.end(),
                           [&](const StatusLine &line) { return line.prefix == prefix; });
    if (it == m_lines.end()) {
        // upper_bound keeps m_lines sorted by sort key and puts a new line after any with an equal
        // key.
        const auto at = std::upper_bound(m_lines.begin(), m_lines.end(), sortKey,
                                         [](const QString &key, const StatusLine &line) { return key < line.sortKey; });
        // The new line starts with an empty caption and is filled below, so it is always emitted.
        it = m_lines.insert(at, StatusLine{prefix, sortKey, {}, false, TextColour});
    } else if (!m_redrawAll && it->sortKey == sortKey && it->caption == caption && it->bold == bold
               && it->colour == colour) {
        // A line that reads as it did (the GPS lines at each new second, most often) is not
        // drawn again.
        return;
    }
    it->sortKey = sortKey;
    it->caption = caption;
    it->bold = bold;
    it->colour = colour;
    m_redrawn = true;
    emit lineRedrawn(*it);
}

} // namespace kavrel
