#include "EmergencyTrigger.h"

namespace kavrel {

namespace {

const QString DesignCaption = QStringLiteral("Emergency Trigger");
const QString DesignLabel = QStringLiteral("Emergency Trigger ");

} // namespace

EmergencyTrigger::EmergencyTrigger(EmergencyState &state, Reporter report, EmergencyHooks hooks, QObject *parent)
    : QObject(parent), m_state(state), m_report(std::move(report)), m_hooks(std::move(hooks)),
      m_caption(DesignCaption), m_label(DesignLabel)
{
    countdownTimer.setObjectName(QStringLiteral("countdownTimer"));
    countdownTimer.setTimerType(Qt::PreciseTimer);
    connect(&countdownTimer, &QTimer::timeout, this, &EmergencyTrigger::countdownTick);
}

void EmergencyTrigger::toggle()
{
    if (m_state.emergencyOn) {
        m_state.emergencyOn = false;
        m_state.emergencySynced = false;
        // The unit raised the alarm during a countdown: a countdown left running would raise
        // it again by itself after the crew had turned it off.
        endCountdown();
        emit viewChanged();
        if (m_report)
            m_report(QStringLiteral("<ALERT> Emergency Trigger Off"));
        emit switchedHere(false);
        return;
    }
    if (m_countdownShowing) {
        endCountdown();
        emit viewChanged();
        return;
    }
    if (m_delay != 0) {
        m_countdownShowing = true;
        emit viewChanged();
        if (m_hooks.showCountdown)
            m_hooks.showCountdown();
        return;
    }
    m_state.emergencyOn = true;
    m_state.emergencySynced = false;
    emit viewChanged();
    if (m_report)
        m_report(QStringLiteral("<BUFFER> Emergency Trigger On"));
    emit switchedHere(true);
}

void EmergencyTrigger::followedR72()
{
    if (m_state.emergencyOn)
        endCountdown();
    emit viewChanged();
}

void EmergencyTrigger::endCountdown()
{
    countdownTimer.stop();
    m_countdownShowing = false;
    if (m_windowOpen && m_hooks.closeCountdown)
        m_hooks.closeCountdown();
}

void EmergencyTrigger::countdownLoaded()
{
    m_windowOpen = true;
    if (m_hooks.beepWarning)
        m_hooks.beepWarning();
    m_caption = DesignCaption;
    m_label = DesignLabel;
    m_halfSecondsLeft = m_delay * 2;
    emit countdownChanged();
    countdownTimer.stop();
    countdownTimer.setInterval(1);
    countdownTimer.start();
}

void EmergencyTrigger::countdownTick()
{
    if (!m_countdownShowing || m_state.emergencyOn) {
        // Nothing to count down to: the countdown was left, or the alarm is already on.
        endCountdown();
        emit viewChanged();
        return;
    }
    countdownTimer.setInterval(500);
    if (m_hooks.flashMainWindow)
        m_hooks.flashMainWindow();
    // The count reads delay, delay, ... 1, 1 on the half seconds and fires when it has run
    // out, so a five-second countdown fires five seconds after it opened.
    if (m_halfSecondsLeft == 0) {
        fire();
        return;
    }
    if (m_halfSecondsLeft < 0)
        return;
    --m_halfSecondsLeft;
    const int n = m_halfSecondsLeft / 2 + 1;
    if (n == 1) {
        m_caption = QStringLiteral("Triggering in 1 second");
        m_label = QStringLiteral("Emergency Trigger in 1 second");
    } else {
        m_caption = QStringLiteral("Triggering in ") + QString::number(n) + QStringLiteral(" seconds");
        m_label = QStringLiteral("Emergency Trigger in ") + QString::number(n) + QStringLiteral(" seconds");
    }
    emit countdownChanged();
}

void EmergencyTrigger::triggerNow()
{
    m_halfSecondsLeft = 0;
    countdownTick();
}

void EmergencyTrigger::fire()
{
    countdownTimer.stop();
    m_countdownShowing = false;
    m_state.emergencyOn = true;
    m_state.emergencySynced = false;
    emit viewChanged();
    if (m_report)
        m_report(QStringLiteral("<ALERT> Emergency Trigger On"));
    emit switchedHere(true);
    endCountdown();
}

void EmergencyTrigger::countdownUnloaded()
{
    m_windowOpen = false;
    countdownTimer.stop();
    if (!m_countdownShowing)
        return;
    // Cancelled: nothing is logged and the trigger is not touched.
    m_countdownShowing = false;
    emit viewChanged();
}

} // namespace kavrel
