/*
 * Runs the program under test as a child process and follows its merged output through a
 * ProcessLines reader. The constructor picks the per-user folder, the setters record display,
 * buses, namespace and extra variables, and start() turns them into the child's environment and
 * command line, so they must be called before start(). waitForLine consumes time-stamped lines in
 * order, while waitForOutput, countLines and logLines look at everything read so far.
 */
#include "ProgramRun.h"

#include "Netns.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace kavrel::test {

namespace {
// Matches a time stamp of exactly 20 characters: four digits, a separator, then two-digit fields
// with separators and a trailing space; logLines relies on that length.
const QRegularExpression Stamped(QStringLiteral("^\\d{4}\\D\\d{2}\\D\\d{2} \\d{2}\\D\\d{2}\\D\\d{2} "));
}

ProgramRun::ProgramRun(QString home)
{
    // An empty home gets a temporary folder owned by m_dir and removed with this object; a given
    // home is used as is and left in place.
    if (home.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_home = m_dir->path();
    } else {
        m_home = std::move(home);
    }
    // The event log goes to stderr, so merging puts it into the same line stream as stdout.
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
}

ProgramRun::~ProgramRun()
{
    // Kills without a grace period so a test never leaves the program running, then waits up to 5
    // s for it to go.
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
}

void ProgramRun::writeIni(const QByteArray &content) const
{
    QFile f(iniPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

QByteArray ProgramRun::readIni() const
{
    QFile f(iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProgramRun::canIsolateNetwork()
{
    // Needs root, plus unshare and ip on PATH, and then a trial namespace whose command exits 0
    // within 5 s.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    return probe.waitForFinished(5000) && probe.exitCode() == 0;
}

void ProgramRun::setNamespace(const Netns *net, int index)
{
    m_net = net;
    m_netIndex = index;
}

void ProgramRun::start(bool isolateNetwork, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVREL_HOME"), m_home);
    env.insert(QStringLiteral("KAVREL_LOG"), QStringLiteral("stderr"));
    // Qt's own look on every machine: a desktop's theme or style would load its own libraries.
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
    if (m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
    }
    if (!m_sessionBus.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    if (!m_systemBus.isEmpty())
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus);
    // Extra variables go in last, so they override every value chosen above.
    env.insert(m_extraEnv);
    m_proc.setProcessEnvironment(env);
    if (m_net) {
        const QStringList cmd = m_net->wrap(m_netIndex, QStringLiteral(KAVREL_BIN), args);
        m_proc.start(cmd.first(), cmd.mid(1));
    } else if (isolateNetwork) {
        // exec keeps the program's pid, so signals reach it directly.
        m_proc.start(QStringLiteral("unshare"),
                     QStringList{QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""),
                                 QStringLiteral(KAVREL_BIN)}
                         + args);
    } else {
        m_proc.start(QStringLiteral(KAVREL_BIN), args);
    }
    m_proc.waitForStarted(5000);
}

void ProgramRun::drain()
{
    m_out.drain();
}

QString ProgramRun::waitForLine(const QString &pattern, int timeoutMs)
{
    const QRegularExpression re(pattern);
    // Only time-stamped lines count, and each match moves past its line, so two calls with the
    // same pattern need two matching lines.
    return m_out.waitFor([&re](const QString &line) { return Stamped.match(line).hasMatch() && re.match(line).hasMatch(); },
                         timeoutMs);
}

QString ProgramRun::waitForOutput(const QString &pattern, int timeoutMs)
{
    const QRegularExpression re(pattern);
    QElapsedTimer timer;
    timer.start();
    while (true) {
        // Rescans every line from the first on each pass, so a line already returned, or consumed
        // by waitForLine, matches again.
        for (const QString &line : m_out.lines())
            if (re.match(line).hasMatch())
                return line;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || m_proc.state() == QProcess::NotRunning)
            return QString();
        // Waits in slices of at most 200 ms so the time-out and the program's exit are checked
        // often.
        m_proc.waitForReadyRead(static_cast<int>(qMin<qint64>(left, 200)));
    }
}

int ProgramRun::countLines(const QString &pattern)
{
    const QRegularExpression re(pattern);
    int n = 0;
    // Matches against logLines(), so the pattern sees only the text after the time stamp; a ^
    // anchors at the message.
    for (const QString &line : logLines())
        if (re.match(line).hasMatch())
            ++n;
    return n;
}

bool ProgramRun::waitForExit(int timeoutMs)
{
    const bool done = m_proc.state() == QProcess::NotRunning || m_proc.waitForFinished(timeoutMs);
    // Drains after the wait so output printed just before exit shows in lines() and allOutput().
    drain();
    return done;
}

void ProgramRun::signal(int sig)
{
    // The process id is 0 when nothing runs, and kill with pid 0 would signal this test's whole
    // process group.
    if (m_proc.processId() > 0)
        ::kill(static_cast<pid_t>(m_proc.processId()), sig);
}

QStringList ProgramRun::logLines()
{
    QStringList out;
    for (const QString &l : m_out.lines())
        if (Stamped.match(l).hasMatch())
            out << l.mid(20);
    return out;
}

QString ProgramRun::allOutput()
{
    return m_out.all();
}

} // namespace kavrel::test
