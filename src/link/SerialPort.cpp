#include "SerialPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kavrel {

serCOMM::serCOMM(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &serCOMM::onError);
    connect(&m_port, &QSerialPort::bytesWritten, this, [this] {
        if (m_port.bytesToWrite() == 0)
            m_stalledSince.invalidate();
    });
}

serCOMM::~serCOMM()
{
    CommClose();
}

void serCOMM::onError(QSerialPort::SerialPortError error)
{
    if (!m_open || !m_lostReason.isEmpty())
        return;
    // A hang-up repeats its error without end until the port is closed: close at once.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError) {
        m_lostReason = m_port.errorString();
        m_port.close();
    }
}

void serCOMM::CommOpen(const QString &strPort, qint32 baud, bool flow, bool DTR)
{
    if (m_open)
        throw SerialError(QStringLiteral("Port already open"));
    m_lostReason.clear();
    m_port.setPortName(strPort);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString why = m_port.errorString();
        // Qt calls a port that another program holds locked a permission error too; only a
        // device we may not open is one.
        const bool denied = m_port.error() == QSerialPort::PermissionError
                            && ::access(QFile::encodeName(strPort).constData(), R_OK | W_OK) != 0;
        m_port.close();
        throw SerialError(why, denied);
    }
    m_port.setReadBufferSize(64 * 1024); // bounded, whatever the far end sends
    try {
        CommFlush();
        CommSet(baud, flow, DTR);
    } catch (const SerialError &) {
        m_port.close();
        throw;
    }
    m_stalledSince.invalidate();
    m_open = true;
}

void serCOMM::CommSet(qint32 baud, bool flow, bool DTR)
{
    const auto check = [this](bool ok) {
        if (!ok)
            throw SerialError(m_port.errorString());
    };
    check(m_port.setBaudRate(baud));
    check(m_port.setDataBits(QSerialPort::Data8));
    check(m_port.setParity(QSerialPort::NoParity));
    check(m_port.setStopBits(QSerialPort::OneStop));
    check(m_port.setFlowControl(flow ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl));
    // A pty has no modem lines: failing to set them is not a reason to refuse the port.
    m_port.setDataTerminalReady(DTR);
    if (!flow)
        m_port.setRequestToSend(DTR);
    m_port.clearError();
}

void serCOMM::CommFlush()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::AllDirections);
}

void serCOMM::CommClose()
{
    if (!m_open)
        return;
    if (m_port.isOpen()) {
        CommFlush();
        m_port.close();
    }
    m_open = false;
    m_lostReason.clear();
}

void serCOMM::requireOpen() const
{
    if (!m_open)
        throw SerialError(QStringLiteral("Port not open"));
    if (!m_lostReason.isEmpty())
        throw SerialError(m_lostReason);
}

QByteArray serCOMM::CommRead()
{
    requireOpen();
    if (m_port.bytesAvailable() == 0)
        return QByteArray();
    return m_port.readAll();
}

qint32 serCOMM::CommWrite(const QByteArray &strData)
{
    requireOpen();
    // Output the device has not taken for 2 seconds is given up, as a timed-out write is.
    if (m_stalledSince.isValid() && m_stalledSince.elapsed() > WriteTimeoutMs) {
        m_port.clear(QSerialPort::Output);
        m_stalledSince.invalidate();
    }
    qsizetype done = 0;
    // With nothing queued the bytes go straight to the device: the port's own queue turns its
    // write notifier on and off for every poll, waking the event loop three times over.
    if (m_port.bytesToWrite() == 0) {
        const int fd = static_cast<int>(m_port.handle());
        while (done < strData.size()) {
            const ssize_t n = ::write(fd, strData.constData() + done, static_cast<size_t>(strData.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    m_lostReason = qt_error_string(errno);
                    m_port.close();
                }
                break;
            }
        }
        requireOpen();
    }
    if (done < strData.size()) {
        // What the device cannot take now waits in the port's queue, in order, and goes when
        // the device is writable. No flush: pressing on a full device fails with EAGAIN, which
        // the port reports as an error that would close a healthy link.
        m_port.write(strData.constData() + done, strData.size() - done);
    }
    if (m_port.bytesToWrite() > 0 && !m_stalledSince.isValid())
        m_stalledSince.start();
    requireOpen(); // the write may have found the device gone
    return 0;
}

qint16 serCOMM::CommInQueue()
{
    requireOpen();
    return static_cast<qint16>(qMin<qint64>(m_port.bytesAvailable(), 32767));
}

qint16 serCOMM::CommOutQueue()
{
    requireOpen();
    int queued = 0;
    if (::ioctl(static_cast<int>(m_port.handle()), TIOCOUTQ, &queued) != 0)
        queued = 0;
    return static_cast<qint16>(qMin<qint64>(m_port.bytesToWrite() + queued, 32767));
}

QString serCOMM::devicePath(int portNumber)
{
    const QString k = QString::number(portNumber - 1);
    for (const char *stem : {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"}) {
        const QString path = QLatin1String(stem) + k;
        if (QFileInfo::exists(path))
            return path;
    }
    return QStringLiteral("/dev/ttyUSB") + k;
}

QByteArray serCOMM::enumeratePorts()
{
    QByteArray map(255, '\0');
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        for (int n = 1; n <= 255; ++n) {
            if (devicePath(n) == info.systemLocation()) {
                map[n - 1] = '\1';
                break;
            }
        }
    }
    return map;
}

} // namespace kavrel
