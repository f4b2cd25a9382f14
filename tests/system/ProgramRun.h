#pragma once

#include "ProcessLines.h"
#include "QtPrinters.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kavrel::test {

class Netns;

// One run of the whole program, offscreen, with its own per-user folder and the event log
// mirrored on stderr so that the test can follow it line by line.
class ProgramRun {
public:
    explicit ProgramRun(QString home = QString());
    ~ProgramRun();

    const QString &home() const { return m_home; }
    QString iniPath() const { return m_home + QStringLiteral("/Kavrel R72.ini"); }
    void writeIni(const QByteArray &content) const;
    QByteArray readIni() const;

    // Runs inside a fresh network namespace with only loopback up, so nothing it sends can
    // reach a real network. False when this machine cannot make one (not root, no unshare).
    static bool canIsolateNetwork();
    // Later starts run inside namespace `index` of `net` and ignore `isolateNetwork`;
    // nullptr goes back to the default. Deleting `net` kills the program.
    void setNamespace(const Netns *net, int index);
    // Shows the window on this X display instead of offscreen.
    void setDisplay(const QString &display) { m_display = display; }
    // Gives the program this session bus instead of the machine's.
    void setSessionBus(const QString &address) { m_sessionBus = address; }
    // Gives the program this bus as its system bus (NetworkManager's) instead of the machine's.
    void setSystemBus(const QString &address) { m_systemBus = address; }
    // Sets a variable in the program's environment, over what start() would choose.
    void setEnvironment(const QString &name, const QString &value) { m_extraEnv.insert(name, value); }
    void start(bool isolateNetwork = false, const QStringList &args = {});
    // Waits for an event-log line matching `pattern`; returns it, or an empty string.
    QString waitForLine(const QString &pattern, int timeoutMs = 15000);
    // Waits for any output line matching `pattern`, looking at everything printed so far.
    QString waitForOutput(const QString &pattern, int timeoutMs = 15000);
    // How many event-log lines so far match `pattern`.
    int countLines(const QString &pattern);
    bool waitForExit(int timeoutMs = 15000);
    void signal(int sig);

    // Event-log lines (those starting with a time stamp), in order.
    QStringList logLines();
    QString allOutput();
    QProcess &process() { return m_proc; }

private:
    void drain();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QProcess m_proc;
    const Netns *m_net = nullptr;
    int m_netIndex = 0;
    QString m_display;
    QString m_sessionBus;
    QString m_systemBus;
    QProcessEnvironment m_extraEnv;
    ProcessLines m_out{m_proc};
};

} // namespace kavrel::test
