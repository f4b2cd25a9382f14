// The R72 simulator's engine, checked byte for byte against the unit's wire layouts.
// Packets in the tables are written readably: "^" ESC, "|" SUB, "#" ETX; in expected
// replies "*" stands for any reference number.

#include "QtPrinters.h"
#include "r72sim/Engine.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <vector>

using kavrel::sim::Engine;

namespace {

QByteArray wireBytes(const QByteArray &readable)
{
    QByteArray b = readable;
    b.replace('^', '\x1B').replace('|', '\x1A').replace('#', '\x03');
    return b;
}

QByteArray readable(const QByteArray &bytes)
{
    QByteArray b = bytes;
    b.replace('\x1B', '^').replace('\x1A', '|').replace('\x03', '#');
    return b;
}

// True when `bytes` read as `pattern`, a "*" matching one reference number.
bool matches(const QByteArray &bytes, const QByteArray &pattern)
{
    QString re = QRegularExpression::escape(QString::fromLatin1(pattern));
    re.replace(QStringLiteral("\\*"), QStringLiteral("\\d{1,6}"));
    return QRegularExpression(QRegularExpression::anchoredPattern(re))
        .match(QString::fromLatin1(readable(bytes)))
        .hasMatch();
}

const QDateTime T0(QDate(2026, 12, 15), QTime(9, 30, 0), Qt::UTC);
constexpr const char *T0Secs = "1166261400"; // T0 counted from 1989-12-31 00:00:00 UTC

const QByteArray DefaultStatus = "n|14|0|0|0|0|0|Iridium$SBD|1|2|3#";
const QByteArray DefaultInput = "i|1|0|0|0|0|0|0|0|0|0|0|0|120|330|500|1250#";

class R72Sim : public ::testing::Test {
protected:
    QByteArray out;
    std::vector<QByteArray> pieces;
    QStringList traces;
    qint64 elapsed = 0;
    Engine sim{[this](const QByteArray &b) {
                   out += b;
                   pieces.push_back(b);
               },
               [this](const QString &l) { traces << l; }};

    void SetUp() override { sim.advance(T0); }

