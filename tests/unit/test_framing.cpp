/*
 * Checks that PacketAssembler splits a byte stream into text packets ended by \x03 and "f" frames
 * that carry their own length, however the reads are cut. The fixture puts every packet in
 * `packets`, every log line in `log` and every frame event in the Recorder. feedSplit replays one
 * input cut at chosen offsets. Tests cover every cut point, mixed reads, other frame types, short
 * frames, overlong text, a frame announcing the largest length, and the CRC-16 helpers.
 */
#include "Fakes.h"
#include "Framing.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

struct Recorder : FileFrameReceiver {
    QList<FileAck> acks;
    int restarts = 0;
    void fileAcknowledged(const FileAck &a) override { acks << a; }
    void fileRestart() override { ++restarts; }
};

class Assembler : public ::testing::Test {
protected:
    QList<QByteArray> packets;
    test::LogLines log;
    Recorder files;
    // Declared after packets, log and files, which members are built first, so the callbacks and
    // log.fn() refer to live objects when rx is constructed.
    PacketAssembler rx{[this](QByteArrayView p) { packets << p.toByteArray(); }, log.fn()};
    void SetUp() override { rx.setFileReceiver(&files); }

    // Feeds `data` cut at every position in `cuts`.
    void feedSplit(const QByteArray &data, const QList<int> &cuts)
    {
        // Cuts are ascending offsets into data; a cut at 0 or at data.size() makes an empty read,
        // which must change nothing. For the 23-byte Status, cuts {5, 6} give reads of 5, 1 and 17
        // bytes.
        int from = 0;
        for (int c : cuts) {
            rx.ProcessData(data.mid(from, c - from));
            from = c;
        }
        rx.ProcessData(data.mid(from));
    }
};

const QByteArray Status = QByteArray("n\x1A" "14\x1A" "0\x1A" "0\x1A" "1\x1A" "0\x1A" "2\x1A" "Iridium\x03");
const QByteArray ShortAck = QByteArray("f\x1A\x05\x00\x03\x07\x10\x27\x00", 9);
const QByteArray LongAck = QByteArray("f\x1A\x0B\x00\x03\x07\x00\x04\x00\x01\x04\x00\x64\x00\x00", 15);

