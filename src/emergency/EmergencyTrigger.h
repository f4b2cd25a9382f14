#pragma once

#include "Records.h"
#include "SettingsSchema.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace kavrel {

// What the trigger needs of the windows around it.
struct EmergencyHooks {
    // Shows the countdown window modally; returns once it has closed.
    std::function<void()> showCountdown;
    // Closes the countdown window; its unload then runs.
    std::function<void()> closeCountdown;
    // Flashes the main window's caption and taskbar entry once.
    std::function<void()> flashMainWindow;
    std::function<void()> beepWarning;
};

// The crew's side of the emergency alarm: the toggle behind the menu command, the Alarm
// button and the panic key, and the countdown that gives a few seconds to change one's
// mind. Turning the trigger on or off changes only the local state; packet handling then
// pushes it to the R72 until the unit agrees.
class EmergencyTrigger : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;
    EmergencyTrigger(EmergencyState &state, Reporter report, EmergencyHooks hooks, QObject *parent = nullptr);

    // EMERGENCY/Delay in seconds, 0 for no countdown. Only a hand-edited file holds a value
    // outside 0-999; a negative one would keep the countdown from ever firing.
    static int boundedDelay(qint32 seconds) { return bounded(keys::EmergencyDelay, seconds); }
    void setDelay(qint32 seconds) { m_delay = boundedDelay(seconds); }
    int delay() const { return m_delay; }

    // `emgChoice`: off when on, cancels a countdown, else starts one (or triggers at once).
    // Whatever it does, a countdown window still open closes: only one ever exists, and it
    // exists only while `countdownShowing`.
    void toggle();
    // The R72 switched the trigger itself: the windows show it. An alarm raised there ends a
    // countdown to it.
    void followedR72();

    // View state of the menu command, the Alarm button and the event log.
    bool countdownShowing() const { return m_countdownShowing; }
    bool menuChecked() const { return m_state.emergencyOn; }
    bool alarmPressed() const { return m_state.emergencyOn || m_countdownShowing; }
    bool alarmImageOn() const { return m_state.emergencyOn; }
    bool logAlarmColours() const { return m_state.emergencyOn; }

    // `CountdownWindow`'s captions and events.
    QString countdownCaption() const { return m_caption; }
    QString countdownLabel() const { return m_label; }
    int halfSecondsLeft() const { return m_halfSecondsLeft; }
    void countdownLoaded();
    void countdownTick();
    void triggerNow();
    void countdownUnloaded();
    QTimer countdownTimer; // the countdown window's half-second tick

signals:
    void viewChanged();
    void countdownChanged();
    // The crew switched the trigger here: the toggle, or the countdown running out.
    void switchedHere(bool on);

private:
    void fire();
    // Leaves the counting-down state: the tick stops and the window, if open, closes.
    void endCountdown();

    EmergencyState &m_state;
    Reporter m_report;
    EmergencyHooks m_hooks;
    int m_delay = 5;
    bool m_countdownShowing = false;
    bool m_windowOpen = false;
    int m_halfSecondsLeft = 0;
    QString m_caption;
    QString m_label;
};

} // namespace kavrel
