#include "FakeTransport.h"
#include "Fakes.h"
#include "Lamps.h"
#include "Messages.h"
#include "PacketHandler.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

QByteArray pkt(std::initializer_list<const char *> fields)
{
    QByteArray p;
    bool first = true;
    for (const char *f : fields) {
        if (!first)
            p += '\x1A';
        p += f;
        first = false;
    }
    return p;
}

class Handler : public ::testing::Test {
protected:
    DeviceStatus status;
    GpsFix fix;
    MessagingState messaging;
    EmergencyState emergency;
    test::FakeTransport transport;
    Lamps lamps;
    test::FakeClock clock;
    test::LogLines log;
    QStringList history;
    QStringList events;
    PacketHandler handler{status, fix, messaging, emergency, transport, lamps, clock, log.fn(), hooks()};

    PacketHooks hooks()
    {
        PacketHooks h;
        h.addRichText = [this](const QString &s, const QString &b) { history << s + "|" + b; };
        h.playSound = [this] { events << "sound"; };
        h.cancelScreenSaver = [this] { events << "screensaver"; };
        h.emergencyShown = [this](bool on) { events << (on ? "alarm on" : "alarm off"); };
        h.textRejected = [this] { events << "rejected"; };
        h.textSent = [this](const QString &t) { events << "sent " + t; };
        return h;
    }
    void parse(std::initializer_list<const char *> fields) { handler.parseMsg(pkt(fields)); }
    void connect() { parse({"n", "14"}); log.lines.clear(); }
};

TEST_F(Handler, FirstStatusReportFindsTheR72Once)
{
    status.pollCount = 4;
    parse({"n", "0"});
    EXPECT_TRUE(status.connected);
    EXPECT_EQ(status.networkType, 0);
    EXPECT_EQ(status.pollCount, 0);
    EXPECT_EQ(log.lines, QStringList{"<INFO> Found R72 attached to COM port"});
    status.pollCount = 3;
    parse({"n", "0"});
    EXPECT_EQ(status.pollCount, 0);
    EXPECT_EQ(log.lines.size(), 1);

    status.connected = false;
    transport.serial = false;
    transport.address = "192.168.0.1";
    parse({"n", "14"});
    EXPECT_EQ(log.lines.last(), "<INFO> Found R72 at IP address [192.168.0.1]");
}

TEST_F(Handler, StatusReportFields)
{
    parse({"n", "11", "0", "5", "1", "1", "3", "Iridium$SBD", "1", "2", "3"});
    EXPECT_EQ(status.networkType, 11);
    EXPECT_EQ(status.alarmAck, 5);
    EXPECT_TRUE(status.rxActive);
    EXPECT_TRUE(status.txActive);
    EXPECT_TRUE(lamps.rxOn());
    EXPECT_TRUE(lamps.txOn());
    EXPECT_EQ(status.bufferCount, 3);
    EXPECT_EQ(status.viaText, "Iridium SBD");
    EXPECT_EQ(status.viaDetail, "1.2.3");

    // Detail rules: a non-number clears it; a number after an empty detail is not appended.
    parse({"n", "11", "0", "0", "0", "0", "0", "x", "7", "abc", "9"});
    EXPECT_EQ(status.viaDetail, "");
    parse({"n", "11", "0", "0", "0", "0", "0", "x", "", "8", "9"});
    EXPECT_EQ(status.viaDetail, "");
    // A report that stops after the first detail field, then the same report again in full,
    // and a name that only differs in a byte beyond ASCII or in a '$'.
    parse({"n", "11", "0", "0", "0", "0", "0", "x", " 4"});
    EXPECT_EQ(status.viaDetail, " 4");
    for (int i = 0; i < 2; ++i) {
        parse({"n", "11", "0", "0", "0", "0", "0", "Iridium$SBD", "1", "2", "3"});
        EXPECT_EQ(status.viaText, "Iridium SBD");
        EXPECT_EQ(status.viaDetail, "1.2.3");
    }
    parse({"n", "11", "0", "0", "0", "0", "0", "Iridium SBD\xE9", "1", "2", "3"});
    EXPECT_EQ(status.viaText, QString::fromLatin1("Iridium SBD\xE9"));
    parse({"n", "11", "0", "0", "0", "0", "0", "Iridium$SBD$", "1", "2"});
    EXPECT_EQ(status.viaText, "Iridium SBD ");
    EXPECT_EQ(status.viaDetail, "1.2");
    // Bad numbers keep their targets; an overflow is logged and the rest still runs.
    log.lines.clear();
    status.bufferCount = 3;
    parse({"n", "99999", "0", "0", "0", "0", "abc"});
    EXPECT_EQ(status.networkType, 11);
    EXPECT_EQ(status.bufferCount, 3);
    EXPECT_EQ(log.lines, QStringList{"<ERROR> parseMsg (Overflow)"});
}

