/*
 * Tests the sending side of file transfer: the Sending fixture wires a FileTransfer to a fake
 * transport, clock, log and sounds, with text messaging and a message history that writes into a
 * temporary directory. Each test starts a send with SendFile, drives the sender by advancing the
 * fake clock and calling fileTimerTick through step, and answers with ack or fileAcknowledged.
 * Frames the sender writes are parsed by decode, apart from the program's own builder, so tests
 * can check type, file number, position, size, name, data and CRC.
 */
#include "Desktop.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "FileTransfer.h"
#include "Framing.h"
#include "MessageHistory.h"
#include "TextMessaging.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Type 1 frames fill size and name, type 2 frames fill position, data and crcOk; a frame decode
// cannot parse keeps type 0.
struct Frame {
    int type = 0;
    int fileNumber = 0;
    quint32 position = 0; // data frames
    quint32 size = 0;     // start frames
    QByteArray name;
    QByteArray data;
    bool crcOk = false;
};

// Reads three bytes at `at` as a little-endian 24-bit number, e.g. C4 09 00 gives 2500; the third
// byte is widened to quint32 before the 16-bit shift.
quint32 le24(const QByteArray &b, int at)
{
    return quint8(b[at]) | quint8(b[at + 1]) << 8 | quint32(quint8(b[at + 2])) << 16;
}

// Reads a frame the program sent, independently of the builder.
Frame decode(const QByteArray &f)
{
    Frame out;
    // A frame must begin with 'F' and 0x1A, then a two-byte little-endian payload length.
    if (f.size() < 6 || f[0] != 'F' || f[1] != '\x1A')
        return out;
    const int length = quint8(f[2]) | quint8(f[3]) << 8;
    const QByteArray p = f.mid(4);
    // The length must match the rest of the frame exactly, so extra or missing bytes also give
    // type 0.
    if (p.size() != length)
        return out;
    out.type = p[0];
    out.fileNumber = quint8(p[1]);
    // Start payload: type, file number, 24-bit size at 2, then the name up to one byte before the
    // end; for "report.bin" the payload is 16 bytes and the name is mid(5, 10).
    if (out.type == 1) {
        out.size = le24(p, 2);
        out.name = p.mid(5, p.size() - 6);
    } else if (out.type == 2) {
        out.position = le24(p, 2);
        const int d = quint8(p[5]) | quint8(p[6]) << 8;
        out.data = p.mid(7, d);
        // The CRC is read high byte first, unlike the other fields.
        const quint16 crc = quint16(quint8(p[7 + d]) << 8 | quint8(p[8 + d]));
        out.crcOk = crc == crc16(out.data);
    }
    return out;
}

class Sending : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before history takes its path and text
    // exists before files uses it.
    QTemporaryDir dir;
    DeviceStatus status;
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    test::NoDesktop desktop;
    QStringList infos;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};
    MessageHistory history{clock, log.fn(), dir.path() + "/history.txt"};
    FileTransfer files{status, text, history, transport, clock, log.fn(), [this](const QString &t) { infos << t; }};

    void SetUp() override
    {
        // With this network type the sender sends without waiting, unlike the types 1 and 0 used
        // in WaitsForACellularOrWiFiNetwork.
        status.networkType = 19;
        transport.serial = false;
    }
    QString makeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    static QByteArray bytes(int n)
    {
        // Fills byte i with (i * 7 + 3) % 256, giving 3, 10, 17 and so on, so a chunk taken from
        // the wrong offset compares unequal.
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<char>((i * 7 + 3) % 256);
        return b;
    }
    // A step of the sender after `ms` of time, by default when its timer is due; returns
    // what it sent.
    QList<Frame> step(int ms = -1)
    {
        // Advances the clock by ms, or by the timer's current interval when ms is negative, then
        // keeps only packets beginning with 'F'.
        clock.t = clock.t.addMSecs(ms < 0 ? files.fileTimer.interval() : ms);
        transport.sent.clear();
        files.fileTimerTick();
        QList<Frame> out;
        for (const QByteArray &p : transport.sent)
            if (p.startsWith('F'))
                out << decode(p);
        return out;
    }
    // A plain acknowledgement of `held` bytes, with no resend range.
    void ack(quint32 held) { files.fileAcknowledged(FileAck{held, false, 0, 0}); }
};

