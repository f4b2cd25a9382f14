// The R72 simulator's engine, checked byte for byte against the unit's wire layouts.
// Packets in the tables are written readably: "^" ESC, "|" SUB, "#" ETX; in expected
// replies "*" stands for any reference number.

#include "QtPrinters.h"
#include "r72sim/Engine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using kavrel::sim::Engine;

namespace {

// Every ^, | and # in the argument is rewritten, so table packets cannot carry those characters as
// data; binary frames are built with frame() and fed unconverted.
QByteArray wireBytes(const QByteArray &readable)
{
    QByteArray b = readable;
    b.replace('^', '\x1B').replace('|', '\x1A').replace('#', '\x03');
    return b;
}

// The inverse mapping, used only to compare and print; a literal ^, | or # in the bytes reads the
// same as its control byte.
QByteArray readable(const QByteArray &bytes)
{
    QByteArray b = bytes;
    b.replace('\x1B', '^').replace('\x1A', '|').replace('\x03', '#');
    return b;
}

// True when `bytes` read as `pattern`, a "*" matching one reference number.
bool matches(const QByteArray &bytes, const QByteArray &pattern)
{
    // Escaping first makes every other pattern character literal; the escaped "*" is then swapped
    // for one to six digits, and the anchored match requires the whole reply to fit. Latin-1 keeps
    // one character per byte.
    QString re = QRegularExpression::escape(QString::fromLatin1(pattern));
    re.replace(QStringLiteral("\\*"), QStringLiteral("\\d{1,6}"));
    return QRegularExpression(QRegularExpression::anchoredPattern(re))
        .match(QString::fromLatin1(readable(bytes)))
        .hasMatch();
}

const QDateTime T0(QDate(2026, 12, 15), QTime(9, 30, 0), Qt::UTC);
constexpr const char *T0Secs = "1166261400"; // T0 counted from 1989-12-31 00:00:00 UTC

// The status reply of an unconfigured engine; the "via Cell One" case shows a space in the network
// name going out as "$".
const QByteArray DefaultStatus = "n|14|0|0|0|0|0|Iridium$SBD|1|2|3#";
const QByteArray DefaultInput = "i|1|0|0|0|0|0|0|0|0|0|0|0|120|330|500|1250#";

// out gathers every byte the engine writes, pieces keeps each write apart for the chunking test,
// and traces collects the engine's log lines.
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

    // Every reply time and GPS timestamp counts from T0, so each test starts there.
    void SetUp() override { sim.advance(T0); }

    QByteArray take()
    {
        const QByteArray o = out;
        out.clear();
        pieces.clear();
        return o;
    }
    // Earlier output is discarded first, so only the answer to these packets comes back; the tests
    // rely on replies being written during feed itself.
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
            // An ASSERT in a helper returns from the helper only, so later commands in the list
            // are skipped but the test body goes on.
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

// Each case gets a fresh engine so commands from one case cannot leak into another. The rows show
// the full poll answered I, G, N in order after one ESC, the alarm code as the status's second
// number, ?|0 for unknown or wrongly cased types and bad emergency values, ?|1 for a missing text
// number and ?|2 for a non-numeric one.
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
        // Clears the output of the setup commands so only the reply to the request is matched.
        out.clear();
        fresh.feed(wireBytes(c.request));
        EXPECT_TRUE(matches(out, c.reply)) << readable(out).toStdString();
    }
}

TEST_F(R72Sim, NormalReplySendsSentAfterTheDelayWithTheQueuedReference)
{
    const QByteArray queued = request("^T|42||||Hi#");
    ASSERT_TRUE(matches(queued, "t|42|*#"));
    // Field 2 of the readable reply is the reference with the trailing # still attached, which
    // chopped removes.
    const QByteArray ref = readable(queued).split('|').at(2).chopped(1);
    // The fifth status number reads 1 while the text waits to be sent.
    EXPECT_EQ(request("^N#"), wireBytes("n|14|0|0|0|1|0|Iridium$SBD|1|2|3#")); // transmitting

    // Byte for byte the first reply, reference included, and the later sent line appears only
    // once.
    EXPECT_EQ(request("^T|42||||Hi#"), queued); // a repeat is queued once
    advanceBy(2800);
    EXPECT_EQ(take(), QByteArray());
    // The sent line comes at exactly 3000 ms after the request, not at 2800.
    advanceBy(200);
    EXPECT_EQ(readable(take()), "s|42|" + ref + "#");
    advanceBy(10000);
    EXPECT_EQ(take(), QByteArray());
    EXPECT_EQ(request("^N#"), wireBytes(DefaultStatus));
}

