/*
 * Tests doSizeLayout, which turns the client size, the three splitter positions and the map's
 * state in a LayoutInput into a rectangle for each region of the main window. Each test starts
 * from window(), overrides a few inputs and compares the LayoutResult with worked numbers. The
 * table test also checks that the left column's regions stack without gaps.
 */
#include "MainLayout.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Only the client size is set; every other field keeps the default the tests rely on, such as
// barPosY 915 and barPosY2 2550.
LayoutInput window(int width, int height)
{
    LayoutInput in;
    in.clientWidth = width;
    in.clientHeight = height;
    return in;
}

TEST(MainLayout, DefaultsWithoutAMap)
{
    const LayoutResult r = doSizeLayout(window(11000, 7000));
    // The left column takes the whole width; the bars' positions come back as stored.
    EXPECT_EQ(r.messagesBar, QRect(0, 60, 11000, 300));
    EXPECT_EQ(r.history, QRect(0, 360, 11000, 2440));
    // Send is 975 wide at x 10010, so it ends at 10985, 15 short of the 11000 client width; the
    // compose box takes the 10010 to its left.
    EXPECT_EQ(r.compose, QRect(0, 2800, 10010, 735));
    EXPECT_EQ(r.sendButton, QRect(10010, 2800, 975, 735));
    EXPECT_EQ(r.statusBar, QRect(0, 3595, 11000, 300));
    EXPECT_EQ(r.statusList, QRect(0, 3895, 11000, 2190));
    EXPECT_EQ(r.eventLog, QRect(0, 6145, 11000, 855));
    // barPosY is measured up from the bottom: the lower bar's top at 6085 is 7000 - 915, and the
    // 60-high bar plus the 855 log under it make up those 915.
    EXPECT_EQ(r.eventLog.height() + 60, 915);   // BarPosY
    // barPosY2 spans from the upper bar's top at 3535 to the lower bar's top at 6085; the upper
    // bar's 360 (60 of bar plus the 300 status bar) and the 2190 list fill it.
    EXPECT_EQ(r.statusList.height() + 360, 2550); // BarPosY2
    EXPECT_EQ(r.lowerBar, QRect(0, 6085, 11000, 60));
    EXPECT_EQ(r.verticalBar, QRect(11000, 60, 60, 6025)); // out of sight at the right edge
    EXPECT_EQ(r.upperBar, QRect(0, 3535, 11000, 360));
    EXPECT_TRUE(r.map.isNull());
    EXPECT_EQ(r.ruleGrayY, 0);
    EXPECT_EQ(r.ruleWhiteY, 15);
}

// The Quick drop-down sits between the compose box and Send, which keeps its size; with a map
// the left column never gets narrower than both buttons and a margin.
TEST(MainLayout, QuickButtonLeftOfSend)
{
    LayoutInput in = window(11000, 7000);
    in.quickButtonWidth = 1000;
    LayoutResult r = doSizeLayout(in);
    // Quick's 1000 comes out of the compose box (10010 - 1000 = 9010) while Send stays at 10010.
    EXPECT_EQ(r.compose, QRect(0, 2800, 9010, 735));
    EXPECT_EQ(r.quickButton, QRect(9010, 2800, 1000, 735));
    EXPECT_EQ(r.sendButton, QRect(10010, 2800, 975, 735));
    in.mapReady = in.mapExists = true;
    in.barPosX2 = 500;
    r = doSizeLayout(in);
    // barPosX2 500 is under the minimum, so the column is raised to Send's 975 plus Quick's 1000
    // plus a 300 margin.
    EXPECT_EQ(r.history.width(), 975 + 1000 + 300);
}

