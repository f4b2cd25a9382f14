/*
 * Owns the tile cache that the map draws its base layer from, and the two Map-menu commands that
 * change its pack. A pack opened with TilePack::open replaces the cache's pack; one chosen from
 * the menu is also saved through the hooks. Every change ends by enabling Close only while a pack
 * is loaded. New map controls get the cache through controlMade, and the current one gets it at
 * construction.
 */
#include "TilePackWiring.h"

#include "FileDialogMemory.h"
#include "MainWindow.h"
#include "MapWiring.h"
#include "Settings.h"
#include "SettingsSchema.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

namespace kavrel {

TilePackWiring::Hooks TilePackWiring::programHooks(Settings &settings, QWidget *dialogParent, const QString &folder,
                                                   Reporter report)
{
    Hooks h;
    h.savedPath = [&settings] { return readText(settings, keys::TilePack); };
    h.savePath = [&settings](const QString &path) { writeSetting(settings, keys::TilePack, path); };
    h.choosePack = [dialogParent, folder](const QString &current) {
        // The dialog starts at the current pack's path, or at the given folder when no pack is
        // open.
        const QString path = QFileDialog::getOpenFileName(dialogParent, QStringLiteral("Open Map Pack"),
                                                          current.isEmpty() ? folder : current,
                                                          QStringLiteral("Map packs (*.mbtiles);;All files (*)"));
        // Called after each dialog, whether a file was chosen or not.
        releaseFileDialogMemory();
        return path;
    };
    h.report = std::move(report);
    return h;
}

TilePackWiring::TilePackWiring(MapWiring &map, Hooks hooks, QObject *parent)
    : QObject(parent), m_map(map), m_hooks(std::move(hooks))
{
    MainWindow &w = m_map.window();
    // Without a Map menu no commands are added, but the cache still reaches each map control.
    if (QMenu *menu = w.menu(QStringLiteral("mnuMap"))) {
        menu->addSeparator();
        QAction *open = menu->addAction(QStringLiteral("Open Map &Pack..."));
        open->setObjectName(QStringLiteral("mnuMapPackOpen"));
        connect(open, &QAction::triggered, this, &TilePackWiring::choose);
        QAction *close = menu->addAction(QStringLiteral("&Close Map Pack"));
        close->setObjectName(QStringLiteral("mnuMapPackClose"));
        connect(close, &QAction::triggered, this, &TilePackWiring::close);
    }
    // Each control the map wiring makes draws the tiles.
    connect(&m_map, &MapWiring::controlMade, this, [this](MapComponent *control) { control->setTileCache(&cache); });
    if (m_map.nav.Map)
        m_map.nav.Map->setTileCache(&cache);
    renderCommands();
}

void TilePackWiring::openSaved()
{
    const QString path = m_hooks.savedPath ? m_hooks.savedPath() : QString();
    // An empty saved path leaves the cache untouched. A failed open clears the cache but keeps the
    // saved setting.
    if (!path.isEmpty() && !open(path))
        cache.setPack(nullptr);
    renderCommands();
}

void TilePackWiring::choose()
{
    const QString current = cache.pack() ? cache.pack()->path() : QString();
    const QString path = m_hooks.choosePack ? m_hooks.choosePack(current) : QString();
    // A cancelled dialog or a failed open changes nothing: the earlier pack stays loaded and the
    // setting is not rewritten.
    if (path.isEmpty() || !open(path))
        return;
    if (m_hooks.savePath)
        m_hooks.savePath(path);
    renderCommands();
}

void TilePackWiring::close()
{
    cache.setPack(nullptr);
    // An empty path is stored, so the next openSaved opens nothing.
    if (m_hooks.savePath)
        m_hooks.savePath(QString());
    renderCommands();
}

bool TilePackWiring::open(const QString &path)
{
    QString reason;
    auto pack = TilePack::open(path, &reason);
    // The reason TilePack::open gives goes into the single warning line.
    if (!pack) {
        if (m_hooks.report)
            m_hooks.report(QStringLiteral("<WARNING> Map pack (") + reason + u')');
        return false;
    }
    cache.setPack(std::move(pack));
    return true;
}

void TilePackWiring::renderCommands()
{
    if (QAction *close = m_map.window().menuItem(QStringLiteral("mnuMapPackClose")))
        close->setEnabled(cache.pack() != nullptr);
}

} // namespace kavrel
