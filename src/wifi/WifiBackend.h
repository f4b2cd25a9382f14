#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace kavrel {

// One access point as the adapter sees it.
struct AccessPointInfo {
    QByteArray ssid;       // raw bytes, not text
    int strength = 0;      // 0-100
    quint32 mode = 0;      // 1 ad-hoc, 2 infrastructure (NetworkManager's NM80211Mode)
    quint32 flags = 0;     // NM80211ApFlags: bit 0 privacy
    quint32 wpaFlags = 0;  // NM80211ApSecurityFlags of the WPA1 element
    quint32 rsnFlags = 0;  // NM80211ApSecurityFlags of the RSN (WPA2) element
    bool active = false;   // the adapter's current access point
};

// One read of the first Wi-Fi adapter, step by step: each flag says whether that step got
// its answer, so the client words the problem exactly where the read stopped.
struct WifiReading {
    bool enumerated = false;        // the list of devices was read
    QString enumerateError;         // why not (a D-Bus error name)
    int adapterCount = 0;
    quint32 deviceState = 0;        // NetworkManager's NMDeviceState
    quint32 deviceMode = 2;         // the adapter's own NM80211Mode
    bool radioQueried = false;      // the radio switches were read
    bool softwareEnabled = true;
    bool hardwareEnabled = true;
    bool listed = false;            // the access point list was read
    QList<AccessPointInfo> accessPoints;
};

// What the Wi-Fi client asks of the system's Wi-Fi layer. Every call returns at once;
// answers come through the callbacks, each called exactly once.
class WifiBackend {
public:
    virtual ~WifiBackend() = default;
    // The client handle: true when the Wi-Fi service is there, else `code` says why.
    virtual bool open(QString *code) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void read(std::function<void(const WifiReading &)> done) = 0;
    // `done(true)` when the adapter accepted the scan request.
    virtual void requestScan(std::function<void(bool accepted)> done) = 0;
    // Joins `ssid` as WPA2-Personal (AES) without storing the network; `done` gets an empty
    // string when the request was accepted, otherwise the refusal's error name.
    virtual void connectNetwork(const QByteArray &ssid, const QString &passphrase,
                                std::function<void(const QString &error)> done) = 0;
    // Leaves the adapter's network; `done` once the service has answered, either way.
    virtual void disconnectAdapter(std::function<void()> done) = 0;
    // Called when the service comes or goes after `open`.
    std::function<void(bool present)> serviceChanged;
};

} // namespace kavrel
