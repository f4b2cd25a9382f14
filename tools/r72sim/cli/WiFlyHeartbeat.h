#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTime>
#include <QTimer>
#include <QUdpSocket>

namespace kavrel::sim {

// The unit's Wi-Fi module announcing itself: a datagram every second to UDP port 55555,
// sent from the unit's own address, carrying the TCP port it serves.
class WiFlyHeartbeat final : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 UdpPort = 55555;
    static constexpr int Size = 110;

    // The datagram: the TCP port big-endian at offsets 8 and 9, "WiFly-GSX" in the
    // version field, fixed made-up values in the fields nobody reads.
    static QByteArray datagram(quint16 tcpPort, quint32 uptimeSeconds, const QTime &time);

    WiFlyHeartbeat(const QHostAddress &from, const QHostAddress &to, quint16 tcpPort, QObject *parent = nullptr);

    bool open(QString *error);
    void setRunning(bool on);
    bool isRunning() const { return m_timer.isActive(); }
    void setAdvertisedPort(quint16 port) { m_tcpPort = port; }
    quint16 advertisedPort() const { return m_tcpPort; }
    QHostAddress target() const { return m_to; }

signals:
    void notice(const QString &line);

private:
    void send();

    QHostAddress m_from;
    QHostAddress m_to;
    quint16 m_tcpPort;
    QUdpSocket m_socket;
    QTimer m_timer;
    QElapsedTimer m_uptime;
    bool m_failureShown = false;
};

} // namespace kavrel::sim
