#pragma once

#include "NightSchedule.h"

#include <QObject>
#include <functional>

namespace kavrel {

class Clock;
class MapComponent;
class MapWiring;
class Settings;
struct GpsFix;

// View › Night Mode and GENERAL/NightMode: the schedule's night or day shown on every window
// and on the map. The item flips between Off and On; while Auto is set it overrides Auto
// until the next dusk or dawn and the setting stays Auto.
class NightModeWiring : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The crew chose Off or On with the menu item: remember it.
        std::function<void(NightMode)> saveMode;
    };
    // Writes the one key through `settings`, and keeps `remembered` (what the options
    // dialog shows) in step.
    static Hooks programHooks(Settings &settings, NightMode &remembered);

    NightModeWiring(MapWiring &map, const Clock &clock, const GpsFix &fix, NightMode mode, Hooks hooks,
                    QObject *parent = nullptr);

    // As the options dialog sets it.
    void setMode(NightMode mode);

    NightSchedule schedule;

private:
    void show(bool night);
    void apply(MapComponent *control) const;

    MapWiring &m_map;
    Hooks m_hooks;
};

} // namespace kavrel