TEST_F(Handler, PositionReportPublishesOnlyWhenComplete)
{
    connect();
    parse({"g", "1", "100", "0", "4512345", "-7500001", "90", "10", "100", "7", "0", "0", "0"});
    EXPECT_FALSE(fix.valid); // 13 fields: the working copy only
    EXPECT_TRUE(handler.workingCopy().valid);
    parse({"g", "1", "100", "0", "4512345", "-7500001", "90", "10", "100", "7", "0", "0", "0", "1"});
    EXPECT_TRUE(fix.valid);
    EXPECT_DOUBLE_EQ(fix.latitude, 45.12345);
    EXPECT_DOUBLE_EQ(fix.longitude, -75.00001);
    EXPECT_EQ(fix.heading, 90);
    EXPECT_EQ(fix.speed, 10);
    EXPECT_EQ(fix.satellites, 7);
    EXPECT_EQ(fix.fixTime, QDateTime(QDate(1989, 12, 31), QTime(0, 1, 40), Qt::UTC));
    EXPECT_TRUE(fix.changed);

    // Speed alone leaves `changed` as it was; the status list clears it.
    fix.changed = false;
    parse({"g", "1", "100", "0", "4512345", "-7500001", "90", "55", "100", "7", "0", "0", "0", "1"});
    EXPECT_EQ(fix.speed, 55);
    EXPECT_FALSE(fix.changed);
    parse({"g", "1", "100", "0", "4512345", "-7500001", "91", "55", "100", "7", "0", "0", "0", "1"});
    EXPECT_TRUE(fix.changed);
}

TEST_F(Handler, InputReport)
{
    connect();
    parse({"i", "1", "1", "0", "1", "0", "0", "1", "0", "0", "1", "1", "1", "250", "0", "x", "1234"});
    EXPECT_TRUE(status.inputFlag2);
    EXPECT_TRUE(status.inputFlagsA[0]);
    EXPECT_TRUE(status.inputFlagsA[5]);
    EXPECT_TRUE(status.inputFlagsB[3]);
    EXPECT_TRUE(status.inputFlag13);
    EXPECT_FLOAT_EQ(status.inputLevels[0], 2.5f);
    EXPECT_FLOAT_EQ(status.batteryVolts, 12.34f);
}