TEST_F(Assembler, PacketSplitAnywhereArrivesOnceAndWhole)
{
    const QByteArray body = Status.left(Status.size() - 1);
    for (int cut = 0; cut <= Status.size(); ++cut) {
        packets.clear();
        feedSplit(Status, {cut});
        ASSERT_EQ(packets, QList<QByteArray>{body}) << "cut at " << cut;
    }
    // Byte by byte.
    packets.clear();
    QList<int> every;
    for (int i = 1; i < Status.size(); ++i)
        every << i;
    feedSplit(Status, every);
    EXPECT_EQ(packets, QList<QByteArray>{body});
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(Assembler, SeveralPacketsAndFramesInOneRead)
{
    // The lone trailing \x03 yields an empty packet, the final "" expected below; the two frames
    // between the text packets yield no packet of their own.
    rx.ProcessData(QByteArray("t\x1A" "42\x1A" "7\x03") + ShortAck + QByteArray("s\x1A" "42\x03") + LongAck
                   + QByteArray("\x03"));
    EXPECT_EQ(packets, (QList<QByteArray>{"t\x1A" "42\x1A" "7", "s\x1A" "42", ""}));
    ASSERT_EQ(files.acks.size(), 2);
    EXPECT_FALSE(files.acks[0].longForm);
    EXPECT_EQ(files.acks[0].heldBytes, 0x2710u);
    EXPECT_TRUE(files.acks[1].longForm);
    EXPECT_EQ(files.acks[1].heldBytes, 1024u);
    EXPECT_EQ(files.acks[1].resendPosition, 1025u);
    EXPECT_EQ(files.acks[1].resendCount, 100u);
}

TEST_F(Assembler, FrameSplitInsideItsHeaderIsReassembled)
{
    for (int cut = 1; cut < LongAck.size(); ++cut) {
        files.acks.clear();
        // Each round cuts twice, one byte apart, so the frame's header or body is spread over
        // three reads. The trailing "x\x03" shows text resumes right after the frame.
        feedSplit(LongAck + QByteArray("x\x03"), {cut, cut + 1});
        ASSERT_EQ(files.acks.size(), 1) << "cut at " << cut;
        EXPECT_EQ(files.acks[0].resendCount, 100u);
    }
    // packets is never cleared in the loop, so one "x" per round adds up to LongAck.size() - 1 =
    // 14.
    EXPECT_EQ(packets.size(), LongAck.size() - 1);
}

TEST_F(Assembler, OtherFrameTypesAndRestart)
{
    rx.ProcessData(QByteArray("f\x1A\x03\x00\x09\x03\x03", 7)); // type 9 with ETX bytes inside: consumed whole
    rx.ProcessData(QByteArray("f\x1A\x01\x00\x04", 5));
    rx.ProcessData(QByteArray("n\x03"));
    EXPECT_EQ(files.restarts, 1);
    EXPECT_EQ(packets, QList<QByteArray>{"n"});
}

TEST_F(Assembler, FrameTooShortForItsTypeIsDroppedWithOneLine)
{
    rx.ProcessData(QByteArray("f\x1A\x02\x00\x03\x01", 6));
    rx.ProcessData(QByteArray("f\x1A\x00\x00", 4));
    rx.ProcessData(QByteArray("n\x03"));
    EXPECT_TRUE(files.acks.isEmpty());
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines[0].startsWith("<ERROR> ProcessData ("));
    EXPECT_EQ(packets, QList<QByteArray>{"n"});
}

TEST_F(Assembler, OverlongTextIsDroppedOnceAndTheNextPacketArrives)
{
    rx.ProcessData(QByteArray(10001, 'A'));
    EXPECT_EQ(log.lines, QStringList{"<WARNING> Invalid data from R72 (packet too long)"});
    EXPECT_TRUE(rx.rxBuffer().isEmpty());
    rx.ProcessData(QByteArray("n\x1A" "1\x03"));
    EXPECT_EQ(packets, QList<QByteArray>{"n\x1A" "1"});

    // Exactly 10 000 bytes are still a packet.
    packets.clear();
    rx.ProcessData(QByteArray(10000, 'B') + '\x03');
    EXPECT_EQ(packets.size(), 1);
    EXPECT_EQ(log.lines.size(), 1);
}

TEST_F(Assembler, HugeFrameThatStopsKeepsMemoryBounded)
{
    // The header announces a 0xFFFF-byte body, so the partial frame is held, not treated as
    // overlong text, until 4 header bytes plus 65535 body bytes have arrived.
    rx.ProcessData(QByteArray("f\x1A\xFF\xFF\x03", 5) + QByteArray(1000, 'z'));
    EXPECT_EQ(rx.rxBuffer().size(), 1005);
    rx.ProcessData(QByteArray(65535 + 4 - 1005, 'z'));
    EXPECT_EQ(rx.rxBuffer().size(), 0); // the frame ended at its length
    rx.ProcessData(QByteArray("n\x03"));
    EXPECT_EQ(packets, QList<QByteArray>{"n"});
}

TEST(Crc16, AugCcitt)
{
    // The empty input gives the start value 0x1D0F and "123456789" the usual check value of this
    // CRC; the table entry for 1 is the polynomial 0x1021 itself.
    EXPECT_EQ(crc16(""), 0x1D0F);
    EXPECT_EQ(crc16("123456789"), 0xE5CC);
    EXPECT_EQ(crc16(QByteArray(1, 'A')), 0x9479);
    const auto &t = BuildCrcTables();
    EXPECT_EQ(t[1], 0x1021);
    EXPECT_EQ(t[255], 0x1EF0);
}

} // namespace
