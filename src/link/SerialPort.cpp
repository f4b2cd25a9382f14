#include "SerialPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kavrel {

namespace {

// The size of the kernel's tty line buffer, less the one byte it keeps free.
constexpr qint64 LineBufferBytes = 4095;
// At most this much is held for the program at once, whatever the far end sends.
constexpr qint64 ReadCapBytes = 64 * 1024;

} // namespace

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
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError)
        lose(m_port.errorString());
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
    m_port.setReadBufferSize(ReadCapBytes);
    try {
        CommFlush();
        CommSet(baud, flow, DTR);
    } catch (const SerialError &) {
        m_port.close();
        throw;
    }
    quietReads();
    m_stalledSince.invalidate();
    m_open = true;
}

void serCOMM::quietReads()
{
    // The read tick takes what the device holds straight from it. The port's own read
    // notifier would wake the event loop a second time in every poll cycle, only to move
    // the answer into a buffer the tick then empties.
    for (QSocketNotifier *n : m_port.findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly)) {
        if (n->type() == QSocketNotifier::Read)
            n->setEnabled(false);
    }
}

void serCOMM::lose(const QString &reason)
{
    m_lostReason = reason;
    m_port.close();
}

qint64 serCOMM::deviceInQueue()
{
    const int fd = static_cast<int>(m_port.handle());
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0) {
        lose(qt_error_string(errno));
        return 0;
    }
    if (queued > 0)
        return queued;
    // Nothing to read: a device that hung up (adapter unplugged) says so only to poll.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        lose(QStringLiteral("The device hung up"));
    return 0;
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
    QByteArray data;
    // Anything the port took in before its notifier was off comes first. Reading it turns
    // the notifier on again.
    if (m_port.bytesAvailable() > 0) {
        data = m_port.readAll();
        quietReads();
    }
    // What the device holds, as often as it comes back full: the kernel passes input on in
    // pieces of at most its 4 kB line buffer, and more may wait behind it.
    for (qint64 queued = deviceInQueue(); queued > 0 && data.size() < ReadCapBytes;) {
        const qsizetype before = data.size();
        data.resize(before + queued);
        ssize_t n;
        do {
            n = ::read(static_cast<int>(m_port.handle()), data.data() + before, static_cast<size_t>(queued));
        } while (n < 0 && errno == EINTR);
        const int readError = errno;
        if (n <= 0) {
            data.resize(before);
            if (n == 0 || (readError != EAGAIN && readError != EWOULDBLOCK))
                lose(n == 0 ? QStringLiteral("The device hung up") : qt_error_string(readError));
            break;
        }
        data.resize(before + n);
        if (n < LineBufferBytes)
            break;
        queued = deviceInQueue();
    }
    // Bytes already read are handed over; a device found gone is reported by the next call.
    if (data.isEmpty())
        requireOpen();
    return data;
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
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    lose(qt_error_string(errno));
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
    const qint64 buffered = m_port.bytesAvailable(); // before the check, which may close the port
    const qint64 held = buffered + deviceInQueue();
    if (held == 0)
        requireOpen();
    return static_cast<qint16>(qMin<qint64>(held, 32767));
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