TEST_F(Sending, A2500ByteFileInThreeChunks)
{
    const QByteArray content = bytes(2500);
    text.textEdited("half typed");
    files.SendFile(makeFile("report.bin", content));
    EXPECT_EQ(log.lines, QStringList{"<BUFFER> File Transfer 'report.bin'"});
    EXPECT_EQ(text.composeText(), "Sending: File 'report.bin'half typed");
    EXPECT_FALSE(text.sendFileEnabled());
    EXPECT_EQ(files.fileTimer.interval(), 1);

    // The start goes out on the first tick because SendFile set the interval to 1; afterwards the
    // sender waits 5000 ms for its acceptance.
    QList<Frame> f = step(1);
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].type, 1);
    EXPECT_EQ(f[0].size, 2500u);
    EXPECT_EQ(f[0].name, "report.bin");
    const int number = f[0].fileNumber;
    EXPECT_EQ(files.fileTimer.interval(), 5000);

    ack(0);
    // The R72 acknowledges each chunk as it arrives.
    QList<quint32> positions;
    QList<int> lengths;
    QByteArray received;
    QStringList progress;
    for (int i = 0; i < 3; ++i) {
        f = step();
        ASSERT_EQ(f.size(), 1);
        EXPECT_EQ(f[0].type, 2);
        EXPECT_EQ(f[0].fileNumber, number);
        EXPECT_TRUE(f[0].crcOk);
        positions << f[0].position;
        lengths << f[0].data.size();
        received += f[0].data;
        if (i < 2) {
            ack(static_cast<quint32>(received.size()));
            progress << text.composeText();
        }
    }
    // Positions count from 1 and chunks hold 1024 bytes: 2500 = 1024 + 1024 + 452.
    EXPECT_EQ(positions, (QList<quint32>{1, 1025, 2049}));
    EXPECT_EQ(lengths, (QList<int>{1024, 1024, 452}));
    EXPECT_EQ(received, content);
    // Progress is acknowledged bytes over size, rounded: 1024/2500 is 40.96, shown as 41%, and
    // 2048/2500 is 81.92, shown as 82%.
    EXPECT_EQ(progress, (QStringList{"Sending: File 'report.bin' 41%", "Sending: File 'report.bin' 82%"}));
    transport.sent.clear();
    ack(2500);
    EXPECT_TRUE(log.lines.contains("<SENT> File Sent OK 'report.bin'"));
    EXPECT_FALSE(files.active());
    EXPECT_EQ(text.composeText(), "half typed"); // what the user typed comes back
    EXPECT_TRUE(text.composeEnabled());
    // The sent entry goes straight to the history file, so the buffer stays empty.
    EXPECT_EQ(history.historyBuffer().size() + 0, 0); // written to the file at once
    QFile h(dir.path() + "/history.txt");
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    EXPECT_TRUE(h.readAll().contains(" SENT---\r\nFile 'report.bin'\r\n"));

    // A late acknowledgement changes nothing.
    const QStringList before = log.lines;
    ack(2500);
    EXPECT_EQ(log.lines, before);
}

TEST_F(Sending, NoAcknowledgementGivesUpAfterSixStarts)
{
    files.SendFile(makeFile("a.txt", "hello"));
    int starts = 0;
    QList<int> intervals;
    // The loop stops once the sender gives up; ten rounds leave room beyond six starts.
    for (int i = 0; i < 10 && files.active(); ++i) {
        const QList<Frame> f = step(5000);
        starts += f.size();
        intervals << files.fileTimer.interval();
    }
    EXPECT_EQ(starts, 6);
    EXPECT_EQ(intervals.mid(0, 6), QList<int>(6, 5000));
    EXPECT_TRUE(log.lines.contains("<WARNING> Could not send file. No response from server"));
    EXPECT_EQ(infos, QStringList{"Could not send file 'a.txt'. No response from server"});
    EXPECT_FALSE(files.active());
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_FALSE(files.fileTimer.isActive());
}

TEST_F(Sending, LongAcknowledgementResendsTheRangeFirst)
{
    files.SendFile(makeFile("b.bin", bytes(5000)));
    step(1);
    ack(0);
    step();
    step();
    step(); // 3072 sent
    // Held 1024 with a range from 1025 of length 1500 is resent in 1024-byte pieces, 1024 then
    // 476, before any new data past 3072.
    files.fileAcknowledged(FileAck{1024, true, 1025, 1500});
    QList<Frame> a = step();
    QList<Frame> b = step();
    files.fileAcknowledged(FileAck{3072, false, 0, 0});
    QList<Frame> c = step();
    ASSERT_EQ(a.size() + b.size() + c.size(), 3);
    EXPECT_EQ(a[0].position, 1025u);
    EXPECT_EQ(a[0].data.size(), 1024);
    EXPECT_EQ(b[0].position, 2049u);
    EXPECT_EQ(b[0].data.size(), 476);
    EXPECT_EQ(c[0].position, 3073u); // then new data
    EXPECT_EQ(a[0].data, bytes(5000).mid(1024, 1024));
}

