/*
 * Simulates a serial port with a pseudo-terminal. plug opens a pty, sets both ends raw, closes the
 * slave and points the configured path at the slave through a symlink renamed into place. Until a
 * program opens the slave, a timer polls the master for hang-up; once the hang-up clears, attach
 * enables reading and writes start to flow. Reads feed received(). An EIO or end of file means the
 * last reader closed the slave, so detach drops queued output, resets the slave and restarts the
 * polling. Writes go straight to the nonblocking master; what doesn't fit is queued up to 64 KiB
 * and drained by the write notifier.
 */
#include "PtyTransport.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kavrel::sim {

namespace {

// How often checkReader samples the master while no reader is attached, so a program that opens
// the port is noticed within about this long.
constexpr int ReaderCheckMs = 100;
// Output the program has not read yet; beyond this it is dropped, not buffered.
constexpr qsizetype MaxPending = 64 * 1024;

// Text of an errno value, used in the reasons plug returns.
QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Raw mode turns off echo, line editing and character translation, so bytes cross unchanged; if
// the attributes cannot be read, the descriptor is left as it is.
void makeRaw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

// Target of a symlink as raw bytes, or empty when the path is missing, not a symlink or
// unreadable; readlink adds no terminator, so the length comes from n.
QByteArray readLink(const QByteArray &path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

} // namespace

// The timer is only configured here; plug starts it, so nothing is polled before start().
PtyTransport::PtyTransport(const QString &linkPath, QObject *parent)
    : Transport(parent)
    , m_linkPath(linkPath)
{
    m_readerCheck.setInterval(ReaderCheckMs);
    connect(&m_readerCheck, &QTimer::timeout, this, &PtyTransport::checkReader);
}

// The notifiers are destroyed before the close so that none is left watching a closed descriptor;
// an unplugged transport has already closed the master and removed its link.
PtyTransport::~PtyTransport()
{
    if (m_master >= 0) {
        m_readNotifier.reset();
        m_writeNotifier.reset();
        ::close(m_master);
        removeLink();
    }
}

// Static so the help text can list these commands before any transport exists; commands() returns
// the same list.
QList<QPair<QString, QString>> PtyTransport::commandList()
{
    return {
        {QStringLiteral("unplug"), QStringLiteral("pull the serial adapter: close the pty (the program's reads hang up) and remove the link")},
        {QStringLiteral("plug"), QStringLiteral("plug it in again: a fresh pty and the link to it")},
    };
}

bool PtyTransport::start(QString *error)
{
    return plug(error, false);
}

// Returns true or false for the two pty commands, with reply giving the reason for a refusal, and
// nullopt for any other line so the caller passes it to the engine; a successful unplug leaves
// reply empty.
std::optional<bool> PtyTransport::execute(const QString &line, QString *reply)
{
    if (line == QLatin1String("unplug")) {
        if (m_master < 0) {
            *reply = QStringLiteral("already unplugged");
            return false;
        }
        unplug();
        return true;
    }
    if (line == QLatin1String("plug")) {
        if (m_master >= 0) {
            *reply = QStringLiteral("already plugged");
            return false;
        }
        // On failure plug writes its reason into reply, which the console prints as an error.
        return plug(reply, true);
    }
    return std::nullopt;
}

// again is true only for the console's plug command, which adds the "pty plugged" notice before
// "pty ready".
bool PtyTransport::plug(QString *error, bool again)
{
    const QByteArray link = QFile::encodeName(m_linkPath);
    struct stat st{};
    // A regular file or directory at the path is never replaced; a missing path or any existing
    // symlink, even one to another pty, is fine and is replaced by the rename below.
    if (::lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        *error = QStringLiteral("%1 exists and is not a symlink; not replacing it").arg(m_linkPath);
        return false;
    }

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot create a pty: %1").arg(systemError(errno));
        return false;
    }
    // The slave's name is read while its descriptor is still open, because ttyname needs one.
    const char *name = ::ttyname(slave);
    const QByteArray slavePath = name ? QByteArray(name) : QByteArray();
    // Both ends are made raw, so the link carries bytes without translation in either direction.
    makeRaw(master);
    makeRaw(slave);
    ::close(slave); // the program is the only one to hold the slave
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // Made under a temporary name and renamed, so PATH never points nowhere.
    const QByteArray temp = link + ".new-" + QByteArray::number(::getpid());
    ::unlink(temp.constData());
    // Any failure (no slave name, symlink or rename failing) removes the temporary link and closes
    // the master, leaving the object unplugged with m_master still -1.
    if (slavePath.isEmpty() || ::symlink(slavePath.constData(), temp.constData()) != 0
        || ::rename(temp.constData(), link.constData()) != 0) {
        *error = QStringLiteral("cannot link %1 to %2: %3")
                     .arg(m_linkPath, QString::fromLocal8Bit(slavePath), systemError(errno));
        ::unlink(temp.constData());
        ::close(master);
        return false;
    }

