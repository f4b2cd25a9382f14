#pragma once

#include "LinkSettings.h"
#include "Records.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <functional>

namespace kavrel {

// What a datagram on the presence port says.
struct Datagram {
    enum Kind { Other, Connected, NotConnected, Heartbeat };
    Kind kind = Other;
    QString address; // announcements: the sender's own address as it wrote it
    int port = 0;    // heartbeat: the R72's TCP port (4004 when out of range)
};
Datagram classifyDatagram(const QByteArray &d);

// The presence announcement a copy of the program broadcasts every 10 seconds.
QByteArray presenceAnnouncement(bool connected, const QString &localAddress);

// What the IP link asks of the windows and of the Wi-Fi client.
struct IpLinkHooks {
    std::function<void(const QString &)> notice;           // modal, layout fitted
    std::function<void(const QString &)> showOther;        // without blocking
    std::function<void()> hideOther;
    std::function<bool()> otherVisible;
    std::function<void()> updateStatus;
    // A new TCP connection is a new byte stream: reassembly forgets any half packet.
    std::function<void()> newStream;
    std::function<void()> wifiDialogUpdate;
    std::function<void(bool scan)> findWifi;
    std::function<void()> offerWifiDialog;                 // `wifiOfferTimer`: shows it when the rules say so
    std::function<void(bool enabled)> wifiControlsEnabled; // "Select Wi-Fi" button and menu item
};

// The R72 over Wi-Fi: its WiFly module's heartbeat on UDP 55555 gives its address and TCP
// port, and 3 seconds later the TCP connection carries the protocol. Every 10 seconds the
// program tells other copies on the network whether it holds an R72.
class IpLink : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;
    static constexpr quint16 PresencePort = 55555;
    static constexpr qint64 MaxUnsent = 64 * 1024;

    // `announceTo` and `udpPort` are the broadcast address and the presence port; tests
    // point them at loopback so nothing leaves the machine.
    IpLink(LinkSettings &settings, DeviceStatus &status, LinkView &link,
           std::function<void(const QByteArray &)> processData, Reporter report, IpLinkHooks hooks,
           QHostAddress announceTo = QHostAddress::Broadcast, quint16 udpPort = PresencePort,
           QObject *parent = nullptr);
    ~IpLink() override;

    void tryUDP();
    void tryTCP();
    void stop();
    // The handlers of `announceTimer` (announcement, countdowns) and `wifiOfferTimer` (Wi-Fi offer).
    void announceTick();
    void wifiOfferTick();

    bool tcpConnected() const { return r72Socket.state() == QAbstractSocket::ConnectedState; }
    bool send(const QByteArray &packet);
    void closeTcp() { r72Socket.abort(); }
    // The address other copies see: the one on the interface that reaches the R72.
    QString localAddress() const;

    // The "IP" panel: hidden when the text is empty.
    const QString &panelText() const { return m_panel; }

    qint16 otherUserConnected = 0;
    qint16 otherUserWaiting = 0;

    QUdpSocket presenceSocket; // the presence port: heartbeats in, announcements out
    QTcpSocket r72Socket;      // the protocol's stream
    QTimer announceTimer;
    QTimer wifiOfferTimer;
    QTimer connectDelayTimer;  // the 3 seconds from a heartbeat to the TCP connection

signals:
    void panelChanged(const QString &text);
    // The TCP connection to the R72 is up.
    void tcpConnectedToR72();

private:
    void readDatagrams();
    void handleDatagram(const QByteArray &d, const QHostAddress &sender);
    void tcpData();
    void tcpError();
    void setPanel(const QString &text);
    static QString findLocalAddress(const QHostAddress &r72);

    LinkSettings &m_settings;
    DeviceStatus &m_status;
    LinkView &m_link;
    std::function<void(const QByteArray &)> m_processData;
    Reporter m_report;
    IpLinkHooks m_hooks;
    QHostAddress m_announceTo;
    quint16 m_udpPort;
    QString m_panel;
    bool m_binding = false;
    mutable QString m_localCache;
    mutable QElapsedTimer m_localCacheAge;
};

} // namespace kavrel
