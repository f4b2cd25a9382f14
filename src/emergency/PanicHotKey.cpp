#include "PanicHotKey.h"

#include "GlobalKey.h"

namespace kavrel {

PanicHotKey::PanicHotKey(GlobalKey &key, Reporter report, QObject *parent)
    : QObject(parent), m_key(key), m_report(std::move(report))
{
    Timer9.setObjectName(QStringLiteral("Timer9"));
    Timer9.setSingleShot(true);
    connect(&Timer9, &QTimer::timeout, this, [this] {
        emit panicActivation();
        Timer9.stop();
    });
    // A grab the desktop takes back later (or refuses later, as a portal does) is a failed
    // registration all the same.
    connect(&m_key, &GlobalKey::lost, this, [this](const QString &why) {
        if (!m_hooked || !m_registered)
            return;
        m_registered = false;
        if (m_report) {
            m_report(QStringLiteral("<WARNING> Could not register Hotkey"));
            m_report(QStringLiteral("<INFO> Panic key: ") + why);
        }
        emit captionChanged();
    });
    connect(&m_key, &GlobalKey::pressed, this, [this] {
        if (!m_hooked)
            return;
        Timer9.stop();
        Timer9.setInterval(1);
        Timer9.start();
    });
}

void PanicHotKey::InitHook(bool usePanicKey, qint32 keySetting)
{
    UnhookWindow();
    m_keyNumber = keyFor(keySetting);
    if (usePanicKey)
        HookWindow();
    emit captionChanged();
}

void PanicHotKey::HookWindow()
{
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
    m_registered = m_key.grab(m_keyNumber, &why);
    if (!m_registered && m_report) {
        m_report(QStringLiteral("<WARNING> Could not register Hotkey"));
        if (!why.isEmpty())
            m_report(QStringLiteral("<INFO> Panic key: ") + why);
    }
}

void PanicHotKey::UnregisterPanicKey()
{
    if (m_registered)
        m_key.release();
}

QString PanicHotKey::alarmCaption() const
{
    if (m_registered && m_hooked)
        return QStringLiteral("Alarm (F") + QString::number(m_keyNumber) + u')';
    return QStringLiteral("Alarm");
}

} // namespace kavrel
