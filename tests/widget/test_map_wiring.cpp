#include "EventLog.h"
#include "Fakes.h"
#include "MainWindow.h"
#include "MapFakes.h"
#include "MapWiring.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The main window with the map wiring, a fake component behind it.
class MapWindow : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log{clock, sounds};
    MainWindow w{log};
    QTemporaryDir home;
    GpsFix fix;
    bool enabled = true;
    bool km = true;
    test::FakeMapFactory maps;
    QStringList notices;
    MapWiring wiring{w, fix, maps.factory(), mapDocumentPath(home.path() + u'/'), enabled, km,
                     [this](const QString &l) { log.addText1(l); }, [this](const QString &t) { notices << t; }};

    // What the crew sees of the map's commands: the menu and each of buttons 4-8.
    QList<bool> commandsVisible() const
    {
        QList<bool> shown{w.menu("mnuMap")->menuAction()->isVisible()};
        for (int i = 3; i <= 7; ++i)
            shown << w.toolbarButtons[i]->isVisible();
        return shown;
    }
    void SetUp() override { maps.handOver = true; }
    void TearDown() override { delete wiring.nav.Map; }
    bool followShown() const { return w.menuItem("mnuMapFollow")->isChecked() && w.toolbarButtons[4]->isChecked(); }
};

TEST_F(MapWindow, CommandsOnlyWhileAMapIsReady)
{
    EXPECT_EQ(commandsVisible(), QList<bool>(6, false));

    maps.unavailable = true;
    wiring.nav.initMap();
    EXPECT_EQ(commandsVisible(), QList<bool>(6, false));
    EXPECT_FALSE(w.mapReady);

    maps.unavailable = false;
    wiring.nav.initMap();
    EXPECT_EQ(commandsVisible(), QList<bool>(6, true));
    EXPECT_TRUE(w.mapReady);
    for (int i = 3; i <= 6; ++i)
        EXPECT_TRUE(w.toolbarButtons[i]->isEnabled()) << i;

    enabled = false;
    wiring.nav.initMap();
    EXPECT_EQ(commandsVisible(), QList<bool>(6, false));
    EXPECT_FALSE(w.mapReady);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(MapWindow, ToolbarButtonsShareTheWidestVisibleWidth)
{
    wiring.nav.initMap();
    QList<int> widths;
    for (QAction *a : w.Toolbar1->actions())
        if (auto *b = qobject_cast<QToolButton *>(w.Toolbar1->widgetForAction(a)); b && a->isVisible())
            widths << b->minimumWidth();
    ASSERT_FALSE(widths.isEmpty());
    EXPECT_EQ(widths, QList<int>(widths.size(), widths.first()));
    EXPECT_GT(widths.first(), 1);
}

TEST_F(MapWindow, FollowButtonAndMenuItemShowFollowMode)
{
    wiring.nav.initMap();
    fix.latitude = 10;
    fix.longitude = 20;
    w.Toolbar_ButtonClick(5);
    EXPECT_TRUE(wiring.nav.followMode);
    EXPECT_TRUE(followShown());
    w.menuItem("mnuMapFollow")->trigger();
    EXPECT_FALSE(wiring.nav.followMode);
    EXPECT_FALSE(w.menuItem("mnuMapFollow")->isChecked());
    EXPECT_FALSE(w.toolbarButtons[4]->isChecked());

    w.Toolbar_ButtonClick(5);
    enabled = false;
    wiring.nav.initMap();
    EXPECT_FALSE(w.menuItem("mnuMapFollow")->isChecked());
    EXPECT_FALSE(w.toolbarButtons[4]->isChecked());
}

TEST_F(MapWindow, RightClickPopsTheContextMenuWhoseItemsRunTheRouteCommands)
{
    wiring.nav.initMap();
    test::FakeMap &map = maps.last();
    fix.latitude = 10;
    fix.longitude = 20;
    bool cancel = false;
    map.beforeClick(2, 0, 250, 60, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(w.Timer3.isActive());

    QMetaObject::invokeMethod(&w.Timer3, "timeout");
    QMenu *menu = w.menu("mnuMapClick");
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    map.calls.clear();
    w.menuItem("mnuMapClickRoute")->trigger();
    w.menuItem("mnuMapClickUpdate")->trigger();
    w.menuItem("mnuMapClickClear")->trigger();
    EXPECT_EQ(map.calls, QStringList({"clearRoute", "setDirectionsPaneVisible true", "addRouteWaypoint Start 10,20@10",
                                      "addRouteWaypoint Destination 40,50@10", "calculateRoute",
                                      "setRouteWaypointLocation 1 10,20@10", "calculateRoute", "clearRoute"}));
}

TEST_F(MapWindow, MenuAndButtonsRunGoToAndZoom)
{
    wiring.nav.initMap();
    test::FakeMap &map = maps.last();
    fix.latitude = 10;
    fix.longitude = 20;
    wiring.nav.updateMap();
    map.calls.clear();
    w.Toolbar_ButtonClick(4);
    w.Toolbar_ButtonClick(6);
    w.Toolbar_ButtonClick(7);
    w.menuItem("mnuMapZoomIn")->trigger();
    EXPECT_EQ(map.calls.filter(QRegularExpression("^(goTo|zoom)")), QStringList({"goToPushpin", "zoomOut", "zoomIn", "zoomIn"}));
}

} // namespace
