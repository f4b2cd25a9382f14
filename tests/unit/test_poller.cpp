#include "FakeTransport.h"
#include "Fakes.h"
#include "Lamps.h"
#include "Messages.h"
#include "Poller.h"
#include "Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The poller and what it works on, with the clock a test needs.
template <typename TestClock>
struct PollerRig {
    QTemporaryDir dir;
    test::LogLines log;
    Settings settings{dir.path() + "/Kavrel R72.ini", log.fn()};
    DeviceStatus status;
    MessagingState messaging;
    LinkView link;
    test::FakeTransport transport;
    Lamps lamps;
    TestClock clock;
    int statusRedraws = 0;
    Poller poller{status, messaging, link, transport, lamps, settings, clock, log.fn(),
                  PollerHooks{{}, [this] { ++statusRedraws; }, {}, {}}};
};

class Polling : public ::testing::Test, protected PollerRig<test::FakeClock> {
protected:

    // One 200 ms tick: time moves, then the timer fires.
    void tick()
    {
        clock.t = clock.t.addMSecs(200);
        poller.tick();
    }
    void run(double seconds)
    {
        for (int i = 0; i < qRound(seconds * 5); ++i)
            tick();
    }
    int count(const QByteArray &packet) const { return transport.sent.count(packet); }
    // The R72 answers the Status poll.
    void statusReport()
    {
        status.connected = true;
        status.pollCount = 0;
    }
};

TEST_F(Polling, FirstTickSendsAStatusPollThenOncePerSecond)
{
    tick();
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::statusPoll()});
    run(0.8);
    EXPECT_EQ(transport.sent.size(), 1);
    run(3);
    EXPECT_EQ(count(msg::statusPoll()), 4);
    EXPECT_EQ(statusRedraws, 20);
}

TEST_F(Polling, FullPollAfterEveryStatusReport)
{
    tick();
    statusReport();
    transport.sent.clear();
    tick();
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::fullPoll()});
    EXPECT_EQ(status.pollCount, 1);
    // The R72 keeps answering: one Full poll outstanding at a time.
    for (int i = 0; i < 10; ++i) {
        statusReport();
        tick();
    }
    EXPECT_EQ(count(msg::fullPoll()), 11);
}

TEST_F(Polling, SilenceLosesContactAfterFourToSixSeconds)
{
    tick();
    statusReport();
    tick(); // the last Full poll
    const QDateTime lastPoll = clock.t;
    QDateTime lostAt;
    for (int i = 0; i < 50 && !lostAt.isValid(); ++i) {
        tick();
        if (log.lines.contains("<INFO> Lost contact with R72"))
            lostAt = clock.t;
    }
    ASSERT_TRUE(lostAt.isValid());
    const qint64 ms = lastPoll.msecsTo(lostAt);
    EXPECT_GE(ms, 4000);
    EXPECT_LE(ms, 6000);
    EXPECT_FALSE(status.connected);
    EXPECT_EQ(transport.drops, 1);
    EXPECT_EQ(status.pollCount, 6);

    // From now on a burst precedes every Status poll, and about 54 s later the port is
    // re-initialised.
    transport.sent.clear();
    run(1);
    EXPECT_EQ(transport.sent, (QList<QByteArray>{msg::escBurst(true), msg::statusPoll()}));
    run(52);
    EXPECT_EQ(transport.reinits, 0);
    run(2);
    EXPECT_EQ(transport.reinits, 1);
    EXPECT_EQ(log.lines.count("<INFO> Re-initializing COM port"), 1);
    EXPECT_EQ(log.lines.count("<INFO> Lost contact with R72"), 1);
}

TEST_F(Polling, WithoutContactBurstsFromTheFifthSecondAndReinitialisesEveryMinute)
{
    transport.serial = false;
    run(4);
    EXPECT_EQ(count(msg::escBurst(false)), 0);
    run(1);
    EXPECT_EQ(count(msg::escBurst(false)), 1);
    run(55);
    EXPECT_EQ(transport.reinits, 1);
    EXPECT_EQ(log.lines, QStringList{"<INFO> Re-initializing UDP port"});
    run(60);
    EXPECT_EQ(transport.reinits, 2);
}

TEST_F(Polling, SerialBurstWaitsForAnEmptyOutputQueue)
{
    transport.queued = 10;
    run(8);
    EXPECT_EQ(count(msg::escBurst(true)), 0);
    transport.queued = 0;
    run(1);
    EXPECT_EQ(count(msg::escBurst(true)), 1);
}

