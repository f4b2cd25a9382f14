#include "WifiClient.h"

#include <QPointer>

namespace kavrel {

namespace {

// NetworkManager's NMDeviceState values.
enum : quint32 {
    NmUnknown = 0,
    NmUnmanaged = 10,
    NmUnavailable = 20,
    NmDisconnected = 30,
    NmPrepare = 40,
    NmConfig = 50,
    NmNeedAuth = 60,
    NmIpConfig = 70,
    NmIpCheck = 80,
    NmSecondaries = 90,
    NmActivated = 100,
    NmDeactivating = 110,
    NmFailed = 120,
};

// NM80211ApSecurityFlags and NM80211ApFlags bits used by the filter.
constexpr quint32 KeyMgmtPsk = 0x100;
constexpr quint32 KeyMgmt8021X = 0x200;
constexpr quint32 Privacy = 0x1;
constexpr quint32 ModeAdhoc = 1;
constexpr quint32 ModeInfrastructure = 2;

} // namespace

RadioState radioStateFor(quint32 deviceState, quint32 deviceMode)
{
    switch (deviceState) {
    case NmDisconnected:
        return RadioState::Disconnected;
    case NmFailed:
        return RadioState::Disconnected; // the attempt ended; NetworkManager goes on to disconnected
    case NmPrepare:
    case NmConfig:
        return RadioState::Associating;
    case NmNeedAuth:
        return RadioState::Authenticating; // the pass phrase is being checked
    case NmIpConfig:
    case NmIpCheck:
    case NmSecondaries:
        return RadioState::Authenticating; // still joining: no address yet, so the R72 cannot be reached
    case NmActivated:
        // An ad-hoc network the adapter made, or one it joined.
        return deviceMode == ModeAdhoc ? RadioState::AdHoc : RadioState::Connected;
    case NmDeactivating:
        return RadioState::Disconnecting;
    case NmUnknown:
    case NmUnmanaged:
    case NmUnavailable:
    default:
        return RadioState::NotReady;
    }
}

bool looksLikeR72(const AccessPointInfo &ap)
{
    // WPA2-Personal: the RSN element offers pre-shared keys and not 802.1X; a WPA1-only
    // network (no RSN element) and open or WEP networks are not it.
    return ap.mode == ModeInfrastructure && (ap.flags & Privacy) && (ap.rsnFlags & KeyMgmtPsk)
           && !(ap.rsnFlags & KeyMgmt8021X);
}

QString ssidText(const QByteArray &ssid)
{
    const qsizetype zero = ssid.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? ssid : ssid.left(zero));
}

WifiClient::WifiClient(WifiBackend &backend, DeviceStatus &status, LinkView &link, Reporter report,
                       std::function<QString()> passphrase, WifiHooks hooks, QObject *parent)
    : QObject(parent), m_backend(backend), m_status(status), m_link(link), m_report(std::move(report)),
      m_passphrase(std::move(passphrase)), m_hooks(std::move(hooks))
{
    scanResultsTimer.setObjectName(QStringLiteral("scanResultsTimer"));
    scanResultsTimer.setSingleShot(true);
    scanResultsTimer.setInterval(4000);
    connect(&scanResultsTimer, &QTimer::timeout, this, &WifiClient::scanResultsTick);
    m_backend.serviceChanged = [self = QPointer<WifiClient>(this)](bool present) {
        if (self)
            self->serviceChanged(present);
    };
}

void WifiClient::open()
{
    QString code;
    if (m_backend.open(&code))
        return;
    m_report(QStringLiteral("<INFO> Could not connect to Wi-Fi adapter (%1)").arg(code));
    wifiMessage = QStringLiteral("Could not open Wi-Fi");
}

void WifiClient::close()
{
    scanResultsTimer.stop();
    m_backend.serviceChanged = nullptr;
    m_backend.close();
}

void WifiClient::setPassive(bool passive)
{
    m_passive = passive;
    if (passive)
        scanResultsTimer.stop();
}

void WifiClient::serviceChanged(bool present)
{
    if (present) {
        if (m_passive) {
            // Read once the IP link is in use; nothing is known until then.
            wifiMessage = QStringLiteral("Initializing...");
            return;
        }
        // Back again (a restart of the service): read it now rather than in 10 seconds.
        findWifi(false);
        return;
    }
    m_adapterFound = false;
    wifiMessage = QStringLiteral("Could not open Wi-Fi");
    if (!m_passive)
        m_report(QStringLiteral("<INFO> Could not connect to Wi-Fi adapter (org.freedesktop.DBus.Error.ServiceUnknown)"));
    dialogUpdate();
}

void WifiClient::dialogUpdate()
{
    if (m_hooks.dialogUpdate)
        m_hooks.dialogUpdate();
}

void WifiClient::findWifi(bool scan)
{
    if (m_passive)
        return;
    if (!m_backend.isOpen()) {
        dialogUpdate();
        return;
    }
    m_scanWanted = m_scanWanted || scan;
    // A read already on its way answers this call too.
    if (m_reading)
        return;
    m_reading = true;
    m_readOwed = false;
    // Only a read sent while no request waits for its answer, and followed by none, can
    // show what the requests did.
    const bool settled = m_requestsOut == 0;
    const quint32 serial = m_requestSerial;
    m_backend.read([self = QPointer<WifiClient>(this), settled, serial](const WifiReading &r) {
        if (self)
            self->readingDone(r, settled && serial == self->m_requestSerial);
    });
}

