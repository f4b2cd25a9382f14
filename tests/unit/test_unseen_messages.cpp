#include "Fakes.h"
#include "UnseenMessages.h"
#include "WindowAttention.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The window manager hears the request once when the flash starts and once when the crew
// has looked: no change at every tick.
TEST(UnseenMessages, AsksForAttentionUntilSeenAndBeepsOnEvery21stFlash)
{
    MessagingState messaging;
    test::RecordingSounds sounds;
    bool inFront = false;
    QList<bool> changes;
    UnseenMessages unseen(messaging, sounds, [&] { return inFront; }, [&](bool on) { changes << on; });
    QSignalSpy seen(&unseen, &UnseenMessages::seen);

    unseen.tick(); // nothing waits
    EXPECT_TRUE(changes.isEmpty());

    messaging.messageAlert = true;
    for (int i = 0; i < 42; ++i)
        unseen.tick();
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_TRUE(unseen.flashing());
    EXPECT_EQ(sounds.played, (QStringList{"warning", "warning"})); // at the 21st and 42nd flash
    EXPECT_EQ(unseen.flashCount(), 0);
    unseen.tick();
    EXPECT_EQ(unseen.flashCount(), 1);

    inFront = true;
    unseen.tick();
    EXPECT_FALSE(messaging.messageAlert);
    EXPECT_EQ(unseen.flashCount(), 0);
    EXPECT_EQ(seen.count(), 1);
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_FALSE(unseen.flashing());

    // A text arriving while the program is in front is cleared at the next tick, unflashed.
    messaging.messageAlert = true;
    unseen.tick();
    EXPECT_FALSE(messaging.messageAlert);
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(unseen.flashTimer.interval(), 500);

    // Another text while the first still waits: the request stands, unchanged.
    inFront = false;
    messaging.messageAlert = true;
    unseen.tick();
    unseen.textArrived();
    unseen.tick();
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));
}

// One steady request to the window manager while any reason holds.
TEST(WindowAttention, OneRequestWhileAnyReasonHolds)
{
    QList<bool> applied;
    WindowAttention attention([&](bool on) { applied << on; });
    attention.want(WindowAttention::UnseenText, true);
    attention.want(WindowAttention::Countdown, true);
    attention.want(WindowAttention::UnseenText, true);
    attention.want(WindowAttention::UnseenText, false);
    EXPECT_EQ(applied, QList<bool>{true});
    EXPECT_TRUE(attention.on());
    attention.want(WindowAttention::Countdown, false);
    attention.want(WindowAttention::Countdown, false);
    EXPECT_EQ(applied, (QList<bool>{true, false}));
    EXPECT_FALSE(attention.on());
}

// Nothing waiting, nothing ticking: the timer runs from an alert until the crew looks.
TEST(UnseenMessages, TheFlashTimerSleepsWhileNothingWaits)
{
    MessagingState messaging;
    test::RecordingSounds sounds;
    bool inFront = false;
    UnseenMessages unseen(messaging, sounds, [&] { return inFront; }, [](bool) {});
    EXPECT_FALSE(unseen.flashTimer.isActive());
    messaging.messageAlert = true;
    unseen.alertRaised();
    EXPECT_TRUE(unseen.flashTimer.isActive());
    unseen.alertRaised(); // a repeat while flashing: the same run
    unseen.tick();
    EXPECT_TRUE(unseen.flashTimer.isActive());
    inFront = true;
    unseen.tick();
    EXPECT_FALSE(unseen.flashTimer.isActive());
}

struct TitleRow {
    const char *name;
    int arrivals;     // new texts while the program is not in front
    bool lookAtEnd;   // then the crew brings the program to the front and a tick runs
    const char *title;
    int unread;
};

class UnreadTitle : public ::testing::TestWithParam<TitleRow> {};

TEST_P(UnreadTitle, CountsNewTextsUntilTheCrewLooks)
{
    const TitleRow &row = GetParam();
    MessagingState messaging;
    test::RecordingSounds sounds;
    bool inFront = false;
    UnseenMessages unseen(messaging, sounds, [&] { return inFront; }, [](bool) {});
    QString title = UnseenMessages::title(0);
    QObject::connect(&unseen, &UnseenMessages::unreadChanged, [&](int n) { title = UnseenMessages::title(n); });
    for (int i = 0; i < row.arrivals; ++i) {
        messaging.messageAlert = true;
        unseen.textArrived();
        unseen.tick(); // still flashing: the count stays
    }
    if (row.lookAtEnd) {
        inFront = true;
        unseen.tick();
    }
    EXPECT_EQ(title, QString::fromLatin1(row.title));
    EXPECT_EQ(unseen.unread(), row.unread);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnreadTitle,
                         ::testing::Values(TitleRow{"none", 0, false, "Kavrel R72", 0},
                                           TitleRow{"one", 1, false, "(1) Kavrel R72", 1},
                                           TitleRow{"three", 3, false, "(3) Kavrel R72", 3},
                                           TitleRow{"twelve", 12, false, "(12) Kavrel R72", 12},
                                           TitleRow{"one_seen", 1, true, "Kavrel R72", 0},
                                           TitleRow{"three_seen", 3, true, "Kavrel R72", 0}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(UnreadTitle, ClearedAtTheMomentTheFlashingStops)
{
    MessagingState messaging;
    test::RecordingSounds sounds;
    bool inFront = false;
    UnseenMessages unseen(messaging, sounds, [&] { return inFront; }, [](bool) {});
    QSignalSpy seen(&unseen, &UnseenMessages::seen);
    QSignalSpy changed(&unseen, &UnseenMessages::unreadChanged);
    messaging.messageAlert = true;
    unseen.textArrived();
    unseen.textArrived();
    inFront = true;
    unseen.tick();
    ASSERT_EQ(seen.count(), 1);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(2).at(0).toInt(), 0);
    // Nothing waits: looking again changes nothing.
    unseen.tick();
    EXPECT_EQ(changed.count(), 3);
}

} // namespace
