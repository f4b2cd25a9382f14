// The program under test as recorder and replay both run it: its own folders, the same
// machine services for every run, the serial line it opens, and the crew's actions.
#include "GoldenSession.h"

#include "PrivateX.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kavrel::test::golden {

// ---- The serial line

namespace {

// Puts a terminal into raw mode so bytes pass through unchanged, with no echo, line editing or
// CR/LF translation; if the attributes cannot be read, the descriptor is left as it was.
void makeRaw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

} // namespace

// Opens a fresh pty pair, closing any earlier one first, and points m_link at the slave so the
// program can open the line by a fixed path; returns false if the pair cannot be made or the link
// cannot be placed.
bool Pty::plug()
{
    unplug();
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        return false;
    // Both ends are raw so packets cross byte for byte; the master is non-blocking so read() can
    // drain it without hanging, and CLOEXEC keeps both ends out of started processes.
    makeRaw(m_master);
    makeRaw(m_slave);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The temporary name is removed first because symlink fails when its name already exists.
    const QByteArray link = QFile::encodeName(m_link);
    const QByteArray temp = link + ".new";
    ::unlink(temp.constData());
    // Linked under another name and renamed: the path never points nowhere.
    return ::symlink(::ttyname(m_slave), temp.constData()) == 0 && ::rename(temp.constData(), link.constData()) == 0;
}

// The link goes before the descriptors close, so the path never names a closed device; a second
// call does nothing.
void Pty::unplug()
{
    if (m_master < 0)
        return;
    ::unlink(QFile::encodeName(m_link).constData());
    ::close(m_slave);
    ::close(m_master);
    // -1 marks the line as unplugged, and read(), write() and the recorder's fd() checks all test
    // for it.
    m_master = m_slave = -1;
}

