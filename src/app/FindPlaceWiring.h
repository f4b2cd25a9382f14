#pragma once

#include "PlaceFinder.h"

#include <QObject>

namespace kavrel {

class FindPlaceBox;
class Gazetteer;
class MainWindow;
class MapNavigation;

// Map > Find Place... (Ctrl+G): the box, its finder and the map it shows places on. The
// command is on while the map is shown and there is place data.
class FindPlaceWiring : public QObject {
    Q_OBJECT
public:
    FindPlaceWiring(MainWindow &window, MapNavigation &map, const Gazetteer &places, QObject *parent = nullptr);

    PlaceFinder finder;
    FindPlaceBox *box;

private:
    void renderCommand();

    MainWindow &m_window;
    MapNavigation &m_map;
};

} // namespace kavrel