TEST_F(R72Sim, ReplyDelayAndCancelRuleTheSentResult)
{
    // reply-delay takes seconds: 1 moves the sent line to 1000 ms.
    run({"reply-delay 1"});
    request("^T|5||||a#");
    advanceBy(1000);
    EXPECT_TRUE(matches(take(), "s|5|*#"));

    request("^T|6||||b#");
    // A cancel before the delay ends is answered x and no sent line follows.
    EXPECT_TRUE(matches(request("C|6|#"), "x|6|*#"));
    advanceBy(5000);
    EXPECT_EQ(take(), QByteArray());
}

// An incoming text is pushed unasked, marks the fourth status number as receiving, and is repeated
// every 10 s until an r packet echoes its message number and reference.
TEST_F(R72Sim, IncomingTextRepeatsUntilItsReceipt)
{
    run({"text Ops|Hello there"});
    const QByteArray first = take();
    ASSERT_TRUE(matches(first, "R|1|*||Ops|Hello there#"));
    // Here the reference is followed by another separator, so no chop is needed.
    const QByteArray ref = readable(first).split('|').at(2);
    EXPECT_EQ(request("^N#"), wireBytes("n|14|0|0|1|0|0|Iridium$SBD|1|2|3#")); // receiving

    advanceBy(9800);
    EXPECT_EQ(take(), QByteArray());
    advanceBy(200);
    EXPECT_EQ(take(), first);

    // Appending 9 makes a different reference, which leaves the repetition running.
    EXPECT_EQ(request("^r|1|" + ref + "9#"), QByteArray()); // wrong reference
    advanceBy(10000);
    EXPECT_EQ(take(), first);

    EXPECT_EQ(request("^r|1|" + ref + "#"), QByteArray());
    EXPECT_TRUE(traces.last().contains(QStringLiteral("confirmed")));
    advanceBy(60000);
    EXPECT_EQ(take(), QByteArray());
    EXPECT_EQ(request("^N#"), wireBytes(DefaultStatus));
}

// One engine runs all four commands, so message numbers count 1 to 4. With one "|" the parts are
// sender and body; with more, the second part is the subject and the rest is the body, any further
// "|" kept as a literal byte.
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
        // Five SUBs at most: a body "|" sent as SUB would make six, while readable alone could not
        // tell the two apart.
        EXPECT_LE(sent.count('\x1A'), 5);
    }
}

TEST_F(R72Sim, RepeatIntervalIsAdjustable)
{
    // repeat takes seconds, so the text comes back every 2000 ms instead of every 10 s.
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
    // Silent still counts received packets by type: the request held two N packets and one T.
    EXPECT_EQ(sim.received("N"), 2);
    EXPECT_EQ(sim.received("T"), 1);

    run({"silent off"});
    // The text queued while silent was never confirmed, so the status still shows receiving and
    // the repeats resume.
    EXPECT_EQ(request("^N#"), wireBytes("n|14|0|0|1|0|0|Iridium$SBD|1|2|3#"));
    advanceBy(10000);
    EXPECT_TRUE(matches(take(), "R|1|*|||x#")); // still waiting for its receipt
}