    QByteArray take()
    {
        const QByteArray o = out;
        out.clear();
        pieces.clear();
        return o;
    }
    QByteArray request(const QByteArray &readablePackets)
    {
        take();
        sim.feed(wireBytes(readablePackets));
        return take();
    }
    // Moves fake time on in the program's 200 ms steps.
    void advanceBy(qint64 ms)
    {
        for (qint64 end = elapsed + ms; elapsed < end;) {
            elapsed = std::min(end, elapsed + 200);
            sim.advance(T0.addMSecs(elapsed));
        }
    }
    void run(const QStringList &commands)
    {
        for (const QString &c : commands) {
            QString reply;
            ASSERT_TRUE(sim.execute(c, &reply)) << c.toStdString() << ": " << reply.toStdString();
        }
    }
};

struct ReplyCase {
    const char *name;
    QStringList commands;
    QByteArray request;
    QByteArray reply; // pattern
};

TEST_F(R72Sim, AnswersEachRequestWithTheUnitsBytes)
{
    const std::vector<ReplyCase> cases = {
        {"status poll", {}, "^N#", DefaultStatus},
        {"full poll, answered in order", {}, "^I#G#N#",
         DefaultInput + "g|1|" + T0Secs + "|1|5076000|-129000|342|12|12|9|0|0|0|0#" + DefaultStatus},
        {"status as set", {"net 11", "alarm silence", "ack on", "buffer 4", "via Cell One", "detail 7 8 9"},
         "^N#", "n|11|5|5|0|0|4|Cell$One|7|8|9#"},
        {"blank network name", {"via"}, "^N#", "n|14|0|0|0|0|0||1|2|3#"},
        {"battery in hundredths", {"battery 11.87"}, "^I#", "i|1|0|0|0|0|0|0|0|0|0|0|0|120|330|500|1187#"},
        {"gps off", {"gps off"}, "^G#", QByteArray("g|0|") + T0Secs + "|0|5076000|-129000|342|12|12|0|0|0|0|0#"},
        {"text, normal", {}, "^T|42||||Hi#", "t|42|*#"},
        {"text, reject", {"reply reject"}, "^T|42||||Hi#", "x|42|*#"},
        {"text, retry", {"reply retry"}, "^T|42||||Hi#", "e|42|*#"},
        {"text, silent", {"reply silent"}, "^T|42||||Hi#", ""},
        {"text without number", {}, "^T|||||Hi#", "?|1#"},
        {"text with bad number", {}, "^T|4x||||Hi#", "?|2#"},
        {"cancel, no ESC", {}, "C|42|#", "x|42|*#"},
        {"emergency on", {}, "^A|6#^N#", "n|14|6|0|0|0|0|Iridium$SBD|1|2|3#"},
        {"emergency off cancels an alarm", {"alarm raise"}, "^A|0#^N#", "n|14|3|0|0|0|0|Iridium$SBD|1|2|3#"},
        {"emergency off when cancelled", {"alarm cancel"}, "^A|0#^N#", DefaultStatus},
        {"emergency with other value", {}, "^A|4#", "?|0#"},
        {"unknown type", {}, "^Z|1#", "?|0#"},
        {"type letters are case-sensitive", {}, "^g#", "?|0#"},
        {"two requests in one piece", {}, "^N#^T|7||||x#", DefaultStatus + "t|7|*#"},
        {"empty packet", {}, "^#", ""},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Engine fresh([this](const QByteArray &b) { out += b; }, {});
        fresh.advance(T0);
        for (const QString &cmd : c.commands)
            ASSERT_TRUE(fresh.execute(cmd, nullptr)) << cmd.toStdString();
        out.clear();
        fresh.feed(wireBytes(c.request));
        EXPECT_TRUE(matches(out, c.reply)) << readable(out).toStdString();
    }
}

TEST_F(R72Sim, NormalReplySendsSentAfterTheDelayWithTheQueuedReference)
{
    const QByteArray queued = request("^T|42||||Hi#");
    ASSERT_TRUE(matches(queued, "t|42|*#"));
    const QByteArray ref = readable(queued).split('|').at(2).chopped(1);
    EXPECT_EQ(request("^N#"), wireBytes("n|14|0|0|0|1|0|Iridium$SBD|1|2|3#")); // transmitting

    EXPECT_EQ(request("^T|42||||Hi#"), queued); // a repeat is queued once
    advanceBy(2800);
    EXPECT_EQ(take(), QByteArray());
    advanceBy(200);
    EXPECT_EQ(readable(take()), "s|42|" + ref + "#");
    advanceBy(10000);
    EXPECT_EQ(take(), QByteArray());
    EXPECT_EQ(request("^N#"), wireBytes(DefaultStatus));
}

TEST_F(R72Sim, ReplyDelayAndCancelRuleTheSentResult)
{
    run({"reply-delay 1"});
    request("^T|5||||a#");
    advanceBy(1000);
    EXPECT_TRUE(matches(take(), "s|5|*#"));

    request("^T|6||||b#");
    EXPECT_TRUE(matches(request("C|6|#"), "x|6|*#"));
    advanceBy(5000);
    EXPECT_EQ(take(), QByteArray());
}

TEST_F(R72Sim, IncomingTextRepeatsUntilItsReceipt)
{
    run({"text Ops|Hello there"});
    const QByteArray first = take();
    ASSERT_TRUE(matches(first, "R|1|*||Ops|Hello there#"));
    const QByteArray ref = readable(first).split('|').at(2);
    EXPECT_EQ(request("^N#"), wireBytes("n|14|0|0|1|0|0|Iridium$SBD|1|2|3#")); // receiving

    advanceBy(9800);
    EXPECT_EQ(take(), QByteArray());
    advanceBy(200);
    EXPECT_EQ(take(), first);

    EXPECT_EQ(request("^r|1|" + ref + "9#"), QByteArray()); // wrong reference
    advanceBy(10000);
    EXPECT_EQ(take(), first);

    EXPECT_EQ(request("^r|1|" + ref + "#"), QByteArray());
    EXPECT_TRUE(traces.last().contains(QStringLiteral("confirmed")));
    advanceBy(60000);
    EXPECT_EQ(take(), QByteArray());
    EXPECT_EQ(request("^N#"), wireBytes(DefaultStatus));
}

TEST_F(R72Sim, TextCommandFillsNumberFirstLineAndSender)
{
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {"text Hi", "R|1|*|||Hi#"},
        {"text Ops|Hi", "R|2|*||Ops|Hi#"},
        {"text Ops|Subject|Hi|there", "R|3|*|Subject|Ops|Hi|there#"},
        {"text |Subject|Hi", "R|4|*|Subject||Hi#"},
    };
    for (const auto &[command, packet] : cases) {
        SCOPED_TRACE(command.toStdString());
        run({command});
        const QByteArray sent = take();
        // "|" in a body is the command's separator, never a SUB on the wire.
        EXPECT_TRUE(matches(sent, packet)) << readable(sent).toStdString();
        EXPECT_LE(sent.count('\x1A'), 5);
    }
}