QByteArray Pty::read()
{
    QByteArray out;
    char buf[4096];
    ssize_t n;
    // Because the master is non-blocking, the loop stops once read returns -1 (nothing waiting) or
    // 0, so the result is whatever was queued, possibly empty.
    while (m_master >= 0 && (n = ::read(m_master, buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

bool Pty::write(const QByteArray &bytes)
{
    return m_master >= 0 && writeAll(m_master, bytes);
}

// Opens another pty end, such as the simulator's, non-blocking and without making it the
// controlling terminal; returns -1 on failure.
int openRaw(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        makeRaw(fd);
    return fd;
}

// Writes the whole buffer to a possibly non-blocking descriptor; for example, with 10000 bytes
// where the first write takes 4096, the next write starts at offset 4096.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// ---- The program under test

ProgramSide::ProgramSide(bool x, const QStringList &ini)
    : m_home(m_root.path() + QStringLiteral("/home")), m_run(m_home), m_pty(ttyPath())
{
    // XDG_RUNTIME_DIR must be owner-only (0700), hence the permissions set below.
    const QString runtime = m_root.path() + QStringLiteral("/runtime");
    QDir().mkpath(m_home);
    QDir().mkpath(runtime);
    QDir().mkpath(m_root.path() + QStringLiteral("/files"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Ini lines are joined with newlines, <TTY> becomes the link path, and a final newline is
    // added.
    m_run.writeIni(ini.join(u'\n').replace(QStringLiteral("<TTY>"), ttyPath()).toUtf8() + '\n');

    // The same machine services for every run: none. Buses that are not there, a sound
    // driver that is not there (the failure is the same with or without a sound card).
    m_run.setEnvironment(QStringLiteral("KAVREL_LOG"), m_root.path() + QStringLiteral("/log.txt"));
    m_run.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Both bus addresses name sockets that are never created, so every run sees the same missing
    // buses.
    m_run.setSessionBus(QStringLiteral("unix:path=") + m_root.path() + QStringLiteral("/no-session-bus"));
    m_run.setSystemBus(QStringLiteral("unix:path=") + m_root.path() + QStringLiteral("/no-system-bus"));
    m_run.setEnvironment(QStringLiteral("CANBERRA_DRIVER"), QStringLiteral("none"));
    // A fixed locale and time zone make texts and times come out the same on every machine.
    m_run.setEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_run.setEnvironment(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // Any setup failure is left in m_error and construction stops early; after such a stop the pty
    // is not plugged.
    if (x) {
        if (!PrivateX::available()) {
            m_error = QStringLiteral("needs Xvfb and xdotool");
            return;
        }
        m_x = std::make_unique<PrivateX>();
        if (m_x->display.isEmpty()) {
            m_error = QStringLiteral("Xvfb did not start");
            return;
        }
        m_run.setDisplay(m_x->display);
    }
    if (!m_pty.plug())
        m_error = QStringLiteral("cannot make a pty");
}

// A program still running gets SIGTERM and up to 5 s to exit.
ProgramSide::~ProgramSide()
{
    if (running()) {
        m_run.signal(SIGTERM);
        m_run.waitForExit(5000);
    }
}

void ProgramSide::start()
{
    m_run.start();
}

// Splits off the first word as the verb; "send-file big.bin 5000" becomes sendFile("big.bin",
// 5000). Returns an empty string on success and a message otherwise; mute and unmute are accepted
// here but change nothing, because the recorder handles them on the line.
QString ProgramSide::act(const QString &action)
{
    const QString verb = action.section(u' ', 0, 0);
    const QString rest = action.section(u' ', 1);
    if (verb == QLatin1String("stop")) {
        m_run.signal(SIGTERM);
    } else if (verb == QLatin1String("unplug")) {
        m_pty.unplug();
    } else if (verb == QLatin1String("plug")) {
        if (!m_pty.plug())
            return QStringLiteral("cannot make a pty");
    } else if (verb == QLatin1String("panic")) {
        // Runs a second copy of the binary with --panic in the same environment as the running
        // program, allowing 10 s and requiring exit code 0.
        QProcess p;
        p.setProcessEnvironment(m_run.process().processEnvironment());
        p.start(QStringLiteral(KAVREL_BIN), {QStringLiteral("--panic")});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return QStringLiteral("kavrel --panic: ") + QString::fromLocal8Bit(p.readAllStandardError());
    } else if (verb == QLatin1String("type")) {
        return typeText(rest);
    } else if (verb == QLatin1String("send-file")) {
        return sendFile(rest.section(u' ', 0, 0), rest.section(u' ', 1).toInt());
    } else if (verb != QLatin1String("mute") && verb != QLatin1String("unmute")) {
        return QStringLiteral("unknown action '%1'").arg(action);
    }
    return QString();
}

// --sync makes xdotool wait until a visible window with exactly this title exists; the first match
// is used, and without X the result is empty.
QString ProgramSide::mainWindow()
{
    if (!m_x)
        return QString();
    return m_x->xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^Kavrel R72$")})
        .section(u'\n', 0, 0);
}

QString ProgramSide::typeText(const QString &text)
{
    const QString window = mainWindow();
    if (window.isEmpty())
        return QStringLiteral("no main window to type into");
    // The compose box has the focus once the window has it; X delivers the keys after that.
    m_x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    // Each key is sent 10 ms apart, then Return submits the text.
    m_x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
    m_x->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return QString();
}

QString ProgramSide::sendFile(const QString &name, int size)
{
    const QString path = m_root.path() + QStringLiteral("/files/") + name;
    // No two chunks alike, so a chunk sent from the wrong place shows.
    QByteArray content(size, '\0');
    // The seed is fixed, so a given size yields the same bytes on every run and replays compare
    // identical frames.
    quint32 x = 72;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        content[i] = char(x >> 16);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != size)
        return QStringLiteral("cannot write ") + path;
    f.close();

    const QString window = mainWindow();
    if (window.isEmpty())
        return QStringLiteral("no main window");
    const auto visible = [this](const QString &title) {
        return m_x->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
            .split(u'\n', Qt::SkipEmptyParts);
    };
    // A click on File in the menu bar: Alt+F would need the window active first, and there
    // is nothing to wait for that on. The menu opens as one more window.
    const qsizetype windows = visible(QString()).size();
    m_x->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("15"),
                  QStringLiteral("10"), QStringLiteral("click"), QStringLiteral("1")});
    if (!QTest::qWaitFor([&] { return visible(QString()).size() > windows; }, 5000))
        return QStringLiteral("the File menu did not open");
    m_x->xdotool({QStringLiteral("key"), QStringLiteral("s")});
    QString dialog;
    // The lambda stores the first matching window id in dialog as a side effect of the wait.
    if (!QTest::qWaitFor([&] { return !(dialog = visible(QStringLiteral("^Send File$")).value(0)).isEmpty(); }, 5000))
        return QStringLiteral("no Send File dialog");
    m_x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    m_x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
    m_x->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return QString();
}

// Replaces per-run paths and anything inside "(Ver ...)" with placeholders, so text from different
// runs compares equal.
QString ProgramSide::mask(QString text) const
{
    static const QRegularExpression version(QStringLiteral("\\(Ver [^)]*\\)"));
    const QString bin = QFileInfo(QStringLiteral(KAVREL_BIN)).absolutePath();
    text.replace(ttyPath(), QStringLiteral("<TTY>"));
    text.replace(m_root.path() + QStringLiteral("/files"), QStringLiteral("<FILES>"));
    text.replace(m_home, QStringLiteral("<HOME>"));
    text.replace(bin, QStringLiteral("<BIN>"));
    text.replace(version, QStringLiteral("(Ver <VERSION>)"));
    return text;
}

// Reads only the bytes past m_logRead and keeps an unfinished last line in m_logPartial until its
// newline arrives; for example, "a\nb" yields "a" and holds "b". Every new line also goes into
// m_log, and each non-floating line increments m_ordered.
QStringList ProgramSide::readLog()
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}\\D\\d{2}\\D\\d{2} \\d{2}\\D\\d{2}\\D\\d{2} "));
    QFile f(m_root.path() + QStringLiteral("/log.txt"));
    // If the file is missing or the seek fails, the offset stays put, so the next call tries
    // again.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(m_logRead))
        return {};
    const QByteArray more = f.readAll();
    m_logRead += more.size();
    m_logPartial += more;
    QStringList fresh;
    qsizetype nl;
    while ((nl = m_logPartial.indexOf('\n')) >= 0) {
        QString line = QString::fromUtf8(m_logPartial.left(nl));
        m_logPartial.remove(0, nl + 1);
        line = mask(line.remove(stamp));
        if (!isFloating(line))
            ++m_ordered;
        fresh << line;
    }
    m_log += fresh;
    return fresh;
}

// Returns nullopt when the file does not exist, which is kept distinct from an empty history;
// splitting on CR LF gives a final empty entry after a trailing CR LF.
std::optional<QStringList> ProgramSide::history() const
{
    static const QRegularExpression time(QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    QFile f(m_home + QStringLiteral("/kavrel_messages.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines;
    for (const QString &l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
        lines << mask(l).replace(time, QStringLiteral("<TIME>"));
    return lines;
}

} // namespace kavrel::test::golden
