/*
 * Checks that StatusListView mirrors StatusList into a QTreeWidget: one top-level item per line,
 * sorted by a hidden second column, alarm styling, a background colour for the link state, a first
 * column sized to the widest caption, and no model or header signals when nothing changed. The
 * fixture owns the inputs that StatusList reads, so a test changes a field and calls updateStatus,
 * and the view redraws from that. The members are declared in construction order: list needs
 * status, fix, link and the log, and view needs list and tree.
 */
#include "StatusList.h"
#include "StatusListView.h"
#include "Fakes.h"
#include "Gazetteer.h"
#include "PlaceFixture.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace kavrel;

namespace {

class StatusListViewTest : public ::testing::Test {
protected:
    DeviceStatus status;
    GpsFix fix;
    LinkView link;
    test::LogLines log;
    StatusList list{status, fix, link, log.fn()};
    QTreeWidget tree;
    StatusListView view{list, &tree};

    void SetUp() override
    {
        // As the main window sets up `statusList` when it loads.
        tree.setColumnCount(2);
        tree.setHeaderLabels({"Property", "Sort"});
        // The first column starts at 6 pixels, so any wider width seen later was set by the view.
        tree.setColumnWidth(0, 6);
        tree.setColumnHidden(1, true);
        tree.setHeaderHidden(true);
        tree.setRootIsDecorated(false);
        tree.resize(400, 400);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    void connectAndRender()
    {
        status.connected = true;
        fix.valid = true;
        list.updateStatus(true);
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            out << tree.topLevelItem(i)->text(c);
        return out;
    }
    QStringList logicCaptions() const
    {
        QStringList out;
        for (const StatusLine &l : list.lines())
            out << l.caption;
        return out;
    }
    QColor shownBackground()
    {
        const QImage image = tree.viewport()->grab().toImage();
        // A pixel near the bottom-right corner lies below the last row of the 400-pixel tree,
        // where only the background is painted.
        return image.pixelColor(image.width() - 2, image.height() - 2);
    }
};

TEST_F(StatusListViewTest, ShowsTheLinesInSortOrderWithTheirStyle)
{
    status.alarmState = 6;
    connectAndRender();
    // Connected with a valid fix gives nine lines.
    ASSERT_EQ(tree.topLevelItemCount(), 9);
    EXPECT_EQ(column(0), logicCaptions());
    // The sort keys are two-digit strings, so their text order matches their numeric order.
    EXPECT_EQ(column(1), (QStringList{"00", "01", "02", "06", "07", "08", "09", "10", "30"}));
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree.topLevelItem(i);
        const bool alarm = item->text(0) == "Alarm: Active";
        EXPECT_EQ(item->font(0).bold(), alarm) << item->text(0).toStdString();
        // Only the active alarm line is bold and red (192, 32, 32); every other line is black.
        EXPECT_EQ(item->foreground(0).color(), alarm ? QColor(192, 32, 32) : QColor(Qt::black)) << item->text(0).toStdString();
    }

    // A changed line is redrawn in place, and the style follows it.
    status.alarmState = 0;
    status.bufferCount = 2;
    list.updateStatus(false);
    ASSERT_EQ(tree.topLevelItemCount(), 9);
    EXPECT_EQ(column(0), logicCaptions());
    // Row 2 holds the line with sort key "02", the alarm line, which is now plain black text.
    EXPECT_EQ(tree.topLevelItem(2)->text(0), "Alarm: Off");
    EXPECT_FALSE(tree.topLevelItem(2)->font(0).bold());
    EXPECT_EQ(tree.topLevelItem(2)->foreground(0).color(), QColor(Qt::black));
    EXPECT_EQ(tree.topLevelItem(3)->text(0), "Buffer: 2 packets waiting");

