#pragma once

#include <QDateTime>

namespace kavrel {

// The one source of "now". Production reads the system clock; tests set the time by hand
// so that time-driven rules run without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace kavrel
