#include "EventLog.h"
#include "Fakes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

struct FoldRow {
    const char *in;
    const char *out;
};

TEST(OneLine, Folds)
{
    const FoldRow rows[] = {
        {"first\r\nsecond", "first. second"},
        {"a\r\n\r\nb", "a. b"},
        {"one\r\ntwo\r\nthree", "one. two. three"},
        {"a   b", "a b"},
        {"   lead", " lead"},
        {"a\nb", "a b"},
        {"a \nb", "a b"},
        {"end\r\n   next", "end. next"},
        {"x,y", "x,y"},
        {"", ""},
    };
    for (const FoldRow &r : rows)
        EXPECT_EQ(oneLine(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
}

class EventLogTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log{clock, sounds};
};

TEST_F(EventLogTest, StampsFoldsAndMirrors)
{
    QStringList mirrored;
    log.setMirror([&](const QString &l) { mirrored << l; });
    log.addLine("<INFO> two\r\nlines");
    ASSERT_EQ(log.lines().size(), 1);
    // The stamp has the locale's separators; in the C locale of the tests, / and :.
    EXPECT_EQ(log.lines().first(), "2026/12/15 09:30:05 <INFO> two. lines");
    EXPECT_EQ(mirrored, log.lines());
}

TEST_F(EventLogTest, BeepsOnlyForErrorsAndWarnings)
{
    log.addLine("<ERROR> parseMsg (bad)");
    log.addLine("<WARNING> Port in use");
    log.addLine("<INFO> Found R72");
    log.addLine("plain");
    EXPECT_EQ(sounds.played, (QStringList{"information", "warning"}));
}

TEST_F(EventLogTest, ErrorsBeforeTheWindowShowsGoToTheSplash)
{
    QSignalSpy spy(&log, &EventLog::errorBeforeShown);
    log.addLine("<ERROR> Main (early)");
    log.addLine("<WARNING> not an error");
    log.setMainWindowVisible(true);
    log.addLine("<ERROR> Main (late)");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "<ERROR> Main (early)");
}

TEST_F(EventLogTest, CapKeepsNewest200)
{
    for (int i = 1; i <= 201; ++i)
        log.addLine(QString("line %1").arg(i));
    ASSERT_EQ(log.lines().size(), EventLog::MaxLines);
    EXPECT_TRUE(log.lines().first().endsWith("line 2"));
    EXPECT_TRUE(log.lines().last().endsWith("line 201"));
}

TEST_F(EventLogTest, ScrollRule)
{
    QSignalSpy follow(&log, &EventLog::followNewest);
    for (int i = 0; i < 10; ++i)
        log.addLine("x");
    EXPECT_EQ(follow.count(), 10); // nothing selected: always follow

    // The user reads line 3 with the focus in the log: new lines leave the view alone.
    log.focusGained();
    log.setSelectedIndex(3);
    follow.clear();
    log.addLine("y");
    EXPECT_EQ(follow.count(), 0);
    EXPECT_EQ(log.selectedIndex(), 3);

    // Selecting the newest line keeps following.
    log.setSelectedIndex(log.lines().size() - 1);
    log.addLine("z");
    EXPECT_EQ(follow.count(), 1);
    EXPECT_EQ(log.selectedIndex(), -1);

    // Leaving the log jumps to the newest line and follows from then on.
    log.setSelectedIndex(2);
    log.focusLost();
    EXPECT_EQ(follow.count(), 2);
    EXPECT_TRUE(log.logAutoScroll());
    log.setSelectedIndex(2);
    log.addLine("w");
    EXPECT_EQ(follow.count(), 3);
}

TEST_F(EventLogTest, SelectionFollowsItsLineWhenTheOldestGoes)
{
    for (int i = 0; i < 200; ++i)
        log.addLine(QString("l%1").arg(i));
    log.focusGained();
    log.setSelectedIndex(5);
    log.addLine("new");
    EXPECT_EQ(log.selectedIndex(), 4);
    EXPECT_TRUE(log.lines().at(4).endsWith("l5"));
    // The first line selected: the selection moves to what becomes the first line.
    log.setSelectedIndex(0);
    log.addLine("newer");
    EXPECT_EQ(log.selectedIndex(), 0);
}

} // namespace
