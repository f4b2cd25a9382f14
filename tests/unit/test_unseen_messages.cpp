#include "Fakes.h"
#include "UnseenMessages.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

TEST(UnseenMessages, FlashesUntilSeenAndBeepsOnEvery21stFlash)
{
    MessagingState messaging;
    test::RecordingSounds sounds;
    bool inFront = false;
    int flashes = 0;
    UnseenMessages unseen(messaging, sounds, [&] { return inFront; }, [&] { ++flashes; });
    QSignalSpy seen(&unseen, &UnseenMessages::seen);

    unseen.tick(); // nothing waits
    EXPECT_EQ(flashes, 0);

    messaging.messageAlert = true;
    for (int i = 0; i < 42; ++i)
        unseen.tick();
    EXPECT_EQ(flashes, 42);
    EXPECT_EQ(sounds.played, (QStringList{"warning", "warning"})); // at the 21st and 42nd flash
    EXPECT_EQ(unseen.flashCount(), 0);
    unseen.tick();
    EXPECT_EQ(unseen.flashCount(), 1);

    inFront = true;
    unseen.tick();
    EXPECT_FALSE(messaging.messageAlert);
    EXPECT_EQ(unseen.flashCount(), 0);
    EXPECT_EQ(seen.count(), 1);
    EXPECT_EQ(flashes, 43);

    // A text arriving while the program is in front is cleared at the next tick, unflashed.
    messaging.messageAlert = true;
    unseen.tick();
    EXPECT_FALSE(messaging.messageAlert);
    EXPECT_EQ(flashes, 43);
    EXPECT_EQ(unseen.Timer7.interval(), 500);
}

} // namespace
