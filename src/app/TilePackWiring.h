#pragma once

#include "TileCache.h"

#include <QObject>
#include <functional>

class QWidget;

namespace kavrel {

class MapWiring;
class Settings;

// Map › Open Map Pack... and Close Map Pack: offline tiles as the map's base layer. The
// pack is remembered in MAPS/TilePack and opened again at start-up. A pack that cannot be
// opened gives one warning line; at start-up the world map then shows alone (the setting
// stays, for a card that is not in yet), from the menu whatever was shown stays.
class TilePackWiring : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;
    struct Hooks {
        std::function<QString()> savedPath;
        std::function<void(const QString &)> savePath;
        // The file dialog, starting at `current`; empty when cancelled.
        std::function<QString(const QString &current)> choosePack;
        Reporter report;
    };
    // The setting through `settings`, the dialog over `dialogParent` starting in `folder`.
    static Hooks programHooks(Settings &settings, QWidget *dialogParent, const QString &folder, Reporter report);

    TilePackWiring(MapWiring &map, Hooks hooks, QObject *parent = nullptr);

    void openSaved();
    void choose();
    void close();

    TileCache cache;

private:
    bool open(const QString &path);
    void renderCommands();

    MapWiring &m_map;
    Hooks m_hooks;
};

} // namespace kavrel
