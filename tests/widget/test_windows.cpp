#include <QApplication>
#include "Twips.h"
#include "MainLayout.h"
#include <QMouseEvent>
#include <QTest>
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

// The main window with a log, shown at a client size where twips come out even.
struct Shown {
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log{clock, sounds};
    MainWindow w{log};
    QWidget *client() { return w.centralWidget(); }
    Shown()
    {
        w.show();
        w.resize(800, 600);
    }
    QRect px(const QRect &twips) const
    {
        return QRect(toPixelsX(twips.x(), &w), toPixelsY(twips.y(), &w), toPixelsX(twips.width(), &w),
                     toPixelsY(twips.height(), &w));
    }
};

TEST(MainWindow, TheRegionsGoWhereTheLayoutSays)
{
    Shown s;
    const LayoutResult expected = doSizeLayout(s.w.layoutInput());
    EXPECT_EQ(s.w.RichTextBox1->geometry(), s.px(expected.history));
    EXPECT_EQ(s.w.Text1->geometry(), s.px(expected.compose));
    EXPECT_EQ(s.w.Command1->geometry(), s.px(expected.sendButton));
    EXPECT_EQ(s.w.ListView2->geometry(), s.px(expected.statusList));
    EXPECT_EQ(s.w.List1->geometry(), s.px(expected.eventLog));
    EXPECT_EQ(s.w.Picture1->geometry(), s.px(expected.messagesBar));
    EXPECT_EQ(s.w.Picture2->geometry(), s.px(expected.statusBar));
    EXPECT_EQ(s.w.findChild<QWidget *>("Frame1")->geometry(), s.px(expected.frame1));
    // Without a map the column fills the client width.
    EXPECT_EQ(s.w.RichTextBox1->width(), s.client()->width());
}

TEST(MainWindow, DraggingTheBarsMovesTheBordersWithinTheirLimits)
{
    Shown s;
    QWidget *lower = s.w.findChild<QWidget *>("Frame1");
    QWidget *upper = s.w.findChild<QWidget *>("Frame3");
    ASSERT_TRUE(lower && upper);
    const int logBefore = s.w.List1->height();

    // A right-button press does nothing.
    QTest::mousePress(lower, Qt::RightButton, {}, QPoint(10, 2));
    EXPECT_FALSE(s.w.dragging(MainWindow::Bar::Lower));

    // The lower bar up by 40 pixels: the event log grows by as much.
    QTest::mousePress(lower, Qt::LeftButton, {}, QPoint(10, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 2 - 40), lower->mapToGlobal(QPointF(10, 2 - 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lower, &move);
    QTest::mouseRelease(lower, Qt::LeftButton, {}, QPoint(10, 2 - 40));
    EXPECT_EQ(s.w.List1->height(), logBefore + 40);
    EXPECT_EQ(s.w.BarPosY, toTwipsY(s.w.List1->height(), &s.w) + 60);

    // The upper bar down by 30 pixels: the Status block shrinks by as much.
    const int listBefore = s.w.ListView2->height();
    QTest::mousePress(upper, Qt::LeftButton, {}, QPoint(10, 2));
    QMouseEvent down(QEvent::MouseMove, QPointF(10, 32), upper->mapToGlobal(QPointF(10, 32)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(upper, &down);
    QTest::mouseRelease(upper, Qt::LeftButton, {}, QPoint(10, 32));
    EXPECT_NEAR(s.w.ListView2->height(), listBefore - 30, 1);
    EXPECT_EQ(s.w.BarPosY2, s.w.layout().statusList.height() + 360);

    // Dragged far past the top: the upper region keeps its minimum.
    QTest::mousePress(lower, Qt::LeftButton, {}, QPoint(10, 2));
    QMouseEvent far(QEvent::MouseMove, QPointF(10, -5000), lower->mapToGlobal(QPointF(10, -5000)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lower, &far);
    QTest::mouseRelease(lower, Qt::LeftButton, {}, QPoint(10, -5000));
    const LayoutInput in = s.w.layoutInput();
    EXPECT_EQ(s.w.layout().upperHeight, 2 * in.scrollBar + in.composeHeight + 870);
    EXPECT_EQ(s.w.BarPosY, s.w.layout().eventLog.height() + 60);
}

TEST(MainWindow, EachToolbarButtonRunsItsMenuCommand)
{
    Shown s;
    const char *const commands[] = {"mnuViewMessages", "mnuViewWifi", "mnuFileSend", "mnuMapCurrent",
                                    "mnuMapFollow",    "mnuMapZoomOut", "mnuMapZoomIn", nullptr, "emgChoice"};
    QStringList ran;
    for (const char *name : commands) {
        if (!name)
            continue;
        QAction *item = s.w.menuItem(name);
        item->setEnabled(true);
        QObject::connect(item, &QAction::triggered, [&ran, name] { ran << name; });
    }
    for (int index = 0; index <= 10; ++index) {
        ran.clear();
        s.w.Toolbar_ButtonClick(index);
        const char *expected = index >= 1 && index <= 9 ? commands[index - 1] : nullptr;
        EXPECT_EQ(ran, expected ? QStringList{expected} : QStringList{}) << index;
    }
    // A click on the button itself goes the same way.
    ran.clear();
    s.w.toolbarButtons[0]->setEnabled(true);
    s.w.toolbarButtons[0]->trigger();
    EXPECT_EQ(ran, QStringList{"mnuViewMessages"});
    // A command that is off does not run from its button either.
    ran.clear();
    s.w.menuItem("mnuFileSend")->setEnabled(false);
    s.w.Toolbar_ButtonClick(3);
    EXPECT_TRUE(ran.isEmpty());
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
