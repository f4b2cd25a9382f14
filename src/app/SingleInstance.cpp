/*
 * Lets a first copy serve requests on a local socket and a later copy reach it. The later copy
 * connects, checks that the peer is the same user, sends one line and disconnects. The server
 * reads one line per connection and either raises activationRequested or answers a panic request
 * through the handler.
 */
#include "SingleInstance.h"

#include "InstanceSocket.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace kavrel {

namespace {
constexpr int ConnectMs = 1000;

bool fromOurUser(const QLocalSocket &socket)
{
    return peerIsOurUser(static_cast<int>(socket.socketDescriptor()));
}
} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::ActivatePrevInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // A copy that does not answer within a second, or whose socket belongs to another user, counts
    // as absent: false is returned, as when none runs.
    if (!socket.waitForConnected(ConnectMs) || !fromOurUser(socket))
        return false;
    socket.write(ActivateRequest);
    socket.flush();
    socket.waitForBytesWritten(ConnectMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Every pending connection is drained per signal; each socket, aborted ones included,
        // deletes itself once disconnected.
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (!fromOurUser(*s)) {
                s->abort();
                continue;
            }
            connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
        }
    });
    if (m_server->listen(m_name))
        return true;
    // A socket file left by a copy that crashed: nobody answers on it.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_name);
        // Retried once only; a second failure returns false.
        return m_server->listen(m_name);
    }
    return false;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    // A request may arrive in pieces; each connection carries one.
    if (!socket->canReadLine()) {
        // A peer that sends more than 64 bytes without a newline is dropped rather than buffered
        // further.
        if (socket->bytesAvailable() > 64)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine();
    if (request == ActivateRequest) {
        emit activationRequested();
    } else if (request == PanicRequest) {
        const bool taken = m_panic && m_panic();
        socket->write(taken ? PanicTaken : PanicClosing);
        socket->flush();
    }
    // An unknown request gets no reply; the connection is closed either way.
    socket->disconnectFromServer();
}

} // namespace kavrel
