#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>

namespace kavrel {

// The network the R72 says it uses. Other numbers can arrive; the status list shows them by
// number.
enum class NetworkType : qint16 {
    None = 0,
    Satellite = 1,
    Radio = 3,
    Cellular = 11,
    Globalstar = 12,
    Iridium = 14,
    WiFi = 19,
};

// The R72's alarm state. Other numbers can arrive and have no meaning of their own.
enum class AlarmState : qint16 { Off = 0, Cancelled = 3, ActiveSilenced = 5, Active = 6 };

// What the R72 last reported about itself. One program-wide record; incoming packet
// handling writes it, the status list, polling and messaging read it.
struct DeviceStatus {
    bool connected = false;
    qint16 pollCount = 0;
    // The numbers as the R72 sent them; the functions below read them by name.
    qint16 networkType = 0;
    qint16 alarmState = 0;
    qint16 alarmAck = 0;
    bool rxActive = false;
    bool txActive = false;
    qint16 bufferCount = 0;
    bool inputFlag2 = false;
    std::array<bool, 6> inputFlagsA{};
    std::array<bool, 4> inputFlagsB{};
    bool inputFlag13 = false;
    std::array<float, 3> inputLevels{};
    float batteryVolts = 0;
    QString viaText;
    QString viaDetail;

    NetworkType network() const { return NetworkType(networkType); }
    // The whole number, as the emergency rule compares it.
    AlarmState alarm() const { return AlarmState(alarmState); }
    // The low four bits, which are what the status list shows.
    AlarmState shownAlarm() const { return AlarmState(alarmState & 15); }
    bool alarmAcknowledged() const { return alarmAck == 5; }
};

// The R72's position report. `changed` tells the status list that something it shows moved.
struct GpsFix {
    bool valid = false;
    QDateTime fixTime;
    bool flag4 = false;
    double latitude = 0;
    double longitude = 0;
    qint16 heading = 0;
    qint16 speed = 0;
    qint16 altitude = 0;
    qint16 satellites = 0;
    bool changed = false;
    qint16 value11 = 0;
    bool antennaShort = false;
    bool flag13 = false;
    bool flag14 = false;
};

// The eight compass sectors of a heading in degrees, clockwise from N as 0 to 7; 45-degree
// sectors centred on the points, whatever is not in 23-337 counting as N.
inline int compassSector(int degrees)
{
    if (degrees < 23 || degrees > 337)
        return 0;
    return (degrees - 23) / 45 + 1;
}

// The one outgoing text in progress and the last incoming one shown.
struct MessagingState {
    qint32 messageID = 1;
    QString pendingText;
    QDateTime nextSendTime; // null: no transmission due
    bool withdrawn = false;  // the crew cancelled the pending text
    QByteArray packetNumber;
    QByteArray packetReference;
    QByteArray packetFirstLine;
    QByteArray packetSender;
    QByteArray lastIncomingId;
    QString lastIncomingText;
    bool messageAlert = false;
};

// The emergency trigger as the program shows it, and whether it follows the R72 or pushes
// its own state to it.
struct EmergencyState {
    bool emergencyOn = false;
    bool emergencySynced = true;
};

// The laptop's Wi-Fi adapter as the selection dialog, the status list and link supervision
// see it.
enum class RadioState : qint16 {
    NotReady = 0, // not managed, radio off or no firmware
    Connected = 1,
    AdHoc = 2,
    Disconnecting = 3,
    Disconnected = 4, // free to join a network
    Associating = 5,
    Discovering = 6,
    Authenticating = 7,
};

// The laptop's side of the IP link and Wi-Fi, as the status list reads it.
struct LinkView {
    qint16 sightedCountdown = 0;
    RadioState radioState = RadioState::NotReady;
    QString connectedSSID;
};

} // namespace kavrel
