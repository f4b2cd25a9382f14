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
#include "PlaceNameLayer.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Every command in the menu bar is reachable by Alt and one letter: each menu and each item
// has an access key of its own within its menu, so a key opens or runs it at once instead of
// stepping between two that share it. Exit and About work from the start.
TEST(MainWindow, EveryMenuCommandHasItsOwnAccessKey)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    const auto accessKey = [](const QString &caption) {
        const QString plain = QString(caption).replace(QStringLiteral("&&"), QString());
        const qsizetype amp = plain.indexOf(u'&');
        return amp >= 0 && amp + 1 < plain.size() && plain.indexOf(u'&', amp + 1) < 0 ? plain.at(amp + 1).toLower()
                                                                                       : QChar();
    };
    QSet<QChar> menuKeys;
    for (QAction *menuAction : w.menuBar()->actions()) {
        const QChar key = accessKey(menuAction->text());
        EXPECT_FALSE(key.isNull()) << menuAction->text().toStdString();
        EXPECT_FALSE(menuKeys.contains(key)) << menuAction->text().toStdString();
        menuKeys << key;
        QSet<QChar> itemKeys;
        for (QAction *item : menuAction->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QChar itemKey = accessKey(item->text());
            EXPECT_FALSE(itemKey.isNull()) << item->text().toStdString();
            EXPECT_FALSE(itemKeys.contains(itemKey)) << item->text().toStdString();
            itemKeys << itemKey;
        }
    }
    EXPECT_EQ(menuKeys.size(), 5);
    EXPECT_TRUE(w.menuItem("exitChoice")->isEnabled());
    EXPECT_TRUE(w.menuItem("aboutChoice")->isEnabled());
}

TEST(MainWindow, RecordsNormalGeometryInTwips)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    w.applyGeometry(9000, 7500, 300, 450, WindowShowState::Normal);
    w.show();
    w.resize(700, 520);
    EXPECT_EQ(w.normalWidth, 700 * 15);
    EXPECT_EQ(w.normalHeight, 520 * 15);
    EXPECT_EQ(w.currentState(), WindowShowState::Normal);
    w.showMinimized();
    EXPECT_EQ(w.currentState(), WindowShowState::Minimised);
    w.restoreFromMinimised();
    EXPECT_EQ(w.currentState(), WindowShowState::Normal);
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
    EXPECT_EQ(s.w.historyBox->geometry(), s.px(expected.history));
    EXPECT_EQ(s.w.composeBox->geometry(), s.px(expected.compose));
    EXPECT_EQ(s.w.sendButton->geometry(), s.px(expected.sendButton));
    EXPECT_EQ(s.w.quickButton->geometry(), s.px(expected.quickButton));
    EXPECT_EQ(s.w.statusList->geometry(), s.px(expected.statusList));
    EXPECT_EQ(s.w.eventLog->geometry(), s.px(expected.eventLog));
    EXPECT_EQ(s.w.messagesCaption->geometry(), s.px(expected.messagesBar));
    EXPECT_EQ(s.w.statusCaption->geometry(), s.px(expected.statusBar));
    EXPECT_EQ(s.w.findChild<QWidget *>("lowerBar")->geometry(), s.px(expected.lowerBar));
    // Without a map the column fills the client width.
    EXPECT_EQ(s.w.historyBox->width(), s.client()->width());
}

