// The program's protocol, status list and messaging against the simulated R72, joined by
// an in-memory wire and driven by a fake clock: minutes of link behaviour in milliseconds.
#include "Desktop.h"
#include "Fakes.h"
#include "Messages.h"
#include "ProgramCore.h"
#include "Settings.h"
#include "Transport.h"
#include "r72sim/Engine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

class NoDesktop final : public Desktop {
public:
    bool openFile(const QString &) override { return false; }
    bool startProgram(const QString &, const QStringList &) override { return false; }
    bool programInstalled(const QString &) const override { return false; }
};

// The serial line between the two: what one side writes, the other reads at its next turn.
class Wire final : public Transport {
public:
    QByteArray toUnit;
    QByteArray toProgram;
    QList<QByteArray> sent;
    bool plugged = true;
    int dropReceipts = 0;

    bool serialMode() const override { return true; }
    bool usable() const override { return plugged; }
    bool send(const QByteArray &packet) override
    {
        if (!plugged)
            return false;
        sent << packet;
        if (dropReceipts > 0 && packet.startsWith("\x1Br")) {
            --dropReceipts;
            return true; // lost on the way
        }
        toUnit += packet;
        return true;
    }
    qint64 pendingOutput() const override { return 0; }
    QString peerAddress() const override { return {}; }
    void dropConnection() override {}
    void reinitialise() override { ++reinits; }
    int reinits = 0;
};