TEST_F(R72Sim, RepeatIntervalIsAdjustable)
{
    run({"repeat 2", "text x"});
    const QByteArray first = take();
    advanceBy(2000);
    EXPECT_EQ(take(), first);
    advanceBy(2000);
    EXPECT_EQ(take(), first);
}

TEST_F(R72Sim, SilentUnitHearsButDoesNotAnswer)
{
    run({"silent on"});
    EXPECT_EQ(request("^N#^I#G#N#^T|1||||x#"), QByteArray());
    run({"text x"});
    advanceBy(20000);
    EXPECT_EQ(take(), QByteArray());
    EXPECT_EQ(sim.received("N"), 2);
    EXPECT_EQ(sim.received("T"), 1);

    run({"silent off"});
    EXPECT_EQ(request("^N#"), wireBytes("n|14|0|0|1|0|0|Iridium$SBD|1|2|3#"));
    advanceBy(10000);
    EXPECT_TRUE(matches(take(), "R|1|*|||x#")); // still waiting for its receipt
}

TEST_F(R72Sim, DropLosesTheGivenShareOfPacketsRepeatably)
{
    const auto answered = [](int percent, quint32 seed) {
        QByteArray out;
        Engine e([&out](const QByteArray &b) { out += b; }, {});
        e.execute(QStringLiteral("seed %1").arg(seed), nullptr);
        e.execute(QStringLiteral("drop %1").arg(percent), nullptr);
        QByteArray pattern;
        for (int i = 0; i < 400; ++i) {
            out.clear();
            e.feed(wireBytes("^N#"));
            pattern += out.isEmpty() ? '-' : 'n';
        }
        return pattern;
    };
    EXPECT_EQ(answered(0, 1).count('n'), 400);
    EXPECT_EQ(answered(100, 1).count('n'), 0);
    const QByteArray half = answered(50, 1);
    EXPECT_GT(half.count('n'), 140);
    EXPECT_LT(half.count('n'), 260);
    EXPECT_EQ(answered(50, 1), half);
    EXPECT_NE(answered(50, 2), half);
}

TEST_F(R72Sim, ChunkingCutsTheSameBytesIntoSmallWrites)
{
    const QByteArray whole = request("^I#G#N#");
    run({"chunk on"});
    take();
    sim.feed(wireBytes("^I#G#N#"));
    EXPECT_GT(pieces.size(), 3u);
    QByteArray joined;
    for (const QByteArray &p : pieces) {
        EXPECT_GE(p.size(), 1);
        EXPECT_LE(p.size(), 7);
        joined += p;
    }
    EXPECT_EQ(readable(joined), readable(whole));
}

