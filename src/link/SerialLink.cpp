#include "SerialLink.h"

#include "Clock.h"
#include "SerialPort.h"

#include <QFile>
#include <unistd.h>

namespace kavrel {

SerialLink::SerialLink(SerialPort &port, const LinkSettings &settings, const Clock &clock,
                       std::function<void(const QByteArray &)> processData, std::function<void()> clearReassembly,
                       Reporter report, std::function<void(const QString &)> notice, QObject *parent)
    : QObject(parent), m_port(port), m_settings(settings), m_clock(clock), m_processData(std::move(processData)),
      m_clearReassembly(std::move(clearReassembly)), m_report(std::move(report)), m_notice(std::move(notice))
{
    readTimer.setObjectName(QStringLiteral("readTimer"));
    readTimer.setInterval(200);
    connect(&readTimer, &QTimer::timeout, this, &SerialLink::readTick);
    // Ticks a few times a second so that a device back is seen within a second; the clock
    // keeps the looks themselves to one a second.
    adapterWatch.setObjectName(QStringLiteral("adapterWatch"));
    adapterWatch.setInterval(AdapterCheckMs / 4);
    connect(&adapterWatch, &QTimer::timeout, this, &SerialLink::adapterTick);
}

QString SerialLink::devicePathFor() const
{
    return m_settings.device.isEmpty() ? SerialPort::devicePath(m_settings.comPort) : m_settings.device;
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
    readTimer.stop();
    adapterWatch.stop();
    m_adapterGone = false;
    if (m_port.isOpen()) {
        m_port.close();
        m_report(QStringLiteral("<COM> Port closed"));
    }
    setPanel(QString());
    if (!m_settings.useCOM)
        return;

    const QString n = QString::number(m_settings.comPort);
    const QString device = devicePathFor();
    try {
        m_port.open(device, m_settings.comSpeed, false, false);
    } catch (const SerialError &e) {
        const QString m = QStringLiteral("Could not open COM port ") + n;
        const QString why = device + QStringLiteral(": ") + e.description();
        // The log folds line breaks, so it gets the reason in brackets.
        m_report(QStringLiteral("<WARNING> ") + m + QStringLiteral(" (") + why + QLatin1Char(')'));
        setPanel(QStringLiteral("COM Error! "));
        if (m_notice) {
            // A device set by name is what the crew chose: the notice names it, not the number.
            QString text = m_settings.device.isEmpty()
                ? m + QLatin1Char('\n') + why
                : QStringLiteral("Could not open serial device ") + device + QLatin1Char('\n') + e.description();
            if (e.permissionDenied())
                text += QStringLiteral("\nYour user must be in the 'dialout' group to open serial ports "
                                       "(sudo adduser $USER dialout, then log in again).");
            m_notice(text);
        }
        // A device that is not there is opened as soon as it appears, without another notice.
        if (::access(QFile::encodeName(device).constData(), F_OK) != 0)
            watchAdapter(device, false);
        return;
    }
    m_opened = device;
    readTimer.start();
    m_report(QStringLiteral("<COM> Port ") + n + QStringLiteral(" open"));
    setPanel((m_settings.device.isEmpty() ? QStringLiteral("COM ") + n : device) + QLatin1Char(' '));
    // No half packet from an earlier link may survive.
    if (m_clearReassembly)
        m_clearReassembly();
}

void SerialLink::readTick()
{
    if (!m_port.isOpen())
        return;
    QByteArray data;
    try {
        // One look at the device a tick: `read` takes what its queue holds, nothing when empty.
        data = m_port.read();
    } catch (const SerialError &) {
        m_port.close();
        m_report(QStringLiteral("<COM> Port closed. Port may have been removed or driver update required"));
        setPanel(QString());
        watchAdapter(m_opened, true);
        return;
    }
    if (!data.isEmpty() && m_settings.useCOM)
        m_processData(data);
}

void SerialLink::reinitialise()
{
    if (waitingForAdapter() && !adapterPresent())
        return;
    tryCOM();
}

void SerialLink::watchAdapter(const QString &device, bool showWaiting)
{
    m_watched = device;
    m_showWaiting = showWaiting;
    m_adapterGone = false;
    m_nextCheck = QDateTime();
    adapterWatch.start();
    adapterTick();
}

bool SerialLink::adapterPresent() const
{
    // Present means usable: udev gives the node its group a moment after it appears.
    return ::access(QFile::encodeName(m_watched).constData(), R_OK | W_OK) == 0;
}

void SerialLink::adapterTick()
{
    const QDateTime now = m_clock.now();
    if (m_nextCheck.isValid() && now < m_nextCheck)
        return;
    m_nextCheck = now.addMSecs(AdapterCheckMs);
    if (!adapterPresent()) {
        if (!m_adapterGone && m_showWaiting)
            setPanel(WaitingText);
        m_adapterGone = true;
        return;
    }
    // Still there after the error: a driver problem, not an unplug.
    if (!m_adapterGone)
        return;
    tryCOM();
}

} // namespace kavrel
