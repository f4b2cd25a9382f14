#include "PlatformFakes.h"
#include "XcbGlobalKey.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

TEST(GlobalKey, AHeldKeyRepeatsAsReleaseAndPressAtOneInstant)
{
    KeyRepeatFilter filter;
    EXPECT_TRUE(filter.press(73, 1000));
    filter.release(73, 1500);
    EXPECT_FALSE(filter.press(73, 1500)); // the server's repeat
    filter.release(73, 1530);
    EXPECT_FALSE(filter.press(73, 1530));
    filter.release(73, 1600); // the real release
    EXPECT_TRUE(filter.press(73, 2400));
    filter.release(74, 2500);
    EXPECT_TRUE(filter.press(73, 2500)); // another key's release says nothing about this one
    filter.release(73, 2600);
    filter.reset();
    EXPECT_TRUE(filter.press(73, 2600));
}

// Qt asks for detectable auto-repeat on its connection: a held key is presses without
// releases. A press long after the last one is new even if its release went missing.
TEST(GlobalKey, DetectableAutoRepeatIsOnePressToo)
{
    KeyRepeatFilter filter;
    EXPECT_TRUE(filter.press(73, 1000));
    EXPECT_FALSE(filter.press(73, 1500)); // held: the first repeat
    EXPECT_FALSE(filter.press(73, 1540));
    EXPECT_FALSE(filter.press(73, 1580));
    filter.release(73, 1600);
    EXPECT_TRUE(filter.press(73, 2400));
    // No release seen, long ago: a new press.
    EXPECT_TRUE(filter.press(73, 2400 + KeyRepeatFilter::HeldGapMs));
    // The server's clock wraps after 49 days; the gap still counts.
    filter.reset();
    EXPECT_TRUE(filter.press(73, 0xFFFFFF00u));
    EXPECT_FALSE(filter.press(73, 0x00000010u));
}

// The fake keeps the real key's promises: a refused or released key reports nothing.
TEST(GlobalKey, TheRecordingFakeReportsOnlyAHeldKey)
{
    test::RecordingGlobalKey key;
    QSignalSpy presses(&key, &GlobalKey::pressed);
    QString why;
    key.refusal = QStringLiteral("F7 is already taken by another program");
    EXPECT_FALSE(key.grab(7, &why));
    EXPECT_EQ(why, key.refusal);
    key.press();
    key.refusal.clear();
    EXPECT_TRUE(key.grab(7, &why));
    key.press();
    key.release();
    key.press();
    EXPECT_EQ(presses.size(), 1);
    EXPECT_EQ(key.grabs, (QList<int>{7, 7}));
}

} // namespace