TEST_F(R72Sim, GarbageAndSplitInputDoNotDesync)
{
    struct Case {
        const char *name;
        QByteArray junk;
        QByteArray request;
        QByteArray reply;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "^N#", DefaultStatus},
        {"text without end", "hello R72", "^N#", DefaultStatus},
        {"stray separators", "\x1A\x1A\x01\x02", "^N#", DefaultStatus},
        {"ESC inside a packet", "\x1BT\x1A", "^N#", DefaultStatus},
        {"overlong packet", QByteArray(20001, 'a'), "^N#", DefaultStatus},
        {"overlong packet, then one without ESC", QByteArray(10001, 'a'), "C|42|#", "x|42|*#"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        take();
        sim.feed(c.junk);
        for (char b : wireBytes(c.request))
            sim.feed(QByteArray(1, b));
        const QByteArray got = take();
        EXPECT_TRUE(matches(got, c.reply)) << readable(got).toStdString();
    }
}

TEST_F(R72Sim, EscBurstIsSkippedAndCounted)
{
    EXPECT_EQ(request(QByteArray(1000, '^') + "^N#"), wireBytes(DefaultStatus));
    EXPECT_EQ(sim.escBursts(), 1);
    EXPECT_TRUE(traces.contains(QStringLiteral("<- ESC x1000")));

    sim.feed(QByteArray(960, '\x1B')); // nothing follows: the pause ends it
    advanceBy(400);
    EXPECT_EQ(sim.escBursts(), 2);
    EXPECT_EQ(request("^N#"), wireBytes(DefaultStatus));
}

TEST_F(R72Sim, BinaryFrameIsConsumedByItsLength)
{
    QByteArray payload(300, 'N');
    payload[0] = 2;
    payload[10] = '\x03';
    payload[11] = '\x1B';
    payload[12] = '\x1A';
    const QByteArray frame = QByteArray("F\x1A") + char(300 & 0xFF) + char(300 >> 8) + payload;
    QByteArray handled;
    sim.setFrameHandler([&handled](const QByteArray &f) { handled = f; });

    take();
    sim.feed(frame.left(3)); // split inside the length field
    sim.feed(frame.mid(3) + wireBytes("^N#"));
    EXPECT_EQ(take(), wireBytes(DefaultStatus));
    EXPECT_EQ(handled, frame);
    EXPECT_EQ(sim.framesReceived(), 1);
    EXPECT_TRUE(traces.contains(QStringLiteral("<- F frame type 2 len 300")));
}

TEST_F(R72Sim, GpsMovesAlongHeadingAtSpeed)
{
    run({"pos 0 0", "heading 90", "speed 10"});
    advanceBy(10000);
    EXPECT_EQ(readable(request("^G#")), "g|1|1166261410|1|0|46|90|10|12|9|0|0|0|0#");

    run({"gps off"});
    advanceBy(10000);
    EXPECT_EQ(readable(request("^G#")), "g|0|1166261420|0|0|46|90|10|12|0|0|0|0|0#");
}

TEST_F(R72Sim, BuiltInTrackChangesHeadingAndSpeed)
{
    const int heading = sim.gps().heading();
    const double speed = sim.gps().speedKnots();
    advanceBy(10 * 60 * 1000);
    EXPECT_NE(sim.gps().heading(), heading);
    EXPECT_NE(sim.gps().speedKnots(), speed);
    EXPECT_NEAR(sim.gps().latitude(), 50.77, 0.05);
    EXPECT_NEAR(sim.gps().longitude(), -1.28, 0.05);
}

TEST_F(R72Sim, BadCommandsAreRefusedWithAReason)
{
    for (const char *line : {"bogus", "net", "net x", "alarm up", "ack maybe", "battery -1", "gps maybe",
                             "reply fast", "reply-delay soon", "text", "repeat 0", "drop 101", "chunk 1",
                             "silent yes", "pos 91 0", "detail 1 2", "quit"}) {
        SCOPED_TRACE(line);
        QString reply;
        EXPECT_FALSE(sim.execute(QString::fromLatin1(line), &reply));
        EXPECT_FALSE(reply.isEmpty());
    }
}

} // namespace
