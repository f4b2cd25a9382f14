#pragma once

#include <QString>
#include <QStringList>

namespace kavrel::test {

// A private network of `count` namespaces made by scripts/netns.sh: namespace i (1-based)
// holds 192.168.0.i/24 and sees the others' broadcasts, and nothing reaches the machine's
// own network. The destructor kills whatever still runs inside and deletes them; should the
// test process die first, a watcher started by the script does the same.
class Netns {
public:
    // Empty `script` means KAVREL_SOURCE_DIR/scripts/netns.sh.
    explicit Netns(int count = 3, const QString &script = QString());
    ~Netns();
    Netns(const Netns &) = delete;
    Netns &operator=(const Netns &) = delete;

    // False, with the reason, when this machine cannot make namespaces (tests then skip).
    static bool available(QString *why = nullptr);

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    int count() const { return m_count; }
    QString name(int index) const;
    static QString address(int index) { return QStringLiteral("192.168.0.%1").arg(index); }

    // The command line that starts `program` inside namespace `index`; the started process
    // keeps the pid of `program` itself, so signals sent to it reach the program.
    QStringList wrap(int index, const QString &program, const QStringList &args = {}) const;
    // Runs a short command inside namespace `index` and returns its output (both channels).
    QByteArray run(int index, const QString &program, const QStringList &args = {},
                   int *exitCode = nullptr, int timeoutMs = 10000) const;

private:
    void killInside() const;

    QString m_script;
    QString m_prefix;
    int m_count = 0;
    bool m_ok = false;
    QString m_error;
};

} // namespace kavrel::test
