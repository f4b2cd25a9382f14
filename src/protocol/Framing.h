#pragma once

// Reassembly of the R72's byte stream. Reads from the serial port or TCP arrive in pieces
// of any size: a packet may be split anywhere (also inside a frame's length field) and one
// read may hold several packets. Text packets end at ETX; binary file frames ("f" SUB,
// then a little-endian length) carry no terminator and are cut by their length alone.
// Garbage happens: a text packet that grows past 10 000 bytes is dropped with a warning
// and reassembly starts again with the next byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>

namespace kavrel {

inline constexpr char ESC = 0x1B;
inline constexpr char SUB = 0x1A;
inline constexpr char ETX = 0x03;

// A File acknowledgement from the R72: how many bytes of the file it holds, and in the long
// form a range to send again (position counts from 1; 0 = none).
struct FileAck {
    quint32 heldBytes = 0;
    bool longForm = false;
    quint32 resendPosition = 0;
    quint32 resendCount = 0;
};

// Receives the decoded file frames; the file sender implements it.
class FileFrameReceiver {
public:
    virtual ~FileFrameReceiver() = default;
    virtual void fileAcknowledged(const FileAck &ack) = 0;
    virtual void fileRestart() = 0;
};

class PacketAssembler {
public:
    static constexpr int MaxTextPacket = 10000;

    // The packet is only valid during the call: it may point into the data being read.
    using TextHandler = std::function<void(QByteArrayView packet)>;
    using Reporter = std::function<void(const QString &)>;

    PacketAssembler(TextHandler onText, Reporter report);

    void setFileReceiver(FileFrameReceiver *receiver) { m_files = receiver; }

    // Feeds whatever the transport just delivered.
    void ProcessData(const QByteArray &data);

    // Forgets a half packet, when a link (re)opens.
    void clear() { m_rx.clear(); }
    const QByteArray &rxBuffer() const { return m_rx; }

private:
    bool inFrame() const { return m_rx.size() >= 2 && m_rx.at(0) == 'f' && m_rx.at(1) == SUB; }
    void handleFrame(const QByteArray &frame);
    bool tryWhole(const char *p, qsizetype n, qsizetype &i);

    TextHandler m_onText;
    Reporter m_report;
    FileFrameReceiver *m_files = nullptr;
    QByteArray m_rx;
    qint32 m_frameLength = 0;
};

// CRC-16/AUG-CCITT (polynomial 0x1021, start 0x1D0F, no reflection, no final XOR) over the
// data of outgoing file frames.
const std::array<quint16, 256> &BuildCrcTables();
quint16 crc16(const QByteArray &data);

} // namespace kavrel
