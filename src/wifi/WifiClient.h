#pragma once

#include "Records.h"
#include "WifiBackend.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace kavrel {

// A network the adapter can join, as the selection dialog lists it.
struct WifiNetwork {
    QString profileName; // NetworkManager's temporary connections have none
    QString ssid;
    qint16 signal = 0;
    bool isConnected = false;
};

// The adapter's state from NetworkManager's device state and 802.11 mode.
RadioState radioStateFor(quint32 deviceState, quint32 deviceMode);
// Only WPA2-Personal infrastructure networks can be an R72's.
bool looksLikeR72(const AccessPointInfo &ap);
// An SSID is bytes: one character each, cut at the first zero byte.
QString ssidText(const QByteArray &ssid);

struct WifiHooks {
    std::function<void()> updateStatus;
    std::function<void()> dialogUpdate; // the selection dialog's `Update`
};

// The laptop's Wi-Fi adapter as the IP link needs it: the R72 networks in reach, the
// adapter's state, joining and leaving. Reads are asynchronous: `findWifi` acts on the
// answer when it comes, so a Wi-Fi service that hangs never holds the window.
// A join or leave request changes the adapter only once the service has answered it (it may
// first ask for authorisation), so until then every read shows the adapter as it was: such a
// read is set aside, and the adapter counts as on its way (joining or leaving) until a read
// sent after the answer says where it is.
class WifiClient : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    WifiClient(WifiBackend &backend, DeviceStatus &status, LinkView &link, Reporter report,
               std::function<QString()> passphrase, WifiHooks hooks = {}, QObject *parent = nullptr);

    void setHooks(WifiHooks hooks) { m_hooks = std::move(hooks); }
    // In serial mode the adapter has nothing to do with the R72: no reads, scans or joins,
    // and nothing the Wi-Fi service does touches the link.
    void setPassive(bool passive);

    void open();
    void close();
    void findWifi(bool scan);
    void connectSSID(const QString &SSID);
    void disconnectWifi();

    // Link supervision: join `connectTo` once the adapter is free (true when it tried), and
    // after a minute of silence leave the network so that it is joined afresh.
    bool joinWantedNetwork();
    void rejoinAfterSilence(const QString &dialogConnectingTo);

    // `scanResultsTimer`'s tick: the results of the scan asked for 4 seconds ago.
    void scanResultsTick();

    RadioState radioState() const { return m_link.radioState; }
    const QString &connectedSSID() const { return m_link.connectedSSID; }
    bool reading() const { return m_reading; }

    QString previousSSID;
    bool firstScanDone = false;
    QString connectTo;
    QString wifiMessage = QStringLiteral("Initializing...");
    QList<WifiNetwork> wifiNetworks; // from index 0; no placeholder entry
    QTimer scanResultsTimer;

private:
    void apply(const WifiReading &r, bool scan);
    void readingDone(const WifiReading &r, bool fresh);
    void requestSent(RadioState onItsWay);
    void requestAnswered();
    void serviceChanged(bool present);
    void dialogUpdate();

    WifiBackend &m_backend;
    DeviceStatus &m_status;
    LinkView &m_link;
    Reporter m_report;
    std::function<QString()> m_passphrase;
    WifiHooks m_hooks;
    bool m_adapterFound = false;
    bool m_reading = false;
    bool m_scanWanted = false;
    bool m_passive = false;
    int m_requestsOut = 0;        // join and leave requests not answered yet
    quint32 m_requestSerial = 0;  // counts the requests sent
    bool m_readOwed = false;      // a read set aside: read again once the requests are answered
};

} // namespace kavrel
