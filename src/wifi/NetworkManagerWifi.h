#pragma once

#include "WifiBackend.h"

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace kavrel {

// The Wi-Fi layer on Linux: NetworkManager over D-Bus. One GetManagedObjects call reads the
// whole adapter; every call carries a timeout and none is waited for.
class NetworkManagerWifi final : public QObject, public WifiBackend {
    Q_OBJECT
public:
    static constexpr int ReadTimeoutMs = 2000;
    static constexpr int RequestTimeoutMs = 5000;

    explicit NetworkManagerWifi(QObject *parent = nullptr); // the system bus
    explicit NetworkManagerWifi(const QDBusConnection &bus, QObject *parent = nullptr);
    ~NetworkManagerWifi() override;

    bool open(QString *code) override;
    void close() override;
    bool isOpen() const override { return m_present; }
    void read(std::function<void(const WifiReading &)> done) override;
    void requestScan(std::function<void(bool accepted)> done) override;
    void connectNetwork(const QByteArray &ssid, const QString &passphrase,
                        std::function<void(const QString &error)> done) override;
    void disconnectAdapter(std::function<void()> done) override;

private:
    void present(bool yes);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_present = false;
    QString m_device; // the first Wi-Fi device of the last read
};

} // namespace kavrel
