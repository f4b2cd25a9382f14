#include "SerialPort.h"

#include "SerialLineSpeed.h"
#include "SerialPorts.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kavrel {

namespace {

// The size of the kernel's tty line buffer, less the one byte it keeps free.
constexpr qint64 LineBufferBytes = 4095;
// At most this much is held for the program at once, whatever the far end sends.
constexpr qint64 ReadCapBytes = 64 * 1024;

// What the crew has always been told when another program holds the port.
const QString HeldElsewhere = QStringLiteral("Permission error while locking the device");
const QString HungUp = QStringLiteral("The device hung up");

QString systemText(int error)
{
    return qt_error_string(error);
}

// A pty has no modem lines: failing to set them is not a reason to refuse the port.
void setModemLine(int fd, int line, bool on)
{
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

} // namespace

SerialPort::SerialPort(QObject *parent) : QObject(parent)
{
    m_writable.setEnabled(false);
    connect(&m_writable, &QSocketNotifier::activated, this, &SerialPort::sendQueued);
}

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::open(const QString &device, qint32 baud, bool flow, bool dtr)
{
    if (m_open)
        throw SerialError(QStringLiteral("Port already open"));
    m_lostReason.clear();
    const QByteArray path = QFile::encodeName(device);
    // Non-blocking: a read returns at once with what is waiting, and the open itself does
    // not wait for a modem's carrier.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Another program opened the line for itself alone (see TIOCEXCL below).
        if (error == EBUSY)
            throw SerialError(HeldElsewhere);
        const bool denied = (error == EACCES || error == EPERM) && ::access(path.constData(), R_OK | W_OK) != 0;
        throw SerialError(systemText(error), denied);
    }
    m_fd = fd;
    try {
        // One program at a time: those that lock the port as we do are told apart here, the
        // others by the exclusive mode (which only root may pass).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw SerialError(errno == EWOULDBLOCK ? HeldElsewhere : systemText(errno));
        termios found{};
        if (::tcgetattr(fd, &found) != 0)
            throw SerialError(systemText(errno));
        // Ours from here: release() gives back the line as found and its exclusive mode.
        m_foundLine = std::make_unique<termios>(found);
        ::ioctl(fd, TIOCEXCL);
        // Raw before the purge: input that came meanwhile is never echoed back to the unit.
        configure(baud, flow, dtr);
        purge();
    } catch (const SerialError &) {
        release();
        throw;
    }
    m_writable.setSocket(fd);
    m_writable.setEnabled(false);
    m_open = true;
}

void SerialPort::configure(qint32 baud, bool flow, bool dtr)
{
    if (m_fd < 0)
        throw SerialError(QStringLiteral("Port not open"));
    if (baud <= 0)
        throw SerialError(QStringLiteral("Invalid baud rate value"));
    termios line{};
    if (::tcgetattr(m_fd, &line) != 0)
        throw SerialError(systemText(errno));
    ::cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD | (flow ? CRTSCTS : 0);
    line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
    line.c_iflag |= IGNPAR;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(m_fd, TCSANOW, &line) != 0)
        throw SerialError(systemText(errno));
    if (const int error = setLineSpeed(m_fd, baud))
        throw SerialError(systemText(error));
    setModemLine(m_fd, TIOCM_DTR, dtr);
    if (!flow)
        setModemLine(m_fd, TIOCM_RTS, dtr);
}

void SerialPort::dropOutput()
{
    m_output.clear();
    m_writable.setEnabled(false);
    m_stalledSince.invalidate();
}

void SerialPort::purge()
{
    if (m_fd < 0)
        return;
    ::tcflush(m_fd, TCIOFLUSH);
    dropOutput();
}

void SerialPort::release()
{
    if (m_fd < 0)
        return;
    // The notifier must let go of the descriptor before it is closed.
    dropOutput();
    m_writable.setSocket(-1);
    // A line we never held (another program's) is left alone.
    if (m_foundLine) {
        ::tcsetattr(m_fd, TCSANOW, m_foundLine.get());
        ::ioctl(m_fd, TIOCNXCL);
    }
    ::close(m_fd); // and with it the lock
    m_fd = -1;
    m_foundLine.reset();
}

