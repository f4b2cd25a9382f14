#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace kavrel::sim {

// What the unit reports about itself in its Status and Input reports, and its alarm.
class UnitStatus {
public:
    enum AlarmState { AlarmOff = 0, AlarmCancelled = 3, AlarmSilenced = 5, AlarmActive = 6 };
    static constexpr int AckValue = 5;

    int networkType() const { return m_network; }
    void setNetworkType(int n) { m_network = n; }
    int alarmState() const { return m_alarm; }
    void setAlarmState(int s) { m_alarm = s; }
    bool alarmAcknowledged() const { return m_ack; }
    void setAlarmAcknowledged(bool on) { m_ack = on; }
    int bufferCount() const { return m_buffer; }
    void setBufferCount(int n) { m_buffer = n; }
    QString viaText() const { return m_via; }
    // The name a unit reports for a network type ("" for none).
    static QString viaTextFor(int networkType);
    void setViaText(const QString &text) { m_via = text; }
    std::array<int, 3> viaDetail() const { return m_detail; }
    void setViaDetail(const std::array<int, 3> &d) { m_detail = d; }
    int batteryHundredths() const { return m_battery; }
    void setBatteryHundredths(int v) { m_battery = v; }

    // The program's Emergency command: "6" raises the alarm; "0" cancels an active one
    // (state 3) and clears any other state to 0. False for other values.
    bool applyEmergencyCommand(const QByteArray &value);

    // "n" with the receive and transmit activity flags the caller knows of.
    QByteArray statusReport(bool receiving, bool transmitting) const;
    QByteArray inputReport() const;

private:
    int m_network = 14; // Iridium
    int m_alarm = AlarmOff;
    bool m_ack = false;
    int m_buffer = 0;
    QString m_via = QStringLiteral("Iridium SBD");
    std::array<int, 3> m_detail{1, 2, 3};
    int m_battery = 1250;
    // Input report fields 2..13 and the three levels (hundredths) that follow them.
    std::array<bool, 12> m_inputFlags{true};
    std::array<int, 3> m_levels{120, 330, 500};
};

} // namespace kavrel::sim
