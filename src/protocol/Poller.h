#pragma once

#include "Records.h"

#include <QString>
#include <functional>
#include <optional>

namespace kavrel {

class Clock;
class Lamps;
class Settings;
class Transport;

// Stamps are kept in whole milliseconds since midnight, so that "one second later" is
// exact however the ticks fall.
int msecsOfDay(const QDateTime &t);
// Seconds from `stamp` to `now`, right across midnight.
double SecondsSince(int stamp, const QDateTime &now);

struct PollerHooks {
    std::function<void()> updateMap;
    std::function<void()> updateStatus;
    // Wi-Fi: join the wanted network when the adapter is free (returns true when it tried),
    // and after re-initialising the IP link drop the network so that it is joined afresh.
    std::function<bool()> joinWantedNetwork;
    std::function<void()> reconnectWifi;
};

// The 200 ms heartbeat: polls, (re)transmits the pending text, supervises the
// link once a second and times out the lamps. The R72 is only ever learnt about by asking.
class Poller {
public:
    using Reporter = std::function<void(const QString &)>;

    Poller(DeviceStatus &status, MessagingState &messaging, LinkView &link, Transport &transport, Lamps &lamps,
           Settings &settings, const Clock &clock, Reporter report, PollerHooks hooks);

    void tick();
    // A fresh link: the Status poll goes out at the next tick instead of up to a second later.
    void superviseAtNextTick() { m_supervisionDue = true; }

private:
    DeviceStatus &m_status;
    MessagingState &m_msg;
    LinkView &m_link;
    Transport &m_transport;
    Lamps &m_lamps;
    Settings &m_settings;
    const Clock &m_clock;
    Reporter m_report;
    PollerHooks m_hooks;
    int m_lastSupervision = 0;
    static constexpr qint64 SteadyMarginMs = 900;
    std::optional<qint64> m_steadyAtSupervision;
    bool m_supervisionDue = false;
};

} // namespace kavrel
