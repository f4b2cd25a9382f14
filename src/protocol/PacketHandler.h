#pragma once

#include "Records.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>

namespace kavrel {

class Clock;
class Lamps;
class Transport;

// What incoming packets make other parts of the program do.
struct PacketHooks {
    // A history entry: empty sender for a text the crew sent.
    std::function<void(const QString &sender, const QString &body)> addRichText;
    std::function<void()> playSound;
    std::function<void()> cancelScreenSaver;
    // The emergency trigger switched on or off by following the R72.
    std::function<void(bool on)> emergencyShown;
    // A rejected text: the Send/Cancel handler's cancel path, when the button says "&Cancel".
    std::function<void()> textRejected;
    // The R72 sent the pending text; `text` is what was pending.
    std::function<void(const QString &text)> textSent;
    // The R72 queued the pending text ("t"), or is to get it again under the next number ("e").
    std::function<void()> textQueued;
    std::function<void()> textRenumbered;
    // Contact with the R72: another user's hold on it is over.
    std::function<void()> contactMade;
};

// `parseMsg`: one complete text packet from the R72 (without its ETX) turned into state,
// log lines and answers. Fields are handled strictly in order, so a later field sees what
// an earlier one did.
class PacketHandler {
public:
    using Reporter = std::function<void(const QString &)>;

    PacketHandler(DeviceStatus &status, GpsFix &fix, MessagingState &messaging, EmergencyState &emergency,
                  Transport &transport, Lamps &lamps, const Clock &clock, Reporter report, PacketHooks hooks);

    void parseMsg(QByteArrayView packet);

    const GpsFix &workingCopy() const { return m_work; }

private:
    static bool sameViaText(const QString &text, QByteArrayView field);
    void parseFields(QByteArrayView packet);
    void publishDetail();
    void statusField(int n, QByteArrayView f);
    void positionField(int n, QByteArrayView f);
    void inputField(int n, QByteArrayView f);
    void contactRule();
    void emergencyRule();
    void messageResult(char type);
    void incomingText(QByteArrayView text);
    void commandError(QByteArrayView code);
    bool setInt16(QByteArrayView f, qint16 &target);
    void overflow();

    DeviceStatus &m_status;
    GpsFix &m_fix;
    MessagingState &m_msg;
    EmergencyState &m_emergency;
    Transport &m_transport;
    Lamps &m_lamps;
    const Clock &m_clock;
    Reporter m_report;
    PacketHooks m_hooks;
    GpsFix m_work; // the position report being read, field by field
    QByteArray m_detail; // the network detail being read from a status report
    bool m_detailRead = false;
    qint64 m_fixSeconds = 0; // the GPS seconds m_work.fixTime was worked out from
    // The handler is the only writer of the input and position records (the status list
    // only clears `changed`) and of the fields a status report sets, so a repeated report
    // may be passed over.
    struct LastReport {
        QByteArray bytes;
        bool connected = false;
        bool clean = false;
    };
    LastReport m_lastPosition, m_lastInput, m_lastStatus;
    // What the last status report did besides setting fields, so that a repeat can do it again.
    struct StatusEffects {
        bool contact = false; // field 2 was a number: contact rule ran
        bool alarm = false;   // field 3 was a number: emergency rule ran
        bool rx = false, tx = false; // lamps lit
    };
    StatusEffects m_statusEffects;
    void replayStatus();
    int m_overflows = 0;
    // The recent incoming texts shown, oldest first, to know a repeat of any of them.
    static constexpr std::size_t RecentIncomingKept = 64;
    struct ShownText {
        QByteArray number;
        QString senderText;
    };
    std::deque<ShownText> m_recentIncoming;
};

} // namespace kavrel
