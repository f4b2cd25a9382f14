/*
 * Runs the simulator as a child process, with its merged output read through ProcessLines,
 * optionally inside a network namespace chosen before start(). Tests start it, wait for its pty
 * path, then send newline-terminated commands on stdin; stop() and the destructor end it with
 * SIGTERM, then SIGKILL.
 */
#include "SimRun.h"

#include "Netns.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace kavrel::test {

SimRun::SimRun()
{
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
}

SimRun::~SimRun()
{
    // A one-second grace period keeps teardown short; stop returns at once if the simulator is not
    // running.
    stop(1000);
}

void SimRun::setNamespace(const Netns *net, int index)
{
    m_net = net;
    m_netIndex = index;
}

bool SimRun::start(const QStringList &args)
{
    if (m_net) {
        const QStringList cmd = m_net->wrap(m_netIndex, QStringLiteral(R72SIM_BIN), args);
        m_proc.start(cmd.first(), cmd.mid(1));
    } else {
        m_proc.start(QStringLiteral(R72SIM_BIN), args);
    }
    return m_proc.waitForStarted(5000);
}

void SimRun::drain()
{
    m_out.drain();
}

QString SimRun::waitForLine(const QString &pattern, int timeoutMs)
{
    const QRegularExpression re(pattern);
    return m_out.waitFor([&re](const QString &line) { return re.match(line).hasMatch(); }, timeoutMs);
}

bool SimRun::waitForPty(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(ptyPath())) {
        if (timer.elapsed() > timeoutMs || m_proc.state() == QProcess::NotRunning)
            return false;
        // Keep reading so the simulator never blocks on a full pipe.
        m_proc.waitForReadyRead(50);
        drain();
    }
    return true;
}

bool SimRun::command(const QString &line)
{
    if (m_proc.state() != QProcess::Running)
        return false;
    if (m_proc.write(line.toUtf8() + '\n') < 0)
        return false;
    m_proc.waitForBytesWritten(5000);
    // True only when every byte left the write buffer within 5 s; a stalled pipe reports false.
    return m_proc.bytesToWrite() == 0;
}

void SimRun::stop(int graceMs)
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    m_proc.terminate();
    if (!m_proc.waitForFinished(graceMs)) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    // Reads the final output so lines() and allOutput() still show it after the process is gone.
    drain();
}

QStringList SimRun::lines()
{
    return m_out.lines();
}

QString SimRun::allOutput()
{
    return m_out.all();
}

} // namespace kavrel::test
