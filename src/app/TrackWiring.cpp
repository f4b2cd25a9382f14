/*
 * Records the unit's position into track on each record call, and offers export and clear commands
 * from both the Map and File menus. Export suggests a time-stamped GPX name, writes through
 * exportTrackGpx and reports the result both as a line and in a notice. Clear asks first when
 * points would be lost. withTrail wraps a map factory so that each component it makes draws this
 * track.
 */
#include "TrackWiring.h"

#include "MainWindow.h"
#include "Records.h"

#include <QAction>
#include <QMenu>

namespace kavrel {

TrackWiring::TrackWiring(MainWindow &window, const GpsFix &fix, const Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent), track(clock), m_window(window), m_fix(fix), m_hooks(std::move(hooks))
{
    QAction *exportItem = window.menuItem(QStringLiteral("mnuMapExportTrack"));
    QAction *clearItem = window.menuItem(QStringLiteral("mnuMapClearTrack"));
    if (exportItem)
        connect(exportItem, &QAction::triggered, this, &TrackWiring::exportTrack);
    if (clearItem)
        connect(clearItem, &QAction::triggered, this, &TrackWiring::clearTrack);
    // The Map menu is hidden while the map is off, and the track is not: the same commands
    // sit in the File menu too, before its Exit.
    QMenu *file = window.menu(QStringLiteral("FileMenu"));
    // All three must exist; otherwise the commands stay only where the window put them.
    if (file && exportItem && clearItem) {
        const QList<QAction *> items = file->actions();
        const qsizetype exit = items.indexOf(window.exitChoice);
        // Before the separator above Exit, where there is one.
        QAction *before = exit > 0 && items[exit - 1]->isSeparator() ? items[exit - 1] : window.exitChoice;
        file->insertActions(before, {exportItem, clearItem});
    }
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
    // The stamp is the track clock's local time in yyyyMMdd-HHmm form.
    const QString stamp = track.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
    const QString suggested = QStringLiteral("track-%1.gpx").arg(stamp);
    const QString path = m_hooks.chooseExportPath(suggested);
    if (path.isEmpty())
        return;
    const TrackExportResult result = exportTrackGpx(track, path);
    if (result.ok)
        m_hooks.addLine(QStringLiteral("<INFO> Track exported to '%1' (%2 points)").arg(path).arg(result.points));
    else
        m_hooks.addLine(QStringLiteral("<ERROR> Track not exported (%1)").arg(result.message));
    // The result message is shown in both cases, after the log line.
    m_hooks.info(result.message);
}

void TrackWiring::clearTrack()
{
    // An empty track is cleared without a question; with no askYesNo hook, a non-empty one is
    // never cleared.
    if (!track.empty()) {
        const QString points =
            track.size() == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(track.size());
        const QString question = QStringLiteral("Clear the track? Its %1 from the last day will be lost unless "
                                                "exported first.")
                                     .arg(points);
        if (!m_hooks.askYesNo || !m_hooks.askYesNo(question))
            return;
    }
    track.clear();
    if (m_window.Map)
        m_window.Map->update();
}

MapComponentFactory TrackWiring::withTrail(MapComponentFactory factory)
{
    // The lambda captures this, so the factory must not be used after this object is gone; a null
    // factory or a failed make yields null.
    return [this, factory = std::move(factory)](QWidget *parent) -> MapComponent * {
        MapComponent *map = factory ? factory(parent) : nullptr;
        if (map)
            map->setTrack(&track);
        return map;
    };
}

} // namespace kavrel