class WithSimulator : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::FakeClock clock;
    test::RecordingSounds sounds;
    NoDesktop desktop;
    test::LogLines log;
    Settings settings{dir.path() + "/Kavrel R72.ini", log.fn()};
    Wire wire;
    QStringList infos;
    ProgramCore program{clock, settings, wire, sounds, desktop, log.fn(), [this](const QString &t) { infos << t; }};
    QStringList unitTrace;
    sim::Engine unit{[this](const QByteArray &b) {
                         if (wire.plugged)
                             wire.toProgram += b;
                     },
                     [this](const QString &l) { unitTrace << l; }};

    void SetUp() override
    {
        program.history.setPath(dir.path() + "/kavrel_messages.txt");
        unit.advance(clock.t);
    }

    // One 200 ms tick on both sides; bytes cross the wire between the turns.
    void tick()
    {
        clock.t = clock.t.addMSecs(200);
        unit.advance(clock.t);
        deliver();
        program.tick();
        deliver();
    }
    void deliver()
    {
        while (!wire.toUnit.isEmpty() || !wire.toProgram.isEmpty()) {
            const QByteArray up = std::exchange(wire.toUnit, {});
            unit.feed(up);
            const QByteArray down = std::exchange(wire.toProgram, {});
            program.ProcessData(down);
        }
    }
    void run(double seconds)
    {
        for (int i = 0; i < qRound(seconds * 5); ++i)
            tick();
    }
    void command(const QString &c)
    {
        QString reply;
        ASSERT_TRUE(unit.execute(c, &reply)) << c.toStdString() << ": " << reply.toStdString();
    }
    int sentCount(const QByteArray &p) const { return wire.sent.count(p); }
    QByteArray historyFile() const
    {
        QFile f(dir.path() + "/kavrel_messages.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(WithSimulator, FoundOnceThenFullPollAndTheStatusListFills)
{
    tick();
    EXPECT_EQ(wire.sent, QList<QByteArray>{msg::statusPoll()});
    EXPECT_EQ(log.lines.count("<INFO> Found R72 attached to COM port"), 1);
    wire.sent.clear();
    tick();
    ASSERT_FALSE(wire.sent.isEmpty());
    EXPECT_EQ(wire.sent.first().toHex(' '), QByteArray("1b 49 03 47 03 4e 03"));
    run(5);
    EXPECT_EQ(log.lines.count("<INFO> Found R72 attached to COM port"), 1);
    EXPECT_TRUE(program.status.connected);
    EXPECT_TRUE(program.fix.valid);
    EXPECT_GT(program.status.batteryVolts, 0.0f);
    EXPECT_TRUE(program.statusList.caption("R72:").startsWith("R72: Connected via "));
    EXPECT_EQ(program.statusList.caption("Network:"), "Network: Iridium");
    EXPECT_TRUE(program.statusList.caption("GPS:").startsWith("GPS: OK ("));
}

TEST_F(WithSimulator, SilenceLosesContactThenBurstsAndReinitialisesOnTime)
{
    run(3);
    ASSERT_TRUE(program.status.connected);
    command("silent on");
    // The last Full poll went out at the latest tick that still had contact.
    QDateTime lastFullPoll;
    QDateTime lostAt;
    for (int i = 0; i < 60 && !lostAt.isValid(); ++i) {
        wire.sent.clear();
        tick();
        if (wire.sent.contains(msg::fullPoll()))
            lastFullPoll = clock.t;
        if (log.lines.contains("<INFO> Lost contact with R72"))
            lostAt = clock.t;
    }
    ASSERT_TRUE(lostAt.isValid());
    const qint64 ms = lastFullPoll.msecsTo(lostAt);
    EXPECT_GE(ms, 4000);
    EXPECT_LE(ms, 6000);
    EXPECT_EQ(program.statusList.caption("R72:"), "R72: Not Found");

    wire.sent.clear();
    run(2);
    EXPECT_EQ(sentCount(msg::escBurst(true)), 2);
    EXPECT_EQ(unit.escBursts(), 2);
    run(53);
    EXPECT_EQ(wire.reinits, 1);
    EXPECT_EQ(log.lines.count("<INFO> Re-initializing COM port"), 1);

    command("silent off");
    run(2);
    EXPECT_TRUE(program.status.connected);
    EXPECT_EQ(log.lines.count("<INFO> Found R72 attached to COM port"), 2);
}

TEST_F(WithSimulator, TypedMessageRepeatsUntilQueuedAndSentEmptiesTheBox)
{
    run(2);
    program.messaging.messageID = 41;
    command("reply silent");
    program.text.textEdited("Arrived at checkpoint");
    program.text.SendClick();
    tick();
    const QByteArray expected = msg::textMessage(42, "Arrived at checkpoint");
    EXPECT_EQ(expected.left(4).toHex(' '), QByteArray("1b 54 1a 34"));
    EXPECT_EQ(sentCount(expected), 1);
    run(10);
    EXPECT_EQ(sentCount(expected), 2);
    run(10);
    EXPECT_EQ(sentCount(expected), 3);
    EXPECT_EQ(settings.GetSettingInt("MSG", "ID", 0), 42);

    command("reply normal");
    run(10); // repeat -> "t" now, "s" three seconds later
    EXPECT_EQ(sentCount(expected), 4);
    EXPECT_TRUE(log.lines.contains("<MSG> Queued"));
    run(4);
    EXPECT_TRUE(log.lines.contains("<MSG> Sent"));
    EXPECT_TRUE(program.text.composeEnabled());
    EXPECT_TRUE(program.text.composeText().isEmpty());
    run(20);
    EXPECT_EQ(sentCount(expected), 4); // no more repeats after "t"

    const QByteArray file = historyFile();
    const QByteArray heading = "---" + clock.t.addSecs(-20).toString("yyyy/MM/dd").toLatin1();
    EXPECT_TRUE(file.startsWith(heading)) << file.constData();
    EXPECT_TRUE(file.contains(" SENT---\r\nArrived at checkpoint\r\n")) << file.constData();
}

TEST_F(WithSimulator, IncomingTextShownOnceReceiptedEveryTime)
{
    run(2);
    program.text.setMessageSound("RIFF");
    command("repeat 5");
    wire.dropReceipts = 1; // the first receipt is lost, so the unit repeats the text
    command("text Base|Return to camp");
    run(7);
    int receipts = 0;
    for (const QByteArray &p : wire.sent)
        receipts += p.startsWith("\x1Br\x1A" "1\x1A") ? 1 : 0;
    EXPECT_EQ(receipts, 2);
    EXPECT_EQ(log.lines.count("<Receive> Text Message"), 2);
    EXPECT_TRUE(program.messaging.messageAlert);
    EXPECT_EQ(sounds.played, QStringList{"wav"}); // once, for the one text shown
    const QByteArray file = historyFile();
    EXPECT_EQ(file.count("RECEIVED from Base---\r\nReturn to camp\r\n"), 1) << file.constData();
    EXPECT_FALSE(unit.incoming().awaitingReceipt());
}

TEST_F(WithSimulator, EmergencyIsPushedUntilTheUnitReportsIt)
{
    run(2);
    program.emergency.emergencyOn = true;
    program.emergency.emergencySynced = false;
    run(2);
    EXPECT_GE(sentCount(msg::emergencyCommand(true)), 1);
    EXPECT_TRUE(program.emergency.emergencySynced);
    const int pushed = sentCount(msg::emergencyCommand(true));
    run(3);
    EXPECT_EQ(sentCount(msg::emergencyCommand(true)), pushed);
    EXPECT_EQ(program.status.alarmState, 6);
    EXPECT_EQ(program.statusList.caption("Alarm:"), "Alarm: Active");

    // The unit ends the alarm itself: the program follows.
    command("alarm end");
    run(2);
    EXPECT_FALSE(program.emergency.emergencyOn);
    EXPECT_TRUE(log.lines.contains("<ALERT> Emergency Trigger Off"));
}

TEST_F(WithSimulator, ChunkedAndLossyLinkStillConverges)
{
    command("chunk on");
    command("drop 30");
    run(30);
    EXPECT_TRUE(program.status.connected);
    EXPECT_TRUE(program.fix.valid);
    EXPECT_FALSE(log.lines.join('\n').contains("<WARNING>"));
}

} // namespace
