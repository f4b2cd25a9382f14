#pragma once

#include "TcpServerTransport.h"
#include "WiFlyHeartbeat.h"

#include <QUdpSocket>

#include <memory>
#include <optional>

namespace kavrel::sim {

// The unit on the network: its TCP server, optionally its Wi-Fi module's heartbeat, and
// an ear on UDP port 55555 for the programs' presence announcements. Can be switched
// off and on.
class NetworkTransport final : public Transport {
    Q_OBJECT
public:
    // Without `heartbeatTo` no heartbeat is ever sent.
    NetworkTransport(const QHostAddress &address, quint16 port, std::optional<QHostAddress> heartbeatTo,
                     QObject *parent = nullptr);
    ~NetworkTransport() override;

    bool start(QString *error) override;
    void write(const QByteArray &bytes) override { m_tcp.write(bytes); }

    static QList<QPair<QString, QString>> commandList();
    QList<QPair<QString, QString>> commands() const override { return commandList(); }
    std::optional<bool> execute(const QString &line, QString *reply) override;

    static QString announcementLine(const QByteArray &datagram, const QHostAddress &from);

private:
    bool setHeartbeat(bool on, QString *reply);
    void setOnline(bool on, QString *reply, bool *ok);
    void readAnnouncements();

    QHostAddress m_address;
    TcpServerTransport m_tcp;
    std::unique_ptr<WiFlyHeartbeat> m_heartbeat;
    QUdpSocket m_announcements;
    bool m_online = true;
    bool m_heartbeatWanted = false;
};

} // namespace kavrel::sim
