/*
 * Connects the map navigation logic to the main window. It routes the Map menu items to
 * MapNavigation handlers, shows and hides the map menu and toolbar buttons, and keeps the Follow
 * check marks in step with nav.followMode. The MapHooks built in hooks() are how MapNavigation
 * reaches back into the window: cursors, tab order, layout, the context-menu timer and deleting
 * the control. Each new control is announced through controlMade. The settings flags and the
 * device status are held by reference and read on each call.
 */
#include "MapWiring.h"

#include "EventLogView.h"
#include "MainWindow.h"
#include "Twips.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace kavrel {

namespace {

// Toolbar buttons 4-8 (Go To, Follow, Zoom Out, Zoom In and the separator before Alarm).
constexpr int FirstMapButton = 3;
// Index 7 is the separator. Indices 3 to 7 are toolbar buttons 4 to 8.
constexpr int LastMapButton = 7;
// Index 4 is the fifth button, Follow.
constexpr int FollowButton = 4;

} // namespace

// hooks() runs inside the initialiser list. Its lambdas capture only this and read m_window when
// they are called, not when they are built.
MapWiring::MapWiring(MainWindow &window, const GpsFix &fix, const DeviceStatus &status, MapComponentFactory factory,
                     const QString &mapFile, const bool &mapEnabled, const bool &unitsKM, Reporter report, Reporter info,
                     QObject *parent)
    : QObject(parent),
      nav(std::move(factory), window.centralWidget(), fix, mapFile, std::move(report),
          hooks(status, mapEnabled, unitsKM, std::move(info))),
      m_window(window)
{
    // Finds the menu item by name, calls the given nav member when it is triggered, and returns
    // the item so a second slot can be added.
    const auto command = [this](const char *name, void (MapNavigation::*handler)()) {
        QAction *item = m_window.menuItem(QLatin1String(name));
        connect(item, &QAction::triggered, this, [this, handler] { (nav.*handler)(); });
        return item;
    };
    command("mnuMapZoomIn", &MapNavigation::mnuMapZoomIn_Click);
    command("mnuMapZoomOut", &MapNavigation::mnuMapZoomOut_Click);
    command("mnuMapCurrent", &MapNavigation::mnuMapCurrent_Click);
    // The item and the button check themselves when used: follow mode decides.
    connect(command("mnuMapFollow", &MapNavigation::mnuMapFollow_Click), &QAction::triggered, this,
            &MapWiring::renderFollow);
    command("mnuMapClickRoute", &MapNavigation::mnuMapClickRoute_Click);
    command("mnuMapClickUpdate", &MapNavigation::mnuMapClickUpdate_Click);
    command("mnuMapClickClear", &MapNavigation::mnuMapClickClear_Click);
    // The bound is exclusive, so buttons 3 to 6 are enabled and the separator at 7 is not.
    for (int i = FirstMapButton; i < LastMapButton; ++i)
        m_window.toolbarButtons[i]->setEnabled(true); // they run the menu commands
    // Hidden until the navigation calls showCommands(true).
    showCommands(false);
    renderFollow();
}

MapHooks MapWiring::hooks(const DeviceStatus &status, const bool &mapEnabled, const bool &unitsKM, Reporter info)
{
    MapHooks h;
    // Reads the caller's status each time, so contact changes show at once.
    h.inContact = [&status] { return status.connected; };
    h.mapEnabled = [&mapEnabled] { return mapEnabled; };
    h.unitsKM = [&unitsKM] { return unitsKM; };
    h.showCommands = [this](bool shown) { showCommands(shown); };
    h.fitToolbarButtons = [this] { fitToolbarButtons(); };
    h.repaint = [this] { m_window.repaint(); };
    h.screenPointer = [](bool busy) { setScreenPointer(busy ? Qt::WaitCursor : Qt::ArrowCursor); };
    h.mapPointer = [this](bool busy) {
        if (QWidget *map = control())
            map->setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
    };
    h.showControl = [this] {
        if (QWidget *map = control()) {
            map->setVisible(true);
            map->raise();
        }
    };
    // The window's pointer is cleared before the delete, so it never points at a freed control.
    h.removeControl = [this](MapComponent *map) {
        m_window.Map = nullptr;
        delete map;
    };
    h.restoreFromMinimised = [this] { m_window.restoreFromMinimised(); };
    h.info = std::move(info);
    // Sets the tab order and emits controlMade only when a control exists. It always copies
    // mapReady and lays the window out again.
    h.doSize = [this] {
        m_window.Map = control();
        if (nav.Map) {
            // Read after the status list beside it and before the event log below.
            QWidget::setTabOrder(m_window.statusList, m_window.Map);
            QWidget::setTabOrder(m_window.Map, m_window.eventLog);
            emit controlMade(nav.Map);
        }
        m_window.mapReady = nav.mapReady;
        m_window.doSize(true);
    };
    h.followChanged = [this] { renderFollow(); };
    h.showChanges = [this] {
        QWidget *map = control();
        // Set only when the text differs, so an unchanged position is not announced again.
        if (map && map->accessibleDescription() != nav.positionDescription())
            map->setAccessibleDescription(nav.positionDescription());
    };
    h.startContextMenuTimer = [this] { m_window.contextMenuTimer.start(); };
    return h;
}

QWidget *MapWiring::control() const
{
    // Null when no map component exists, and every caller checks for that.
    return nav.Map ? nav.Map->widget() : nullptr;
}

void MapWiring::showCommands(bool shown)
{
    if (QMenu *menu = m_window.menu(QStringLiteral("mnuMap")))
        menu->menuAction()->setVisible(shown);
    // Inclusive here, so the separator shows and hides with the buttons.
    for (int i = FirstMapButton; i <= LastMapButton; ++i)
        m_window.toolbarButtons[i]->setVisible(shown);
}

void MapWiring::fitToolbarButtons()
{
    // One width for every button: the widest visible one's, plus a pixel.
    QList<QToolButton *> buttons;
    // For example, visible widths of 40, 52 and 48 give every button, hidden ones too, a minimum
    // of 53. Hidden buttons do not count toward the widest.
    int widest = 0;
    for (QAction *a : m_window.toolbar->actions()) {
        auto *button = qobject_cast<QToolButton *>(m_window.toolbar->widgetForAction(a));
        if (!button)
            continue;
        buttons << button;
        // Cleared first, so the previous pass's minimum is removed before widths are measured.
        button->setMinimumWidth(0);
        if (a->isVisible())
            widest = qMax(widest, button->sizeHint().width());
    }
    for (QToolButton *button : buttons)
        button->setMinimumWidth(widest + 1);
}

void MapWiring::renderFollow()
{
    // The menu item and the toolbar button both mirror nav.followMode, whichever one was used.
    m_window.menuItem(QStringLiteral("mnuMapFollow"))->setChecked(nav.followMode);
    m_window.toolbarButtons[FollowButton]->setChecked(nav.followMode);
}

void MapWiring::unload()
{
    // The wait cursor shows while the map closes.
    if (QWidget *map = control())
        map->setCursor(Qt::WaitCursor);
    nav.closeAtExit();
}

} // namespace kavrel
