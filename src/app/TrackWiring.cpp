#include "TrackWiring.h"

#include "MainWindow.h"
#include "Records.h"

#include <QAction>

namespace kavrel {

TrackWiring::TrackWiring(MainWindow &window, const GpsFix &fix, const Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent), track(clock), m_window(window), m_fix(fix), m_hooks(std::move(hooks))
{
    if (QAction *item = window.menuItem(QStringLiteral("mnuMapExportTrack")))
        connect(item, &QAction::triggered, this, &TrackWiring::exportTrack);
    if (QAction *item = window.menuItem(QStringLiteral("mnuMapClearTrack")))
        connect(item, &QAction::triggered, this, &TrackWiring::clearTrack);
}

void TrackWiring::record()
{
    track.add(m_fix);
}

void TrackWiring::exportTrack()
{
    if (track.empty()) {
        m_hooks.info(QStringLiteral("There is no track to export yet: no position has been recorded."));
        return;
    }
    const QString stamp = track.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
    const QString suggested = QStringLiteral("track-%1.gpx").arg(stamp);
    const QString path = m_hooks.chooseExportPath(suggested);
    if (path.isEmpty())
        return;
    const TrackExportResult result = exportTrackGpx(track, path);
    if (result.ok)
        m_hooks.addText1(QStringLiteral("<INFO> Track exported to '%1' (%2 points)").arg(path).arg(result.points));
    else
        m_hooks.addText1(QStringLiteral("<ERROR> Track not exported (%1)").arg(result.message));
    m_hooks.info(result.message);
}

void TrackWiring::clearTrack()
{
    track.clear();
    if (m_window.Map)
        m_window.Map->update();
}

MapComponentFactory TrackWiring::withTrail(MapComponentFactory factory)
{
    return [this, factory = std::move(factory)](QWidget *parent) -> MapComponent * {
        MapComponent *map = factory ? factory(parent) : nullptr;
        if (map)
            map->setTrack(&track);
        return map;
    };
}

} // namespace kavrel
