#pragma once

#include "EmergencyTrigger.h"
#include "PanicHotKey.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace kavrel {

class CountdownWindow;
class DesktopShortcuts;
class GlobalKey;
class MainWindow;
class Notices;
class ScreenSaver;
class Settings;
class Sounds;

// Joins the emergency trigger and the panic key to the main window: the menu command and
// the Alarm button run the toggle, the countdown window opens over the main window, and a
// panic press brings the window up first.
class EmergencyWiring : public QObject {
    Q_OBJECT
public:
    // Where the panic key cannot be held, the crew is asked once whether the desktop's own
    // shortcuts may run `command` on it; the answer is kept in the settings.
    struct DesktopOffer {
        DesktopShortcuts *shortcuts = nullptr;
        QString command;
        std::function<bool(const QString &question)> askYesNo;
        std::function<void(const QString &text)> tell;
        std::function<void(bool bind)> remember;
    };

    // `attention` asks the window manager for the crew's eye on the main window while the
    // countdown runs.
    EmergencyWiring(MainWindow &window, EmergencyState &state, GlobalKey &key, ScreenSaver &screenSaver,
                    Sounds &sounds, std::function<void(const QString &)> report,
                    std::function<void(bool on)> attention, DesktopOffer offer, QObject *parent = nullptr);

    // Start-up and a confirmed options dialog.
    void configure(qint32 delay, bool usePanicKey, qint32 keySetting);
    // The unload: the panic key is given back.
    void unhook()
    {
        m_unloaded = true;
        hotKey.UnhookWindow();
    }
    void render();
    // The program's offer: GNOME's shortcut settings (made into `shortcuts` on GNOME), the
    // command of the front program, the answer kept in the settings.
    static DesktopOffer programOffer(std::unique_ptr<DesktopShortcuts> &shortcuts, Settings &settings,
                                     Notices &notices);

    EmergencyTrigger trigger;
    PanicHotKey hotKey;

private:
    EmergencyHooks hooks();
    void panicActivation();
    void offerDesktopShortcut(int key, const QString &command, bool canBind);

    MainWindow &m_window;
    ScreenSaver &m_screenSaver;
    Sounds &m_sounds;
    std::function<void(bool)> m_attention;
    DesktopOffer m_offer;
    bool m_unloaded = false;
    QPointer<CountdownWindow> m_warning;
    // Made once: every new icon leaves its drawn sizes in the pixmap cache under keys of its
    // own, so an icon made at each toggle would pile up there for as long as the program runs.
    const QIcon m_alarmOn, m_alarmOff;
};

} // namespace kavrel
