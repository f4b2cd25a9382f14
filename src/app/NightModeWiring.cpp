/*
 * Drives night mode from NightSchedule. It reads the place from the GPS fix, shows night or day on
 * the menu check, the app theme and the map control, and saves Off or On choices through a hook.
 * When Auto is set, the menu only overrides the schedule and saves nothing. Every map control
 * announced by MapWiring is set to the schedule's current night.
 */
#include "NightModeWiring.h"

#include "MainWindow.h"
#include "MapWiring.h"
#include "Records.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "Theme.h"

#include <QAction>

namespace kavrel {

namespace {

// Looked up again on each use; a missing item is skipped.
const QString MenuItem = QStringLiteral("mnuViewNight");

} // namespace

// The setting and the caller's copy are updated together on each Off or On choice.
NightModeWiring::Hooks NightModeWiring::programHooks(Settings &settings, NightMode &remembered)
{
    Hooks h;
    h.saveMode = [&settings, &remembered](NightMode mode) {
        remembered = mode;
        writeSetting(settings, keys::NightMode, nightModeText(mode));
    };
    return h;
}

NightModeWiring::NightModeWiring(MapWiring &map, const Clock &clock, const GpsFix &fix, NightMode mode, Hooks hooks,
                                 QObject *parent)
    : QObject(parent),
      schedule(clock,
               [&fix]() -> std::optional<SunPlace> {
                   // With no valid fix the schedule gets no place.
                   if (!fix.valid)
                       return std::nullopt;
                   return SunPlace{fix.latitude, fix.longitude};
               }),
      m_map(map), m_hooks(std::move(hooks))
{
    connect(&schedule, &NightSchedule::nightChanged, this, &NightModeWiring::show);
    if (QAction *item = m_map.window().menuItem(MenuItem)) {
        item->setCheckable(true);
        // In Auto the choice is a temporary override and is not saved; otherwise the mode is set
        // and saved.
        connect(item, &QAction::triggered, this, [this](bool checked) {
            if (schedule.mode() == NightMode::Auto) {
                schedule.overrideAuto(checked);
                return;
            }
            const NightMode chosen = checked ? NightMode::On : NightMode::Off;
            schedule.setMode(chosen);
            if (m_hooks.saveMode)
                m_hooks.saveMode(chosen);
        });
    }
    connect(&m_map, &MapWiring::controlMade, this, [this](MapComponent *control) { apply(control); });
    // The mode is set before the first show, so the first picture matches it.
    schedule.setMode(mode);
    show(schedule.night());
}

void NightModeWiring::setMode(NightMode mode)
{
    schedule.setMode(mode);
}

// The check follows night, not the mode: Auto after dusk shows it checked.
void NightModeWiring::show(bool night)
{
    if (QAction *item = m_map.window().menuItem(MenuItem))
        item->setChecked(night);
    Theme::instance().setMode(night ? ThemeMode::Night : ThemeMode::Day);
    apply(m_map.nav.Map);
}

// A null control, such as when no map exists, is ignored.
void NightModeWiring::apply(MapComponent *control) const
{
    if (control)
        control->setNight(schedule.night());
}

} // namespace kavrel