TEST(MainWindow, DraggingTheBarsMovesTheBordersWithinTheirLimits)
{
    Shown s;
    QWidget *lower = s.w.findChild<QWidget *>("lowerBar");
    QWidget *upper = s.w.findChild<QWidget *>("upperBar");
    ASSERT_TRUE(lower && upper);
    const int logBefore = s.w.eventLog->height();

    // A right-button press does nothing.
    QTest::mousePress(lower, Qt::RightButton, {}, QPoint(10, 2));
    EXPECT_FALSE(s.w.dragging(MainWindow::Bar::Lower));

    // The lower bar up by 40 pixels: the event log grows by as much.
    QTest::mousePress(lower, Qt::LeftButton, {}, QPoint(10, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 2 - 40), lower->mapToGlobal(QPointF(10, 2 - 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lower, &move);
    QTest::mouseRelease(lower, Qt::LeftButton, {}, QPoint(10, 2 - 40));
    EXPECT_EQ(s.w.eventLog->height(), logBefore + 40);
    EXPECT_EQ(s.w.BarPosY, toTwipsY(s.w.eventLog->height(), &s.w) + 60);

    // The upper bar down by 30 pixels: the Status block shrinks by as much.
    const int listBefore = s.w.statusList->height();
    QTest::mousePress(upper, Qt::LeftButton, {}, QPoint(10, 2));
    QMouseEvent down(QEvent::MouseMove, QPointF(10, 32), upper->mapToGlobal(QPointF(10, 32)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(upper, &down);
    QTest::mouseRelease(upper, Qt::LeftButton, {}, QPoint(10, 32));
    EXPECT_NEAR(s.w.statusList->height(), listBefore - 30, 1);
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

// The crew reads a caption and gets that command: each button runs its menu command, and
// only Follow and Alarm stay pressed.
TEST(MainWindow, EachToolbarButtonRunsTheCommandItIsNamedFor)
{
    Shown s;
    const struct {
        const char *caption;
        const char *command; // none: the separator before Alarm
        bool toggles;
    } buttons[] = {
        {"Messages", "mnuViewMessages", false}, {"Select Wi-Fi", "mnuViewWifi", false},
        {"Send File", "mnuFileSend", false},    {"Go To", "mnuMapCurrent", false},
        {"Follow", "mnuMapFollow", true},       {"Zoom Out", "mnuMapZoomOut", false},
        {"Zoom In", "mnuMapZoomIn", false},     {"", nullptr, false},
        {"Alarm", "emgChoice", true},
    };
    ASSERT_EQ(s.w.toolbarButtons.size(), qsizetype(std::size(buttons)));
    QStringList ran;
    for (const auto &b : buttons) {
        if (!b.command)
            continue;
        QAction *item = s.w.menuItem(b.command);
        item->setEnabled(true);
        QObject::connect(item, &QAction::triggered, [&ran, name = b.command] { ran << name; });
    }
    for (int index = 0; index <= 10; ++index) {
        ran.clear();
        s.w.runToolbarButton(index);
        const char *expected = index >= 1 && index <= 9 ? buttons[index - 1].command : nullptr;
        EXPECT_EQ(ran, expected ? QStringList{expected} : QStringList{}) << index;
    }
    // A click on the button itself goes the same way.
    for (int i = 0; i < 9; ++i) {
        QAction *button = s.w.toolbarButtons[i];
        EXPECT_EQ(button->text().toStdString(), buttons[i].caption) << i + 1;
        EXPECT_EQ(button->isSeparator(), !buttons[i].command) << i + 1;
        if (!buttons[i].command)
            continue;
        ran.clear();
        button->setVisible(true); // the map's buttons show while a map is ready
        button->setEnabled(true);
        button->trigger();
        EXPECT_EQ(ran, QStringList{buttons[i].command}) << i + 1;
        EXPECT_EQ(button->isChecked(), buttons[i].toggles) << i + 1;
    }
    // A command that is off does not run from its button either.
    ran.clear();
    s.w.menuItem("mnuFileSend")->setEnabled(false);
    s.w.runToolbarButton(3);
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
                                 + v.legal + " " + v.company + "\r\nLicensed under the Apache License 2.0");
    EXPECT_EQ(aboutContactText(v), "web: " + v.web + "\r\nemail: " + v.email);
}

// The place names the map draws are credited in the About box as on the map.
TEST(AboutTexts, TheAboutBoxCreditsThePlaceNames)
{
    QWidget owner;
    const AboutDialog about(&owner, VersionInfo::program());
    const QLabel *credits = about.findChild<QLabel *>(QStringLiteral("lblCredits"));
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->text(), PlaceNameLayer::credit());
}

TEST(SplashWindow, ShowsTitleVersionAndStatus)
{
    const VersionInfo v = VersionInfo::program();
    SplashWindow splash(v);
    EXPECT_EQ(splash.windowTitle(), "Kavrel R72");
    EXPECT_EQ(splash.lblProductName->text(), "Kavrel R72");
    EXPECT_EQ(splash.lblVersion->text(), splashVersionText(v));
    EXPECT_EQ(splash.lblStatus->text(), "Starting Program...");
    EXPECT_EQ(splash.lblCompany->text(), v.company);
    EXPECT_EQ(splash.lblLegal->text(), v.legal + " " + v.company);
    EXPECT_TRUE(splash.startupErrors->text().isEmpty());
    splash.setStatus("Initializing Ports...");
    EXPECT_EQ(splash.lblStatus->text(), "Initializing Ports...");
}

} // namespace
