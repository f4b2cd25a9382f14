#pragma once

#include "Notifications.h"

#include <QObject>
#include <functional>

namespace kavrel {

// A crew member looking at another program still learns of a new text: while the main
// window is not the active window, each new received text (and the alarm the R72 raises
// or ends) becomes a desktop notification; clicking it brings the main window to the front.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int BodyLength = 200;

    DesktopNotifier(Notifications &service, std::function<bool()> mainWindowActive,
                    std::function<void()> raiseMainWindow, QObject *parent = nullptr);

    void setEnabled(bool on) { m_enabled = on; } // GENERAL/Notify
    bool enabled() const { return m_enabled; }

    void textArrived(const QString &sender, const QString &text);
    void emergencyShown(bool on);

    static Notification forText(const QString &sender, const QString &text);
    static Notification forEmergency(bool on);

private:
    void notify(const Notification &n);

    Notifications &m_service;
    std::function<bool()> m_mainWindowActive;
    bool m_enabled = true;
};

} // namespace kavrel
