#include "SerialLink.h"

#include "SerialPort.h"

namespace kavrel {

SerialLink::SerialLink(serCOMM &port, const LinkSettings &settings,
                       std::function<void(const QByteArray &)> processData, std::function<void()> clearReassembly,
                       Reporter report, std::function<void(const QString &)> notice, QObject *parent)
    : QObject(parent), m_port(port), m_settings(settings), m_processData(std::move(processData)),
      m_clearReassembly(std::move(clearReassembly)), m_report(std::move(report)), m_notice(std::move(notice))
{
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(200);
    connect(&Timer1, &QTimer::timeout, this, &SerialLink::readTick);
}

QString SerialLink::devicePathFor() const
{
    return m_settings.device.isEmpty() ? serCOMM::devicePath(m_settings.comPort) : m_settings.device;
}

void SerialLink::setPanel(const QString &text)
{
    if (text == m_panel)
        return;
    m_panel = text;
    emit panelChanged(text);
}

void SerialLink::tryCOM()
{
    Timer1.stop();
    if (m_port.CommIsOpen()) {
        m_port.CommClose();
        m_report(QStringLiteral("<COM> Port closed"));
    }
    setPanel(QString());
    if (!m_settings.useCOM)
        return;

    const QString n = QString::number(m_settings.comPort);
    const QString device = devicePathFor();
    try {
        m_port.CommOpen(device, m_settings.comSpeed, false, false);
    } catch (const SerialError &e) {
        const QString m = QStringLiteral("Could not open COM port ") + n;
        const QString why = device + QStringLiteral(": ") + e.description();
        // The log folds line breaks, so it gets the reason in brackets.
        m_report(QStringLiteral("<WARNING> ") + m + QStringLiteral(" (") + why + QLatin1Char(')'));
        setPanel(QStringLiteral("COM Error! "));
        if (m_notice) {
            QString text = m + QLatin1Char('\n') + why;
            if (e.permissionDenied())
                text += QStringLiteral("\nYour user must be in the 'dialout' group to open serial ports "
                                       "(sudo adduser $USER dialout, then log in again).");
            m_notice(text);
        }
        return;
    }
    Timer1.start();
    m_report(QStringLiteral("<COM> Port ") + n + QStringLiteral(" open"));
    setPanel(QStringLiteral("COM ") + n + QLatin1Char(' '));
    // No half packet from an earlier link may survive.
    if (m_clearReassembly)
        m_clearReassembly();
}

void SerialLink::readTick()
{
    if (!m_port.CommIsOpen())
        return;
    QByteArray data;
    try {
        if (m_port.CommInQueue() == 0)
            return;
        data = m_port.CommRead();
    } catch (const SerialError &) {
        m_port.CommClose();
        m_report(QStringLiteral("<COM> Port closed. Port may have been removed or driver update required"));
        setPanel(QString());
        return;
    }
    if (m_settings.useCOM)
        m_processData(data);
}

} // namespace kavrel
