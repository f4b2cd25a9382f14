// The floor for the idle cost in contact: a Qt program that does the program's link I/O and
// nothing else. Every 200 ms it writes the full poll to the serial device and reads whatever
// comes back, without looking at it. By default a read notifier takes the answers as they
// arrive (two wake-ups a cycle); with --on-timer the timer takes them before it writes the
// next poll (one wake-up a cycle), as the program's read tick does. With --widgets it does
// the same inside a Qt Widgets application (no window), to show what the GUI framework's
// event loop adds by itself.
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
    bool widgets = false, onTimer = false;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (qstrcmp(argv[arg], "--widgets") == 0)
            widgets = true;
        else if (qstrcmp(argv[arg], "--on-timer") == 0)
            onTimer = true;
        else
            break;
    }
    std::unique_ptr<QCoreApplication> app(widgets ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    if (arg != argc - 1) {
        std::fprintf(stderr, "Usage: minimal_poller [--widgets] [--on-timer] DEVICE\n");
        return 2;
    }
    const char *device = argv[arg];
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
    const auto drain = [fd] {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (onTimer)
            drain();
        if (::write(fd, poll.constData(), size_t(poll.size())) < 0)
            std::perror("write");
    });
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    readable.setEnabled(!onTimer);
    QObject::connect(&readable, &QSocketNotifier::activated, drain);
    timer.start(200);
    std::fprintf(stderr, "running\n");
    return QCoreApplication::exec();
}