TEST_F(Polling, PendingTextGoesOutWithContactAndRepeatsEveryTenSeconds)
{
    messaging.messageID = 8;
    messaging.pendingText = "Hi";
    messaging.nextSendTime = clock.t;
    run(3);
    EXPECT_EQ(count(msg::textMessage(8, "Hi")), 0); // no contact yet

    statusReport();
    tick();
    EXPECT_EQ(count(msg::textMessage(8, "Hi")), 1);
    EXPECT_EQ(settings.GetSettingInt("MSG", "ID", 0), 8);
    // Due again ten seconds later, counted in whole seconds.
    const QDateTime first = clock.t;
    while (count(msg::textMessage(8, "Hi")) < 2 && first.secsTo(clock.t) < 20) {
        statusReport();
        tick();
    }
    EXPECT_GT(first.msecsTo(clock.t), 9000);
    EXPECT_LE(first.msecsTo(clock.t), 10000);

    // A link that is down keeps the message due for the first usable tick.
    transport.open = false;
    for (int i = 0; i < 60; ++i) {
        statusReport();
        tick();
    }
    transport.open = true;
    transport.sent.clear();
    statusReport();
    tick();
    EXPECT_EQ(count(msg::textMessage(8, "Hi")), 1);
}

TEST_F(Polling, AFreshLinkIsPolledAtTheNextTick)
{
    tick();
    transport.sent.clear();
    poller.superviseAtNextTick();
    tick();
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::statusPoll()});
    run(0.8);
    EXPECT_EQ(transport.sent.size(), 1); // and then once a second again
}

TEST_F(Polling, SupervisionGoesOnAcrossMidnight)
{
    clock.t = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 57));
    run(6);
    EXPECT_EQ(count(msg::statusPoll()), 6);
}

// Wall time and steady time set apart, and the calendar reads counted.
class TwoClocks final : public Clock {
public:
    QDateTime wall = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5));
    qint64 steady = 1000000;
    mutable int reads = 0;
    QDateTime now() const override
    {
        ++reads;
        return wall;
    }
    qint64 steadyMs() const override { return steady; }
};

TEST(PollingClock, TheCalendarIsReadOncePerSupervisionAndASetClockDelaysItUnderASecond)
{
    PollerRig<TwoClocks> rig;
    TwoClocks &clock = rig.clock;
    test::FakeTransport &transport = rig.transport;
    const auto tick = [&](qint64 wallMs, qint64 steadyMs) {
        clock.wall = clock.wall.addMSecs(wallMs);
        clock.steady += steadyMs;
        rig.poller.tick();
    };
    for (int i = 0; i < 10; ++i)
        tick(200, 200);
    EXPECT_EQ(transport.sent.count(msg::statusPoll()), 2);
    EXPECT_EQ(clock.reads, 2); // one for each supervision, none between
    transport.sent.clear();
    tick(200, 200);
    EXPECT_EQ(transport.sent.count(msg::statusPoll()), 1);
    // The clock set an hour on just after: the steady clock still waits out its 900 ms.
    transport.sent.clear();
    tick(3600 * 1000, 200);
    tick(200, 200);
    tick(200, 200);
    EXPECT_EQ(transport.sent.count(msg::statusPoll()), 0);
    tick(200, 200);
    tick(200, 200);
    EXPECT_EQ(transport.sent.count(msg::statusPoll()), 1);
    // Set back, the time of day decides at once, as before.
    transport.sent.clear();
    clock.steady -= 5000;
    tick(-3600 * 1000, 0);
    tick(1000, 200);
    EXPECT_EQ(transport.sent.count(msg::statusPoll()), 1);
}

TEST(SecondsSince, AcrossMidnight)
{
    const QDateTime justAfter(QDate(2026, 12, 16), QTime(0, 0, 0, 300));
    EXPECT_DOUBLE_EQ(SecondsSince(86399500, justAfter), 0.8);
    EXPECT_DOUBLE_EQ(SecondsSince(0, justAfter), 0.3);
}

TEST(Lamps, Countdowns)
{
    Lamps lamps;
    lamps.setRX(true, 5);
    lamps.setRX(true, 3);
    EXPECT_EQ(lamps.RX(), 5);
    lamps.setRX(true, 0);
    EXPECT_EQ(lamps.RX(), 2);
    lamps.tick();
    EXPECT_TRUE(lamps.rxOn());
    lamps.tick();
    EXPECT_FALSE(lamps.rxOn());
    lamps.setTX(true, 1);
    lamps.setTX(false, 1);
    EXPECT_FALSE(lamps.txOn());
    EXPECT_EQ(lamps.TX(), 0);
}

} // namespace
