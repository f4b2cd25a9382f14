/*
 * Combines the TCP server, an optional WiFly heartbeat sender and a UDP listener into one
 * Transport, and forwards data and notices from the TCP part and the heartbeat. The required call
 * order is start first, then execute for each command line. start binds the announcement socket,
 * starts TCP, and then opens and enables the heartbeat. execute handles the heartbeat,
 * heartbeat-port, offline and online commands. The heartbeat sends only while both m_online and
 * m_heartbeatWanted are true, so going offline and back on restores the earlier choice.
 */
#include "NetworkTransport.h"

#include <QNetworkDatagram>

namespace kavrel::sim {

namespace {

// Datagrams that do not begin with these bytes are ignored by readAnnouncements.
const QByteArray AnnouncementPrefix = QByteArrayLiteral("Kavrel R72 ");

} // namespace

NetworkTransport::NetworkTransport(const QHostAddress &address, quint16 port, std::optional<QHostAddress> heartbeatTo,
                                   QObject *parent)
    : Transport(parent)
    , m_address(address)
    , m_tcp(address, port)
{
    // The heartbeat object exists only when a target was given. Every heartbeat path checks for
    // it.
    if (heartbeatTo) {
        m_heartbeat = std::make_unique<WiFlyHeartbeat>(address, *heartbeatTo, port);
        connect(m_heartbeat.get(), &WiFlyHeartbeat::notice, this, &Transport::notice);
    }
    // Received data and notices from the TCP server reappear as this transport's own signals.
    connect(&m_tcp, &Transport::received, this, &Transport::received);
    connect(&m_tcp, &Transport::notice, this, &Transport::notice);
    connect(&m_announcements, &QUdpSocket::readyRead, this, &NetworkTransport::readAnnouncements);
}

NetworkTransport::~NetworkTransport() = default;

QList<QPair<QString, QString>> NetworkTransport::commandList()
{
    return {
        {QStringLiteral("heartbeat on|off"), QStringLiteral("send the WiFly heartbeat every second, or stop")},
        {QStringLiteral("heartbeat-port N"), QStringLiteral("TCP port carried in the heartbeat, 0 to 65535 (default: the listening port)")},
        {QStringLiteral("offline"), QStringLiteral("switch the unit off: drop the client, stop listening and the heartbeat")},
        {QStringLiteral("online"), QStringLiteral("switch it on again: listen, and send the heartbeat if it was on")},
    };
}

// Failing to bind the shared UDP port is reported only as a notice and does not stop start. A TCP
// failure returns false before the heartbeat is opened.
bool NetworkTransport::start(QString *error)
{
    // The programs and other simulators on this machine share the port.
    if (m_announcements.bind(QHostAddress::AnyIPv4, WiFlyHeartbeat::UdpPort,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        emit notice(QStringLiteral("hearing announcements on UDP port %1").arg(WiFlyHeartbeat::UdpPort));
    } else {
        emit notice(QStringLiteral("announcements not heard: cannot bind UDP port %1: %2")
                        .arg(WiFlyHeartbeat::UdpPort)
                        .arg(m_announcements.errorString()));
    }
    if (!m_tcp.start(error))
        return false;
    if (m_heartbeat) {
        if (!m_heartbeat->open(error))
            return false;
        // m_heartbeat is non-null here, so setHeartbeat cannot fail and its reply is ignored.
        QString unused;
        setHeartbeat(true, &unused);
    }
    return true;
}

// Returns nullopt for an empty or unrecognised line. Returns false with a usage or error text in
// reply when a known command fails, and true when it succeeds.
std::optional<bool> NetworkTransport::execute(const QString &line, QString *reply)
{
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return std::nullopt;
    const QString &cmd = w.first();
    if (cmd == QLatin1String("heartbeat")) {
        if (w.size() != 2 || (w[1] != QLatin1String("on") && w[1] != QLatin1String("off"))) {
            *reply = QStringLiteral("usage: heartbeat on|off");
            return false;
        }
        return setHeartbeat(w[1] == QLatin1String("on"), reply);
    }
    if (cmd == QLatin1String("heartbeat-port")) {
        bool ok = false;
        // "heartbeat-port" without an argument leaves ok false and prints usage. For example,
        // "heartbeat-port 70000" parses but is rejected by the range check.
        const uint port = w.size() == 2 ? w[1].toUInt(&ok) : 0;
        if (!ok || port > 65535) {
            *reply = QStringLiteral("usage: heartbeat-port N (0 to 65535)");
            return false;
        }
        if (!m_heartbeat) {
            *reply = QStringLiteral("no heartbeat: start with --heartbeat");
            return false;
        }
        m_heartbeat->setAdvertisedPort(quint16(port));
        emit notice(QStringLiteral("heartbeat port %1").arg(port));
        return true;
    }
    if (cmd == QLatin1String("offline") || cmd == QLatin1String("online")) {
        if (w.size() != 1) {
            *reply = QStringLiteral("usage: %1").arg(cmd);
            return false;
        }
        bool ok = true;
        setOnline(cmd == QLatin1String("online"), reply, &ok);
        return ok;
    }
    return std::nullopt;
}

bool NetworkTransport::setHeartbeat(bool on, QString *reply)
{
    if (!m_heartbeat) {
        // Broadcasting only ever on the command line's say-so.
        *reply = QStringLiteral("no heartbeat: start with --heartbeat");
        return false;
    }
    // The wish is recorded even while offline, so that going online later starts the heartbeat.
    m_heartbeatWanted = on;
    if (on)
        emit notice(QStringLiteral("heartbeat on: to %1:%2 from %3, TCP port %4%5")
                        .arg(m_heartbeat->target().toString())
                        .arg(WiFlyHeartbeat::UdpPort)
                        .arg(m_address.toString())
                        .arg(m_heartbeat->advertisedPort())
                        .arg(m_online ? QString() : QStringLiteral(" (sent once online)")));
    else
        emit notice(QStringLiteral("heartbeat off"));
    // The heartbeat actually runs only when it is both wanted and online.
    m_heartbeat->setRunning(on && m_online);
    return true;
}

void NetworkTransport::setOnline(bool on, QString *reply, bool *ok)
{
    // Repeating the current state is reported as a failure, and nothing changes.
    if (on == m_online) {
        *reply = on ? QStringLiteral("already online") : QStringLiteral("already offline");
        *ok = false;
        return;
    }
    // Going offline stops the heartbeat before the TCP server, and keeps m_heartbeatWanted.
    if (!on) {
        m_online = false;
        if (m_heartbeat)
            m_heartbeat->setRunning(false);
        m_tcp.stop();
        emit notice(QStringLiteral("offline"));
        return;
    }
    // If the server cannot listen again, m_online stays false and reply holds the error text from
    // m_tcp.start.
    if (!m_tcp.start(reply)) {
        *ok = false;
        return;
    }
    m_online = true;
    if (m_heartbeat)
        m_heartbeat->setRunning(m_heartbeatWanted);
    emit notice(QStringLiteral("online"));
}

QString NetworkTransport::announcementLine(const QByteArray &datagram, const QHostAddress &from)
{
    QString text;
    // Control bytes and DEL are shown as \xNN; for example, a carriage return becomes \x0d. Bytes
    // from 0x80 upward become the Latin-1 character of the same value.
    for (const char c : datagram) {
        const uchar u = uchar(c);
        if (u < 0x20 || u == 0x7F)
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            text += QChar(u);
    }
    return QStringLiteral("announce: %1 (from %2)").arg(text, from.toString());
}

void NetworkTransport::readAnnouncements()
{
    // Drains every queued datagram in one readyRead, since a single notification may stand for
    // several.
    while (m_announcements.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_announcements.receiveDatagram();
        if (d.data().startsWith(AnnouncementPrefix))
            emit report(announcementLine(d.data(), d.senderAddress()));
    }
}

} // namespace kavrel::sim
