/*
 * Routes SIGTERM, SIGINT and SIGHUP into the Qt event loop with a self-pipe. The handler writes
 * the signal number as one byte into a nonblocking socket pair, and a read notifier on the other
 * end emits caught for each byte read. The socket pair lives in a file-scope global because the
 * handler can reach nothing else. If it cannot be made, no handler is installed and the signals
 * keep their default action.
 */
#include "QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavrel::sim {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// Uses only write, which is async-signal-safe, and restores errno so the interrupted code sees its
// own value; on a full or closed socket the byte is simply lost, and nonblocking mode keeps the
// handler from waiting.
void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::onReadable);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls resume rather than failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (const int sig : Handled)
        ::sigaction(sig, &sa, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // Default actions come back before the socket pair is closed, so no handler writes to
    // descriptors being torn down.
    for (const int sig : Handled)
        std::signal(sig, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::onReadable()
{
    unsigned char b = 0;
    // Reads until the nonblocking socket is empty, emitting caught once per byte, that is, once
    // per signal written.
    while (::read(g_pipe[0], &b, 1) == 1)
        emit caught(b);
}

} // namespace kavrel::sim
