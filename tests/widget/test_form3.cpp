/*
 * Checks the Wi-Fi network dialog, Form3, as it shows a WifiDialogModel that sits over a
 * WifiClient reading a recording fake backend. The rig routes the client's hook to model.Update(),
 * so each read of the backend reaches the form, and the model's hide hook counts hides before
 * hiding the form. The tests cover captions and sizes in twips, how the connected and other access
 * points look, mouse and key handling, a disconnect answered after polls, and network names shaped
 * like markup.
 */
#include "Fakes.h"
#include "Form3.h"
#include "ShownText.h"
#include "Twips.h"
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
struct Form3Rig {
    RecordingWifi backend;
    DeviceStatus status;
    LinkView link;
    LogLines log;
    int hides = 0;
    WifiClient wifi{backend, status, link, log.fn(), [] { return QStringLiteral("p"); }};
    // Only the third hook is set; counting hides lets the Escape test check the model's request
    // and the form's visibility apart.
    WifiDialogModel model{wifi, {log.fn(), {}, [this] { ++hides; form.hide(); }, {}, {}, {}, {}}};
    Form3 form{model};

    Form3Rig()
    {
        // Set before findWifi below, so the first scan already fills the list when a test starts.
        wifi.setHooks({{}, [this] { model.Update(); }});
        // R72-1 is marked connected and R72-2 is not; these become rows 0 and 1.
        backend.adapter(100, {r72Ap("R72-1", 100, true), r72Ap("R72-2", 25)});
        wifi.findWifi(false);
    }
};

TEST(Form3, LayoutCaptionAndColumns)
{
    Form3Rig rig;
    EXPECT_EQ(rig.form.windowTitle(), "Select Wi-Fi Network");
    // The size is written in twips and converted for this form, so the check does not depend on
    // the screen's resolution.
    EXPECT_EQ(rig.form.size(), QSize(toPixelsX(5655, &rig.form), toPixelsY(5505, &rig.form)));
    EXPECT_EQ(rig.form.ListView1->headerItem()->text(0), "Trailer");
    EXPECT_EQ(rig.form.ListView1->headerItem()->text(1), "Signal");
    EXPECT_EQ(rig.form.cmdOK->text(), "Close");
    EXPECT_EQ(rig.form.Command2->text(), "Disconnect");
    EXPECT_EQ(rig.form.Label1->text(), "State:");
}

TEST(Form3, RowsAndLabelsAsTheUserSeesThem)
{
    Form3Rig rig;
    ASSERT_EQ(rig.form.ListView1->topLevelItemCount(), 2);
    QTreeWidgetItem *connected = rig.form.ListView1->topLevelItem(0);
    QTreeWidgetItem *other = rig.form.ListView1->topLevelItem(1);
    EXPECT_EQ(connected->text(0), "R72-1 (Connected)");
    EXPECT_EQ(connected->text(1), "100%");
    EXPECT_TRUE(connected->font(0).bold());
    EXPECT_EQ(connected->foreground(0).color(), QColor(0, 0, 0));
    EXPECT_EQ(other->text(0), "R72-2");
    EXPECT_FALSE(other->font(0).bold());
    EXPECT_EQ(other->foreground(0).color(), QColor(150, 150, 150));
    EXPECT_EQ(rig.form.Label2->text(), "Connected to R72-1");
    EXPECT_EQ(rig.form.Label3->text(), "Wi-Fi OK");
    EXPECT_EQ(rig.form.Label3->palette().color(QPalette::WindowText), QColor(0x20, 0xB0, 0x20));
    EXPECT_TRUE(rig.form.Command2->isEnabled());
    EXPECT_FALSE(rig.form.Command1->isEnabled());
}

TEST(Form3, ClickThenEnterConnectsAndEscapeCloses)
{
    Form3Rig rig;
    rig.form.show();
    QTreeWidget *list = rig.form.ListView1;
    // visualItemRect gives viewport coordinates, so the click goes to the viewport at the centre
    // of the second row.
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(rig.model.selected, 1);
    EXPECT_TRUE(rig.form.Command1->isEnabled());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(rig.backend.connects, QList<QByteArray>{"R72-2"});
    EXPECT_EQ(rig.form.Command1->text(), "Connecting...");
    EXPECT_FALSE(rig.form.Command1->isEnabled());
    QTest::keyClick(&rig.form, Qt::Key_Escape);
    EXPECT_TRUE(rig.model.userClosed);
    EXPECT_EQ(rig.hides, 1);
    EXPECT_FALSE(rig.form.isVisible());
}

// Disconnect clicked; NetworkManager answers the 500 ms polls before it answers the request.
TEST(Form3, NeverShowsConnectedFromAReadMadeBeforeTheDisconnectWasAnswered)
{
    Form3Rig rig;
    rig.form.show();
    // Requests now wait for answerRequest, while each timer1Tick poll still reads the adapter with
    // R72-1 connected; the label must stay at Disconnecting.
    rig.backend.holdRequests = true;
    QTest::mouseClick(rig.form.Command2, Qt::LeftButton);
    EXPECT_EQ(rig.backend.disconnects, 1);
    rig.model.timer1Tick();
    rig.model.timer1Tick();
    EXPECT_EQ(rig.form.Label2->text(), "Disconnecting...");
    EXPECT_FALSE(rig.form.Command2->isEnabled());
    // The new reading, with nothing connected, shows only once the held request is answered.
    rig.backend.adapter(30, {r72Ap("R72-1", 100), r72Ap("R72-2", 25)});
    rig.backend.answerRequest();
    EXPECT_EQ(rig.form.Label2->text(), "Disconnected");
    EXPECT_EQ(rig.form.ListView1->topLevelItem(0)->text(0), "R72-1");
}

// Any access point nearby chooses its name: one that looks like markup reads as broadcast.
TEST(Form3, ANetworkNameThatLooksLikeMarkupReadsAsBroadcast)
{
    Form3Rig rig;
    const QByteArray names[] = {"<b>R72</b>", "<font color=green>Connected</font>", "R72 <img src=x>"};
    for (const QByteArray &name : names) {
        rig.backend.adapter(100, {r72Ap(name, 100, true)});
        rig.wifi.findWifi(false);
        // Update is also called directly here, besides through the client's hook.
        rig.model.Update();
        EXPECT_EQ(shownText(rig.form.Label2), "Connected to " + QString::fromLatin1(name));
        ASSERT_EQ(rig.form.ListView1->topLevelItemCount(), 1);
        EXPECT_EQ(rig.form.ListView1->topLevelItem(0)->text(0), QString::fromLatin1(name) + " (Connected)");
    }
    // Every label, not only Label2, must show plain text.
    for (QLabel *l : rig.form.findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

TEST(Form3, AProblemShowsInRedWithAnEmptyList)
{
    Form3Rig rig;
    // A read that cannot list the adapter empties the list and turns the state label red.
    rig.backend.reading.enumerated = false;
    rig.wifi.findWifi(false);
    EXPECT_EQ(rig.form.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(rig.form.Label3->text(), "Could not find Wi-Fi");
    EXPECT_EQ(rig.form.Label3->palette().color(QPalette::WindowText), QColor(0xE0, 0x40, 0x40));
}

} // namespace
