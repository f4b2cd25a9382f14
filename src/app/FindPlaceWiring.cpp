/*
 * Wires Map > Find Place to a box over the place finder: a chosen place is shown on the map and,
 * when a route is asked for, routed to. The command's enabled state follows the Map menu's
 * visibility and the finder's data, and hiding the map closes an open box.
 */
#include "FindPlaceWiring.h"

#include "FindPlaceBox.h"
#include "MainWindow.h"
#include "MapNavigation.h"

#include <QAction>
#include <QMenu>

namespace kavrel {

FindPlaceWiring::FindPlaceWiring(MainWindow &window, MapNavigation &map, const Gazetteer &places, QObject *parent)
    : QObject(parent),
      finder(places,
             [this](const Place &place, bool route) {
                 m_map.showPlace(PlaceFinder::label(place), place.latitude, place.longitude);
                 if (route)
                     m_map.routeTo(place.latitude, place.longitude);
             }),
      box(new FindPlaceBox(finder, &window)), m_window(window), m_map(map)
{
    QAction *command = m_window.menuItem(QStringLiteral("mnuMapFindPlace"));
    connect(command, &QAction::triggered, this, [this] {
        // Checked again when the command fires: the box opens only once the map reports ready,
        // whatever the enabled state is.
        if (m_map.mapReady)
            box->open();
    });
    // The Map menu is shown exactly while the map is.
    if (QMenu *menu = m_window.menu(QStringLiteral("mnuMap")))
        connect(menu->menuAction(), &QAction::visibleChanged, this, &FindPlaceWiring::renderCommand);
    renderCommand();
}

void FindPlaceWiring::renderCommand()
{
    const QMenu *menu = m_window.menu(QStringLiteral("mnuMap"));
    // A missing Map menu counts as a hidden map.
    const bool shown = menu && menu->menuAction()->isVisible();
    // The place data is opened only once a map is up.
    m_window.menuItem(QStringLiteral("mnuMapFindPlace"))->setEnabled(shown && finder.isAvailable());
    if (!shown)
        box->reject();
}

} // namespace kavrel
