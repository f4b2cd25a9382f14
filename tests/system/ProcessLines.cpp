/*
 * Splits a process's output into lines and hands them to waitFor in order, each line looked at
 * once across all calls.
 */
#include "ProcessLines.h"

#include <QElapsedTimer>

namespace kavrel::test {

void ProcessLines::drain()
{
    // A last line without its newline waits in m_buffer for the rest.
    m_buffer += m_proc.readAll();
    qsizetype nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_buffer.left(nl));
        m_buffer.remove(0, nl + 1);
    }
}

QString ProcessLines::waitFor(const std::function<bool(const QString &)> &match, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        drain();
        // Lines that do not match are passed over for good, later calls included.
        for (; m_consumed < m_lines.size(); ++m_consumed)
            if (match(m_lines.at(m_consumed)))
                return m_lines.at(m_consumed++);
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return QString();
        // After exit, one last read; with nothing new the wait ends empty.
        if (m_proc.state() == QProcess::NotRunning) {
            drain();
            if (m_consumed >= m_lines.size())
                return QString();
            continue;
        }
        m_proc.waitForReadyRead(static_cast<int>(qMin<qint64>(left, 200)));
    }
}

} // namespace kavrel::test