    // Lost and found again: rebuilt from the R72 line alone.
    status.connected = false;
    list.updateStatus(false);
    // While disconnected only the R72 line is left; reconnecting rebuilds the full nine lines.
    EXPECT_EQ(column(0), QStringList{"R72: Not Found"});
    status.connected = true;
    list.updateStatus(false);
    EXPECT_EQ(column(0), logicCaptions());
    EXPECT_EQ(tree.topLevelItemCount(), 9);
}

TEST_F(StatusListViewTest, BackgroundFollowsTheLinkState)
{
    struct Step {
        bool connected;
        qint16 sighted;
        RadioState radio;
        QColor colour;
    };
    // Red while neither the device nor the radio is ready, yellow while only the radio is
    // connected (whatever sightedCountdown holds), green once the device is connected.
    const Step steps[] = {
        {false, 0, RadioState::NotReady, QColor(255, 128, 128)},
        {false, 0, RadioState::Connected, QColor(255, 255, 176)},
        {true, 0, RadioState::Connected, QColor(176, 255, 176)},
        {false, 3, RadioState::Connected, QColor(255, 255, 176)},
    };
    for (const Step &s : steps) {
        status.connected = s.connected;
        link.sightedCountdown = s.sighted;
        link.radioState = s.radio;
        list.updateStatus(true);
        EXPECT_EQ(tree.palette().color(QPalette::Base), s.colour) << s.colour.name().toStdString();
        // Repainting at once makes the grabbed image show the new palette rather than the previous
        // one.
        tree.viewport()->repaint();
        EXPECT_EQ(shownBackground(), s.colour) << s.colour.name().toStdString();
    }
}

TEST_F(StatusListViewTest, NothingChangedTouchesNoWidget)
{
    connectAndRender();
    QAbstractItemModel *model = tree.model();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::dataChanged));
    spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsInserted));
    spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved));
    spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsMoved));
    spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::layoutChanged));
    spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::modelReset));
    spies.push_back(std::make_unique<QSignalSpy>(tree.header(), &QHeaderView::sectionResized));
    const QPalette palette = tree.palette();

    list.updateStatus(false);
    // The speed alone changes no line, so this update must emit nothing either.
    fix.speed = 40; // not watched on its own
    list.updateStatus(false);
    for (const auto &spy : spies)
        EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
    EXPECT_EQ(tree.palette(), palette);

    // The spies do see a real change.
    status.bufferCount = 5;
    list.updateStatus(false);
    // The first spy watches dataChanged, and the changed buffer line does fire it.
    EXPECT_GT(spies.front()->count(), 0);
}

TEST_F(StatusListViewTest, FirstColumnFitsTheWidestCaption)
{
    // With no lines yet, the widest caption is 0.
    EXPECT_EQ(view.widestCaption(), 0);

    // The bold alarm line is the longest and is measured bold.
    status.alarmState = 21;
    status.alarmAck = 5;
    connectAndRender();
    QFont bold = tree.font();
    bold.setBold(true);
    // The longest caption is the alarm line, measured in a bold copy of the tree's font; the
    // column is that width plus 12 pixels.
    EXPECT_EQ(view.widestCaption(), QFontMetrics(bold).horizontalAdvance("Alarm: Active (Silenced) (ACK Received)"));
    EXPECT_EQ(tree.columnWidth(0), view.widestCaption() + 12);

    // Narrower again once that line is short.
    const int wide = view.widestCaption();
    status.alarmState = 0;
    list.updateStatus(false);
    EXPECT_LT(view.widestCaption(), wide);
    EXPECT_EQ(tree.columnWidth(0), view.widestCaption() + 12);
}

// The Near line shows under the GPS line while there is a fix and goes with it.
TEST(StatusListNearView, TheNearLineComesAndGoesWithTheFix)
{
    // The list is given a gazetteer over the fixture's places, so it can name the nearest place to
    // the fix.
    test::PlaceFixture places;
    const Gazetteer g(places.path);
    DeviceStatus status;
    GpsFix fix;
    LinkView link;
    test::LogLines log;
    StatusList list{status, fix, link, log.fn(), &g};
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.setColumnHidden(1, true);
    StatusListView view{list, &tree};
    const auto captions = [&tree] {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            out << tree.topLevelItem(i)->text(0);
        return out;
    };

    status.connected = true;
    fix.valid = true;
    std::tie(fix.latitude, fix.longitude) = test::pointFrom(47.36667, 8.55, 3, 180);
    list.updateStatus(true);
    // The Near line makes ten lines, and it sits directly below the GPS line.
    ASSERT_EQ(tree.topLevelItemCount(), 10);
    EXPECT_EQ(captions().mid(4, 2), (QStringList{"GPS: OK (0 satellites)", QString::fromUtf8("Near: 3.0 km S of Zürich, Switzerland")}));
    const int widthWith = view.widestCaption();

    fix.valid = false;
    fix.changed = true;
    list.updateStatus(false);
    EXPECT_EQ(tree.topLevelItemCount(), 9);
    // Once the fix is lost, the Near line is gone and the captions again match the list's lines
    // exactly.
    EXPECT_TRUE(tree.findItems("Near:", Qt::MatchStartsWith, 0).isEmpty());
    EXPECT_EQ(captions(), [&] {
        QStringList out;
        for (const StatusLine &l : list.lines())
            out << l.caption;
        return out;
    }());
    // The column is fitted again without it.
    EXPECT_LT(view.widestCaption(), widthWith);
}

} // namespace
