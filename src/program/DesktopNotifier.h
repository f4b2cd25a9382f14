#pragma once

#include "Notifications.h"

#include <QObject>
#include <functional>

namespace kavrel {

// A crew member looking at another program still learns of a new text: while the main
// window is not the active window, each new received text (and the alarm the R72 raises
// or ends) becomes a desktop notification; clicking it brings the main window to the front.
// The alarm has one place on the screen: "Off" takes the place of "On", and a change the
// crew sees in the window itself (or made here) takes the alarm's notification away, so it
// never tells of an alarm that has ended.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int BodyLength = 200;
    static constexpr const char *EmergencyTag = "emergency";

    DesktopNotifier(Notifications &service, std::function<bool()> mainWindowActive,
                    std::function<void()> raiseMainWindow, QObject *parent = nullptr);

    void setEnabled(bool on) { m_enabled = on; } // GENERAL/Notify
    bool enabled() const { return m_enabled; }

    void textArrived(const QString &sender, const QString &text);
    // The R72 raised or ended the alarm.
    void emergencyShown(bool on);
    // The crew switched the alarm here (the toggle, the countdown).
    void emergencySwitchedHere(bool on);

    static Notification forText(const QString &sender, const QString &text);
    static Notification forEmergency(bool on);

private:
    bool crewSeesWindow() const { return m_mainWindowActive && m_mainWindowActive(); }

    Notifications &m_service;
    std::function<bool()> m_mainWindowActive;
    bool m_enabled = true;
};

} // namespace kavrel
