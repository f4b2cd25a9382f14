#pragma once

#include <QProcess>
#include <QStringList>
#include <functional>

namespace kavrel::test {

// The output of a child process, line by line, with waits for a line that matches.
class ProcessLines {
public:
    explicit ProcessLines(QProcess &proc) : m_proc(proc) {}

    // Reads what has arrived.
    void drain();
    // Waits for the next line (after those already taken) that `match` accepts; returns it,
    // or an empty string on time-out or when the process ended without one.
    QString waitFor(const std::function<bool(const QString &)> &match, int timeoutMs);
    const QStringList &lines()
    {
        drain();
        return m_lines;
    }
    QString all()
    {
        drain();
        return m_lines.join(QLatin1Char('\n')) + QString::fromUtf8(m_buffer);
    }

private:
    QProcess &m_proc;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_consumed = 0;
};

} // namespace kavrel::test
