// The floor for the idle cost in contact: a Qt program that does the program's link I/O and
// nothing else. Every 200 ms it writes the full poll to the serial device and reads whatever
// comes back, without looking at it.
#include "Messages.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: minimal_poller DEVICE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    const QByteArray poll = kavrel::msg::fullPoll();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (::write(fd, poll.constData(), size_t(poll.size())) < 0)
            std::perror("write");
    });
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [fd] {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    });
    timer.start(200);
    std::fprintf(stderr, "running\n");
    return QCoreApplication::exec();
}
