#include "PacketHandler.h"

#include "Clock.h"
#include "Lamps.h"
#include "Messages.h"
#include "protocol/Transport.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

bool flag(QByteArrayView f)
{
    return f.size() == 1 && f.front() == '1';
}

const QDateTime &gpsEpoch()
{
    static const QDateTime epoch(QDate(1989, 12, 31), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

PacketHandler::PacketHandler(DeviceStatus &status, GpsFix &fix, MessagingState &messaging,
                             EmergencyState &emergency, Transport &transport, Lamps &lamps, const Clock &clock,
                             Reporter report, PacketHooks hooks)
    : m_status(status), m_fix(fix), m_msg(messaging), m_emergency(emergency), m_transport(transport),
      m_lamps(lamps), m_clock(clock), m_report(std::move(report)), m_hooks(std::move(hooks))
{
}

void PacketHandler::overflow()
{
    ++m_overflows;
    if (m_report)
        m_report(QStringLiteral("<ERROR> parseMsg (Overflow)"));
}

bool PacketHandler::setInt16(QByteArrayView f, qint16 &target)
{
    switch (toInt16(f, &target)) {
    case FieldResult::Ok:
        return true;
    case FieldResult::Overflow:
        overflow();
        return true; // numeric: the field's other effects still happen
    case FieldResult::NotNumeric:
        break;
    }
    return false;
}

void PacketHandler::parseMsg(QByteArrayView packet)
{
    // Position and input reports only set what they carry: one that repeats the last, read
    // in the same state and without an overflow to report, would change nothing. The unit
    // sends the same ones five times a second while nothing moves.
    // A status report that repeats the last one sets nothing new either, but its rules (the
    // contact and the alarm) and its lamps run each time, so those are done again.
    LastReport *last = nullptr;
    if (packet.size() >= 2 && packet[1] == SUB && (packet[0] == 'g' || packet[0] == 'i' || packet[0] == 'n')) {
        last = packet[0] == 'g' ? &m_lastPosition : packet[0] == 'i' ? &m_lastInput : &m_lastStatus;
        if (last->clean && last->connected == m_status.connected && last->bytes == packet) {
            if (last == &m_lastStatus)
                replayStatus();
            return;
        }
    }
    if (last == &m_lastStatus)
        m_statusEffects = {};
    const int overflowsBefore = m_overflows;
    parseFields(packet);
    if (last) {
        last->clean = m_overflows == overflowsBefore;
        last->connected = m_status.connected;
        if (last->bytes != packet)
            last->bytes = packet.toByteArray();
    }
}

void PacketHandler::parseFields(QByteArrayView packet)
{
    char t = '\0';
    bool unknown = false;
    const int count = forEachField(packet, [&](int n, QByteArrayView f) {
        if (n == 1) {
            t = f.size() == 1 ? f.at(0) : '\0';
            return;
        }
        if (unknown)
            return;
        // Before contact a packet's second field is not trusted, except an incoming text's
        // number: its receipt must carry it, or the unit repeats the text once in contact.
        if (n == 2 && t != 'n' && t != 'R' && !m_status.connected)
            return;
        switch (t) {
        case 'n':
            statusField(n, f);
            break;
        case 'g':
            positionField(n, f);
            break;
        case 'i':
            inputField(n, f);
            break;
        case 't':
        case 'x':
        case 's':
        case 'e':
            if (n == 2)
                m_msg.packetNumber = f.toByteArray();
            else if (n == 3)
                m_msg.packetReference = f.toByteArray();
            break;
        case 'R':
            if (n == 2)
                m_msg.packetNumber = f.toByteArray();
            else if (n == 3)
                m_msg.packetReference = f.toByteArray();
            else if (n == 4)
                m_msg.packetFirstLine = f.toByteArray();
            else if (n == 5)
                m_msg.packetSender = f.toByteArray();
            else if (n == 6)
                incomingText(f);
            break;
        case '?':
            if (n == 2)
                commandError(f);
            break;
        default:
            if (n == 2 && m_report)
                m_report(QStringLiteral("<WARNING> Unknown R72 data (%1)").arg(QString::fromLatin1(packet)));
            unknown = true;
            break;
        }
    });
    if (m_detailRead)
        publishDetail();
    if (count == 0 || unknown)
        return;

    if (t == 't' || t == 'x' || t == 's' || t == 'e')
        messageResult(t);
}

void PacketHandler::replayStatus()
{
    // In the order the fields would run them; the fields themselves hold what they held.
    if (m_statusEffects.contact)
        contactRule();
    if (m_statusEffects.alarm)
        emergencyRule();
    if (m_statusEffects.rx)
        m_lamps.setRX(true, 0);
    if (m_statusEffects.tx)
        m_lamps.setTX(true, 1);
}

void PacketHandler::statusField(int n, QByteArrayView f)
{
    switch (n) {
    case 2: {
        if (setInt16(f, m_status.networkType)) {
            m_statusEffects.contact = true;
            contactRule();
        }
        break;
    }
    case 3:
        if (setInt16(f, m_status.alarmState)) {
            m_statusEffects.alarm = true;
            emergencyRule();
        }
        break;
    case 4:
        setInt16(f, m_status.alarmAck);
        break;
    case 5:
        m_status.rxActive = flag(f);
        if (m_status.rxActive) {
            m_statusEffects.rx = true;
            m_lamps.setRX(true, 0);
        }
        break;
    case 6:
        m_status.txActive = flag(f);
        if (m_status.txActive) {
            m_statusEffects.tx = true;
            m_lamps.setTX(true, 1);
        }
        break;
    case 7:
        setInt16(f, m_status.bufferCount);
        break;
    case 8:
        // The same network five times a second: build the text only when it changes.
        if (!sameViaText(m_status.viaText, f))
            m_status.viaText = latin1(f).replace(QLatin1Char('$'), QLatin1Char(' '));
        break;
    case 9: {
        double v = 0;
        m_detail.resize(0); // keeps its room
        if (numericField(f, &v))
            m_detail.append(f);
        m_detailRead = true;
        break;
    }
    case 10:
    case 11: {
        double v = 0;
        if (!numericField(f, &v)) {
            m_detail.resize(0); // keeps its room
        } else if (!m_detail.isEmpty()) {
            m_detail.append('.');
            m_detail.append(f);
        }
        m_detailRead = true;
        break;
    }
    default:
        break;
    }
}

bool PacketHandler::sameViaText(const QString &text, QByteArrayView f)
{
    if (text.size() != f.size())
        return false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const char c = f[i] == '$' ? ' ' : f[i];
        if (text.at(i) != QLatin1Char(c))
            return false;
    }
    return true;
}

void PacketHandler::publishDetail()
{
    // Built whole before it is shown, so an unchanged detail costs no new text.
    m_detailRead = false;
    if (m_status.viaDetail != QLatin1StringView(m_detail))
        m_status.viaDetail = QString::fromLatin1(m_detail);
}

void PacketHandler::contactRule()
{
    if (m_hooks.contactMade)
        m_hooks.contactMade();
    if (m_status.connected) {
        m_status.pollCount = 0;
        return;
    }
    m_status.connected = true;
    m_status.viaText.clear();
    m_status.viaDetail.clear();
    if (m_report) {
        if (m_transport.serialMode())
            m_report(QStringLiteral("<INFO> Found R72 attached to COM port"));
        else
            m_report(QStringLiteral("<INFO> Found R72 at IP address [%1]").arg(m_transport.peerAddress()));
    }
    m_status.pollCount = 0;
}

void PacketHandler::emergencyRule()
{
    const AlarmState a = m_status.alarm();
    const bool active = a == AlarmState::ActiveSilenced || a == AlarmState::Active;
    const bool off = a == AlarmState::Off || a == AlarmState::Cancelled;
    if (m_emergency.emergencySynced) {
        if (m_emergency.emergencyOn && !active) {
            m_emergency.emergencyOn = false;
            if (m_hooks.emergencyShown)
                m_hooks.emergencyShown(false);
            if (m_report)
                m_report(QStringLiteral("<ALERT> Emergency Trigger Off"));
        } else if (!m_emergency.emergencyOn && !off) {
            m_emergency.emergencyOn = true;
            if (m_report)
                m_report(QStringLiteral("<ALERT> Emergency Trigger On"));
            if (m_hooks.emergencyShown)
                m_hooks.emergencyShown(true);
        }
        return;
    }
    if (m_emergency.emergencyOn) {
        if (active)
            m_emergency.emergencySynced = true;
        else
            m_transport.send(msg::emergencyCommand(true));
    } else {
        if (off)
            m_emergency.emergencySynced = true;
        else
            m_transport.send(msg::emergencyCommand(false));
    }
}

void PacketHandler::positionField(int n, QByteArrayView f)
{
    double v = 0;
    switch (n) {
    case 2:
        m_work.valid = flag(f);
        break;
    case 3:
        if (numericField(f, &v)) {
            // Whole seconds since the GPS epoch the R72 counts from.
            if (std::fabs(v) < 1e11) {
                // The same second five times a second: the date is worked out once.
                const qint64 seconds = static_cast<qint64>(std::nearbyint(v));
                if (seconds != m_fixSeconds || !m_work.fixTime.isValid()) {
                    m_fixSeconds = seconds;
                    m_work.fixTime = gpsEpoch().addSecs(seconds);
                }
            } else
                overflow();
        }
        break;
    case 4:
        m_work.flag4 = flag(f);
        break;
    case 5:
    case 6:
        if (numericField(f, &v)) {
            if (std::isfinite(v))
                (n == 5 ? m_work.latitude : m_work.longitude) = v / 100000.0;
            else
                overflow();
        }
        break;
    case 7:
        setInt16(f, m_work.heading);
        break;
    case 8:
        setInt16(f, m_work.speed);
        break;
    case 9:
        setInt16(f, m_work.altitude);
        break;
    case 10:
        setInt16(f, m_work.satellites);
        break;
    case 11:
        setInt16(f, m_work.value11);
        break;
    case 12:
        m_work.antennaShort = flag(f);
        break;
    case 13:
        m_work.flag13 = flag(f);
        break;
    case 14: {
        m_work.flag14 = flag(f);
        // The report is complete: publish it whole.
        m_work.changed = m_fix.changed;
        if (m_work.altitude != m_fix.altitude || m_work.flag4 != m_fix.flag4 || m_work.heading != m_fix.heading
            || m_work.satellites != m_fix.satellites || m_work.antennaShort != m_fix.antennaShort
            || m_work.valid != m_fix.valid)
            m_work.changed = true;
        m_fix = m_work;
        break;
    }
    default:
        break;
    }
}

void PacketHandler::inputField(int n, QByteArrayView f)
{
    double v = 0;
    if (n == 2) {
        m_status.inputFlag2 = flag(f);
    } else if (n >= 3 && n <= 8) {
        m_status.inputFlagsA[static_cast<size_t>(n - 3)] = flag(f);
    } else if (n >= 9 && n <= 12) {
        m_status.inputFlagsB[static_cast<size_t>(n - 9)] = flag(f);
    } else if (n == 13) {
        m_status.inputFlag13 = flag(f);
    } else if (n >= 14 && n <= 17 && numericField(f, &v)) {
        const double scaled = v / 100.0;
        if (!std::isfinite(scaled) || std::fabs(scaled) > 3.4e38) {
            overflow();
            return;
        }
        if (n == 17)
            m_status.batteryVolts = static_cast<float>(scaled);
        else
            m_status.inputLevels[static_cast<size_t>(n - 14)] = static_cast<float>(scaled);
    }
}

void PacketHandler::messageResult(char type)
{
    if (m_msg.packetNumber != QByteArray::number(m_msg.messageID))
        return;
    switch (type) {
    case 't':
        if (m_report)
            m_report(QStringLiteral("<MSG> Queued"));
        m_msg.nextSendTime = QDateTime();
        if (m_hooks.textQueued && !m_msg.pendingText.isEmpty())
            m_hooks.textQueued();
        break;
    case 'x':
        // With no text of ours pending this answers our own Cancel, which also ends every
        // file transfer: nothing was rejected.
        if (m_msg.pendingText.isEmpty())
            break;
        if (m_report)
            m_report(QStringLiteral("<MSG> Rejected/Cancelled"));
        m_msg.nextSendTime = QDateTime();
        m_msg.pendingText.clear();
        // A text the crew withdrew has already been handed back; whatever is being sent
        // now is not what this answers.
        if (!m_msg.withdrawn && m_hooks.textRejected)
            m_hooks.textRejected();
        break;
    case 's': {
        if (m_report)
            m_report(QStringLiteral("<MSG> Sent"));
        const QString text = m_msg.pendingText;
        // A second "s" for the same number has nothing left to record.
        if (m_hooks.addRichText && !text.isEmpty())
            m_hooks.addRichText(QString(), text);
        if (m_hooks.textSent)
            m_hooks.textSent(text);
        m_msg.pendingText.clear();
        break;
    }
    case 'e':
        // A text the crew withdrew is not sent again under a new number.
        if (m_msg.withdrawn)
            break;
        m_msg.nextSendTime = m_clock.now();
        m_msg.messageID = msg::nextMessageId(m_msg.messageID);
        if (m_hooks.textRenumbered && !m_msg.pendingText.isEmpty())
            m_hooks.textRenumbered();
        break;
    default:
        break;
    }
}

void PacketHandler::incomingText(QByteArrayView field)
{
    if (m_report)
        m_report(QStringLiteral("<Receive> Text Message"));
    QString text = latin1(field);
    QString sender = latin1(m_msg.packetSender);
    const QString firstLine = latin1(m_msg.packetFirstLine);
    if (sender.isEmpty())
        sender = firstLine.isEmpty() ? QStringLiteral("Server") : firstLine;
    else if (!firstLine.isEmpty())
        text = firstLine + QStringLiteral("\r\n") + text;
    m_msg.packetSender = sender.toLatin1();

    // The unit repeats a text until its receipt arrives. A lost receipt can bring an older
    // text back after newer ones, so a repeat is looked for among the recent texts shown,
    // not only the last one.
    const QString senderText = sender + text;
    const bool repeat = m_msg.packetNumber != "0"
                        && std::any_of(m_recentIncoming.cbegin(), m_recentIncoming.cend(), [&](const ShownText &t) {
                               return t.number == m_msg.packetNumber && t.senderText == senderText;
                           });
    if (!repeat) {
        if (m_hooks.addRichText)
            m_hooks.addRichText(sender, text);
        if (m_hooks.playSound)
            m_hooks.playSound();
        if (m_hooks.cancelScreenSaver)
            m_hooks.cancelScreenSaver();
        m_msg.lastIncomingId = m_msg.packetNumber;
        m_msg.lastIncomingText = senderText;
        if (m_msg.packetNumber != "0") {
            if (m_recentIncoming.size() >= RecentIncomingKept)
                m_recentIncoming.pop_front();
            m_recentIncoming.push_back({m_msg.packetNumber, senderText});
        }
    }
    m_msg.messageAlert = true;
    m_transport.send(msg::textReceipt(m_msg.packetNumber, m_msg.packetReference));
}

void PacketHandler::commandError(QByteArrayView code)
{
    static const char *const lines[] = {
        "<ERROR> R72 - Command Rejected",
        "<ERROR> R72 - No ID",
        "<ERROR> R72 - Invalid ID",
        "<ERROR> R72 - Unknown ID",
        "<ERROR> R72 - Network doesn't support file transfer",
        "<ERROR> R72 - File data too long",
    };
    if (!m_report)
        return;
    if (code.size() == 1 && code.at(0) >= '0' && code.at(0) <= '5')
        m_report(QLatin1String(lines[code.at(0) - '0']));
    else
        m_report(QStringLiteral("<ERROR> Err=") + latin1(code));
}

} // namespace kavrel
