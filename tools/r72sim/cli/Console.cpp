/*
 * Watches standard input with a socket notifier and splits the bytes into trimmed lines. An
 * incomplete tail waits in m_pending until its newline arrives. On end of input or a read error,
 * it emits the tail as a last line, disables the notifier and emits closed.
 */
#include "Console.h"

#include <QString>

#include <cerrno>
#include <unistd.h>

namespace kavrel::sim {

Console::Console(QObject *parent)
    : QObject(parent)
    , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &Console::onReadable);
}

void Console::onReadable()
{
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // Interrupted or not-yet-ready reads just wait for the next notification.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        m_notifier.setEnabled(false);
        if (!m_pending.isEmpty())
            emit line(QString::fromUtf8(m_pending).trimmed());
        m_pending.clear();
        emit closed();
        return;
    }
    m_pending.append(buf, n);
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QByteArray l = m_pending.left(nl);
        m_pending.remove(0, nl + 1);
        emit line(QString::fromUtf8(l).trimmed());
    }
}

} // namespace kavrel::sim
