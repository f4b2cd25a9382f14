/*
 * Serves the byte stream over TCP to one client at a time. start listens; onNewConnection takes
 * each pending socket, drops whichever client was current, and feeds the new client's readyRead
 * into received. m_client is a QPointer, so it reads as null once a client that disconnected on
 * its own has been deleted, which write and stop rely on. stop aborts the client and closes the
 * server, after which start may listen again.
 */
#include "TcpServerTransport.h"

namespace kavrel::sim {

namespace {

QString peerOf(const QTcpSocket *s)
{
    return QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
}

} // namespace

TcpServerTransport::TcpServerTransport(const QHostAddress &address, quint16 port, QObject *parent)
    : Transport(parent)
    , m_address(address)
    , m_port(port)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpServerTransport::onNewConnection);
}

bool TcpServerTransport::start(QString *error)
{
    if (!m_server.listen(m_address, m_port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_address.toString())
                     .arg(m_port)
                     .arg(m_server.errorString());
        return false;
    }
    // serverPort() is reported rather than m_port, so listening on port 0 shows the port actually
    // chosen.
    emit notice(QStringLiteral("listening on %1:%2").arg(m_address.toString()).arg(m_server.serverPort()));
    return true;
}

void TcpServerTransport::stop()
{
    if (m_client) {
        if (m_client->state() == QAbstractSocket::ConnectedState)
            emit notice(QStringLiteral("client %1 disconnected").arg(peerOf(m_client)));
        // Disconnecting from this first keeps the disconnected lambda from reporting the client a
        // second time; the notice is emitted just above instead.
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
    }
    m_server.close();
}

void TcpServerTransport::write(const QByteArray &bytes)
{
    // Output is dropped before any client connects and while one is closing.
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return;
    m_client->write(bytes);
    // Hand each piece to the system now, so that pieces are not merged in Qt's buffer.
    m_client->flush();
}

void TcpServerTransport::onNewConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        // Low delay turns off Nagle's algorithm, so small packets go out at once instead of
        // waiting to be merged.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_client) {
            emit notice(QStringLiteral("client %1 replaced by %2").arg(peerOf(m_client), peerOf(s)));
            // As in stop: the old client's handlers are cut before abort, so only the "replaced
            // by" notice appears.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        } else {
            emit notice(QStringLiteral("client %1 connected").arg(peerOf(s)));
        }
        m_client = s;
        connect(s, &QTcpSocket::readyRead, this, [this, s] { emit received(s->readAll()); });
        // A client that leaves on its own is deleted later; the QPointer then reads null and write
        // stops sending.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            emit notice(QStringLiteral("client %1 disconnected").arg(peerOf(s)));
            s->deleteLater();
        });
    }
}

} // namespace kavrel::sim
