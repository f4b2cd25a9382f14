/*
 * Holds the unit's self-reported state, encodes it as the "n" status and "i" input text packets,
 * and applies the Emergency command to the alarm state.
 */
#include "r72sim/UnitStatus.h"

#include "r72sim/Wire.h"

namespace kavrel::sim {

bool UnitStatus::applyEmergencyCommand(const QByteArray &value)
{
    const auto v = wire::number(value);
    // A value that does not parse gives nullopt, which matches neither 6 nor 0, so the call
    // returns false and the state is unchanged.
    if (v == 6) {
        m_alarm = AlarmActive;
        return true;
    }
    if (v == 0) {
        // Both active and silenced alarms become cancelled; any other state becomes off.
        m_alarm = (m_alarm == AlarmActive || m_alarm == AlarmSilenced) ? AlarmCancelled : AlarmOff;
        return true;
    }
    return false;
}

QByteArray UnitStatus::statusReport(bool receiving, bool transmitting) const
{
    // On the wire "$" stands for a blank.
    QByteArray via = wire::fieldText(m_via);
    // fieldText has already stripped the framing bytes, so only blanks need replacing.
    via.replace(' ', '$');
    return wire::textPacket({"n", QByteArray::number(m_network), QByteArray::number(m_alarm),
                             QByteArray::number(m_ack ? AckValue : 0), receiving ? "1" : "0",
                             transmitting ? "1" : "0", QByteArray::number(m_buffer), via,
                             QByteArray::number(m_detail[0]), QByteArray::number(m_detail[1]),
                             QByteArray::number(m_detail[2])});
}

QByteArray UnitStatus::inputReport() const
{
    QByteArrayList fields{"i"};
    // 12 flags, 3 levels and the battery make 16 fields after "i"; the brace initialiser sets only
    // the first flag true.
    for (bool f : m_inputFlags)
        fields << (f ? "1" : "0");
    for (int level : m_levels)
        fields << QByteArray::number(level);
    fields << QByteArray::number(m_battery);
    return wire::textPacket(fields);
}

QString UnitStatus::viaTextFor(int networkType)
{
    switch (networkType) {
    case 0: return QString();
    case 1: return QStringLiteral("Satellite");
    case 3: return QStringLiteral("Radio");
    case 11: return QStringLiteral("Cellular");
    case 12: return QStringLiteral("Globalstar");
    case 14: return QStringLiteral("Iridium SBD");
    case 19: return QStringLiteral("Wi-Fi");
    // Unlisted types get a generic name; for example 7 gives "Network 7".
    default: return QStringLiteral("Network ") + QString::number(networkType);
    }
}

} // namespace kavrel::sim
