#pragma once

#include "cli/Transport.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace kavrel::sim {

// Listens on one address and serves one client at a time, as the unit's Wi-Fi module
// does; a new client takes over from the old one.
class TcpServerTransport final : public Transport {
    Q_OBJECT
public:
    TcpServerTransport(const QHostAddress &address, quint16 port, QObject *parent = nullptr);

    bool start(QString *error) override;
    void write(const QByteArray &bytes) override;
    // Drops the client and stops listening; start() listens again.
    void stop();

private:
    void onNewConnection();

    QHostAddress m_address;
    quint16 m_port;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
};

} // namespace kavrel::sim
