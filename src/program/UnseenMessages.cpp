/*
 * Tracks received texts that wait unseen. textArrived raises the count and signals it. alertRaised
 * starts a 500 ms flashTimer. Each tick reads the shared messageAlert flag: while the program is
 * behind, it asks for attention and sometimes beeps; once the program is in front, it clears the
 * flag, the attention, the flash count and the unread count and emits seen. setAttention passes on
 * only changes of state.
 */
#include "UnseenMessages.h"

#include "Paths.h"
#include "Sounds.h"

namespace kavrel {

UnseenMessages::UnseenMessages(MessagingState &messaging, Sounds &sounds, std::function<bool()> programInFront,
                               std::function<void(bool)> attention, QObject *parent)
    : QObject(parent), m_messaging(messaging), m_sounds(sounds), m_programInFront(std::move(programInFront)),
      m_setAttention(std::move(attention))
{
    flashTimer.setObjectName(QStringLiteral("flashTimer"));
    flashTimer.setInterval(500);
    connect(&flashTimer, &QTimer::timeout, this, &UnseenMessages::tick);
}

void UnseenMessages::alertRaised()
{
    if (!flashTimer.isActive())
        flashTimer.start();
}

void UnseenMessages::tick()
{
    // A flag cleared elsewhere stops the timer and the attention without emitting seen.
    if (!m_messaging.messageAlert) {
        flashTimer.stop();
        setAttention(false);
        return;
    }
    // With no programInFront callback the program counts as in front, so the first tick ends the
    // alert.
    if (!m_programInFront || m_programInFront()) {
        flashTimer.stop();
        m_messaging.messageAlert = false;
        m_flashCount = 0;
        setAttention(false);
        emit seen();
        if (m_unread != 0) {
            m_unread = 0;
            emit unreadChanged(0);
        }
        return;
    }
    setAttention(true);
    // The pre-increment lets ticks 1 to 20 pass silently; the 21st beeps and restarts the count,
    // once every 10.5 s at 500 ms.
    if (++m_flashCount > 20) {
        m_flashCount = 0;
        m_sounds.beepWarning();
    }
}

void UnseenMessages::setAttention(bool on)
{
    if (m_attention == on)
        return;
    m_attention = on;
    if (m_setAttention)
        m_setAttention(on);
}

void UnseenMessages::textArrived()
{
    emit unreadChanged(++m_unread);
}

QString UnseenMessages::title(int unread)
{
    const QString app = QLatin1String(AppTitle);
    // Example: 3 unread gives "(3) " before the application title; 0 or fewer gives the title
    // alone.
    return unread > 0 ? QStringLiteral("(%1) ").arg(unread) + app : app;
}

} // namespace kavrel