TEST_F(R72Sim, DropLosesTheGivenShareOfPacketsRepeatably)
{
    // A fresh engine seeded per call, fed 400 status polls with no time advancing, recording n for
    // an answer and - for a dropped one.
    const auto answered = [](int percent, quint32 seed) {
        QByteArray answers;
        Engine e([&answers](const QByteArray &b) { answers += b; }, {});
        e.execute(QStringLiteral("seed %1").arg(seed), nullptr);
        e.execute(QStringLiteral("drop %1").arg(percent), nullptr);
        QByteArray pattern;
        for (int i = 0; i < 400; ++i) {
            answers.clear();
            e.feed(wireBytes("^N#"));
            pattern += answers.isEmpty() ? '-' : 'n';
        }
        return pattern;
    };
    EXPECT_EQ(answered(0, 1).count('n'), 400);
    EXPECT_EQ(answered(100, 1).count('n'), 0);
    const QByteArray half = answered(50, 1);
    // 50% of 400 is 200; the bounds allow for chance, while the same seed must give the same
    // pattern and another seed a different one.
    EXPECT_GT(half.count('n'), 140);
    EXPECT_LT(half.count('n'), 260);
    EXPECT_EQ(answered(50, 1), half);
    EXPECT_NE(answered(50, 2), half);
}

TEST_F(R72Sim, ChunkingCutsTheSameBytesIntoSmallWrites)
{
    // The unchunked answer is taken first as the reference; with chunking every write holds 1 to 7
    // bytes and the pieces join to the same bytes.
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
    // Junk comes first, then the request one byte at a time, so the engine has to resynchronise
    // and reassemble across writes; the last case sends a packet without ESC right after an
    // overlong run.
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
    // A thousand ESC bytes before the packet count as one burst and are skipped rather than read
    // as empty packets.
    EXPECT_EQ(request(QByteArray(1000, '^') + "^N#"), wireBytes(DefaultStatus));
    EXPECT_EQ(sim.escBursts(), 1);
    EXPECT_TRUE(traces.contains(QStringLiteral("<- ESC x1000")));

    // 960 ESC bytes with nothing after are only counted once 400 ms of fake time pass.
    sim.feed(QByteArray(960, '\x1B')); // nothing follows: the pause ends it
    advanceBy(400);
    EXPECT_EQ(sim.escBursts(), 2);
    EXPECT_EQ(request("^N#"), wireBytes(DefaultStatus));
}

TEST_F(R72Sim, BinaryFrameIsConsumedByItsLength)
{
    // Bytes 10 to 12 of the payload are ETX, ESC and SUB, which would end or restart a text
    // packet; the status reply after the frame shows it was skipped by its length, not by its
    // content.
    QByteArray payload(300, 'N');
    payload[0] = 2;
    payload[10] = '\x03';
    payload[11] = '\x1B';
    payload[12] = '\x1A';
    // Lead F, SUB, then the length as two little-endian bytes: 300 is 0x2C, 0x01.
    const QByteArray frame = QByteArray("F\x1A") + char(300 & 0xFF) + char(300 >> 8) + payload;
    QByteArray handled;
    sim.setFrameHandler([&handled](const QByteArray &f) { handled = f; });

    take();
    // The first write ends after one length byte, so the engine must hold a half-read length.
    sim.feed(frame.left(3)); // split inside the length field
    sim.feed(frame.mid(3) + wireBytes("^N#"));
    EXPECT_EQ(take(), wireBytes(DefaultStatus));
    // The handler gets the whole frame, header included; the trace names payload byte 0 as its
    // type.
    EXPECT_EQ(handled, frame);
    EXPECT_EQ(sim.framesReceived(), 1);
    EXPECT_TRUE(traces.contains(QStringLiteral("<- F frame type 2 len 300")));
}

TEST_F(R72Sim, GpsMovesAlongHeadingAtSpeed)
{
    run({"pos 0 0", "heading 90", "speed 10"});
    advanceBy(10000);
    // Ten knots for 10 s is about 51 m due east, about 0.00046 degrees at the equator, shown as
    // 46, the same hundred-thousandths of a degree as the default 5076000.
    EXPECT_EQ(readable(request("^G#")), "g|1|1166261410|1|0|46|90|10|12|9|0|0|0|0#");

    run({"gps off"});
    advanceBy(10000);
    // With GPS off, the first, third and ninth numbers read 0 and the position stops, while the
    // time keeps counting.
    EXPECT_EQ(readable(request("^G#")), "g|0|1166261420|0|0|46|90|10|12|0|0|0|0|0#");
}

