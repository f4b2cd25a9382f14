#pragma once

#include "MapNavigation.h"

#include <QObject>
#include <functional>

namespace kavrel {

class MainWindow;

// The map component the program is built with; a build without one gives a factory that
// makes nothing, and the program runs as on a machine where the map is not installed.
MapComponentFactory realMapFactory();

// Joins the map logic to the main window: the Map menu, toolbar buttons 4-8, the map's
// context menu, the map column of the layout and the window's side of set-up and removal.
class MapWiring : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    // `mapEnabled` and `unitsKM` are MAPS/UseMapPoint and GENERAL/UnitsKM, read at each use;
    // `status` says whether the R72 still answers; `info` shows the information dialog
    // fitted to its text.
    MapWiring(MainWindow &window, const GpsFix &fix, const DeviceStatus &status, MapComponentFactory factory,
              const QString &mapFile, const bool &mapEnabled, const bool &unitsKM, Reporter report, Reporter info,
              QObject *parent = nullptr);

    // The main window's unload: the document is saved and closed.
    void unload();

    MapNavigation nav;

    MainWindow &window() const { return m_window; }

signals:
    // Each control once it is in the window, and again after each set-up.
    void controlMade(kavrel::MapComponent *control);

private:
    MapHooks hooks(const DeviceStatus &status, const bool &mapEnabled, const bool &unitsKM, Reporter info);
    void showCommands(bool shown);
    void fitToolbarButtons();
    void renderFollow();
    QWidget *control() const;

    MainWindow &m_window;
};

} // namespace kavrel
