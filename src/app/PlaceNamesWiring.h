#pragma once

#include "Gazetteer.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

class MapComponent;
class MapWiring;
class Settings;

// Map › Place Names: the names drawn on every map component
// while the item is checked, remembered in MAPS/PlaceNames. Without the place-name file the
// item is disabled and the map shows no names.
class PlaceNamesWiring : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> savedShown;
        std::function<void(bool)> saveShown;
    };
    // The setting through `settings`.
    static Hooks programHooks(Settings &settings);

    // `gazetteer`: the program's one, shared with everything else that names places.
    PlaceNamesWiring(MapWiring &map, const Gazetteer &gazetteer, Hooks hooks, QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    void setShown(bool shown);

    const Gazetteer &gazetteer;

private:
    void apply(MapComponent *control) const;

    MapWiring &m_map;
    Hooks m_hooks;
    bool m_shown = true;
};

} // namespace kavrel
