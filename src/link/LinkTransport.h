#pragma once

#include "protocol/Transport.h"

namespace kavrel {

class IpLink;
class SerialLink;
class SerialPort;
struct LinkSettings;

// The open transport the protocol writes to: the serial port in serial mode when it is
// open, the TCP connection in IP mode when it is connected.
class LinkTransport final : public Transport {
public:
    LinkTransport(const LinkSettings &settings, SerialPort &port, SerialLink &serial, IpLink &ip);

    bool serialMode() const override;
    bool usable() const override;
    bool send(const QByteArray &packet) override;
    qint64 pendingOutput() const override;
    QString peerAddress() const override;
    void dropConnection() override;
    void reinitialise() override;

private:
    const LinkSettings &m_settings;
    SerialPort &m_port;
    SerialLink &m_serial;
    IpLink &m_ip;
};

} // namespace kavrel