TEST_F(R72Sim, BuiltInTrackChangesHeadingAndSpeed)
{
    const int heading = sim.gps().heading();
    const double speed = sim.gps().speedKnots();
    // Ten minutes on the built-in track must change heading and speed while staying within 0.05
    // degrees of 50.77, -1.28.
    advanceBy(10 * 60 * 1000);
    EXPECT_NE(sim.gps().heading(), heading);
    EXPECT_NE(sim.gps().speedKnots(), speed);
    EXPECT_NEAR(sim.gps().latitude(), 50.77, 0.05);
    EXPECT_NEAR(sim.gps().longitude(), -1.28, 0.05);
}

TEST_F(R72Sim, BadCommandsAreRefusedWithAReason)
{
    // Each line is wrong in one way: an unknown word, a missing or unparsable argument, or a value
    // out of range such as repeat 0, drop 101 or pos 91.
    for (const char *line : {"bogus", "net", "net x", "alarm up", "ack maybe", "battery -1", "gps maybe",
                             "reply fast", "reply-delay soon", "text", "repeat 0", "drop 101", "chunk 1",
                             "silent yes", "pos 91 0", "detail 1 2", "quit", "file-drop 101",
                             "file-corrupt x", "file-noack maybe", "file-restart now", "file-restart-at 0"}) {
        SCOPED_TRACE(line);
        QString reply;
        EXPECT_FALSE(sim.execute(QString::fromLatin1(line), &reply));
        EXPECT_FALSE(reply.isEmpty());
    }
}

// File transfer frames, built here byte by byte so that the unit's decoder is checked
// against the wire layouts rather than against itself.

quint16 bitwiseCrc(const QByteArray &bytes)
{
    // A bit-at-a-time reference: start 0x1D0F, polynomial 0x1021, most significant bit first, no
    // reflection and no final XOR; each step shifts left and XORs the polynomial when the bit
    // leaving the top differs from the data bit.
    quint16 crc = 0x1D0F;
    for (char c : bytes)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 15) ^ (uchar(c) >> bit)) & 1;
            crc = quint16(crc << 1) ^ (top ? 0x1021 : 0);
        }
    return crc;
}

// The low `bytes` bytes of v, least significant first; higher bytes are dropped, so le(300, 2) is
// 0x2C 0x01.
QByteArray le(qint64 v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// Every frame here has the same header: a lead byte, SUB and the payload length in two
// little-endian bytes, four bytes before the payload.
QByteArray frame(char lead, const QByteArray &payload)
{
    return QByteArray(1, lead) + '\x1A' + le(payload.size(), 2) + payload;
}

// Every byte value in each 256-byte block, and no two 1024-byte chunks alike.
QByteArray content(qint64 size)
{
    QByteArray b(size, 0);
    // 7 is odd, so i*7 walks through all 256 values within a block; adding i/256 shifts each block
    // so 1024-byte chunks differ.
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 256) & 0xFF);
    return b;
}

QByteArray fileStart(int number, qint64 size, const QByteArray &name = "a.bin")
{
    // Payload: type 1, file number, size in three bytes, then the name ended by NUL.
    return frame('F', QByteArray(1, 1) + char(number) + le(size, 3) + name + '\0');
}

enum class Damage { None, Crc, LengthField };

QByteArray fileData(int number, qint64 pos, qint64 len, Damage damage = Damage::None)
{
    // Positions count from 1: bytes pos to pos+len-1 of content. The CRC goes high byte first,
    // unlike the little-endian fields; Crc damage flips one CRC bit and LengthField damage claims
    // a byte that is not there.
    const QByteArray data = content(pos - 1 + len).mid(pos - 1);
    const quint16 crc = bitwiseCrc(data) ^ (damage == Damage::Crc ? 0x0100 : 0);
    const qint64 lenField = len + (damage == Damage::LengthField ? 1 : 0);
    return frame('F', QByteArray(1, 2) + char(number) + le(pos, 3) + le(lenField, 2) + data
                          + char(crc >> 8) + char(crc & 0xFF));
}

QByteArray ack(int number, qint64 count)
{
    // The short acknowledgement, type 3: file number and the count of bytes held, nine bytes in
    // all.
    return frame('f', QByteArray(1, 3) + char(number) + le(count, 3));
}

