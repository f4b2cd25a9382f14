/*
 * Widget tests for the Wi-Fi selection dialog, each built on a WifiDialogRig that chains a
 * recording backend, a WifiClient, the WifiDialogModel and the dialog. The rig's constructor
 * routes client changes into model.Update and reads the backend once, so each test starts with two
 * access points listed and the first one connected. The tests then drive the window with QTest
 * clicks and keys, or change what the backend reports. They check labels, rows, colours and button
 * states, and what the backend was asked to do.
 */
#include "Fakes.h"
#include "ShownText.h"
#include "Twips.h"
#include "WifiDialog.h"
#include "WifiFakes.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {

// The window shows what the model holds and hands clicks and keys back to it.
struct WifiDialogRig {
    RecordingWifi backend;
    DeviceStatus status;
    LinkView link;
    LogLines log;
    int hides = 0;
    WifiClient wifi{backend, status, link, log.fn(), [] { return QStringLiteral("p"); }};
    // The third hook counts each hide request and hides the dialog. It names `dialog`, which is
    // declared later, but it only runs after construction. Members are built in declaration order,
    // and each one takes the one before it, so this order must stay.
    WifiDialogModel model{wifi, {log.fn(), {}, [this] { ++hides; dialog.hide(); }, {}, {}, {}, {}}};
    WifiDialog dialog{model};

    WifiDialogRig()
    {
        // The hooks are set after the model exists. The second hook makes every client change
        // refresh the model, and through it the window.
        wifi.setHooks({{}, [this] { model.Update(); }});
        // Two access points: R72-1, connected and shown as 100%, and R72-2 at 25.
        backend.adapter(100, {r72Ap("R72-1", 100, true), r72Ap("R72-2", 25)});
        // One read now, so the list and labels are filled before any test looks at them.
        wifi.findWifi(false);
    }
};

TEST(WifiDialog, LayoutCaptionAndColumns)
{
    WifiDialogRig rig;
    EXPECT_EQ(rig.dialog.windowTitle(), "Select Wi-Fi Network");
    // The size is given in twips (5655 by 5505) and converted to pixels for this widget's screen,
    // so the check holds at any DPI.
    EXPECT_EQ(rig.dialog.size(), QSize(toPixelsX(5655, &rig.dialog), toPixelsY(5505, &rig.dialog)));
    EXPECT_EQ(rig.dialog.networkList->headerItem()->text(0), "Trailer");
    EXPECT_EQ(rig.dialog.networkList->headerItem()->text(1), "Signal");
    EXPECT_EQ(rig.dialog.closeButton->text(), "Close");
    EXPECT_EQ(rig.dialog.disconnectButton->text(), "Disconnect");
    EXPECT_EQ(rig.dialog.stateCaption->text(), "State:");
}

TEST(WifiDialog, RowsAndLabelsAsTheUserSeesThem)
{
    WifiDialogRig rig;
    ASSERT_EQ(rig.dialog.networkList->topLevelItemCount(), 2);
    QTreeWidgetItem *connected = rig.dialog.networkList->topLevelItem(0);
    QTreeWidgetItem *other = rig.dialog.networkList->topLevelItem(1);
    EXPECT_EQ(connected->text(0), "R72-1 (Connected)");
    EXPECT_EQ(connected->text(1), "100%");
    EXPECT_TRUE(connected->font(0).bold());
    EXPECT_EQ(connected->foreground(0).color(), QColor(0, 0, 0));
    EXPECT_EQ(other->text(0), "R72-2");
    EXPECT_FALSE(other->font(0).bold());
    // Only the connected row is bold and black; the others are grey and regular.
    EXPECT_EQ(other->foreground(0).color(), QColor(150, 150, 150));
    EXPECT_EQ(rig.dialog.stateLabel->text(), "Connected to R72-1");
    EXPECT_EQ(rig.dialog.messageLabel->text(), "Wi-Fi OK");
    EXPECT_EQ(rig.dialog.messageLabel->palette().color(QPalette::WindowText), QColor(0x20, 0xB0, 0x20));
    EXPECT_TRUE(rig.dialog.disconnectButton->isEnabled());
    EXPECT_FALSE(rig.dialog.connectButton->isEnabled());
}

