/*
 * Turns new texts and the R72's alarm into desktop notifications through the shared Notifications
 * service, but only while notifications are enabled and the main window is not the active one.
 * Every alarm notification carries the one fixed tag, so withdrawing that tag removes whichever
 * alarm notification is showing.
 */
#include "DesktopNotifier.h"

namespace kavrel {

DesktopNotifier::DesktopNotifier(Notifications &service, std::function<bool()> mainWindowActive,
                                 std::function<void()> raiseMainWindow, QObject *parent)
    : QObject(parent), m_service(service), m_mainWindowActive(std::move(mainWindowActive))
{
    connect(&m_service, &Notifications::activated, this, [raise = std::move(raiseMainWindow)] {
        if (raise)
            raise();
    });
}

Notification DesktopNotifier::forText(const QString &sender, const QString &text)
{
    // The body is cut to BodyLength (200) characters before CRLF is folded and the text is
    // HTML-escaped, so escaping can make the final body longer than 200.
    QString body = text.left(BodyLength);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return Notification{QStringLiteral("Message from ") + sender, body.toHtmlEscaped(), false, QString()};
}

Notification DesktopNotifier::forEmergency(bool on)
{
    // The same words as the event log's line.
    return Notification{on ? QStringLiteral("Emergency Trigger On") : QStringLiteral("Emergency Trigger Off"),
                        QString(), true, QLatin1String(EmergencyTag)};
}

// The crew already sees the main window: it says everything itself.
void DesktopNotifier::textArrived(const QString &sender, const QString &text)
{
    if (m_enabled && !crewSeesWindow())
        m_service.notify(forText(sender, text));
}

void DesktopNotifier::emergencyShown(bool on)
{
    // When the crew sees the window or notifications are off, any earlier alarm notification is
    // withdrawn rather than left showing.
    if (m_enabled && !crewSeesWindow())
        m_service.notify(forEmergency(on));
    else
        m_service.withdraw(QLatin1String(EmergencyTag));
}

void DesktopNotifier::emergencySwitchedHere(bool)
{
    m_service.withdraw(QLatin1String(EmergencyTag));
}

} // namespace kavrel