QByteArray ack(int number, qint64 count, qint64 resendPos, qint64 resendCount)
{
    // The long form adds the first missing position and how many bytes to resend, fifteen bytes in
    // all.
    return frame('f', QByteArray(1, 3) + char(number) + le(count, 3) + le(resendPos, 3) + le(resendCount, 3));
}

QByteArray restart(int number)
{
    // Type 4 with the file number tells the sender to start over.
    return frame('f', QByteArray(1, 4) + char(number));
}

// One step of a transfer: a frame from the program, or a command; then what the unit says.
struct FileStep {
    QByteArray frame;
    QString command;
    QByteArray reply;
};
FileStep send(const QByteArray &frame, const QByteArray &reply) { return {frame, {}, reply}; }
FileStep command(const QString &line, const QByteArray &reply) { return {{}, line, reply}; }

class R72SimFiles : public R72Sim {
protected:
    // Feeds raw bytes: binary frames contain ^, | and # values that wireBytes would rewrite.
    QByteArray exchange(const QByteArray &bytes)
    {
        take();
        sim.feed(bytes);
        return take();
    }
};

TEST_F(R72SimFiles, CrcIsAugCcitt)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("123456789"), content(1024)})
        EXPECT_EQ(kavrel::sim::wire::crc16(bytes), bitwiseCrc(bytes)) << bytes.size();
    // 0xE5CC for 123456789 and 0x1D0F for no input pin the reference itself to the AUG-CCITT check
    // values.
    EXPECT_EQ(bitwiseCrc("123456789"), 0xE5CC);
    EXPECT_EQ(bitwiseCrc({}), 0x1D0F);
}

