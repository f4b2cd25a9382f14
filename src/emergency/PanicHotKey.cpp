/*
 * Holds the panic key as a global shortcut, and falls back to the desktop's keyboard-shortcut
 * settings when it cannot. InitHook is the entry: it releases any grab, takes the key number from
 * the setting through keyFor, and then either grabs the key or drops a desktop binding. A failed
 * grab, at once or later through GlobalKey::lost, goes through notHeld to useDesktop. That binds
 * straight away if the crew already agreed; otherwise it emits desktopOfferWanted once and waits
 * for answerDesktopOffer. A press reaches panicActivation through a one-millisecond single-shot
 * timer, and the flags decide the Alarm caption.
 */
#include "PanicHotKey.h"

#include "DesktopShortcuts.h"
#include "GlobalKey.h"

namespace kavrel {

PanicHotKey::PanicHotKey(GlobalKey &key, Reporter report, DesktopShortcuts *desktop, QObject *parent)
    : QObject(parent), m_key(key), m_report(std::move(report)), m_desktop(desktop)
{
    activationTimer.setObjectName(QStringLiteral("activationTimer"));
    activationTimer.setSingleShot(true);
    connect(&activationTimer, &QTimer::timeout, this, [this] {
        emit panicActivation();
        activationTimer.stop();
    });
    // The holder is logged on every held signal, but captionChanged fires only on the first one
    // after each registration.
    connect(&m_key, &GlobalKey::held, this, [this](const QString &holder) {
        const bool was = m_held;
        m_held = true;
        if (!was)
            emit captionChanged();
        if (m_report)
            m_report(QStringLiteral("<INFO> Panic key: F%1 held by %2").arg(m_keyNumber).arg(holder));
    });
    // A grab the desktop takes back later (or refuses later, as a portal does) is a failed
    // registration all the same.
    connect(&m_key, &GlobalKey::lost, this, [this](const QString &why) {
        // Only a grab that is in force can be lost; a lost signal after UnhookWindow or after a
        // failed grab is ignored.
        if (!m_hooked || !m_registered)
            return;
        m_registered = false;
        m_held = false;
        notHeld(why);
        emit captionChanged();
    });
    connect(&m_key, &GlobalKey::pressed, this, [this] {
        if (m_hooked)
            press();
    });
}

void PanicHotKey::press()
{
    // panicActivation is emitted from the event loop after the key event returns, and presses that
    // arrive before the timer fires restart it and yield one activation.
    activationTimer.stop();
    activationTimer.setInterval(1);
    activationTimer.start();
}

void PanicHotKey::InitHook(bool usePanicKey, qint32 keySetting)
{
    // Releasing first means a change of key number never leaves the old key grabbed.
    UnhookWindow();
    m_keyNumber = keyFor(keySetting);
    if (usePanicKey)
        HookWindow();
    else
        unbindDesktop();
    emit captionChanged();
}

void PanicHotKey::HookWindow()
{
    // m_hooked must be set before registering, because useDesktop and the lost handler do nothing
    // while it is false.
    m_hooked = true;
    RegisterPanicKey();
}

void PanicHotKey::UnhookWindow()
{
    UnregisterPanicKey();
    m_hooked = false;
}

void PanicHotKey::RegisterPanicKey()
{
    QString why;
    m_held = false;
    m_registered = m_key.grab(m_keyNumber, &why);
    // A nonzero boundKey counts as a binding to move even when this object did not make it during
    // this run.
    if (!m_registered)
        notHeld(why);
    else if (m_desktopBound || (m_desktop && m_desktop->available() && m_desktop->boundKey() != 0))
        bindDesktop(); // our binding follows the chosen key even where the grab works
}

void PanicHotKey::UnregisterPanicKey()
{
    // release is called only for a grab that succeeded.
    if (m_registered)
        m_key.release();
    m_held = false;
}

void PanicHotKey::notHeld(const QString &why)
{
    if (m_report) {
        m_report(QStringLiteral("<WARNING> Could not register Hotkey"));
        if (!why.isEmpty())
            m_report(QStringLiteral("<INFO> Panic key: ") + why);
    }
    useDesktop();
}

// The key could not be held by us: the desktop's shortcut settings are the way left.
void PanicHotKey::useDesktop()
{
    // There is nothing to offer while the key is off or without a command for the desktop to run.
    if (!m_hooked || m_command.isEmpty())
        return;
    const bool canBind = m_desktop && m_desktop->available();
    if (canBind && m_answer == true) {
        bindDesktop();
        return;
    }
    if (!canBind && m_report)
        m_report(QStringLiteral("<INFO> Panic key: to raise the alarm with F%1 from any program, bind F%1 to \"%2\" "
                                "in the desktop's keyboard shortcuts")
                     .arg(m_keyNumber)
                     .arg(m_command));
    // The offer goes out at most once: never after an answer, yes or no, and never while one is
    // still pending.
    if (m_answer.has_value() || m_offered)
        return;
    m_offered = true;
    emit desktopOfferWanted(m_keyNumber, m_command, canBind);
}

void PanicHotKey::answerDesktopOffer(bool bind)
{
    // The answer is kept, so later grab failures follow it without asking again.
    m_answer = bind;
    emit desktopAnswerChanged(bind);
    // Binding now matters only while our own grab is not in force.
    if (bind && m_hooked && !m_registered && m_desktop && m_desktop->available())
        bindDesktop();
}

void PanicHotKey::bindDesktop()
{
    QString why;
    const bool was = m_desktopBound;
    m_desktopBound = m_desktop->bind(m_keyNumber, QLatin1String(DesktopBindingName), m_command, &why);
    // A binding of ours left on the key chosen before would go on raising the alarm there.
    if (!m_desktopBound && m_desktop->boundKey() != 0)
        m_desktop->unbind();
    // A report is made only when the desktop route is the one in use; while our grab is held, the
    // binding stays silent.
    if (m_report && !m_registered) {
        m_report(m_desktopBound ? QStringLiteral("<INFO> Panic key: F%1 held by the desktop's shortcut settings").arg(m_keyNumber)
                                : QStringLiteral("<INFO> Panic key: ") + why);
    }
    if (was != m_desktopBound)
        emit captionChanged();
}

void PanicHotKey::unbindDesktop()
{
    if (m_desktop && m_desktop->available() && (m_desktopBound || m_desktop->boundKey() != 0))
        m_desktop->unbind();
    m_desktopBound = false;
}

QString PanicHotKey::alarmCaption() const
{
    // The key is named only when a press can reach the program, either grabbed and confirmed held
    // or bound on the desktop; key 7 held this way gives "Alarm (F7)".
    if (m_hooked && ((m_registered && m_held) || m_desktopBound))
        return QStringLiteral("Alarm (F") + QString::number(m_keyNumber) + u')';
    return QStringLiteral("Alarm");
}

} // namespace kavrel