TEST_F(Handler, ARepeatedReportEndsAsIfItWereReadAgain)
{
    // Read before contact, field 2 waits; the same report once in contact sets it.
    parse({"i", "1", "1"});
    EXPECT_FALSE(status.inputFlag2);
    connect();
    parse({"i", "1", "1"});
    EXPECT_TRUE(status.inputFlag2);
    parse({"i", "0", "1"});
    EXPECT_FALSE(status.inputFlag2);
    parse({"i", "1", "1"});
    EXPECT_TRUE(status.inputFlag2);

    // A position repeated after the status list cleared `changed` leaves it cleared.
    const std::initializer_list<const char *> g = {"g", "1", "100", "0", "4512345", "-7500001", "90", "10",
                                                   "100", "7", "0", "0", "0", "1"};
    parse(g);
    EXPECT_TRUE(fix.changed);
    fix.changed = false;
    parse(g);
    EXPECT_FALSE(fix.changed);
    EXPECT_DOUBLE_EQ(fix.latitude, 45.12345);

    // An overflow is told every time its report comes.
    log.lines.clear();
    const QByteArray huge(45, '9');
    for (int i = 0; i < 3; ++i)
        parse({"i", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", huge.constData()});
    parse({"g", "1", "999999999999", "0"});
    parse({"g", "1", "999999999999", "0"});
    EXPECT_EQ(log.lines.size(), 5);
}

TEST_F(Handler, ARepeatedStatusReportLightsTheLampsItCarriesAgain)
{
    connect();
    const std::initializer_list<const char *> busy = {"n", "14", "0", "0", "1", "1"};
    for (int i = 0; i < 3; ++i) {
        lamps.setRX(false, 0);
        lamps.setTX(false, 0);
        parse(busy);
        EXPECT_TRUE(lamps.rxOn()) << i;
        EXPECT_TRUE(lamps.txOn()) << i;
    }
    // A shorter report carries no lamp flags: repeated, it lights nothing.
    for (int i = 0; i < 2; ++i) {
        lamps.setRX(false, 0);
        parse({"n", "14", "0"});
        EXPECT_FALSE(lamps.rxOn()) << i;
    }
    EXPECT_TRUE(status.rxActive); // the field it did not carry keeps its value
}

TEST_F(Handler, FieldTwoIsSkippedWithoutContactAndUnknownTypesWarnOnlyWithContact)
{
    parse({"Z", "1"});
    parse({"t", "2"});
    EXPECT_TRUE(log.lines.isEmpty());
    connect();
    parse({"Z", "1", "2"});
    EXPECT_EQ(log.lines, QStringList{"<WARNING> Unknown R72 data (Z\x1A" "1\x1A" "2)"});
    parse({"Q"}); // one field: nothing to handle
    parse({});
    EXPECT_EQ(log.lines.size(), 1);
}

TEST_F(Handler, MessageResults)
{
    connect();
    messaging.messageID = 42;
    messaging.pendingText = "Hello";
    messaging.nextSendTime = clock.t;

    parse({"t", "41", "1"});
    EXPECT_TRUE(log.lines.isEmpty()); // another number changes nothing
    EXPECT_TRUE(messaging.nextSendTime.isValid());

    parse({"t", "42", "1"});
    EXPECT_EQ(log.lines, QStringList{"<MSG> Queued"});
    EXPECT_FALSE(messaging.nextSendTime.isValid());
    EXPECT_EQ(messaging.pendingText, "Hello");

    parse({"s", "42", "1"});
    EXPECT_EQ(log.lines.last(), "<MSG> Sent");
    EXPECT_EQ(history, QStringList{"|Hello"});
    EXPECT_EQ(events, QStringList{"sent Hello"});
    EXPECT_TRUE(messaging.pendingText.isEmpty());
    // A second "sent" records nothing more.
    parse({"s", "42", "1"});
    EXPECT_EQ(history.size(), 1);

    // Nothing of ours pending: the "x" answers our own Cancel (every file transfer ends with
    // one) and rejects nothing.
    const qsizetype eventsAfterSent = events.size();
    parse({"x", "42"});
    EXPECT_EQ(log.lines.last(), "<MSG> Sent");
    EXPECT_EQ(events.size(), eventsAfterSent);

    messaging.pendingText = "Again";
    parse({"x", "42"});
    EXPECT_EQ(log.lines.last(), "<MSG> Rejected/Cancelled");
    EXPECT_EQ(events.last(), "rejected");
    EXPECT_TRUE(messaging.pendingText.isEmpty());
    parse({"x", "42"});
    EXPECT_EQ(log.lines.count("<MSG> Rejected/Cancelled"), 1);

    // A withdrawn text's "x" confirms the Cancel; it ends nothing being sent now.
    messaging.pendingText = "Withdrawn";
    messaging.withdrawn = true;
    const qsizetype eventsBefore = events.size();
    parse({"x", "42"});
    EXPECT_EQ(log.lines.count("<MSG> Rejected/Cancelled"), 2);
    EXPECT_EQ(events.size(), eventsBefore);
    messaging.withdrawn = false;

    clock.t = clock.t.addSecs(30);
    parse({"e", "42"});
    EXPECT_EQ(messaging.messageID, 43);
    EXPECT_EQ(messaging.nextSendTime, clock.t);
    messaging.messageID = 16777215;
    parse({"e", "16777215"});
    EXPECT_EQ(messaging.messageID, 1);

    // A withdrawn text is not sent again under a new number.
    messaging.withdrawn = true;
    messaging.nextSendTime = QDateTime();
    parse({"e", "1"});
    EXPECT_EQ(messaging.messageID, 1);
    EXPECT_FALSE(messaging.nextSendTime.isValid());
}

TEST_F(Handler, IncomingTexts)
{
    parse({"R", "5", "77", "", "Base", "Return to camp"});
    EXPECT_EQ(history, QStringList{"Base|Return to camp"});
    EXPECT_EQ(events, (QStringList{"sound", "screensaver"}));
    EXPECT_TRUE(messaging.messageAlert);
    ASSERT_EQ(transport.sent.size(), 1);
    // Even without contact the receipt carries the text's own number.
    EXPECT_EQ(transport.sent.last(), msg::textReceipt("5", "77"));

    connect();
    messaging.messageAlert = false;
    parse({"R", "5", "77", "", "Base", "Return to camp"});
    parse({"R", "5", "77", "", "Base", "Return to camp"});
    EXPECT_EQ(history.size(), 1); // the repeats after contact are known
    EXPECT_EQ(transport.sent.size(), 3);
    EXPECT_EQ(transport.sent.last(), msg::textReceipt("5", "77"));
    EXPECT_TRUE(messaging.messageAlert);
    EXPECT_EQ(log.lines.count("<Receive> Text Message"), 2);

    // Number 0 is never a repeat; an empty sender and first line come from "Server".
    parse({"R", "0", "1", "", "", "ping"});
    parse({"R", "0", "1", "", "", "ping"});
    EXPECT_EQ(history.mid(1), (QStringList{"Server|ping", "Server|ping"}));
    // A first line goes before the text when there is a sender, and is the sender otherwise.
    parse({"R", "8", "1", "Subject", "Ops", "Body"});
    parse({"R", "9", "1", "Ops desk", "", "Body"});
    EXPECT_EQ(history.mid(3), (QStringList{"Ops|Subject\r\nBody", "Ops desk|Body"}));
}

// A lost receipt makes the unit repeat an older text after a newer one: it is known among
// the recent texts shown (the last 64), not only against the last one.
TEST_F(Handler, AnOlderTextRepeatedAfterNewerOnesIsShownOnce)
{
    connect();
    parse({"R", "5", "77", "", "Base", "Return to camp"});
    parse({"R", "6", "78", "", "Base", "Bring water"});
    parse({"R", "5", "77", "", "Base", "Return to camp"});
    EXPECT_EQ(history, (QStringList{"Base|Return to camp", "Base|Bring water"}));
    EXPECT_EQ(events.count("sound"), 2);
    EXPECT_EQ(transport.sent.size(), 3); // every arrival is receipted
    EXPECT_EQ(transport.sent.last(), msg::textReceipt("5", "77"));
    // The same number with another sender or text is another text.
    parse({"R", "5", "79", "", "Ops", "Return to camp"});
    parse({"R", "5", "80", "", "Base", "Return to base"});
    EXPECT_EQ(history.size(), 4);

    // Bounded: 64 newer texts later, the first one is no longer known.
    history.clear();
    for (int n = 100; n < 161; ++n)
        handler.parseMsg(pkt({"R", QByteArray::number(n).constData(), "1", "", "Base", "Position"}));
    EXPECT_EQ(history.size(), 61);
    parse({"R", "6", "78", "", "Base", "Bring water"}); // the 64th newest: still known
    EXPECT_EQ(history.size(), 61);
    parse({"R", "5", "77", "", "Base", "Return to camp"}); // the 65th: forgotten
    EXPECT_EQ(history.size(), 62);
}

TEST_F(Handler, CommandErrors)
{
    connect();
    for (const char *code : {"0", "1", "2", "3", "4", "5", "77", "", "05"})
        parse({"?", code});
    EXPECT_EQ(log.lines, (QStringList{"<ERROR> R72 - Command Rejected", "<ERROR> R72 - No ID",
                                      "<ERROR> R72 - Invalid ID", "<ERROR> R72 - Unknown ID",
                                      "<ERROR> R72 - Network doesn't support file transfer",
                                      "<ERROR> R72 - File data too long", "<ERROR> Err=77", "<ERROR> Err=05"}));
}

TEST_F(Handler, EmergencyFollowsTheR72)
{
    struct Step {
        const char *alarm;
        bool on;
        const char *line;
    };
    const Step steps[] = {
        {"3", false, nullptr}, {"6", true, "<ALERT> Emergency Trigger On"}, {"5", true, nullptr},
        {"3", false, "<ALERT> Emergency Trigger Off"}, {"4", true, "<ALERT> Emergency Trigger On"},
        {"0", false, "<ALERT> Emergency Trigger Off"},
    };
    for (const Step &s : steps) {
        log.lines.clear();
        parse({"n", "14", s.alarm});
        EXPECT_EQ(emergency.emergencyOn, s.on) << s.alarm;
        if (s.line)
            EXPECT_TRUE(log.lines.contains(s.line)) << s.alarm;
        else
            EXPECT_FALSE(log.lines.join(' ').contains("<ALERT>")) << s.alarm;
    }
    EXPECT_TRUE(transport.sent.isEmpty());
}

TEST_F(Handler, EmergencyIsPushedUntilTheR72Agrees)
{
    connect();
    emergency.emergencySynced = false;
    emergency.emergencyOn = true;
    parse({"n", "14", "0"});
    parse({"n", "14", "0"});
    EXPECT_EQ(transport.sent, (QList<QByteArray>{msg::emergencyCommand(true), msg::emergencyCommand(true)}));
    parse({"n", "14", "6"});
    EXPECT_TRUE(emergency.emergencySynced);
    EXPECT_TRUE(events.isEmpty());

    transport.sent.clear();
    emergency.emergencySynced = false;
    emergency.emergencyOn = false;
    parse({"n", "14", "6"});
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::emergencyCommand(false)});
    parse({"n", "14", "3"});
    EXPECT_TRUE(emergency.emergencySynced);

    // A closed link gets nothing.
    emergency.emergencySynced = false;
    emergency.emergencyOn = true;
    transport.open = false;
    transport.sent.clear();
    parse({"n", "14", "0"});
    EXPECT_TRUE(transport.sent.isEmpty());
}

} // namespace
