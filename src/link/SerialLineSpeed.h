#pragma once

#include <QtGlobal>

namespace kavrel {

// The line speed of a tty in bits per second, any value the driver takes: the standard ones
// by their code, others (14400, 250000) by number. A file of its own because the kernel's
// termios2 cannot share a translation unit with the C library's <termios.h>.
// Returns 0, or the errno of the call that failed.
int setLineSpeed(int fd, qint32 bitsPerSecond);

// The speed the tty's output runs at; 0 when it cannot be read.
qint32 lineSpeed(int fd);

} // namespace kavrel
