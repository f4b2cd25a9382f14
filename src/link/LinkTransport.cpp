/*
 * Routes each of the protocol's transport calls by LinkSettings::useCOM. Serial mode goes to
 * SerialPort and SerialLink, and IP mode goes to IpLink. The mode is read again on every call, so
 * a settings change takes effect at the next call with no rebuilding.
 */
#include "LinkTransport.h"

#include "IpLink.h"
#include "LinkSettings.h"
#include "SerialLink.h"
#include "SerialPort.h"

namespace kavrel {

LinkTransport::LinkTransport(const LinkSettings &settings, SerialPort &port, SerialLink &serial, IpLink &ip)
    : m_settings(settings), m_port(port), m_serial(serial), m_ip(ip)
{
}

bool LinkTransport::serialMode() const
{
    return m_settings.useCOM;
}

bool LinkTransport::usable() const
{
    return m_settings.useCOM ? m_port.isOpen() : m_ip.tcpConnected();
}

bool LinkTransport::send(const QByteArray &packet)
{
    if (!m_settings.useCOM)
        return m_ip.send(packet);
    if (!m_port.isOpen())
        return false;
    // A failed write leaves the port open, and the caller only sees false.
    try {
        m_port.write(packet);
    } catch (const SerialError &) {
        return false; // the read tick reports the port's loss
    }
    return true;
}

qint64 LinkTransport::pendingOutput() const
{
    // IP mode always reports 0, because IpLink::send limits its own queue instead.
    if (!m_settings.useCOM || !m_port.isOpen())
        return 0;
    try {
        return m_port.bytesToWrite();
    } catch (const SerialError &) {
        return 0;
    }
}

QString LinkTransport::peerAddress() const
{
    // The learnt IP address is returned in serial mode too.
    return m_settings.ipAddress;
}

void LinkTransport::dropConnection()
{
    m_ip.closeTcp();
}

void LinkTransport::reinitialise()
{
    if (m_settings.useCOM)
        m_serial.reinitialise();
    else
        m_ip.tryUDP();
}

} // namespace kavrel
