/*
 * Builds and sends the Wi-Fi module's heartbeat. datagram lays out a fixed 110-byte record, and
 * the object sends one each second from a bound UDP socket to the target on port 55555 while
 * running. open binds the socket to the source address and enables broadcast, so sends leave from
 * that address. Uptime is counted from a timer started at construction, not from when the
 * heartbeat was turned on.
 */
#include "WiFlyHeartbeat.h"

#include <QtEndian>

#include <sys/socket.h>

namespace kavrel::sim {

namespace {

// Text is cut or padded with blanks to exactly width bytes, so a field never spills into the next;
// for example, "HH:mm:ss" gives 8 bytes plus 6 blanks in the 14-byte field at 18.
void putText(QByteArray &d, int offset, int width, const QByteArray &text)
{
    const QByteArray field = text.leftJustified(width, ' ', true);
    d.replace(offset, width, field);
}

void put16(QByteArray &d, int offset, quint16 v)
{
    qToBigEndian(v, d.data() + offset);
}

} // namespace

QByteArray WiFlyHeartbeat::datagram(quint16 tcpPort, quint32 uptimeSeconds, const QTime &time)
{
    QByteArray d(Size, char(0xA5)); // filler where the module puts sensor readings
    const char apMac[] = {0x02, 'R', '7', '2', char(0xA5), 0x01};
    d.replace(0, 6, QByteArray(apMac, 6));
    d[6] = 6;          // channel
    d[7] = char(0xC4); // signal strength, -60 dBm
    // The port is written high byte first: 4004 becomes 0x0F 0xA4 at offsets 8 and 9.
    put16(d, 8, tcpPort);
    // Four bytes, big-endian, at offsets 10 to 13.
    qToBigEndian(uptimeSeconds, d.data() + 10);
    put16(d, 14, 3300); // battery, mV
    // Text fields occupy 18 to 31, 32 to 59 and 60 to 91, and the boot time 92 to 93; bytes 94 to
    // 109 keep the filler.
    putText(d, 18, 14, time.toString(QStringLiteral("HH:mm:ss")).toLatin1());
    putText(d, 32, 28, "WiFly-GSX Ver 4.41");
    putText(d, 60, 32, "Kavrel-R72-simulator");
    put16(d, 92, 500); // boot time, ms
    return d;
}

WiFlyHeartbeat::WiFlyHeartbeat(const QHostAddress &from, const QHostAddress &to, quint16 tcpPort, QObject *parent)
    : QObject(parent)
    , m_from(from)
    , m_to(to)
    , m_tcpPort(tcpPort)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &WiFlyHeartbeat::send);
    m_uptime.start();
}

bool WiFlyHeartbeat::open(QString *error)
{
    if (!m_socket.bind(m_from, 0)) {
        *error = QStringLiteral("cannot bind the heartbeat socket to %1: %2").arg(m_from.toString(), m_socket.errorString());
        return false;
    }
    // SO_BROADCAST lets sends reach a broadcast target such as the default 255.255.255.255.
    const int on = 1;
    ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return true;
}

void WiFlyHeartbeat::setRunning(bool on)
{
    // Does nothing when already in the requested state.
    if (on == m_timer.isActive())
        return;
    if (!on) {
        m_timer.stop();
        return;
    }
    // Turning on clears the failure flag so a failure after a restart is reported again, and sends
    // one heartbeat at once rather than a second later.
    m_failureShown = false;
    m_timer.start();
    send();
}

void WiFlyHeartbeat::send()
{
    const QByteArray d = datagram(m_tcpPort, quint32(m_uptime.elapsed() / 1000), QTime::currentTime());
    // Anything short of all 110 bytes counts as a failure; the notice appears once per run of
    // failures, until a send succeeds again.
    if (m_socket.writeDatagram(d, m_to, UdpPort) == d.size()) {
        m_failureShown = false;
        return;
    }
    if (!m_failureShown)
        emit notice(QStringLiteral("heartbeat not sent: %1").arg(m_socket.errorString()));
    m_failureShown = true;
}

} // namespace kavrel::sim
