/*
 * Checks the event log list against a real EventLog: it holds at most the newest 200 lines,
 * follows the newest line unless the user is in it, and can switch to alarm colours. The fixture
 * puts a line edit before the view, so a test can move focus into the view and out again. SetUp
 * shows the window and gives the line edit focus, so each test starts with the view unfocused and
 * following the log.
 */
#include "EventLog.h"
#include "EventLogView.h"
#include "Fakes.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

class EventLogViewTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log{clock, sounds};
    QWidget window;
    EventLogView *view = new EventLogView(log);
    QLineEdit *other = new QLineEdit;

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(view);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
    }
    // Appends n lines to the log itself; the view only learns of them through the log, which is
    // the path under test.
    void add(int n)
    {
        for (int i = 0; i < n; ++i)
            log.addLine(QString("line %1").arg(log.lines().size()));
    }
    // The tests use this scroll bar value as a row index, comparing item(top()) before and after
    // adding lines.
    int top() const { return view->verticalScrollBar()->value(); }
};

TEST_F(EventLogViewTest, FollowsTheNewestLine)
{
    add(250);
    EXPECT_EQ(view->count(), 200);
    EXPECT_EQ(top(), view->verticalScrollBar()->maximum());
    EXPECT_TRUE(view->selectedItems().isEmpty());
    EXPECT_EQ(view->item(199)->text(), log.lines().last());
}

TEST_F(EventLogViewTest, ReadingAnOlderLineHoldsTheViewUntilFocusLeaves)
{
    add(200); // full: every new line now removes the oldest
    view->setFocus();
    EXPECT_FALSE(log.logAutoScroll());
    view->verticalScrollBar()->setValue(40);
    view->setCurrentRow(45);
    const QString reading = view->item(45)->text();
    const QString firstShown = view->item(top())->text();

    // On a full log these three lines push the three oldest rows out, so rows shift; the current
    // row and the first shown row must still hold the same text.
    add(3);
    EXPECT_EQ(view->currentItem()->text(), reading);
    EXPECT_EQ(view->item(top())->text(), firstShown);

    // Focus leaving the view turns following back on: the view jumps to the newest line and drops
    // the selection.
    other->setFocus();
    EXPECT_TRUE(log.logAutoScroll());
    EXPECT_EQ(top(), view->verticalScrollBar()->maximum());
    EXPECT_TRUE(view->selectedItems().isEmpty());
}

TEST_F(EventLogViewTest, AlarmColours)
{
    view->setAlarmColours(true);
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(192, 32, 32));
    EXPECT_EQ(view->palette().color(QPalette::Text), QColor(Qt::yellow));
    view->setAlarmColours(false);
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(Qt::white));
}

} // namespace