TEST_F(R72SimFiles, AnswersEachFrameWithTheCountHeldAndAnyMissingRange)
{
    struct Case {
        const char *name;
        std::vector<FileStep> steps;
        qint64 held;
    };
    // The gap case shows out-of-order data is not kept: once 1025 is filled the count is 2048 and
    // 2049..3072 is asked for again. An empty frame past the end asks for the 976 bytes from 1025
    // to 2000. Frames before any start, for another file, with a wrong length, past the end, at
    // position 0, truncated or of unknown type get no answer.
    const std::vector<Case> cases = {
        {"in order: short acks with growing counts",
         {send(fileStart(5, 3000), ack(5, 0)), send(fileData(5, 1, 1024), ack(5, 1024)),
          send(fileData(5, 1025, 1024), ack(5, 2048)), send(fileData(5, 2049, 952), ack(5, 3000))},
         3000},
        {"gap: asks from the first missing byte to the frame's end, until it is filled",
         {send(fileStart(5, 4000), ack(5, 0)), send(fileData(5, 1, 1024), ack(5, 1024)),
          send(fileData(5, 2049, 1024), ack(5, 1024, 1025, 2048)),
          send(fileData(5, 1025, 1024), ack(5, 2048, 2049, 1024)),
          send(fileData(5, 2049, 1024), ack(5, 3072))},
         3072},
        {"bad CRC: not kept, asked for again",
         {send(fileStart(7, 2000), ack(7, 0)), send(fileData(7, 1, 1024, Damage::Crc), ack(7, 0, 1, 1024)),
          send(fileData(7, 1, 1024), ack(7, 1024))},
         1024},
        {"overlap keeps the new tail; a duplicate changes nothing",
         {send(fileStart(5, 3000), ack(5, 0)), send(fileData(5, 1, 1024), ack(5, 1024)),
          send(fileData(5, 513, 1024), ack(5, 1536)), send(fileData(5, 1, 1024), ack(5, 1536))},
         1536},
        {"an empty frame past the end reveals a lost last chunk",
         {send(fileStart(5, 2000), ack(5, 0)), send(fileData(5, 1, 1024), ack(5, 1024)),
          send(fileData(5, 2001, 0), ack(5, 1024, 1025, 976))},
         1024},
        {"unusable frames get no answer",
         {send(fileData(5, 1, 10), ""), send(fileStart(5, 2000), ack(5, 0)), send(fileData(6, 1, 10), ""),
          send(fileData(5, 1, 10, Damage::LengthField), ""), send(fileData(5, 1995, 10), ""),
          send(fileData(5, 0, 10), ""), send(frame('F', "\x02\x05"), ""), send(frame('F', "\x09\x05"), "")},
         0},
        {"a repeated File start resets",
         {send(fileStart(5, 3000), ack(5, 0)), send(fileData(5, 1, 1024), ack(5, 1024)),
          send(fileStart(5, 3000), ack(5, 0)), send(fileData(5, 1025, 1024), ack(5, 0, 1, 2048))},
         0},
        {"a new file number replaces the old file",
         {send(fileStart(5, 3000), ack(5, 0)), send(fileData(5, 1, 1024), ack(5, 1024)),
          send(fileStart(6, 2000), ack(6, 0)), send(fileData(5, 1025, 1024), ""), send(fileData(6, 1, 1024), ack(6, 1024))},
         1024},
        {"file-noack: kept, never answered",
         {command("file-noack on", ""), send(fileStart(5, 2000), ""), send(fileData(5, 1, 1024), ""),
          command("file-noack off", ""), send(fileData(5, 1025, 10), ack(5, 1034))},
         1034},
        {"file-drop 100: as if never sent",
         {command("file-drop 100", ""), send(fileStart(5, 2000), ack(5, 0)), send(fileData(5, 1, 1024), "")},
         0},
        {"file-corrupt 100: every chunk fails its CRC",
         {command("file-corrupt 100", ""), send(fileStart(5, 2000), ack(5, 0)),
          send(fileData(5, 1, 1024), ack(5, 0, 1, 1024))},
         0},
        {"file-restart now, and file-restart-at once the count is reached",
         {command("file-restart", restart(0)), command("file-restart-at 1024", ""), send(fileStart(5, 3000), ack(5, 0)),
          send(fileData(5, 1, 1000), ack(5, 1000)), send(fileData(5, 1001, 24), ack(5, 1024) + restart(5)),
          send(fileData(5, 1025, 24), ack(5, 1048))},
         1048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, never advanced, so only frames and commands drive it.
        Engine unit([this](const QByteArray &b) { out += b; }, {});
        int starts = 0;
        int data = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const FileStep &step = c.steps[i];
            SCOPED_TRACE(i);
            out.clear();
            if (step.command.isEmpty()) {
                unit.feed(step.frame);
                // Byte 4 is the payload's type, after lead, SUB and two length bytes; every start
                // and data frame fed is counted, unusable and dropped ones too, and the engine's
                // counters must agree.
                const char type = step.frame.at(4);
                starts += type == 1;
                data += type == 2;
            } else {
                ASSERT_TRUE(unit.execute(step.command, nullptr)) << step.command.toStdString();
            }
            // Comparing hex makes a failing binary reply printable.
            EXPECT_EQ(out.toHex(' '), step.reply.toHex(' '));
        }
        EXPECT_EQ(unit.files().held(), c.held);
        EXPECT_EQ(unit.files().startsReceived(), starts);
        EXPECT_EQ(unit.files().dataFramesReceived(), data);
    }
}

TEST_F(R72SimFiles, CompletedFileIsWrittenWholeInsideTheReceiveFolder)
{
    struct Case {
        QByteArray announced;
        QString written;
        qint64 size;
    };
    const std::vector<Case> cases = {
        {"report.bin", "report.bin", 2500},
        {"../x", "x", 1},
        {"a/b\\c.bin", "c.bin", 1024},
        {"..", "file-9", 300},
        {"", "file-9", 0},
        {"dir/", "file-9", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.announced.toStdString());
        QTemporaryDir root;
        const QString folder = root.filePath("in");
        sim.setReceiveDir(folder);
        traces.clear();
        take();
        QByteArray sent = fileStart(9, c.size, c.announced);
        // Chunks of 1024 with a shorter last one of c.size - pos + 1 bytes; a size of 0 sends only
        // the start.
        for (qint64 pos = 1; pos <= c.size; pos += 1024)
            sent += fileData(9, pos, std::min<qint64>(1024, c.size - pos + 1));
        for (char b : sent) // split everywhere
            sim.feed(QByteArray(1, b));
        EXPECT_TRUE(take().endsWith(ack(9, c.size)));
        ASSERT_TRUE(sim.files().complete());

        QFile file(QDir(folder).filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content(c.size));
        // The receive folder is created, and nothing else, not even a hidden temporary file, is
        // left in it or beside it.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"in"});
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{c.written});
        ASSERT_TRUE(sim.files().lastFile());
        // lastFile keeps the name as announced, not as written.
        EXPECT_EQ(sim.files().lastFile()->name, QString::fromLatin1(c.announced));
        EXPECT_EQ(sim.files().lastFile()->bytes, content(c.size));
        EXPECT_TRUE(traces.contains(QStringLiteral("   file '%1' complete: %2 bytes -> %3")
                                        .arg(QString::fromLatin1(c.announced))
                                        .arg(c.size)
                                        .arg(file.fileName())));

        EXPECT_EQ(exchange(fileData(9, c.size + 1, 0)), ack(9, c.size)); // the final count again
    }
}

