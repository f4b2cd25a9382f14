#include "EmergencyWiring.h"

#include "EventLogView.h"
#include "FrmWarning.h"
#include "GlobalKey.h"
#include "MainWindow.h"
#include "ScreenSaver.h"
#include "Sounds.h"

#include <QAction>
#include <QApplication>

namespace kavrel {

EmergencyWiring::EmergencyWiring(MainWindow &window, EmergencyState &state, GlobalKey &key,
                                 ScreenSaver &screenSaver, Sounds &sounds,
                                 std::function<void(const QString &)> report, std::function<void(bool)> attention,
                                 QObject *parent)
    : QObject(parent), trigger(state, report, hooks()), hotKey(key, report), m_window(window),
      m_screenSaver(screenSaver), m_sounds(sounds), m_attention(std::move(attention)), m_alarmOn(QStringLiteral(":/icons/alarm-on.svg")),
      m_alarmOff(QStringLiteral(":/icons/alarm-off.svg"))
{
    QAction *menu = m_window.menuItem(QStringLiteral("emgChoice"));
    QAction *button = m_window.toolbarButtons[8];
    menu->setCheckable(true);
    menu->setEnabled(true);
    button->setEnabled(true); // it runs the menu command
    connect(menu, &QAction::triggered, &trigger, &EmergencyTrigger::toggle);
    connect(&trigger, &EmergencyTrigger::viewChanged, this, &EmergencyWiring::render);
    connect(&hotKey, &PanicHotKey::captionChanged, this, &EmergencyWiring::render);
    connect(&hotKey, &PanicHotKey::panicActivation, this, &EmergencyWiring::panicActivation);
    render();
}

EmergencyHooks EmergencyWiring::hooks()
{
    EmergencyHooks h;
    h.showCountdown = [this] {
        FrmWarning warning(trigger, &m_window);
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
    m_window.List1->setAlarmColours(trigger.logAlarmColours());
    if (m_attention && !trigger.countdownShowing())
        m_attention(false);
}

void EmergencyWiring::panicActivation()
{
    m_window.restoreFromMinimised();
    m_screenSaver.CancelScreenSaver();
    if (!QApplication::activeWindow()) {
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }
    trigger.toggle();
}

} // namespace kavrel
