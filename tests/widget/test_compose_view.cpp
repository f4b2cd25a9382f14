#include "ComposeView.h"
#include "Desktop.h"
#include "EventLog.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "MainWindow.h"
#include "PositionInsert.h"
#include "QuickTexts.h"
#include "QuickTextsView.h"
#include "TextMessaging.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The compose row as the main window has it, with a list after it in the focus chain.
struct ComposeRig {
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    test::NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};
    QWidget window;
    QPlainTextEdit *box = new QPlainTextEdit;
    QPushButton *button = new QPushButton;
    QLabel *note = new QLabel;
    QTreeWidget *list = new QTreeWidget;
    ComposeView view{text, box, button, note, {}};

    ComposeRig()
    {
        auto *col = new QVBoxLayout(&window);
        col->addWidget(box);
        col->addWidget(button);
        col->addWidget(note);
        col->addWidget(list);
    }
};

TEST(ComposeView, TheBoxTakesTheFocusBackWhenItIsEditableAgain)
{
    ComposeRig r;
    r.window.show();
    r.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
    r.box->setFocus();
    QTest::keyClicks(r.box, "Arrived");
    QTest::keyClick(r.box, Qt::Key_Return);
    // Sending: read-only in full contrast, never disabled, and Enter does not cancel.
    ASSERT_TRUE(r.box->isReadOnly());
    EXPECT_TRUE(r.box->isEnabled());
    EXPECT_EQ(r.box->toPlainText(), "Sending: Arrived");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "zz");
    EXPECT_EQ(r.box->toPlainText(), "Sending: Arrived");
    EXPECT_FALSE(r.text.composeEnabled());
    EXPECT_EQ(r.list->currentItem(), nullptr);

    r.text.textSent(r.messaging.pendingText);
    EXPECT_FALSE(r.box->isReadOnly());
    EXPECT_TRUE(r.box->hasFocus());
    // The next letters typed go into the box, not into the list.
    QTest::keyClicks(QApplication::focusWidget(), "Next");
    EXPECT_EQ(r.box->toPlainText(), "Next");
}

TEST(ComposeView, TheNoteShowsOnlyWhenThereIsSomethingToSay)
{
    ComposeRig r;
    r.window.show();
    QTest::keyClicks(r.box, "Fuel");
    EXPECT_TRUE(r.note->isHidden());
    r.box->insertPlainText(QString::fromUtf8(" 5€"));
    EXPECT_FALSE(r.note->isHidden());
    EXPECT_EQ(r.note->text(), QString::fromUtf8("The R72 receives \"?\" for: €"));
    r.box->clear();
    EXPECT_TRUE(r.note->isHidden());
}

// A text restored at start is told in the window, not only in the log; the box shows it
// being sent and, after five minutes queued at the unit, since when.
TEST(ComposeView, ARestoredTextIsToldBesideTheBox)
{
    ComposeRig r;
    r.window.show();
    r.text.restoreUnsent({"Need fuel", 42, {}});
    EXPECT_EQ(r.box->toPlainText(), "Sending: Need fuel");
    EXPECT_TRUE(r.box->isReadOnly());
    EXPECT_EQ(r.button->text(), "&Cancel");
    EXPECT_FALSE(r.note->isHidden());
    EXPECT_EQ(r.note->text(), "Restored after a restart: not yet reported sent");

    r.clock.t = r.clock.t.addSecs(1);
    r.text.textQueued();
    r.clock.t = r.clock.t.addSecs(300);
    r.text.tick();
    EXPECT_TRUE(r.box->toPlainText().startsWith("Queued at the R72 since ")) << r.box->toPlainText().toStdString();
    EXPECT_TRUE(r.box->toPlainText().endsWith(": Need fuel"));

    r.text.textSent("Need fuel");
    EXPECT_TRUE(r.box->toPlainText().isEmpty());
    EXPECT_FALSE(r.box->isReadOnly());
    EXPECT_TRUE(r.note->isHidden());
}