TEST_F(R72SimFiles, WithoutAFolderTheFileStaysInMemoryAndStatusShowsTheState)
{
    // The frame at 1125 leaves a gap, and the status reports it from the first missing byte to
    // that frame's end, 1025..1134.
    exchange(fileStart(3, 2000, "log.txt") + fileData(3, 1, 1024) + fileData(3, 1025 + 100, 10));
    QString status;
    ASSERT_TRUE(sim.execute("status", &status));
    EXPECT_TRUE(status.contains("file 3 'log.txt', 1024 of 2000 bytes held, missing 1025..1134, receiving"))
        << status.toStdString();

    // 976 bytes from 1025 reach 2000 and complete the file; with no folder set the path stays
    // empty.
    exchange(fileData(3, 1025, 976));
    ASSERT_TRUE(sim.files().complete());
    EXPECT_EQ(sim.files().lastFile()->bytes, content(2000));
    EXPECT_TRUE(sim.files().lastFile()->path.isEmpty());
    EXPECT_TRUE(traces.contains("   file 'log.txt' complete: 2000 bytes (kept in memory)"));
}

TEST_F(R72SimFiles, DropAndCorruptTakeTheirShareRepeatablyBySeed)
{
    // Per round a fresh start and one byte: '-' lost, 'k' kept, 'c' failed its CRC.
    const auto rounds = [](const QString &fault, quint32 seed) {
        QByteArray answers;
        Engine e([&answers](const QByteArray &b) { answers += b; }, {});
        e.execute(QStringLiteral("seed %1").arg(seed), nullptr);
        e.execute(fault, nullptr);
        QByteArray pattern;
        for (int i = 0; i < 300; ++i) {
            answers.clear();
            e.feed(fileStart(1, 10) + fileData(1, 1, 1));
            // Skips the start's own acknowledgement, so only the answer to the one data byte is
            // classified.
            const QByteArray answer = answers.mid(ack(1, 0).size());
            pattern += answer.isEmpty() ? '-' : answer == ack(1, 1) ? 'k' : answer == ack(1, 0, 1, 1) ? 'c' : '?';
        }
        return pattern;
    };
    for (const auto &[fault, mark] : {std::pair{"file-drop 40", '-'}, std::pair{"file-corrupt 40", 'c'}}) {
        SCOPED_TRACE(fault);
        const QByteArray p = rounds(fault, 1);
        EXPECT_EQ(p.count(mark) + p.count('k'), p.size());
        // 40% of 300 rounds is 120; the bounds leave room for chance.
        EXPECT_GT(p.count(mark), 80);
        EXPECT_LT(p.count(mark), 160);
        EXPECT_EQ(rounds(fault, 1), p);
        EXPECT_NE(rounds(fault, 2), p);
    }
}