void SerialPort::lose(const QString &reason)
{
    m_lostReason = reason;
    release();
}

void SerialPort::close()
{
    if (!m_open)
        return;
    purge();
    release();
    m_open = false;
    m_lostReason.clear();
}

void SerialPort::requireOpen() const
{
    if (!m_open)
        throw SerialError(QStringLiteral("Port not open"));
    if (!m_lostReason.isEmpty())
        throw SerialError(m_lostReason);
}

qint64 SerialPort::deviceInQueue()
{
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0) {
        lose(systemText(errno));
        return 0;
    }
    if (queued > 0)
        return queued;
    // Nothing to read: a device that hung up (adapter unplugged) says so only to poll.
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        lose(HungUp);
    return 0;
}

QByteArray SerialPort::read()
{
    requireOpen();
    QByteArray data;
    // What the device holds, as often as it comes back full: the kernel passes input on in
    // pieces of at most its 4 kB line buffer, and more may wait behind it.
    for (qint64 queued = deviceInQueue(); queued > 0 && data.size() < ReadCapBytes;) {
        const qsizetype before = data.size();
        data.resize(before + queued);
        ssize_t n;
        do {
            n = ::read(m_fd, data.data() + before, static_cast<size_t>(queued));
        } while (n < 0 && errno == EINTR);
        // Kept before the buffer is touched: shrinking it may allocate and change errno.
        const int readError = errno;
        if (n <= 0) {
            data.resize(before);
            if (n == 0 || (readError != EAGAIN && readError != EWOULDBLOCK))
                lose(n == 0 ? HungUp : systemText(readError));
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

qsizetype SerialPort::writeToDevice(const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full device is no failure: the rest waits for it to be writable.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            lose(systemText(errno));
        break;
    }
    return done;
}

void SerialPort::sendQueued()
{
    const qsizetype n = writeToDevice(m_output.constData(), m_output.size());
    if (m_fd < 0)
        return; // gone: reported by the next read tick
    m_output.remove(0, n);
    if (m_output.isEmpty()) {
        m_writable.setEnabled(false);
        m_stalledSince.invalidate();
    }
}

qint32 SerialPort::write(const QByteArray &data)
{
    requireOpen();
    // Output the device has not taken for 2 seconds is given up, as a timed-out write is.
    if (m_stalledSince.isValid() && m_stalledSince.elapsed() > WriteTimeoutMs) {
        ::tcflush(m_fd, TCOFLUSH);
        dropOutput();
    }
    // With nothing queued the bytes go straight to the device; what it cannot take now waits
    // in order behind them. The write notifier is on only while something waits.
    const qsizetype done = m_output.isEmpty() ? writeToDevice(data.constData(), data.size()) : 0;
    requireOpen(); // the write may have found the device gone
    if (done < data.size()) {
        m_output.append(data.constData() + done, data.size() - done);
        if (!m_stalledSince.isValid())
            m_stalledSince.start();
        m_writable.setEnabled(true);
    }
    return 0;
}

qint16 SerialPort::bytesAvailable()
{
    requireOpen();
    const qint64 held = deviceInQueue();
    if (held == 0)
        requireOpen(); // the look may have found the device gone
    return static_cast<qint16>(qMin<qint64>(held, 32767));
}

qint16 SerialPort::bytesToWrite()
{
    requireOpen();
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
        queued = 0;
    return static_cast<qint16>(qMin<qint64>(m_output.size() + queued, 32767));
}

QString SerialPort::devicePath(int portNumber)
{
    return SerialPorts().comDevice(portNumber);
}

QByteArray SerialPort::enumeratePorts()
{
    return SerialPorts().comPresence();
}

} // namespace kavrel