// Reporting › Insert My Position by its key in the main window: the position goes in at the
// caret and typing goes on after it; without a fix the note says so and the text stays.
TEST(ComposeView, CtrlLPutsThePositionAtTheCaret)
{
    test::FakeClock clock;
    clock.t = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 30), Qt::UTC);
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    MessagingState messaging;
    test::FakeTransport transport;
    test::LogLines lines;
    test::NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, lines.fn(), sounds, desktop};
    ComposeView view{text, w.composeBox, w.sendButton, w.composeNote, {}};
    DeviceStatus status;
    GpsFix fix;
    PositionInsert position{text, status, fix, nullptr, clock, [] { return true; }};
    QAction *insert = w.menuItem(QStringLiteral("mnuInsertPosition"));
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->text(), "Insert My &Position");
    view.insertPositionOn(insert, position);

    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.composeBox->setFocus();
    QTest::keyClicks(w.composeBox, "At  now");
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w.composeBox, Qt::Key_Left);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(w.composeBox->toPlainText(), "At  now");
    EXPECT_FALSE(w.composeNote->isHidden());
    EXPECT_EQ(w.composeNote->text(), "No GPS fix");

    status.connected = true;
    fix.valid = true;
    fix.latitude = -33.86781;
    fix.longitude = 151.20732;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    const QString at = QStringLiteral("33.8678 S 151.2073 E at 14:05 UTC");
    EXPECT_EQ(w.composeBox->toPlainText(), "At " + at + " now");
    EXPECT_TRUE(w.composeNote->isHidden());
    EXPECT_TRUE(w.composeBox->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "!");
    EXPECT_EQ(w.composeBox->toPlainText(), "At " + at + "! now");
    EXPECT_EQ(text.composeText(), w.composeBox->toPlainText());
}

// Quick texts in the main window: Alt+N from anywhere in it and the Quick drop-down beside
// Send put the preset into the compose box with the caret at its end, so Enter sends it.
TEST(ComposeView, QuickTextsByAltNumberAndByTheDropDown)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    MessagingState messaging;
    test::FakeTransport transport;
    test::LogLines lines;
    test::NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, lines.fn(), sounds, desktop};
    ComposeView view{text, w.composeBox, w.sendButton, w.composeNote, {}};
    const QStringList presets = {"All well, continuing as planned.", "", "Running late. Will report.", "", "", "", "", "", ""};
    QStringList asked;
    bool yes = false;
    QuickTexts quick{text, [&] { return presets; }, [&](const QString &q) {
                         asked << q;
                         return yes;
                     }};
    QuickTextsView quickView{quick, w.quickButton, w.composeBox, &w};
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto caretAtEnd = [&] {
        return w.composeBox->hasFocus() && w.composeBox->textCursor().position() == w.composeBox->toPlainText().size();
    };

    // Quick lies between the box and Send, and so it comes in the Tab order.
    w.composeBox->setFocus();
    QTest::keyClick(w.composeBox, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.quickButton);

    // From the history, not only from the box.
    w.historyBox->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(w.composeBox->toPlainText(), presets[2]);
    EXPECT_TRUE(caretAtEnd());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(w.composeBox->toPlainText(), presets[2]);
    EXPECT_EQ(w.composeNote->text(), "Quick text 2 is empty (View > Options > Quick Texts)");

    // The drop-down lists the non-empty presets with their numbers; its access keys pick one.
    QStringList captions;
    const auto pickFromDropDown = [&](Qt::Key key, bool byAltQ) {
        QTimer::singleShot(0, [&, key] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            captions.clear();
            for (QAction *a : menu->actions())
                captions << a->text() + u'\t' + a->shortcut().toString();
            QTest::keyClick(menu, key);
        });
        if (byAltQ)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::AltModifier);
        else
            QTest::mouseClick(w.quickButton, Qt::LeftButton);
        // The offscreen platform leaves the closed drop-down the active window.
        QApplication::setActiveWindow(&w);
        QCoreApplication::processEvents();
    };
    QTest::keyClicks(w.composeBox, " ETA 5");
    pickFromDropDown(Qt::Key_1, false);
    EXPECT_EQ(captions, (QStringList{"&1  All well, continuing as planned.\tAlt+1", "&3  Running late. Will report.\tAlt+3"}));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(w.composeBox->toPlainText(), presets[2] + " ETA 5"); // No: the typing stays
    yes = true;
    pickFromDropDown(Qt::Key_1, true); // the button's access key
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(w.composeBox->toPlainText(), presets[0]);
    EXPECT_TRUE(caretAtEnd());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(messaging.pendingText, presets[0]);
    EXPECT_FALSE(w.quickButton->isEnabled()); // nothing goes in while a text is being sent
}

} // namespace