void WifiClient::readingDone(const WifiReading &r, bool fresh)
{
    m_reading = false;
    if (m_passive)
        return;
    // A service that did not answer says nothing about the adapter, fresh or not.
    if (!fresh && r.enumerated) {
        // It may show the adapter from before a request: read again once the requests are
        // answered rather than judge an attempt by it.
        m_readOwed = true;
        if (m_requestsOut == 0)
            findWifi(false);
        return;
    }
    const bool scan = m_scanWanted;
    m_scanWanted = false;
    apply(r, scan);
}

void WifiClient::apply(const WifiReading &r, bool scan)
{
    if (!r.enumerated) {
        wifiMessage = QStringLiteral("Could not find Wi-Fi");
        dialogUpdate();
        return;
    }
    m_adapterFound = r.adapterCount >= 1;
    if (!m_adapterFound) {
        wifiMessage = QStringLiteral("No Wi-Fi adapters");
        dialogUpdate();
        return;
    }
    m_link.radioState = radioStateFor(r.deviceState, r.deviceMode);
    previousSSID = m_link.connectedSSID;
    m_link.connectedSSID.clear();

    if (!r.radioQueried) {
        wifiMessage = QStringLiteral("Could not query Wi-Fi");
    } else if (!r.softwareEnabled || !r.hardwareEnabled) {
        wifiMessage = QStringLiteral("Wi-Fi adapter disabled");
        dialogUpdate();
    } else {
        wifiNetworks.clear();
        if (!r.listed) {
            wifiMessage = QStringLiteral("Could not search Wi-Fi");
        } else {
            wifiMessage.clear();
            // "Connected" as the adapter means it: joined, not merely on its way.
            const bool joined = m_link.radioState == RadioState::Connected;
            for (const AccessPointInfo &ap : r.accessPoints) {
                if (!looksLikeR72(ap))
                    continue;
                const QString ssid = ssidText(ap.ssid);
                // A hidden network has no name to show or to join by.
                if (ssid.isEmpty())
                    continue;
                auto it = std::find_if(wifiNetworks.begin(), wifiNetworks.end(),
                                       [&](const WifiNetwork &n) { return n.ssid == ssid; });
                if (it == wifiNetworks.end()) {
                    wifiNetworks.append(WifiNetwork{QString(), ssid, 0, false});
                    it = wifiNetworks.end() - 1;
                }
                it->signal = static_cast<qint16>(qBound(0, ap.strength, 100));
                if (ap.active && joined) {
                    it->isConnected = true;
                    if (m_link.connectedSSID.isEmpty())
                        m_link.connectedSSID = ssid;
                }
            }
        }
        if (!firstScanDone || scan) {
            m_backend.requestScan([self = QPointer<WifiClient>(this)](bool accepted) {
                if (self && accepted)
                    self->scanResultsTimer.start(4000);
            });
            firstScanDone = true;
        }
    }

    if (m_link.connectedSSID != previousSSID || m_link.radioState != RadioState::Connected) {
        m_status.connected = false;
        m_link.sightedCountdown = 0;
        if (m_hooks.updateStatus)
            m_hooks.updateStatus();
    }
    dialogUpdate();
}

void WifiClient::scanResultsTick()
{
    scanResultsTimer.stop();
    findWifi(false);
}

void WifiClient::requestSent(RadioState onItsWay)
{
    ++m_requestsOut;
    ++m_requestSerial;
    // What the adapter was is no longer so, and what it becomes is not known yet.
    m_link.radioState = onItsWay;
    dialogUpdate();
}

void WifiClient::requestAnswered()
{
    if (m_requestsOut > 0)
        --m_requestsOut;
    if (m_requestsOut == 0 && m_readOwed && !m_reading)
        findWifi(false);
}

void WifiClient::connectSSID(const QString &SSID)
{
    if (SSID.isEmpty())
        return;
    requestSent(RadioState::Associating);
    const QPointer<WifiClient> self(this);
    m_backend.connectNetwork(SSID.toLatin1(), m_passphrase ? m_passphrase() : QString(),
                             [self](const QString &error) {
                                 if (!self)
                                     return;
                                 if (!error.isEmpty())
                                     self->m_report(QStringLiteral("<INFO> Failed to connect to Wi-Fi (%1)").arg(error));
                                 self->requestAnswered();
                             });
}

void WifiClient::disconnectWifi()
{
    if (!m_adapterFound)
        return;
    requestSent(RadioState::Disconnecting);
    m_backend.disconnectAdapter([self = QPointer<WifiClient>(this)] {
        if (self)
            self->requestAnswered();
    });
}

bool WifiClient::joinWantedNetwork()
{
    // One request, then the adapter counts as joining until a read after its answer shows
    // it free again.
    if (m_passive || connectTo.isEmpty() || m_link.radioState != RadioState::Disconnected)
        return false;
    connectSSID(connectTo);
    return true;
}

void WifiClient::rejoinAfterSilence(const QString &dialogConnectingTo)
{
    if (!dialogConnectingTo.isEmpty() || m_link.radioState != RadioState::Connected)
        return;
    connectTo = m_link.connectedSSID;
    m_report(QStringLiteral("<INFO> Re-connecting to Wi-Fi"));
    disconnectWifi();
}

} // namespace kavrel
