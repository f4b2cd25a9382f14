// The program's protocol, status list and messaging against the simulated R72, joined by
// an in-memory wire and driven by a fake clock: minutes of link behaviour in milliseconds.
#include "CoreWithSimulator.h"
#include "EmergencyTrigger.h"
#include "MapFakes.h"
#include "MapNavigation.h"
#include "Messages.h"
#include "PlaceFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// command() fails the test and prints the command when the simulator rejects it; being a helper, a
// failed ASSERT returns only from it, and the calling test goes on.
class WithSimulator : public ::testing::Test, public test::CoreWithSimulator {
protected:
    void command(const QString &c) { ASSERT_TRUE(CoreWithSimulator::command(c)) << c.toStdString(); }
};

// The first tick sends only the status poll and finds the unit once; the second sends the poll
// checked byte for byte. Five more runs must not log Found again, and by then connection, fix,
// battery and the R72, Network and GPS lines are filled.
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

    // The two lines never disagree about the network.
    command("net 19");
    run(2);
    EXPECT_TRUE(program.statusList.caption("R72:").startsWith("R72: Connected via Wi-Fi"))
        << program.statusList.caption("R72:").toStdString();
    EXPECT_EQ(program.statusList.caption("Network:"), "Network: Wi-Fi");
}

// The gap from the last Full poll to the Lost contact line must be 4 to 6 s. Then two ESC bursts
// reach the unit within two runs, the port is re-initialised once within 53 more, and ending the
// silence reconnects and logs Found a second time.
TEST_F(WithSimulator, SilenceLosesContactThenBurstsAndReinitialisesOnTime)
{
    run(3);
    ASSERT_TRUE(program.status.connected);
    command("silent on");
    // The last Full poll went out at the latest tick that still had contact.
    QDateTime lastFullPoll;
    QDateTime lostAt;
    // Capped at 60 ticks; if contact is never lost, lostAt stays invalid and the ASSERT below
    // stops the test.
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

// messageID 41 makes the text carry 42, already saved in settings. With the unit silent the text
// repeats every 10 runs (counts 1, 2, 3); once replies return, the next repeat draws "t" then "s",
// the box empties, compose reopens and no repeat follows.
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

// The € and the dash each come back as "?", and the view, the history file and the unit's own
// trace must agree on that text.
TEST_F(WithSimulator, TheViewAndTheFileShowWhatTheUnitReceived)
{
    run(2);
    QStringList shown;
    QObject::connect(&program.history, &MessageHistory::entryAdded,
                     [&](const QString &, const QString &body, bool) { shown << body; });
    program.text.textEdited(QString::fromUtf8("Price 5€ – ok"));
    program.text.SendClick();
    run(5);
    ASSERT_TRUE(log.lines.contains("<MSG> Sent"));
    EXPECT_EQ(shown, QStringList{"Price 5? ? ok"});
    EXPECT_TRUE(historyFile().contains(" SENT---\r\nPrice 5? ? ok\r\n")) << historyFile().constData();
    EXPECT_TRUE(unitTrace.join('\n').contains("Price 5? ? ok")) << unitTrace.join('\n').toStdString();
}

TEST_F(WithSimulator, IncomingTextShownOnceReceiptedEveryTime)
{
    // With repeat 5 set and the first receipt dropped the unit sends the text again: the program
    // receipts and logs both copies but plays one sound and writes one history entry.
    run(2);
    program.text.setMessageSound("RIFF");
    command("repeat 5");
    wire.dropReceipts = 1; // the first receipt is lost, so the unit repeats the text
    command("text Base|Return to camp");
    run(7);
    int receipts = 0;
    // Counts outgoing packets that start with the receipt prefix, the same prefix the next test
    // checks.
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

TEST_F(WithSimulator, TextArrivingBeforeContactIsReceiptedWithItsNumberAndShownOnce)
{
    // A text arriving on the first tick, before any status report, is still receipted at once with
    // its number, and after contact it is written to history once.
    command("repeat 5");
    command("text Base|Sent before you were connected");
    tick(); // the text comes before the first status report
    const auto receipt = std::find_if(wire.sent.cbegin(), wire.sent.cend(),
                                      [](const QByteArray &p) { return p.startsWith("\x1Br"); });
    ASSERT_NE(receipt, wire.sent.cend());
    EXPECT_TRUE(receipt->startsWith("\x1Br\x1A" "1\x1A")) << receipt->toHex(' ').constData();
    run(12);
    ASSERT_TRUE(program.status.connected);
    const QByteArray file = historyFile();
    EXPECT_EQ(file.count("RECEIVED from Base---\r\nSent before you were connected\r\n"), 1) << file.constData();
    EXPECT_FALSE(unit.incoming().awaitingReceipt());
}

TEST_F(WithSimulator, EmergencyIsPushedUntilTheUnitReportsIt)
{
    // emergencyOn with emergencySynced false makes the program push the command; once the unit
    // reports the alarm the push count stops growing and the Alarm line reads Active.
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

TEST_F(WithSimulator, TriggerNowReachesTheUnitWithinOnePollCycleAndOffFollows)
{
    run(2);
    bool open = false;
    // The hooks call back into the trigger through self, set only after the trigger is built, so
    // they must not fire during construction.
    EmergencyTrigger *self = nullptr;
    EmergencyHooks hooks;
    hooks.showCountdown = [&] {
        open = true;
        self->countdownLoaded();
    };
    hooks.closeCountdown = [&] {
        open = false;
        self->countdownUnloaded();
    };
    EmergencyTrigger trigger(program.emergency, log.fn(), hooks);
    self = &trigger;
    trigger.toggle();
    trigger.countdownTick();
    ASSERT_TRUE(open);
    trigger.triggerNow();
    ASSERT_TRUE(program.emergency.emergencyOn);

    const QDateTime pressed = clock.t;
    wire.sent.clear();
    // Capped at 5000 ms so a lost command fails the check below instead of looping forever.
    while (sentCount(msg::emergencyCommand(true)) == 0 && pressed.msecsTo(clock.t) < 5000)
        tick();
    EXPECT_LE(pressed.msecsTo(clock.t), 1000); // the next Status report
    run(2);
    EXPECT_EQ(program.status.alarmState, 6);
    EXPECT_TRUE(program.emergency.emergencySynced);

    trigger.toggle();
    EXPECT_EQ(log.lines.last(), "<ALERT> Emergency Trigger Off");
    run(2);
    EXPECT_GE(sentCount(msg::emergencyCommand(false)), 1);
    EXPECT_EQ(program.status.alarmState, 3); // an active alarm ended from here reads cancelled
    EXPECT_TRUE(program.emergency.emergencySynced);
    EXPECT_FALSE(program.emergency.emergencyOn);
}

TEST_F(WithSimulator, ChunkedAndLossyLinkStillConverges)
{
    // With chunking on and drop 30 set, the link still settles within 30 runs without logging any
    // warning.
    command("chunk on");
    command("drop 30");
    run(30);
    EXPECT_TRUE(program.status.connected);
    EXPECT_TRUE(program.fix.valid);
    EXPECT_FALSE(log.lines.join('\n').contains("<WARNING>"));
}

} // namespace

namespace {

using FilesWithSimulator = WithSimulator;

TEST_F(FilesWithSimulator, A2500ByteFileOverWiFi)
{
    // A 2500-byte file over Wi-Fi must go out as exactly four F frames whose header bytes match
    // the expected slices, and the file the simulator writes must equal the source.
    command("net 19");
    QTemporaryDir received;
    unit.setReceiveDir(received.path());
    run(2);
    const QByteArray content = randomBytes(2500, 7);
    wire.sent.clear();
    program.fileTransfer.SendFile(makeFile("survey.dat", content));
    // Holds the simulated seconds the transfer took, printed if the frame count is wrong.
    const double seconds = sendUntilDone(60);
    QList<QByteArray> frames;
    for (const QByteArray &p : wire.sent)
        if (p.startsWith('F'))
            frames << p;
    ASSERT_EQ(frames.size(), 4) << seconds;
    EXPECT_EQ(frames[0][4], '\x01');
    EXPECT_EQ(frames[1].mid(4, 7).toHex(), QByteArray("02" "01" "010000" "0004"));
    EXPECT_EQ(frames[2].mid(6, 5).toHex(), QByteArray("010400" "0004"));
    EXPECT_EQ(frames[3].mid(6, 5).toHex(), QByteArray("010800" "c401"));
    EXPECT_TRUE(log.lines.contains("<SENT> File Sent OK 'survey.dat'"));
    QFile f(received.path() + "/survey.dat");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    EXPECT_TRUE(program.text.composeEnabled());
}

TEST_F(FilesWithSimulator, ALateRejectionOfACancelledTextLeavesTheFileAloneAndTheEndIsNoRejection)
{
    // The text goes to a silent unit and a second SendClick withdraws it. A late rejection
    // carrying that number, arriving mid-transfer, must not stop the file or reopen compose, and
    // the closing Cancel must not be logged as a rejection.
    command("net 19");
    QTemporaryDir received;
    unit.setReceiveDir(received.path());
    run(2);
    command("reply silent");
    program.text.textEdited("Withdrawn text");
    program.text.SendClick();
    tick();
    command("silent on"); // the unit's answer to the Cancel comes late
    program.text.SendClick();
    ASSERT_TRUE(program.messaging.withdrawn);
    command("silent off");
    command("reply normal");
    run(1);
    log.lines.clear();

    program.fileTransfer.SendFile(makeFile("late.bin", randomBytes(3000, 3)));
    run(2);
    ASSERT_TRUE(program.fileTransfer.active());
    const QByteArray number = QByteArray::number(program.messaging.messageID);
    // Fed straight into ProcessData as if it came from the unit.
    program.ProcessData("x\x1A" + number + "\x1A" "9\x03");
    EXPECT_TRUE(program.fileTransfer.active());
    EXPECT_FALSE(program.text.composeEnabled());

    sendUntilDone(60);
    run(2); // the unit answers the closing Cancel
    const qsizetype sent = log.lines.indexOf("<SENT> File Sent OK 'late.bin'");
    ASSERT_GE(sent, 0) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(log.lines.mid(sent).contains("<MSG> Rejected/Cancelled")) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(log.lines.join('\n').contains("Could not send file"));
}

TEST_F(FilesWithSimulator, OneMegabyteThroughALossyLinkArrivesWhole)
{
    // A megabyte over net 11 with file-drop 20, allowed 4 × 3600 simulated seconds.
    command("net 11");
    command("file-drop 20");
    QTemporaryDir received;
    unit.setReceiveDir(received.path());
    run(2);
    const QByteArray content = randomBytes(1024 * 1024, 42);
    program.fileTransfer.SendFile(makeFile("big.bin", content));
    sendUntilDone(4 * 3600);
    EXPECT_TRUE(log.lines.contains("<SENT> File Sent OK 'big.bin'"));
    QFile f(received.path() + "/big.bin");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared with == so a failure does not print a megabyte of bytes.
    EXPECT_TRUE(f.readAll() == content);
}

TEST_F(FilesWithSimulator, NoSentLineForAFileTheUnitDidNotReceive)
{
    // With file-noack on, the transfer must end in the no-response warning and one info message,
    // never a SENT line.
    command("net 19");
    command("file-noack on");
    run(2);
    program.fileTransfer.SendFile(makeFile("lost.bin", randomBytes(5000, 3)));
    sendUntilDone(120);
    EXPECT_FALSE(log.lines.join('\n').contains("<SENT>"));
    EXPECT_TRUE(log.lines.contains("<WARNING> Could not send file. No response from server"));
    EXPECT_EQ(infos, QStringList{"Could not send file 'lost.bin'. No response from server"});
}

TEST_F(WithSimulator, PollingMovesTheMapsPushpinAboutOnceASecond)
{
    // The fake map is driven through program.updateMap: five runs must call it 4 or 5 times, leave
    // My Location within 1e-3 of the fix, place the pin at two or more distinct spots, and not
    // give it symbol 254.
    test::FakeMapFactory maps;
    bool enabled = true;
    MapHooks hooks;
    hooks.mapEnabled = [&] { return enabled; };
    MapNavigation nav(maps.factory(), nullptr, program.fix, mapDocumentPath(dir.path() + u'/'), log.fn(), hooks);
    nav.initMap();
    int updates = 0;
    program.updateMap = [&] {
        ++updates;
        nav.updateMap();
    };

    run(5);

    EXPECT_GE(updates, 4);
    EXPECT_LE(updates, 5);
    const test::FakeMap::Pin *pin = maps.last().pinIn("My Location");
    ASSERT_NE(pin, nullptr);
    // The pin shows the position of the last second's update, not a newer one.
    EXPECT_NEAR(pin->location.latitude, program.fix.latitude, 1e-3);
    EXPECT_NEAR(pin->location.longitude, program.fix.longitude, 1e-3);
    QStringList moves = maps.last().callsTo("setPushpinLocation");
    moves.removeDuplicates();
    EXPECT_GE(moves.size(), 2);
    EXPECT_NE(pin->symbol, 254);
}

// The unit sails its loop off Cowes: the Near line follows it, and once it stops the line is
// left alone.
TEST(NearWithSimulator, TheNearLineFollowsTheMovingUnit)
{
    // Uses its own harness with a place fixture. Each of 600 runs must give a Near caption of the
    // given shape, the caption must change more than five times, and lineRedrawn must fire once
    // per change; after speed 0, thirty more runs redraw nothing.
    test::PlaceFixture places;
    test::CoreWithSimulator s(places.path);
    int nearRedraws = 0;
    QObject::connect(&s.program.statusList, &StatusList::lineRedrawn, [&](const StatusLine &l) {
        nearRedraws += l.prefix == QLatin1String("Near:");
    });
    s.run(5);
    ASSERT_TRUE(s.program.fix.valid);
    const QRegularExpression shape(QStringLiteral("^Near: (\\d\\.\\d km (N|NE|E|SE|S|SW|W|NW) of )?Cowes, United Kingdom$"));
    QStringList seen{s.program.statusList.caption("Near:")};
    nearRedraws = 0;
    for (int i = 0; i < 600; ++i) {
        s.run(1);
        const QString now = s.program.statusList.caption("Near:");
        EXPECT_TRUE(shape.match(now).hasMatch()) << now.toStdString();
        if (now != seen.last())
            seen << now;
    }
    EXPECT_GT(seen.size(), 5) << seen.join(" / ").toStdString();
    // seen starts with the caption read before counting began, so its changes number seen.size() -
    // 1.
    EXPECT_EQ(nearRedraws, seen.size() - 1); // once for each change of the words

    ASSERT_TRUE(s.command(QStringLiteral("speed 0")));
    s.run(2);
    nearRedraws = 0;
    s.run(30);
    EXPECT_EQ(nearRedraws, 0);
}

} // namespace
