/*
 * Converts the night-mode setting to and from its text, and decides whether the windows are dark.
 * setMode and the 30-second timer both run evaluate, which refreshes the last fix, takes the
 * mode's fixed answer or Auto's decision, and passes it to show. show emits nightChanged only on a
 * real change. A crew override stays in m_override until Auto's own decision flips.
 */
#include "NightSchedule.h"

#include "SunPosition.h"

namespace kavrel {

QString nightModeText(NightMode mode)
{
    switch (mode) {
    case NightMode::On:
        return QStringLiteral("On");
    case NightMode::Auto:
        return QStringLiteral("Auto");
    case NightMode::Off:
        // Off falls through to the return below, which also covers any value outside the enum.
        break;
    }
    return QStringLiteral("Off");
}

NightMode nightModeFrom(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("On"), Qt::CaseInsensitive) == 0)
        return NightMode::On;
    if (t.compare(QLatin1String("Auto"), Qt::CaseInsensitive) == 0)
        return NightMode::Auto;
    return NightMode::Off;
}

NightSchedule::NightSchedule(const Clock &clock, UnitFix unitFix, QObject *parent)
    : QObject(parent), m_clock(clock), m_unitFix(std::move(unitFix))
{
    checkTimer.setObjectName(QStringLiteral("nightCheckTimer"));
    checkTimer.setInterval(CheckIntervalMs);
    connect(&checkTimer, &QTimer::timeout, this, &NightSchedule::evaluate);
}

void NightSchedule::setMode(NightMode mode)
{
    m_mode = mode;
    // A new mode drops any crew override, even when Auto is chosen again.
    m_override.reset();
    if (mode == NightMode::Auto)
        checkTimer.start();
    else
        checkTimer.stop();
    evaluate();
}

void NightSchedule::overrideAuto(bool night)
{
    if (m_mode != NightMode::Auto)
        return;
    m_override = night;
    show(night);
}

bool NightSchedule::autoNight(bool wasNight) const
{
    if (!m_lastFix) {
        const int hour = m_clock.now().time().hour();
        return hour >= EveningHour || hour < MorningHour;
    }
    const double elevation = sunElevation(m_clock.nowUtc(), m_lastFix->latitude, m_lastFix->longitude);
    // Already night stays night up to -5 degrees, while day turns to night only below -6. At -5.5
    // degrees, night therefore stays night and day stays day.
    return wasNight ? elevation <= DawnElevation : elevation < DuskElevation;
}

void NightSchedule::evaluate()
{
    if (m_unitFix)
        if (const std::optional<SunPlace> fix = m_unitFix())
            m_lastFix = fix;
    if (m_mode != NightMode::Auto) {
        m_auto.reset();
        show(m_mode == NightMode::On);
        return;
    }
    // The first decision has nothing to hold on to: the plain threshold.
    const bool decided = m_auto ? autoNight(*m_auto) : autoNight(false);
    if (m_auto && *m_auto != decided)
        m_override.reset();
    m_auto = decided;
    show(m_override.value_or(decided));
}

void NightSchedule::show(bool night)
{
    if (night == m_night)
        return;
    m_night = night;
    emit nightChanged(night);
}

} // namespace kavrel
