#pragma once

#include "SettingsSchema.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace kavrel {

class DesktopShortcuts;
class GlobalKey;

// The panic key: one function key, pressed whatever program has the focus, raises the
// emergency. A press only restarts `activationTimer`; the work runs in its tick, outside the
// key's delivery, and is the wiring's (`panicActivation`).
//
// Where the program may not hold the key itself (Wayland without a shortcut portal), the
// desktop's own keyboard shortcuts can run `kavrel --panic` on it instead, once the crew
// agreed to that; the binding made is the only one ever changed.
class PanicHotKey : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    // `desktop` may be null: no desktop shortcut settings to offer.
    PanicHotKey(GlobalKey &key, Reporter report, DesktopShortcuts *desktop = nullptr, QObject *parent = nullptr);

    // EMERGENCY/Key: F1 to F12; any other number means F7.
    static int keyFor(qint32 setting) { return bounded(keys::PanicKey, setting); }
    static constexpr char DesktopBindingName[] = "Kavrel R72 panic key";

    // The command a desktop shortcut runs, and the crew's answer to the offer to bind it
    // (EMERGENCY/DesktopShortcut; none while never asked). Set before InitHook.
    void setPanicCommand(const QString &command) { m_command = command; }
    void setDesktopAnswer(std::optional<bool> answer) { m_answer = answer; }

    // Tears down what is installed and installs afresh from the settings.
    void InitHook(bool usePanicKey, qint32 keySetting);
    void HookWindow();
    void UnhookWindow();
    void RegisterPanicKey();
    void UnregisterPanicKey();

    // What a press does, asked for by `kavrel --panic`.
    void press();
    // The crew's answer to desktopOfferWanted: remembered, and a yes binds the key.
    void answerDesktopOffer(bool bind);

    bool hooked() const { return m_hooked; }
    bool hotKeyRegistered() const { return m_registered; }
    bool desktopBound() const { return m_desktopBound; }
    int keyNumber() const { return m_keyNumber; }
    // The Alarm button names the key while it works: a confirmed grab or our desktop binding.
    QString alarmCaption() const;

    QTimer activationTimer;

signals:
    void captionChanged();
    // `activationTimer`'s tick: bring the window up and run the emergency toggle.
    void panicActivation();
    // The key cannot be held here: ask the crew once whether the desktop's shortcut settings
    // may run `command` on it (`canBind`), or show them the command to bind themselves.
    void desktopOfferWanted(int key, const QString &command, bool canBind);
    void desktopAnswerChanged(bool bind);

private:
    void notHeld(const QString &why);
    void useDesktop();
    void bindDesktop();
    void unbindDesktop();

    GlobalKey &m_key;
    Reporter m_report;
    DesktopShortcuts *m_desktop;
    QString m_command;
    std::optional<bool> m_answer;
    bool m_offered = false;
    bool m_hooked = false;
    bool m_registered = false;
    bool m_held = false; // the grab is confirmed (a portal answers later)
    bool m_desktopBound = false;
    int m_keyNumber = 7;
};

} // namespace kavrel