TEST_F(Sending, ResendRangesPastTheEndNeverReachOutsideTheFile)
{
    files.SendFile(makeFile("c.bin", bytes(1500)));
    step(1);
    ack(0);
    // A range starting at 1400 with length 5000 runs past a 1500-byte file; each resent chunk must
    // end at or before byte 1500.
    files.fileAcknowledged(FileAck{0, true, 1400, 5000});
    for (int i = 0; i < 6; ++i)
        for (const Frame &f : step()) {
            if (!f.data.isEmpty()) {
                EXPECT_LE(f.position - 1 + f.data.size(), 1500u);
            }
        }
    // A range starting beyond the file may produce frames, but none carrying data.
    files.fileAcknowledged(FileAck{0, true, 9000, 0});
    for (const Frame &f : step())
        EXPECT_TRUE(f.data.isEmpty());
    files.fileAcknowledged(FileAck{99999, false, 0, 0}); // beyond the file: never "sent"
    EXPECT_FALSE(log.lines.join('\n').contains("<SENT>"));
}

TEST_F(Sending, RestartSendsTheStartAgainWithTheSameNumber)
{
    files.SendFile(makeFile("d.bin", bytes(3000)));
    const int number = step(1)[0].fileNumber;
    ack(0);
    step();
    // After fileRestart the next due tick sends a start frame instead of data.
    files.fileRestart();
    const QList<Frame> f = step();
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].type, 1);
    EXPECT_EQ(f[0].fileNumber, number);
}

TEST_F(Sending, WaitsForACellularOrWiFiNetwork)
{
    // Under network type 1 nothing is sent and the status text says it is waiting; the timer polls
    // every 200 ms.
    status.networkType = 1;
    files.SendFile(makeFile("e.bin", bytes(100)));
    EXPECT_TRUE(text.composeText().endsWith(" (Waiting for cell network...)"));
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(step(200).isEmpty());
    EXPECT_EQ(files.fileTimer.interval(), 200);
    status.networkType = 11;
    EXPECT_EQ(step(200).size(), 1);
    ack(0);
    status.networkType = 0;
    // A tick under network type 0 during a transfer resets the attempt count to 0.
    files.sendAttempts = 4;
    step();
    EXPECT_EQ(files.sendAttempts, 0);
    status.networkType = 19;
    EXPECT_EQ(step().size(), 1);
    ack(0);
    // The 100-byte file fits in one chunk, so acknowledging 100 completes it.
    ack(100);
    EXPECT_TRUE(log.lines.contains("<SENT> File Sent OK 'e.bin'"));
}

TEST_F(Sending, AnEarlyTickSendsNothingAndWaitsOutTheRest)
{
    files.SendFile(makeFile("paced.bin", bytes(5000)));
    ASSERT_EQ(step(1).size(), 1);
    ack(0);
    // A coarse timer may fire 5 % early: 4.75 s after the start, 0.95 s after a chunk.
    EXPECT_TRUE(step(4750).isEmpty());
    EXPECT_TRUE(files.fileTimer.isActive());
    EXPECT_EQ(files.fileTimer.interval(), 250);
    EXPECT_EQ(step(250).size(), 1);
    // Chunks are spaced 1000 ms apart: 950 ms is early and 50 ms more sends the next.
    EXPECT_TRUE(step(950).isEmpty());
    EXPECT_EQ(step(50).size(), 1);
    EXPECT_EQ(files.fileTimer.timerType(), Qt::PreciseTimer);
}

TEST_F(Sending, ANameWithPlaceholdersShowsAsItIs)
{
    files.SendFile(makeFile("r%1.bin", bytes(2000)));
    step(1);
    ack(0);
    step();
    ack(1024);
    // The % in the name is shown literally; 1024/2000 is 51.2, shown as 51%.
    EXPECT_EQ(text.composeText(), "Sending: File 'r%1.bin' 51%");
    EXPECT_TRUE(log.lines.contains("<BUFFER> File Transfer 'r%1.bin'"));
}

