#pragma once

#include "Records.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace kavrel {

class Sounds;

// `flashTimer`: while a received text waits unseen, the main window asks for the crew's eye and
// the warning beep sounds on every 21st tick of the flash (twice a second), until any window
// of the program is in front. The window manager draws the request (a flashing task-bar
// entry, a marked workspace); it hears of it once when the flash starts and once when it
// ends, so it is never swamped by a change every tick.
class UnseenMessages : public QObject {
    Q_OBJECT
public:
    UnseenMessages(MessagingState &messaging, Sounds &sounds, std::function<bool()> programInFront,
                   std::function<void(bool on)> attention, QObject *parent = nullptr);

    void tick();
    // `messageAlert` was set: `flashTimer` runs until the crew has looked. Idle, it sleeps, so a
    // program in contact wakes for the link alone.
    void alertRaised();
    // A new received text (not a repeat): one more waits unseen.
    void textArrived();
    int unread() const { return m_unread; }
    // The main window's title: "(n) Kavrel R72" while n texts wait unseen.
    static QString title(int unread);
    qint16 flashCount() const { return m_flashCount; }
    bool flashing() const { return m_attention; }
    QTimer flashTimer;

signals:
    // The crew has looked: the flashing stops.
    void seen();
    void unreadChanged(int unread);

private:
    void setAttention(bool on);

    MessagingState &m_messaging;
    Sounds &m_sounds;
    std::function<bool()> m_programInFront;
    std::function<void(bool)> m_setAttention;
    bool m_attention = false;
    qint16 m_flashCount = 0;
    int m_unread = 0;
};

} // namespace kavrel
