#pragma once

#include "HistoryCommands.h"
#include "MapComponent.h"
#include "Track.h"

#include <QObject>
#include <QString>

namespace kavrel {

class MainWindow;
struct GpsFix;

// The unit's track: recorded from the fix once a second, drawn by the map component, and
// Map › Export Track... and Map › Clear Track. Recording goes on without a map, so the trail
// is there when the map is switched on.
class TrackWiring : public QObject {
    Q_OBJECT
public:
    // As the history's export: the file to write (empty when the crew cancels), the
    // information dialog and the event log.
    using Hooks = HistoryCommands::Hooks;

    TrackWiring(MainWindow &window, const GpsFix &fix, const Clock &clock, Hooks hooks, QObject *parent = nullptr);

    // With the once-a-second supervision.
    void record();
    void exportTrack();
    void clearTrack();
    // Each component `factory` makes draws this track.
    MapComponentFactory withTrail(MapComponentFactory factory);

    Track track;

private:
    MainWindow &m_window;
    const GpsFix &m_fix;
    Hooks m_hooks;
};

} // namespace kavrel
