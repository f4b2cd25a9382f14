#include "Poller.h"

#include <optional>

#include "Clock.h"
#include "Lamps.h"
#include "Messages.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "protocol/Transport.h"

namespace kavrel {

int msecsOfDay(const QDateTime &t)
{
    return t.time().msecsSinceStartOfDay();
}

double SecondsSince(int stamp, const QDateTime &now)
{
    const int current = msecsOfDay(now);
    const int elapsed = current < stamp ? current - stamp + 86400000 : current - stamp;
    return elapsed / 1000.0;
}

Poller::Poller(DeviceStatus &status, MessagingState &messaging, LinkView &link, Transport &transport,
               Lamps &lamps, Settings &settings, const Clock &clock, Reporter report, PollerHooks hooks)
    : m_status(status), m_msg(messaging), m_link(link), m_transport(transport), m_lamps(lamps),
      m_settings(settings), m_clock(clock), m_report(std::move(report)), m_hooks(std::move(hooks))
{
}

void Poller::tick()
{
    // The calendar is read only when a rule needs it: once a second while idle.
    std::optional<QDateTime> clockNow;
    const auto now = [&]() -> const QDateTime & {
        if (!clockNow)
            clockNow = m_clock.now();
        return *clockNow;
    };
    const qint64 steady = m_clock.steadyMs();
    bool sentFullPoll = false;

    // One Full poll outstanding at a time while the R72 answers. It goes first: a tick that
    // sent one sends no Status poll in the supervision below.
    if (m_status.connected && m_status.pollCount == 0 && m_transport.send(msg::fullPoll())) {
        m_status.pollCount = 1;
        sentFullPoll = true;
    }

    // The pending text, when due.
    if (m_status.connected && m_msg.nextSendTime.isValid() && !m_msg.pendingText.isEmpty()
        && m_msg.nextSendTime.toSecsSinceEpoch() <= now().toSecsSinceEpoch()
        && m_transport.send(msg::textMessage(m_msg.messageID, m_msg.pendingText))) {
        m_msg.nextSendTime = now().addSecs(10);
        // A restarted program must never reuse a number.
        writeSetting(m_settings, keys::MessageID, QString::number(m_msg.messageID));
    }

    // Once a second: supervision.
    // Well inside a second of the last supervision by the steady clock, the time of day
    // cannot say a second has gone by either (unless the clock was set, which the steady
    // clock ignores for at most that long).
    const bool mayBeDue = !m_steadyAtSupervision || steady < *m_steadyAtSupervision
                          || steady - *m_steadyAtSupervision >= SteadyMarginMs;
    if (m_supervisionDue || (mayBeDue && SecondsSince(m_lastSupervision, now()) >= 1.0)) {
        m_supervisionDue = false;
        m_lastSupervision = msecsOfDay(now());
        m_steadyAtSupervision = steady;
        if (m_hooks.updateMap)
            m_hooks.updateMap();
        if (!sentFullPoll) {
            if (m_status.connected) {
                ++m_status.pollCount;
                if (m_status.pollCount > 5) {
                    m_status.connected = false;
                    m_link.sightedCountdown = 0;
                    if (m_report)
                        m_report(QStringLiteral("<INFO> Lost contact with R72"));
                    m_transport.dropConnection();
                }
            } else {
                if (m_status.pollCount < 60)
                    ++m_status.pollCount;
                if (m_status.pollCount >= 5 && m_transport.usable()
                    && (!m_transport.serialMode() || m_transport.pendingOutput() == 0))
                    m_transport.send(msg::escBurst(m_transport.serialMode()));
                if (m_hooks.joinWantedNetwork && m_hooks.joinWantedNetwork())
                    m_status.pollCount = 0;
                if (m_status.pollCount >= 60) {
                    const bool serial = m_transport.serialMode();
                    if (m_report)
                        m_report(serial ? QStringLiteral("<INFO> Re-initializing COM port")
                                        : QStringLiteral("<INFO> Re-initializing UDP port"));
                    m_transport.reinitialise();
                    m_status.pollCount = 0;
                    if (!serial && m_hooks.reconnectWifi)
                        m_hooks.reconnectWifi();
                }
            }
            m_transport.send(msg::statusPoll());
        }
    }

    // After supervision, so that the status list shows a contact lost in this tick.
    if (m_hooks.updateStatus)
        m_hooks.updateStatus();

    m_lamps.tick();
}

} // namespace kavrel
