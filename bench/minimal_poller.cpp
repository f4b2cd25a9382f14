// The floor for the idle cost in contact: a Qt program that does the program's link I/O and
// nothing else. Every 200 ms it writes the full poll to the serial device and reads whatever
// comes back, without looking at it. With --widgets it does the same inside a Qt Widgets
// application (no window), to show what the GUI framework's event loop adds by itself.
#include "Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const bool widgets = argc == 3 && qstrcmp(argv[1], "--widgets") == 0;
    std::unique_ptr<QCoreApplication> app(widgets ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    if (argc != (widgets ? 3 : 2)) {
        std::fprintf(stderr, "Usage: minimal_poller [--widgets] DEVICE\n");
        return 2;
    }
    const char *device = argv[widgets ? 2 : 1];
    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(device);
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