TEST(WifiDialog, ClickThenEnterConnectsAndEscapeCloses)
{
    WifiDialogRig rig;
    rig.dialog.show();
    QTreeWidget *list = rig.dialog.networkList;
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // A click at the centre of the second row's rectangle selects index 1, which enables Connect.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(rig.model.selected, 1);
    EXPECT_TRUE(rig.dialog.connectButton->isEnabled());
    // Return on the list connects to the selected row; the backend records the network's name.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(rig.backend.connects, QList<QByteArray>{"R72-2"});
    EXPECT_EQ(rig.dialog.connectButton->text(), "Connecting...");
    EXPECT_FALSE(rig.dialog.connectButton->isEnabled());
    // Escape closes through the model, which sets userClosed and goes through the hide hook
    // exactly once.
    QTest::keyClick(&rig.dialog, Qt::Key_Escape);
    EXPECT_TRUE(rig.model.userClosed);
    EXPECT_EQ(rig.hides, 1);
    EXPECT_FALSE(rig.dialog.isVisible());
}

// Disconnect clicked; NetworkManager answers the 500 ms polls before it answers the request.
TEST(WifiDialog, NeverShowsConnectedFromAReadMadeBeforeTheDisconnectWasAnswered)
{
    WifiDialogRig rig;
    rig.dialog.show();
    // Requests stay unanswered, so the polls below arrive while the backend still reports the old
    // connection.
    rig.backend.holdRequests = true;
    QTest::mouseClick(rig.dialog.disconnectButton, Qt::LeftButton);
    EXPECT_EQ(rig.backend.disconnects, 1);
    // Two polls read "connected", but the state must stay "Disconnecting..." with the button off.
    rig.model.refreshTick();
    rig.model.refreshTick();
    EXPECT_EQ(rig.dialog.stateLabel->text(), "Disconnecting...");
    EXPECT_FALSE(rig.dialog.disconnectButton->isEnabled());
    rig.backend.adapter(30, {r72Ap("R72-1", 100), r72Ap("R72-2", 25)});
    // Only once the request is answered, with the adapter now reporting no connection, does the
    // state change and the row lose "(Connected)".
    rig.backend.answerRequest();
    EXPECT_EQ(rig.dialog.stateLabel->text(), "Disconnected");
    EXPECT_EQ(rig.dialog.networkList->topLevelItem(0)->text(0), "R72-1");
}

// Any access point nearby chooses its name: one that looks like markup reads as broadcast.
TEST(WifiDialog, ANetworkNameThatLooksLikeMarkupReadsAsBroadcast)
{
    WifiDialogRig rig;
    const QByteArray names[] = {"<b>R72</b>", "<font color=green>Connected</font>", "R72 <img src=x>"};
    for (const QByteArray &name : names) {
        rig.backend.adapter(100, {r72Ap(name, 100, true)});
        rig.wifi.findWifi(false);
        rig.model.Update();
        // shownText is what the label actually displays, so any tag read as markup would vanish
        // from it and fail the check.
        EXPECT_EQ(shownText(rig.dialog.stateLabel), "Connected to " + QString::fromLatin1(name));
        ASSERT_EQ(rig.dialog.networkList->topLevelItemCount(), 1);
        EXPECT_EQ(rig.dialog.networkList->topLevelItem(0)->text(0), QString::fromLatin1(name) + " (Connected)");
    }
    // Every label in the dialog, not just the ones above, must treat its text as plain.
    for (QLabel *l : rig.dialog.findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

TEST(WifiDialog, AProblemShowsInRedWithAnEmptyList)
{
    WifiDialogRig rig;
    // A failed read empties the list and turns the message red.
    rig.backend.reading.enumerated = false;
    rig.wifi.findWifi(false);
    EXPECT_EQ(rig.dialog.networkList->topLevelItemCount(), 0);
    EXPECT_EQ(rig.dialog.messageLabel->text(), "Could not find Wi-Fi");
    EXPECT_EQ(rig.dialog.messageLabel->palette().color(QPalette::WindowText), QColor(0xE0, 0x40, 0x40));
}

} // namespace
