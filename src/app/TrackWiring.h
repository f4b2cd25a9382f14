#pragma once

#include "MapComponent.h"
#include "Track.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

class MainWindow;
struct GpsFix;

// The unit's track: recorded from the fix once a second, drawn by the map component, and
// Export Track... and Clear Track. Recording goes on without a map, so the trail is there
// when the map is switched on; the two commands are in the File menu as well as the Map
// menu, so they stay within reach while the map is off.
class TrackWiring : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The file to write, suggested name given; empty when the crew cancels.
        std::function<QString(const QString &suggested)> chooseExportPath;
        std::function<void(const QString &)> info;
        std::function<void(const QString &)> addLine;
        // The program's yes/no prompt; true for yes.
        std::function<bool(const QString &question)> askYesNo;
    };

    TrackWiring(MainWindow &window, const GpsFix &fix, const Clock &clock, Hooks hooks, QObject *parent = nullptr);

    // With the once-a-second supervision.
    void record();
    void exportTrack();
    // Asks first: up to a day of positions would be gone for good.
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