TEST(MainLayout, Rows)
{
    // Worked cases: with a ready map, barPosX2 3870 gives a 3870 column and a map starting 45
    // further right at 3915, 7070 wide, ending at 10985; on a 1000-wide window the map keeps 240
    // and the column drops to 700; a bar at 200 is raised to 1275, Send's 975 plus 300.
    const struct {
        const char *name;
        int width, height;
        bool mapReady, mapExists;
        double barPosY, barPosY2, barPosX2;
        int left, upper, historyHeight, listHeight, logHeight;
        QRect map;
    } rows[] = {
        {"no map: the splitter has no effect", 11000, 7000, false, false, 915, 2550, 100, 11000, 6025, 2440, 2190, 855, {}},
        {"map ready", 11000, 7000, true, true, 915, 2550, 3870, 3870, 6025, 2440, 2190, 855, QRect(3915, 60, 7070, 6025)},
        {"map control without a document", 11000, 7000, false, true, 915, 2550, 3870, 11000, 6025, 2440, 2190, 855,
         QRect(11045, 60, 0, 6025)},
        {"narrow: the map keeps 240", 1000, 7000, true, true, 915, 2550, 3870, 700, 6025, 2440, 2190, 855,
         QRect(745, 60, 240, 6025)},
        {"column below the Send button's minimum", 11000, 7000, true, true, 915, 2550, 200, 1275, 6025, 2440, 2190, 855,
         QRect(1320, 60, 9665, 6025)},
        {"dragged past the right edge", 11000, 7000, true, true, 915, 2550, 50000, 10700, 6025, 2440, 2190, 855,
         QRect(10745, 60, 240, 6025)},
        {"short: the upper region keeps its minimum", 11000, 2000, false, false, 915, 2550, 3870, 11000, 2115, 360, 360, 0, {}},
        {"lower bar dragged up past the minimum log", 11000, 7000, false, false, 100, 2550, 3870, 11000, 6625, 3040, 2190, 255,
         {}},
        {"lower bar dragged down past the upper minimum", 11000, 7000, false, false, 6000, 2550, 3870, 11000, 2115, 360, 360,
         4765, {}},
        {"Status block keeps its height, the history shrinks first", 11000, 5000, false, false, 915, 2550, 3870, 11000, 4025,
         440, 2190, 855, {}},
        {"upper bar dragged to the top", 11000, 7000, false, false, 915, 10000, 3870, 11000, 6025, 360, 4270, 855, {}},
        {"upper bar dragged to the bottom", 11000, 7000, false, false, 915, 0, 3870, 11000, 6025, 4270, 360, 855, {}},
        {"no room at all", 0, 0, false, false, 915, 2550, 3870, 0, 2115, 360, 360, 0, {}},
    };
    for (const auto &row : rows) {
        LayoutInput in = window(row.width, row.height);
        in.mapReady = row.mapReady;
        in.mapExists = row.mapExists;
        in.barPosY = row.barPosY;
        in.barPosY2 = row.barPosY2;
        in.barPosX2 = row.barPosX2;
        const LayoutResult r = doSizeLayout(in);
        EXPECT_EQ(r.history.width(), row.left) << row.name;
        EXPECT_EQ(r.upperHeight, row.upper) << row.name;
        EXPECT_EQ(r.history.height(), row.historyHeight) << row.name;
        EXPECT_EQ(r.statusList.height(), row.listHeight) << row.name;
        EXPECT_EQ(r.eventLog.height(), row.logHeight) << row.name;
        EXPECT_EQ(r.map, row.map) << row.name;
        // The regions stack without gaps or overlaps down the left column.
        EXPECT_EQ(r.compose.y(), r.history.y() + r.history.height()) << row.name;
        EXPECT_EQ(r.statusBar.y(), r.compose.y() + r.compose.height() + 60) << row.name;
        EXPECT_EQ(r.statusList.y(), r.statusBar.y() + 300) << row.name;
        EXPECT_EQ(r.eventLog.y(), r.statusList.y() + r.statusList.height() + 60) << row.name;
    }
}

TEST(MainLayout, ScrollBarSizeAndComposeHeightSetTheMinimums)
{
    LayoutInput in = window(11000, 1000);
    in.scrollBar = 300;
    in.composeHeight = 600;
    const LayoutResult r = doSizeLayout(in);
    // 2 * 300 + 600 + 870 = 2070, more than the 1000-high window, so the minimum decides.
    EXPECT_EQ(r.upperHeight, 2 * 300 + 600 + 870);
    EXPECT_EQ(r.history.height() + r.compose.height() + 300, 300 + 600 + 405); // the Messages block's minimum
}

} // namespace
