#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace kavrel {

class GlobalKey;

// The panic key: one function key, pressed whatever program has the focus, raises the
// emergency. A press only restarts `Timer9`; the work runs in its tick, outside the key's
// delivery, and is the wiring's (`panicActivation`).
class PanicHotKey : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    PanicHotKey(GlobalKey &key, Reporter report, QObject *parent = nullptr);

    // EMERGENCY/Key: F1 to F12; any other number means F7.
    static int keyFor(qint32 setting) { return setting >= 1 && setting <= 12 ? setting : 7; }

    // Tears down what is installed and installs afresh from the settings.
    void InitHook(bool usePanicKey, qint32 keySetting);
    void HookWindow();
    void UnhookWindow();
    void RegisterPanicKey();
    void UnregisterPanicKey();

    bool hooked() const { return m_hooked; }
    bool hotKeyRegistered() const { return m_registered; }
    int keyNumber() const { return m_keyNumber; }
    // The Alarm button names the key while it works.
    QString alarmCaption() const;

    QTimer Timer9;

signals:
    void captionChanged();
    // `Timer9`'s tick: bring the window up and run the emergency toggle.
    void panicActivation();

private:
    GlobalKey &m_key;
    Reporter m_report;
    bool m_hooked = false;
    bool m_registered = false;
    int m_keyNumber = 7;
};

} // namespace kavrel
