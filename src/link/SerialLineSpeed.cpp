/*
 * Sets and reads a tty's speed through the kernel's termios2 ioctls, so rates without a standard
 * code can be used. standardCode maps each rate that has a B constant to it and every other rate
 * to BOTHER, which makes the driver take the numeric speed fields. setLineSpeed writes the code
 * and the numbers together, so either path yields the same rate.
 */
#include "SerialLineSpeed.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace kavrel {

namespace {

// For example, 9600 gives B9600, while 14400 has no case and gives BOTHER.
tcflag_t standardCode(qint32 bps)
{
    switch (bps) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return BOTHER;
    }
}

} // namespace

int setLineSpeed(int fd, qint32 bitsPerSecond)
{
    // A zero or negative rate is refused with EINVAL before any ioctl is made.
    if (bitsPerSecond <= 0)
        return EINVAL;
    termios2 line{};
    // The current settings are read first, so only the speed bits change and every other c_cflag
    // flag is kept.
    if (::ioctl(fd, TCGETS2, &line) != 0)
        return errno;
    // The input speed follows the output speed (no separate input code).
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= standardCode(bitsPerSecond);
    line.c_ispeed = static_cast<speed_t>(bitsPerSecond);
    line.c_ospeed = static_cast<speed_t>(bitsPerSecond);
    if (::ioctl(fd, TCSETS2, &line) != 0)
        return errno;
    return 0;
}

qint32 lineSpeed(int fd)
{
    termios2 line{};
    if (::ioctl(fd, TCGETS2, &line) != 0)
        return 0;
    // The numeric output speed is returned, as filled in by TCGETS2.
    return static_cast<qint32>(line.c_ospeed);
}

} // namespace kavrel