TEST_F(Sending, ANameBeyondTheCodePageIsToldAndRecordedAsSent)
{
    QSignalSpy entries(&history, &MessageHistory::entryAdded);
    files.SendFile(makeFile(QString::fromUtf8("Łódź.txt"), bytes(10)));
    // The name is converted to the R72's single-byte code page; Ł and ź have no byte there and
    // become '?', while ó becomes 0xF3.
    EXPECT_TRUE(log.lines.contains(QString::fromUtf8("<WARNING> File name 'Łódź.txt' reaches the R72 as '?ód?.txt'")));
    const QList<Frame> f = step(1);
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].name, "?\xF3" "d?.txt");
    ack(0);
    step();
    ack(10);
    ASSERT_EQ(entries.count(), 1);
    // The history entry records the name as it reached the R72, not as it is on disk.
    EXPECT_EQ(entries.at(0).at(1).toString(), QString::fromUtf8("File '?ód?.txt'"));
}

TEST_F(Sending, RefusalsAndEdgeSizes)
{
    files.SendFile(dir.path() + "/missing.bin");
    EXPECT_EQ(infos.last(), "File not found '" + dir.path() + "/missing.bin'");

    const QString big = makeFile("big.bin", QByteArray());
    // A file exactly SizeLimit bytes long is already refused.
    QFile::resize(big, FileTransfer::SizeLimit);
    files.SendFile(big);
    EXPECT_EQ(infos.last(), "File too large to send 'big.bin' (limit 16 MB)");
    EXPECT_EQ(log.lines.last(), "<WARNING> File too large to send 'big.bin' (limit 16 MB)");
    EXPECT_FALSE(files.active());

    // An empty file completes when its start is accepted.
    files.SendFile(makeFile("empty", QByteArray()));
    step(1);
    ack(0);
    EXPECT_TRUE(log.lines.contains("<SENT> File Sent OK 'empty'"));

    // 1024 bytes fill exactly one chunk; 1025 need a second chunk of one byte.
    for (int size : {1024, 1025}) {
        files.SendFile(makeFile("edge", bytes(size)));
        step(1);
        ack(0);
        QByteArray got;
        for (int i = 0; i < 3 && files.active(); ++i) {
            for (const Frame &f : step())
                got += f.data;
            ack(static_cast<quint32>(got.size()));
        }
        EXPECT_EQ(got, bytes(size)) << size;
        EXPECT_FALSE(files.active()) << size;
    }

    // A second file while one runs is ignored.
    files.SendFile(makeFile("one", bytes(10)));
    // While "one" is active, a second SendFile leaves the name and number untouched.
    const int number = files.fileNumber;
    files.SendFile(makeFile("two", bytes(10)));
    EXPECT_EQ(files.fileName, "one");
    EXPECT_EQ(files.fileNumber, number);
}

TEST_F(Sending, AcknowledgementFramesOfEveryLength)
{
    files.SendFile(makeFile("f.bin", bytes(3000)));
    step(1);
    QList<QByteArray> packets;
    test::LogLines rxLog;
    PacketAssembler rx([&packets](QByteArrayView p) { packets << p.toByteArray(); }, rxLog.fn());
    rx.setFileReceiver(&files);
    // Each acknowledgement frame is 'f', 0x1A, a length of total - 4, a zero high byte, payload
    // byte 0x03, then 0x01 padding, for totals 5 to 20.
    for (int total = 5; total <= 20; ++total) {
        QByteArray frame("f\x1A", 2);
        frame.append(static_cast<char>(total - 4));
        frame.append('\0');
        frame.append('\x03');
        while (frame.size() < total)
            frame.append('\x01');
        rx.ProcessData(frame);
    }
    // "n" arriving as its own packet shows the assembler stayed in step after every
    // acknowledgement frame.
    rx.ProcessData("n\x03");
    EXPECT_EQ(packets, QList<QByteArray>{"n"});
    EXPECT_EQ(rxLog.lines.size(), 4); // 5 to 8 bytes are too short for an acknowledgement
}

TEST_F(Sending, EveryByteValueTravelsUnchanged)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // 256 byte values repeated five times make 1280 bytes, sent as chunks of 1024 and 256.
    all = all.repeated(5);
    files.SendFile(makeFile("all.bin", all));
    step(1);
    ack(0);
    QByteArray got;
    for (int i = 0; i < 2; ++i)
        for (const Frame &f : step())
            got += f.data;
    EXPECT_EQ(got, all);
}

} // namespace
