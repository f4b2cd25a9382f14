#pragma once

#include <QDateTime>
#include <chrono>

namespace kavrel {

// The one source of "now". Production reads the system clock; tests set the time by hand
// so that time-driven rules run without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that only runs forward, for "has a second gone by" checks that
    // run five times a second and need not read the calendar (the local time costs a look
    // at the time zone each time). By default it follows now().
    virtual qint64 steadyMs() const { return now().toMSecsSinceEpoch(); }
    // The same instant as now(), in UTC, without the time-zone look-up.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 steadyMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace kavrel
