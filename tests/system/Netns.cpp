/*
 * Builds and removes a set of network namespaces by running scripts/netns.sh through bash, and
 * runs commands inside them through `ip netns exec`. The constructor runs the script's "up" with a
 * prefix unique to this process and instance, and the destructor kills whatever each namespace
 * still holds before running "down". available() probes once per process whether a namespace can
 * be made at all. Every outside command goes through runTool, which merges both output channels
 * and bounds each wait.
 */
#include "Netns.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

namespace kavrel::test {

namespace {

// Empty when the macro is not defined; the constructor then only records an error, and the
// destructor does nothing.
QString defaultScript()
{
#ifdef KAVREL_SOURCE_DIR
    return QStringLiteral(KAVREL_SOURCE_DIR "/scripts/netns.sh");
#else
    return QString();
#endif
}

// exitCode gets -1 when the command did not start, ran past timeoutMs (it is then killed and given
// 2 s to end) or crashed. Whatever it printed is returned in every case.
QByteArray runTool(const QString &program, const QStringList &args, int *exitCode, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool done = p.waitForStarted(5000) && p.waitForFinished(timeoutMs);
    if (!done) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

} // namespace

bool Netns::available(QString *why)
{
    // -1 not yet probed, 0 cannot, 1 can; being static, the probe runs once and later calls return
    // the stored reason.
    static int known = -1;
    static QString reason;
    if (known < 0) {
        known = 0;
        if (::geteuid() != 0) {
            reason = QStringLiteral("network namespaces need root");
        } else if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
            reason = QStringLiteral("no 'ip' command (iproute2)");
        } else {
            // The pid in the name keeps parallel test processes apart; the probe is deleted
            // whatever happened, and only the add's exit code decides.
            const QString probe = QStringLiteral("kvprobe%1").arg(QCoreApplication::applicationPid());
            int rc = -1;
            const QByteArray out = runTool(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), probe}, &rc, 5000);
            runTool(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), probe}, nullptr, 5000);
            if (rc == 0)
                known = 1;
            else
                reason = QStringLiteral("'ip netns add' failed: ") + QString::fromLocal8Bit(out).trimmed();
        }
    }
    if (why)
        *why = reason;
    return known == 1;
}

Netns::Netns(int count, const QString &script)
    : m_script(script.isEmpty() ? defaultScript() : script)
    , m_count(count)
{
    // Unique per process and per instance, so parallel tests never share a network.
    static QAtomicInt serial;
    // With pid 4242 and the third instance this is "kvt4242n2", so name(1) gives "kvt4242n2-1".
    m_prefix = QStringLiteral("kvt%1n%2").arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
    if (m_script.isEmpty()) {
        m_error = QStringLiteral("no path to scripts/netns.sh (KAVREL_SOURCE_DIR not defined)");
        return;
    }
    int rc = -1;
    // Passing the test's pid after --watch lets the script's watcher clean up should this process
    // die first.
    const QByteArray out = runTool(QStringLiteral("bash"),
                                   {m_script, QStringLiteral("up"), m_prefix, QString::number(count),
                                    QStringLiteral("--watch"), QString::number(QCoreApplication::applicationPid())},
                                   &rc, 30000);
    // A timeout or crash shows in the error as code -1.
    m_ok = rc == 0;
    if (!m_ok)
        m_error = QStringLiteral("netns.sh up failed (%1): %2").arg(rc).arg(QString::fromLocal8Bit(out).trimmed());
}

Netns::~Netns()
{
    if (m_script.isEmpty())
        return;
    // Processes are killed before "down" so the script finds the namespaces empty.
    killInside();
    runTool(QStringLiteral("bash"), {m_script, QStringLiteral("down"), m_prefix}, nullptr, 30000);
}

QString Netns::name(int index) const
{
    return m_prefix + QLatin1Char('-') + QString::number(index);
}

QStringList Netns::wrap(int index, const QString &program, const QStringList &args) const
{
    // `ip netns exec` execs the program in place rather than forking.
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), name(index), program} + args;
}

QByteArray Netns::run(int index, const QString &program, const QStringList &args, int *exitCode, int timeoutMs) const
{
    const QStringList cmd = wrap(index, program, args);
    return runTool(cmd.first(), cmd.mid(1), exitCode, timeoutMs);
}

void Netns::killInside() const
{
    // Indexes run 1..m_count, matching the 1-based numbering of name().
    for (int i = 1; i <= m_count; ++i) {
        const QByteArray pids = runTool(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("pids"), name(i)}, nullptr, 5000);
        for (const QByteArray &p : pids.split('\n')) {
            bool ok = false;
            const int pid = p.trimmed().toInt(&ok);
            // Skips lines that do not parse, and pids 0 and 1, so nothing outside the listed
            // processes is signalled.
            if (ok && pid > 1)
                ::kill(pid, SIGKILL);
        }
    }
}

} // namespace kavrel::test
