#include "AboutTexts.h"
#include "AboutWindows.h"
#include "EventLog.h"
#include "EventLogView.h"
#include "Fakes.h"
#include "MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

TEST(MainWindow, EveryRegionIsPresentAndNamed)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    EXPECT_EQ(w.windowTitle(), "Kavrel R72");
    for (const char *name : {"RichTextBox1", "Text1", "Command1", "ListView2", "List1", "Toolbar1", "StatusBar1"})
        EXPECT_NE(w.findChild<QWidget *>(name), nullptr) << name;
    for (const char *panel : {"message", "IP", "COM", "tx", "rx"})
        EXPECT_NE(w.panel(panel), nullptr) << panel;

    const QStringList captions = {"Messages", "Select Wi-Fi", "Send File", "Go To", "Follow",
                                  "Zoom Out", "Zoom In", "", "Alarm"};
    ASSERT_EQ(w.toolbarButtons.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w.toolbarButtons[i]->text(), captions[i]) << i + 1;
    EXPECT_TRUE(w.toolbarButtons[7]->isSeparator());
    EXPECT_TRUE(w.toolbarButtons[4]->isCheckable());
    EXPECT_TRUE(w.toolbarButtons[8]->isCheckable());
    for (int i = 3; i <= 7; ++i)
        EXPECT_FALSE(w.toolbarButtons[i]->isVisible()) << "map button " << i + 1 << " without a map";

    for (const char *item : {"mnuFileSend", "exitChoice", "mnuViewMessages", "mnuViewWifi", "optionsChoice",
                             "emgChoice", "mnuMapZoomIn", "mnuMapZoomOut", "mnuMapCurrent", "mnuMapFollow",
                             "aboutChoice", "mnuMapClickRoute", "mnuMapClickUpdate", "mnuMapClickClear"})
        EXPECT_NE(w.menuItem(item), nullptr) << item;
    EXPECT_EQ(w.menuItem("exitChoice")->text(), "E&xit");
    EXPECT_TRUE(w.menuItem("aboutChoice")->isEnabled());
    EXPECT_FALSE(w.menu("mnuMap")->menuAction()->isVisible());
    EXPECT_TRUE(w.menuItem("mnuMapFollow")->isCheckable());
}

TEST(MainWindow, RecordsNormalGeometryInTwips)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    w.applyGeometry(9000, 7500, 300, 450, 0);
    w.show();
    w.resize(700, 520);
    EXPECT_EQ(w.normalWidth, 700 * 15);
    EXPECT_EQ(w.normalHeight, 520 * 15);
    EXPECT_EQ(w.currentState(), 0);
    w.showMinimized();
    EXPECT_EQ(w.currentState(), 1);
    w.restoreFromMinimised();
    EXPECT_EQ(w.currentState(), 0);
}

TEST(MainWindow, CloseAsksThenUnloadsOnce)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    QList<int> asked;
    int unloads = 0;
    bool allow = false;
    w.onQueryUnload = [&](UnloadMode m) {
        asked << static_cast<int>(m);
        return allow;
    };
    w.onUnload = [&] { ++unloads; };
    w.show();
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(unloads, 0);
    allow = true;
    w.menuItem("exitChoice")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(asked, (QList<int>{0, 1}));
    EXPECT_EQ(unloads, 1);
}

TEST(AboutTexts, BuiltFromTheVersion)
{
    VersionInfo v = VersionInfo::program();
    v.major = 5;
    v.minor = 0;
    v.revision = 17;
    EXPECT_EQ(splashVersionText(v), "Version 5.0 Build 17");
    EXPECT_EQ(aboutCaption(v), "About Kavrel R72");
    EXPECT_EQ(aboutTitleText(v), "Kavrel R72 Version 5.0 Build 17\r\nR72 Status and Messaging Interface\r\n\r\n"
                                 + v.legal + " " + v.company);
    EXPECT_EQ(aboutContactText(v), "web: " + v.web + "\r\nemail: " + v.email);
}

TEST(Splash, ShowsTitleVersionAndStatus)
{
    const VersionInfo v = VersionInfo::program();
    FrmSplash1 splash(v);
    EXPECT_EQ(splash.windowTitle(), "Kavrel R72");
    EXPECT_EQ(splash.lblProductName->text(), "Kavrel R72");
    EXPECT_EQ(splash.lblVersion->text(), splashVersionText(v));
    EXPECT_EQ(splash.lblStatus->text(), "Starting Program...");
    EXPECT_EQ(splash.lblCompany->text(), v.company);
    EXPECT_EQ(splash.lblLegal->text(), v.legal + " " + v.company);
    EXPECT_TRUE(splash.Label1->text().isEmpty());
    splash.setStatus("Initializing Ports...");
    EXPECT_EQ(splash.lblStatus->text(), "Initializing Ports...");
}

} // namespace
