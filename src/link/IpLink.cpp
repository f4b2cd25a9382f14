/*
 * Runs the R72's Wi-Fi link. A UDP socket on the presence port reads the module's heartbeats and
 * other copies' announcements, and a TCP socket carries the protocol stream to the address and
 * port a heartbeat gave. tryUDP binds the presence socket and starts both timers. Each heartbeat
 * writes the sender into the shared LinkSettings and, unless a connection is up or pending, arms
 * the 3-second delay before tryTCP. announceTick counts down the shared counters and broadcasts
 * whether this copy holds the TCP connection, and TCP errors clear DeviceStatus before the socket
 * is aborted on a later event-loop turn.
 */
#include "IpLink.h"

#include "SettingsSchema.h"

#include <QNetworkInterface>

namespace kavrel {

namespace {

const QByteArray ConnectedPrefix = "Kavrel R72 connected ";
const QByteArray NotConnectedPrefix = "Kavrel R72 not connected ";

} // namespace

// An announcement is recognised by its fixed prefix, and the rest of the datagram is the sender's
// address. Any other datagram of at least 110 bytes containing "wifly" in any letter case is a
// heartbeat. Anything else stays Other, with an empty address and port 0.
Datagram classifyDatagram(const QByteArray &d)
{
    Datagram g;
    if (d.startsWith(ConnectedPrefix)) {
        g.kind = Datagram::Connected;
        g.address = QString::fromLatin1(d.mid(ConnectedPrefix.size()));
    } else if (d.startsWith(NotConnectedPrefix)) {
        g.kind = Datagram::NotConnected;
        g.address = QString::fromLatin1(d.mid(NotConnectedPrefix.size()));
    } else if (d.size() >= 110 && d.toLower().contains("wifly")) {
        g.kind = Datagram::Heartbeat;
        // The TCP port sits big-endian in bytes 8 and 9: bytes 0x0F and 0xA4 give 15*256+164 =
        // 4004. The quint8 casts stop bytes above 0x7F from turning negative.
        g.port = static_cast<quint8>(d.at(8)) * 256 + static_cast<quint8>(d.at(9));
        // Two zero bytes give 0, which is replaced by 4004.
        if (g.port < 1 || g.port > 65535)
            g.port = 4004;
    }
    return g;
}

QByteArray presenceAnnouncement(bool connected, const QString &localAddress)
{
    // The receiver strips exactly this prefix, so the address follows it directly with no
    // separator.
    return (connected ? ConnectedPrefix : NotConnectedPrefix) + localAddress.toLatin1();
}

IpLink::IpLink(LinkSettings &settings, DeviceStatus &status, LinkView &link,
               std::function<void(const QByteArray &)> processData, Reporter report, IpLinkHooks hooks,
               QHostAddress announceTo, quint16 udpPort, QObject *parent)
    : QObject(parent), m_settings(settings), m_status(status), m_link(link),
      m_processData(std::move(processData)), m_report(std::move(report)), m_hooks(std::move(hooks)),
      m_announceTo(std::move(announceTo)), m_udpPort(udpPort)
{
    announceTimer.setObjectName(QStringLiteral("announceTimer"));
    wifiOfferTimer.setObjectName(QStringLiteral("wifiOfferTimer"));
    connectDelayTimer.setObjectName(QStringLiteral("connectDelayTimer"));
    announceTimer.setInterval(10000);
    wifiOfferTimer.setInterval(10000);
    connectDelayTimer.setSingleShot(true);
    connect(&announceTimer, &QTimer::timeout, this, &IpLink::announceTick);
    connect(&wifiOfferTimer, &QTimer::timeout, this, &IpLink::wifiOfferTick);
    // tryTCP ignores a socket that is already connecting or connected, so a late tick does no
    // harm.
    connect(&connectDelayTimer, &QTimer::timeout, this, [this] {
        connectDelayTimer.stop();
        tryTCP();
    });
    connect(&presenceSocket, &QUdpSocket::readyRead, this, &IpLink::readDatagrams);
    // m_binding is true only inside tryUDP's bind call, so bind failures are not reported twice.
    connect(&presenceSocket, &QUdpSocket::errorOccurred, this, [this] {
        if (m_binding)
            return; // tryUDP reports its own bind failures
        // Sending to a network that is not there is not worth a line every 10 seconds.
        if (presenceSocket.error() == QAbstractSocket::NetworkError || presenceSocket.error() == QAbstractSocket::DatagramTooLargeError)
            return;
        m_report(QStringLiteral("<WARNING> IP connection (%1)").arg(presenceSocket.errorString()));
    });
    connect(&r72Socket, &QTcpSocket::connected, this, [this] {
        if (m_hooks.newStream)
            m_hooks.newStream();
        // Each new connection restarts polling and, through newStream, forgets any half packet
        // from the previous stream.
        m_status.pollCount = 0;
        emit tcpConnectedToR72();
    });
    connect(&r72Socket, &QTcpSocket::readyRead, this, &IpLink::tcpData);
    connect(&r72Socket, &QTcpSocket::errorOccurred, this, &IpLink::tcpError);
    // The R72's whole stream is cut into packets as it arrives; keep the socket's own
    // buffer small.
    r72Socket.setReadBufferSize(64 * 1024);
}

IpLink::~IpLink()
{
    // Disconnecting first means the abort in stop() cannot run tcpError or the error lambda while
    // the object is being destroyed.
    r72Socket.disconnect(this);
    presenceSocket.disconnect(this);
    stop();
}

void IpLink::setPanel(const QString &text)
{
    if (text == m_panel)
        return;
    m_panel = text;
    emit panelChanged(text);
}

void IpLink::stop()
{
    announceTimer.stop();
    wifiOfferTimer.stop();
    connectDelayTimer.stop();
    presenceSocket.close();
    r72Socket.abort();
}

void IpLink::tryUDP()
{
    presenceSocket.close();
    setPanel(QString());
    // In serial mode the IP side is shut down: the TCP socket is aborted, the Wi-Fi controls are
    // disabled and both timers stop, while the presence socket stays closed.
    if (m_settings.useCOM) {
        r72Socket.abort();
        if (m_hooks.wifiControlsEnabled)
            m_hooks.wifiControlsEnabled(false);
        announceTimer.stop();
        wifiOfferTimer.stop();
        return;
    }
    m_binding = true;
    // DontShareAddress makes the bind fail when another program already holds the port, which the
    // next branch reports on its own.
    const bool bound = presenceSocket.bind(QHostAddress::AnyIPv4, m_udpPort, QAbstractSocket::DontShareAddress);
    m_binding = false;
    if (bound) {
        m_report(QStringLiteral("<INTERNET> Using local UDP port %1").arg(m_udpPort));
        setPanel(QStringLiteral("UDP On "));
    } else if (presenceSocket.error() == QAbstractSocket::AddressInUseError) {
        setPanel(QStringLiteral("UDP Error! "));
        const QString m = QStringLiteral("UDP Port %1 in use by another application!").arg(m_udpPort);
        m_report(QStringLiteral("<WARNING> ") + m);
        if (m_hooks.notice)
            m_hooks.notice(m);
    } else {
        setPanel(QStringLiteral("UDP Error! "));
        const QString m = QStringLiteral("UDP Error! ") + presenceSocket.errorString();
        m_report(QStringLiteral("<WARNING> ") + m);
        if (m_hooks.notice)
            m_hooks.notice(m);
    }
    // The first announcement goes out at once; the Wi-Fi offer a second later.
    announceTimer.start(1);
    wifiOfferTimer.start(1000);
    if (m_hooks.wifiControlsEnabled)
        m_hooks.wifiControlsEnabled(true);
}

void IpLink::readDatagrams()
{
    while (presenceSocket.hasPendingDatagrams()) {
        // The buffer is sized to the pending datagram. The clamp covers the -1 that Qt returns
        // when no size is known.
        QByteArray d(static_cast<qsizetype>(qMax<qint64>(presenceSocket.pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        const qint64 n = presenceSocket.readDatagram(d.data(), d.size(), &sender);
        if (n < 0)
            continue;
        // This keeps only the bytes actually read.
        d.truncate(n);
        handleDatagram(d, sender);
    }
}

void IpLink::handleDatagram(const QByteArray &d, const QHostAddress &sender)
{
    const Datagram g = classifyDatagram(d);
    switch (g.kind) {
    case Datagram::Connected:
        // Our own broadcast comes back to us; and while we hold the R72 others don't matter.
        if (g.address == localAddress() || tcpConnected())
            return;
        // A repeat announcement only refreshes the 6-tick countdown, about 60 seconds at 10-second
        // ticks. The message and the dialog update come only with the first one.
        if (otherUserConnected != 0) {
            otherUserConnected = 6;
            return;
        }
        if (m_hooks.showOther)
            m_hooks.showOther(QStringLiteral("Another user is connected to this R72"));
        otherUserConnected = 6;
        if (m_hooks.wifiDialogUpdate)
            m_hooks.wifiDialogUpdate();
        return;
    case Datagram::NotConnected:
        if (g.address == localAddress())
            return;
        if (otherUserWaiting != 0) {
            otherUserWaiting = 6;
            return;
        }
        if (m_hooks.showOther)
            m_hooks.showOther(QStringLiteral("Another user is trying to connect to this R72"));
        otherUserWaiting = 6;
        return;
    case Datagram::Other:
        return;
    case Datagram::Heartbeat:
        break;
    }
    // An IPv4-mapped IPv6 sender is turned into plain IPv4, so the stored address is in dotted
    // form and matches interface subnets.
    QHostAddress from = sender;
    bool mapped = false;
    const quint32 v4 = from.toIPv4Address(&mapped);
    if (mapped)
        from = QHostAddress(v4);
    m_settings.ipAddress = from.toString();
    m_settings.ipPort = g.port;
    // This means the R72 counts as seen for 6 announce ticks, about 60 seconds.
    m_link.sightedCountdown = 6;
    // Only the first heartbeat arms the delay. Later ones during the 3 seconds do not push it
    // back.
    if (tcpConnected() || connectDelayTimer.isActive())
        return;
    connectDelayTimer.start(3000);
}

void IpLink::tryTCP()
{
    // With no learnt address, the link falls back to the default address and port.
    if (m_settings.ipAddress.isEmpty()) {
        m_settings.ipAddress = QStringLiteral("192.168.0.1");
        m_settings.ipPort = 4004;
    }
    m_settings.ipPort = bounded(keys::IpPort, m_settings.ipPort);
    if (r72Socket.state() != QAbstractSocket::UnconnectedState)
        return;
    r72Socket.abort();
    r72Socket.connectToHost(m_settings.ipAddress, static_cast<quint16>(m_settings.ipPort));
}

bool IpLink::send(const QByteArray &packet)
{
    // A peer that stops reading gets nothing more, rather than an ever-growing queue.
    if (!tcpConnected() || r72Socket.bytesToWrite() > MaxUnsent)
        return false;
    r72Socket.write(packet);
    // Out now: otherwise the socket waits for its write notifier, one more wake-up per packet.
    r72Socket.flush();
    return true;
}

void IpLink::tcpData()
{
    const QByteArray data = r72Socket.readAll();
    // Bytes that arrive after a switch to serial mode are still read, so the socket's buffer
    // drains, but they are discarded.
    if (!m_settings.useCOM)
        m_processData(data);
}

void IpLink::tcpError()
{
    // Lost contact is reported once. A second error while already disconnected only aborts the
    // socket again.
    if (m_status.connected) {
        m_status.connected = false;
        m_link.sightedCountdown = 0;
        m_report(QStringLiteral("<INFO> Lost contact with R72"));
        if (m_hooks.updateStatus)
            m_hooks.updateStatus();
    }
    // Closed later in this turn of the event loop: the socket is still inside its own signal.
    QMetaObject::invokeMethod(&r72Socket, &QTcpSocket::abort, Qt::QueuedConnection);
}

void IpLink::announceTick()
{
    if (m_settings.useCOM) {
        announceTimer.stop();
        return;
    }
    if (m_link.sightedCountdown > 0)
        --m_link.sightedCountdown;
    if (otherUserWaiting > 0)
        --otherUserWaiting;
    // The dialog update runs only on the tick where the connected countdown reaches zero, not on
    // every tick.
    if (otherUserConnected > 0 && --otherUserConnected == 0 && m_hooks.wifiDialogUpdate)
        m_hooks.wifiDialogUpdate();
    // The other-user message is hidden only once both countdowns have reached zero, about 60
    // seconds after the last announcement of either kind.
    if (m_hooks.otherVisible && m_hooks.otherVisible() && otherUserWaiting == 0 && otherUserConnected == 0
        && m_hooks.hideOther)
        m_hooks.hideOther();
    if (presenceSocket.state() == QAbstractSocket::BoundState)
        presenceSocket.writeDatagram(presenceAnnouncement(tcpConnected(), localAddress()), m_announceTo, m_udpPort);
    if (m_hooks.findWifi)
        m_hooks.findWifi(true);
    // The timer is restarted at the full interval because tryUDP starts it at 1 ms for an
    // immediate first tick.
    announceTimer.start(10000);
}

void IpLink::wifiOfferTick()
{
    if (!m_settings.useCOM && m_hooks.offerWifiDialog)
        m_hooks.offerWifiDialog();
    // The first tick came after 1 second, and each later tick comes after 10 seconds.
    wifiOfferTimer.start(10000);
}

QString IpLink::localAddress() const
{
    if (tcpConnected())
        return QHostAddress(r72Socket.localAddress().toIPv4Address()).toString();
    // Otherwise the address on the interface whose network holds the R72, else the first
    // address of an interface that is up. Looked up at most once a second: a flood of
    // datagrams must not turn into a flood of interface queries.
    if (m_localCacheAge.isValid() && m_localCacheAge.elapsed() < 1000)
        return m_localCache;
    // The cache time is stamped before the lookup, so a slow lookup still counts toward the
    // one-second window.
    m_localCacheAge.start();
    m_localCache = findLocalAddress(QHostAddress(m_settings.ipAddress));
    return m_localCache;
}

QString IpLink::findLocalAddress(const QHostAddress &r72)
{
    QString first;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (!r72.isNull() && r72.isInSubnet(e.ip(), e.prefixLength()))
                return e.ip().toString();
            if (first.isEmpty())
                first = e.ip().toString();
        }
    }
    // With no up, non-loopback IPv4 address the loopback text is returned, so callers never get an
    // empty string.
    return first.isEmpty() ? QStringLiteral("127.0.0.1") : first;
}

} // namespace kavrel
