#pragma once

#include "ProcessLines.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kavrel::test {

class Netns;

// One run of the R72 simulator program: commands go to its standard input, and the test
// follows its output (both channels) line by line.
class SimRun {
public:
    SimRun();
    ~SimRun();
    SimRun(const SimRun &) = delete;
    SimRun &operator=(const SimRun &) = delete;

    // Later starts run inside namespace `index` of `net`; nullptr goes back to the default.
    void setNamespace(const Netns *net, int index);
    // A path in this run's own temporary folder, for `--pty`.
    QString ptyPath() const { return m_dir.path() + QStringLiteral("/r72-tty"); }

    bool start(const QStringList &args);
    // Waits for an output line matching `pattern` after the last one returned; returns it,
    // or an empty string.
    QString waitForLine(const QString &pattern, int timeoutMs = 15000);
    // Waits until ptyPath() exists.
    bool waitForPty(int timeoutMs = 10000);
    // Sends one command line, e.g. "text Base|Hello".
    bool command(const QString &line);
    // SIGTERM, then SIGKILL after `graceMs`.
    void stop(int graceMs = 3000);

    QStringList lines();
    QString allOutput();
    QProcess &process() { return m_proc; }

private:
    void drain();

    QTemporaryDir m_dir;
    QProcess m_proc;
    const Netns *m_net = nullptr;
    int m_netIndex = 0;
    ProcessLines m_out{m_proc};
};

} // namespace kavrel::test
