/*
 * Ties the emergency trigger and the panic key to the main window's emgChoice menu item and its
 * Alarm button (toolbar slot 8). The constructor connects them, hooks() gives the trigger its
 * countdown window, flashing and beep, and render() redraws menu, button, icon, caption and log
 * colours whenever the trigger's view or the key's caption changes. A panic press brings the
 * window up before toggling. When the key cannot be held, the desktop-shortcut question goes
 * through the Notices prompts and the answer is written to the settings.
 */
#include "EmergencyWiring.h"

#include "CountdownWindow.h"
#include "EventLogView.h"
#include "GlobalKey.h"
#include "GnomeShortcuts.h"
#include "MainWindow.h"
#include "Notices.h"
#include "ScreenSaver.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "Sounds.h"
#include "StartupRules.h"

#include <QAction>
#include <QApplication>

namespace kavrel {

EmergencyWiring::EmergencyWiring(MainWindow &window, EmergencyState &state, GlobalKey &key,
                                 ScreenSaver &screenSaver, Sounds &sounds,
                                 std::function<void(const QString &)> report, std::function<void(bool)> attention,
                                 DesktopOffer offer, QObject *parent)
    : QObject(parent), trigger(state, report, hooks()), hotKey(key, report, offer.shortcuts), m_window(window),
      m_screenSaver(screenSaver), m_sounds(sounds), m_attention(std::move(attention)), m_offer(std::move(offer)),
      m_alarmOn(QStringLiteral(":/icons/alarm-on.svg")),
      m_alarmOff(QStringLiteral(":/icons/alarm-off.svg"))
{
    QAction *menu = m_window.menuItem(QStringLiteral("emgChoice"));
    // Slot 8 is the Alarm button; render() reads the same slot, so both places must change
    // together.
    QAction *button = m_window.toolbarButtons[8];
    menu->setCheckable(true);
    menu->setEnabled(true);
    button->setEnabled(true); // it runs the menu command
    connect(menu, &QAction::triggered, &trigger, &EmergencyTrigger::toggle);
    connect(&trigger, &EmergencyTrigger::viewChanged, this, &EmergencyWiring::render);
    connect(&hotKey, &PanicHotKey::captionChanged, this, &EmergencyWiring::render);
    connect(&hotKey, &PanicHotKey::panicActivation, this, &EmergencyWiring::panicActivation);
    hotKey.setPanicCommand(m_offer.command);
    // Asked once the event loop runs: at start-up that is after the main window shows.
    connect(&hotKey, &PanicHotKey::desktopOfferWanted, this, &EmergencyWiring::offerDesktopShortcut,
            Qt::QueuedConnection);
    connect(&hotKey, &PanicHotKey::desktopAnswerChanged, this, [this](bool bind) {
        if (m_offer.remember)
            m_offer.remember(bind);
    });
    render();
}

EmergencyHooks EmergencyWiring::hooks()
{
    EmergencyHooks h;
    h.showCountdown = [this] {
        // The countdown window lives on this stack: exec() blocks in a nested event loop until
        // closeCountdown rejects it, and the QPointer m_warning falls back to null once the window
        // is destroyed at the end of the lambda.
        CountdownWindow warning(trigger, &m_window);
        m_warning = &warning;
        warning.exec();
    };
    h.closeCountdown = [this] {
        if (m_warning)
            m_warning->reject();
    };
    // One steady request while the countdown runs, not one every tick.
    h.flashMainWindow = [this] {
        if (m_attention)
            m_attention(true);
    };
    h.beepWarning = [this] { m_sounds.beepWarning(); };
    return h;
}

// Sets the delay before the key is hooked, so that a press arriving straight after hooking already
// counts down with the new delay.
void EmergencyWiring::configure(qint32 delay, bool usePanicKey, qint32 keySetting)
{
    trigger.setDelay(delay);
    hotKey.InitHook(usePanicKey, keySetting);
}

void EmergencyWiring::render()
{
    QAction *menu = m_window.menuItem(QStringLiteral("emgChoice"));
    QAction *button = m_window.toolbarButtons[8];
    menu->setChecked(trigger.menuChecked());
    button->setChecked(trigger.alarmPressed());
    button->setIcon(trigger.alarmImageOn() ? m_alarmOn : m_alarmOff);
    button->setText(hotKey.alarmCaption());
    m_window.eventLog->setAlarmColours(trigger.logAlarmColours());
    // The urgency request made at the countdown's start stays on until the first render after the
    // countdown window has gone.
    if (m_attention && !trigger.countdownShowing())
        m_attention(false);
}

void EmergencyWiring::panicActivation()
{
    // The window is restored, woken and raised first, and the toggle comes last, so the countdown
    // window opens over a visible main window; raising is skipped when one of the program's
    // windows is already active.
    m_window.restoreFromMinimised();
    m_screenSaver.CancelScreenSaver();
    if (!QApplication::activeWindow()) {
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }
    trigger.toggle();
}

void EmergencyWiring::offerDesktopShortcut(int key, const QString &command, bool canBind)
{
    // arg() replaces every %1, so both mentions of the key get the same number, for example F9 ...
    // F9.
    const QString why = QStringLiteral("Kavrel R72 cannot hold the panic key F%1 on this desktop: F%1 raises no alarm "
                                       "while another program is in front.\n\n")
                            .arg(key);
    // Without a way to bind, the crew only gets the manual instructions and the offer is answered
    // with No.
    if (!canBind) {
        if (m_offer.tell)
            m_offer.tell(why + QStringLiteral("To raise the alarm with F%1 from any program, bind F%1 in the desktop's "
                                              "keyboard shortcut settings to this command:\n\n%2")
                                   .arg(key)
                                   .arg(command));
        hotKey.answerDesktopOffer(false);
        return;
    }
    // A missing askYesNo counts as No.
    const bool bind = m_offer.askYesNo
                      && m_offer.askYesNo(why + QStringLiteral("Add F%1 to the desktop's keyboard shortcuts as \"%2\", to run "
                                                               "this command?\n\n%3\n\nSwitching the panic key off or choosing "
                                                               "another key in the options changes it.")
                                                    .arg(key)
                                                    .arg(QLatin1String(PanicHotKey::DesktopBindingName), command));
    // A prompt closed by the program's own close is no answer: ask again next time.
    if (m_unloaded)
        return;
    hotKey.answerDesktopOffer(bind);
}

EmergencyWiring::DesktopOffer EmergencyWiring::programOffer(std::unique_ptr<DesktopShortcuts> &shortcuts,
                                                           Settings &settings, Notices &notices)
{
    // Off GNOME `shortcuts` is left as it was, and the offer carries whatever it holds, possibly
    // null.
    if (onGnomeDesktop())
        shortcuts = std::make_unique<GnomeShortcuts>();
    DesktopOffer offer;
    offer.shortcuts = shortcuts.get();
    // The front program that started us, which answers --panic without loading Qt.
    const QString front = qEnvironmentVariable("KAVREL_FRONT", QCoreApplication::applicationFilePath());
    offer.command = panicCommandLine(front, qEnvironmentVariable("KAVREL_HOME"));
    // These lambdas keep references to `notices` and `settings`, which must outlive the offer.
    offer.askYesNo = [&notices](const QString &question) { return notices.askYesNo(question, true); };
    offer.tell = [&notices](const QString &text) { notices.info(text, true); };
    offer.remember = [&settings](bool bind) { writeSetting(settings, keys::DesktopShortcut, boolText(bind)); };
    return offer;
}

} // namespace kavrel
