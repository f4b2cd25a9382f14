#pragma once

#include "LinkSettings.h"
#include "protocol/Transport.h"

#include <QObject>
#include <functional>
#include <memory>

namespace kavrel {

class Clock;
class IpLink;
class MainWindow;
class Notices;
class ProgramCore;
class SerialLink;
class SerialPort;
class Sounds;
class WifiWiring;

// Hands each call to the links' transport once they exist: the core is made first and sends
// through this.
class ForwardingTransport final : public Transport {
public:
    Transport *target = nullptr;
    bool serialMode() const override { return target && target->serialMode(); }
    bool usable() const override { return target && target->usable(); }
    bool send(const QByteArray &p) override { return target && target->send(p); }
    qint64 pendingOutput() const override { return target ? target->pendingOutput() : 0; }
    QString peerAddress() const override { return target ? target->peerAddress() : QString(); }
    void dropConnection() override
    {
        if (target)
            target->dropConnection();
    }
    void reinitialise() override
    {
        if (target)
            target->reinitialise();
    }
};

// The two links to the R72 (serial port, and IP with its Wi-Fi client), joined to the core
// that reads what they receive, and drawn in the main window's status panels and lamps.
class LinkWiring : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;
    struct Needs {
        LinkSettings &settings;
        const Clock &clock;
        Sounds &sounds;
        Notices &notices;
        Reporter report;
        // IP/Pass in plain text, when a connection is made.
        std::function<QString()> passphrase;
        // Followers of KAVREL_LOG see the Wi-Fi dialog's notices.
        Reporter mirror;
    };

    LinkWiring(ProgramCore &core, ForwardingTransport &forwarder, Needs needs, QObject *parent = nullptr);
    ~LinkWiring() override;

    // The main window's load: its panels and lamps show the links from now on.
    void attachWindow(MainWindow &window);

    std::unique_ptr<SerialPort> port;
    std::unique_ptr<SerialLink> serial;
    std::unique_ptr<WifiWiring> wifi;
    std::unique_ptr<IpLink> ip;

private:
    void showPanel(const QString &name, const QString &text);
    void showLamps(bool rxOn, bool txOn);

    std::unique_ptr<Transport> m_transport;
    MainWindow *m_window = nullptr;
};

} // namespace kavrel