    // Per-pty state starts fresh: no reader yet and nothing queued from an earlier pty.
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(slavePath);
    m_attached = false;
    m_pending.clear();
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    // Stays off until attach: reading the master before a reader has opened the slave would fail
    // with EIO, and onReadable would take that for the reader leaving.
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtyTransport::onReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    // The write notifier is switched on only while m_pending holds bytes.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtyTransport::onWritable);
    m_readerCheck.start();
    if (again)
        emit notice(QStringLiteral("pty plugged"));
    emit notice(QStringLiteral("pty ready: %1 -> %2").arg(m_linkPath, m_slavePath));
    return true;
}

// Closing the master hangs up any program holding the slave. m_slavePath is kept so removeLink can
// still recognise the link, and m_master at -1 is what execute and write take as unplugged.
void PtyTransport::unplug()
{
    m_readerCheck.stop();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    ::close(m_master);
    m_master = -1;
    m_attached = false;
    m_pending.clear();
    removeLink();
    emit notice(QStringLiteral("pty unplugged"));
}

// Returns true only when the link pointed at this pty's slave and was removed. If the link now
// points to /dev/pts/7 while this pty was /dev/pts/4, it is left in place.
bool PtyTransport::removeLink()
{
    // Only our own link: someone may have pointed PATH elsewhere meanwhile.
    const QByteArray link = QFile::encodeName(m_linkPath);
    if (readLink(link) != QFile::encodeName(m_slavePath))
        return false;
    return ::unlink(link.constData()) == 0;
}

// A failing poll counts as no reader; the next timer tick tries again.
void PtyTransport::checkReader()
{
    // The master reports a hang-up for as long as nobody has the slave open.
    pollfd p{m_master, POLLIN, 0};
    // A zero timeout only samples the state; the absence of a hang-up means some process has the
    // slave open.
    if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP))
        attach();
}

// Stops the polling: from here on, the reader leaving shows up as EIO in onReadable. Clearing
// m_dropNoticeShown lets a new reader that stalls get its own drop notice.
void PtyTransport::attach()
{
    m_readerCheck.stop();
    m_attached = true;
    m_dropNoticeShown = false;
    m_readNotifier->setEnabled(true);
    emit notice(QStringLiteral("pty reader attached"));
}

// Reached from onReadable, write and onWritable when the master fails; queued output is discarded,
// as it would be lost on a serial line with nobody listening.
void PtyTransport::detach()
{
    m_attached = false;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_pending.clear();
    resetSlave();
    m_readerCheck.start();
    emit notice(QStringLiteral("pty reader detached"));
}

// The slave is opened and closed here before detach restarts the timer, so checkReader never
// mistakes this short open for a reader. O_NOCTTY keeps the pty from becoming the simulator's
// controlling terminal, and O_NONBLOCK keeps the open from waiting.
void PtyTransport::resetSlave()
{
    // A real port forgets all this at its last close; a pty slave would keep the output
    // the last reader left unread, and exclusive use if it died holding that.
    const int fd = ::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
        ::tcflush(fd, TCIFLUSH);
        ::close(fd);
    }
}

// Drains everything available into one chunk before emitting, so a burst arrives as one received
// call rather than one per 4096 bytes.
void PtyTransport::onReadable()
{
    QByteArray in;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            in.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the nonblocking master is empty for now; the notifier fires again when more
        // arrives.
        if (n < 0 && errno == EAGAIN)
            break;
        // EIO (or end of file): the last program holding the slave has closed it.
        if (!in.isEmpty())
            emit received(in);
        detach();
        return;
    }
    if (!in.isEmpty())
        emit received(in);
}

// Bytes are dropped while no reader is attached, as on an unopened serial line.
void PtyTransport::write(const QByteArray &bytes)
{
    if (m_master < 0 || !m_attached || bytes.isEmpty())
        return;
    qsizetype done = 0;
    // Writing directly only when nothing is queued keeps the byte order: otherwise new bytes would
    // overtake the queue.
    if (m_pending.isEmpty()) {
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                break;
            } else {
                detach();
                return;
            }
        }
        // Fully written, so nothing needs queuing.
        if (done == bytes.size())
            return;
    }
    // The unwritten rest of the chunk is dropped if it would push the queue past MaxPending, and
    // the queue keeps what it had. Example: 62000 queued plus a 5000-byte chunk is 67000, more
    // than 65536, so the chunk is dropped and 62000 stay; a chunk partly written above loses only
    // its rest.
    if (m_pending.size() + bytes.size() - done > MaxPending) {
        if (!m_dropNoticeShown)
            emit notice(QStringLiteral("pty output dropped: the program is not reading"));
        // One notice per stall; onWritable clears the flag once the queue empties, and attach
        // clears it for a new reader.
        m_dropNoticeShown = true;
        return;
    }
    m_pending.append(bytes.constData() + done, bytes.size() - done);
    m_writeNotifier->setEnabled(true);
}

// Writes from the front of the queue until it is empty or the master is full again; on EAGAIN the
// notifier stays on to resume later.
void PtyTransport::onWritable()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            detach();
            return;
        }
    }
    // With the queue empty there is nothing to wait for, and a later stall may report its drops
    // again.
    m_writeNotifier->setEnabled(false);
    m_dropNoticeShown = false;
}

} // namespace kavrel::sim