// A sender that follows the acknowledgements the way the program does: File start every
// 5 s until count 0, a chunk a second, requested ranges first, back to the first missing
// byte after 3 s without progress, a File restart starts over, six frames without
// progress end it.
TEST_F(R72SimFiles, TransferConvergesThroughFaults)
{
    const std::vector<std::pair<const char *, QStringList>> cases = {
        {"clean", {}},
        {"data frames lost", {"file-drop 25"}},
        {"data frames corrupt", {"file-corrupt 25"}},
        {"acknowledgements lost", {"drop 25"}},
        {"restart midway", {"file-restart-at 15000"}},
        {"everything", {"file-drop 15", "file-corrupt 15", "drop 15", "file-restart-at 20000"}},
    };
    const qint64 size = 30000;
    const QByteArray file = content(size);
    for (const auto &[name, commands] : cases) {
        SCOPED_TRACE(name);
        QByteArray replies;
        Engine unit([&replies](const QByteArray &b) { replies += b; }, {});
        for (const QString &c : commands)
            ASSERT_TRUE(unit.execute(c, nullptr)) << c.toStdString();
        // nextPos 0 means the start is not yet acknowledged; acked is the highest count seen,
        // resendPos and resendCount a range asked for, lastProgress the time of the last progress,
        // due the next send time, attempts the frames sent since progress.
        qint64 nextPos = 0, acked = 0, resendPos = 0, resendCount = 0, lastProgress = 0, due = 0;
        int attempts = 0;
        bool done = false;
        for (qint64 now = 0; !done && now < 600000; now += 200) {
            unit.advance(T0.addMSecs(now));
            if (now < due)
                continue;
            // Checked before each send, so a sixth frame without progress fails the case.
            ASSERT_LE(attempts, 5) << "the sender gives up at " << now << " ms";
            if (nextPos == 0) {
                unit.feed(fileStart(1, size));
                acked = resendPos = 0;
                lastProgress = now;
            } else if (resendPos >= 1) {
                // A requested range goes out 1024 bytes at a time until it is used up.
                const qint64 len = std::min<qint64>(resendCount, 1024);
                unit.feed(fileData(1, resendPos, len));
                if (resendCount <= 1024) {
                    resendPos = 0;
                } else {
                    resendPos += 1024;
                    resendCount -= 1024;
                }
            } else {
                // Three seconds without progress rewind to the byte after the acknowledged count.
                if (now - lastProgress >= 3000) {
                    lastProgress = now;
                    nextPos = acked + 1;
                }
                // Clamped at 0, so past the end the sender sends an empty frame, which makes the
                // unit name a lost last chunk.
                const qint64 len = std::clamp<qint64>(size - nextPos + 1, 0, 1024);
                unit.feed(fileData(1, nextPos, len));
                nextPos += len;
            }
            ++attempts;
            // One second between frames while inside the file, five seconds while waiting for the
            // start or after the end.
            due = now + (nextPos >= 1 && nextPos <= size ? 1000 : 5000);

            while (replies.size() >= 4) {
                // Cuts one frame off the reply stream by its little-endian length in bytes 2 and
                // 3.
                const QByteArray f = replies.left(4 + (uchar(replies.at(2)) | uchar(replies.at(3)) << 8));
                replies.remove(0, f.size());
                const auto at = [&f](int i) {
                    return qint64(uchar(f.at(i)) | uchar(f.at(i + 1)) << 8 | uchar(f.at(i + 2)) << 16);
                };
                if (f.at(4) == 4) {
                    nextPos = 0;
                    continue;
                }
                // The count sits after lead, SUB, length, type and number, at offset 6.
                const qint64 count = at(6);
                if (count > acked) {
                    acked = count;
                    lastProgress = now;
                    attempts = 0;
                    if (nextPos < acked)
                        nextPos = acked + 1;
                }
                // A short acknowledgement means nothing is missing; a long one with a new range
                // replaces the pending resend and counts as progress.
                if (f.size() != 15) {
                    resendPos = 0;
                } else if (at(9) != resendPos || at(12) != resendCount) {
                    resendPos = at(9);
                    resendCount = at(12);
                    lastProgress = now;
                    attempts = 0;
                }
                // Count 0 answering a start lets data begin at byte 1.
                if (nextPos == 0 && count == 0) {
                    nextPos = 1;
                    lastProgress = now;
                }
                // Done only when every byte is acknowledged and no resend is pending.
                done = acked == size && resendPos == 0;
            }
        }
        EXPECT_TRUE(done);
        ASSERT_TRUE(unit.files().lastFile());
        // The bytes held must equal the sent content, whatever faults were injected.
        EXPECT_EQ(unit.files().lastFile()->bytes, file);
    }
}

} // namespace
