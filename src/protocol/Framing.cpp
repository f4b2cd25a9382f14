/*
 * Splits the incoming byte stream into text packets ending at ETX and binary frames cut by length.
 * ProcessData walks each read. While nothing is buffered, tryWhole hands complete packets straight
 * from the read; otherwise bytes collect in m_rx until a frame's length or an ETX completes them.
 * Frames go to handleFrame, which decodes types 3 and 4 for the FileFrameReceiver. crc16 serves
 * outgoing frames with a lookup table built once.
 */
#include "Framing.h"

#include <cstring>

namespace kavrel {

namespace {

// Three bytes, least significant first; the caller ensures at + 2 is in range. The bytes 0x10 0x27
// 0x00 give 10000.
quint32 le24(const QByteArray &b, int at)
{
    return static_cast<quint8>(b.at(at)) | static_cast<quint8>(b.at(at + 1)) << 8
           | static_cast<quint32>(static_cast<quint8>(b.at(at + 2))) << 16;
}

} // namespace

PacketAssembler::PacketAssembler(TextHandler onText, Reporter report)
    : m_onText(std::move(onText)), m_report(std::move(report))
{
    m_rx.reserve(256);
}

// A packet or frame that lies whole in the new data is handed on without copying.
bool PacketAssembler::tryWhole(const char *p, qsizetype n, qsizetype &i)
{
    const qsizetype left = n - i;
    // A frame is 'f', SUB and a two-byte little-endian length counting the bytes after that
    // four-byte header. A length of 05 00 means 9 bytes in all. An incomplete frame returns false,
    // and ProcessData buffers it.
    if (left >= 2 && p[i] == 'f' && p[i + 1] == SUB) {
        if (left < 4)
            return false;
        const qsizetype length = static_cast<quint8>(p[i + 2]) + 256 * static_cast<quint8>(p[i + 3]);
        if (left < length + 4)
            return false;
        handleFrame(QByteArray::fromRawData(p + i, length + 4));
        i += length + 4;
        return true;
    }
    // A lone ETX is an empty text packet.
    if (left >= 1 && p[i] == ETX) {
        ++i;
        m_onText(QByteArrayView());
        return true;
    }
    // Fewer than two bytes cannot show whether a frame starts, so they are left for the buffered
    // path.
    if (left < 2)
        return false;
    // The search covers at most MaxTextPacket + 1 bytes, so a packet passed on here holds at most
    // 10000 bytes before its ETX. A longer run falls to the buffered path, which detects the
    // overflow.
    const qsizetype span = qMin<qsizetype>(left, MaxTextPacket + 1);
    const void *hit = std::memchr(p + i, ETX, static_cast<size_t>(span));
    if (!hit)
        return false;
    const qsizetype end = static_cast<const char *>(hit) - p;
    m_onText(QByteArrayView(p + i, end - i));
    i = end + 1;
    return true;
}

void PacketAssembler::ProcessData(const QByteArray &data)
{
    const char *p = data.constData();
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        // Only an empty buffer allows the shortcut; a buffered partial packet must be completed
        // first.
        if (m_rx.isEmpty() && tryWhole(p, n, i))
            continue;
        if (inFrame()) {
            // A binary frame: take what it still needs, in one go.
            const qsizetype want = m_rx.size() < 4 ? 4 - m_rx.size() : m_frameLength + 4 - m_rx.size();
            const qsizetype take = qMin(want, n - i);
            m_rx.append(p + i, take);
            i += take;
            if (m_rx.size() >= 4) {
                m_frameLength = static_cast<quint8>(m_rx.at(2)) + 256 * static_cast<quint8>(m_rx.at(3));
                if (m_rx.size() >= m_frameLength + 4) {
                    // m_rx is emptied before handleFrame, so the bytes that follow start a new
                    // packet.
                    const QByteArray frame = std::exchange(m_rx, QByteArray());
                    handleFrame(frame);
                }
            }
            continue;
        }
        if (m_rx.size() < 2) {
            // The first two bytes decide whether a binary frame starts: one at a time.
            const char c = p[i++];
            // An ETX after zero or one buffered bytes hands those on as a packet.
            if (c == ETX) {
                const QByteArray packet = std::exchange(m_rx, QByteArray());
                m_onText(packet);
            } else {
                m_rx.append(c);
            }
            continue;
        }
        // Text: everything up to the next ETX, capped.
        const void *hit = std::memchr(p + i, ETX, static_cast<size_t>(n - i));
        const qsizetype end = hit ? static_cast<const char *>(hit) - p : n;
        // Example: 9990 bytes buffered and 20 more with no ETX gives room 10. The buffer is
        // dropped and 11 bytes are skipped.
        const qsizetype room = MaxTextPacket - m_rx.size();
        if (end - i > room) {
            // The 10 001st byte overflows the buffer; reassembly restarts right after it.
            m_rx.clear();
            i += room + 1;
            if (m_report)
                m_report(QStringLiteral("<WARNING> Invalid data from R72 (packet too long)"));
            continue;
        }
        m_rx.append(p + i, end - i);
        i = end;
        // Without an ETX the piece stays buffered until a later read completes it.
        if (hit) {
            ++i;
            const QByteArray packet = std::exchange(m_rx, QByteArray());
            m_onText(packet);
        }
    }
}

void PacketAssembler::handleFrame(const QByteArray &frame)
{
    const auto tooShort = [this] {
        if (m_report)
            m_report(QStringLiteral("<ERROR> ProcessData (file frame too short for its type)"));
    };
    // The type byte at index 4 must be present.
    if (frame.size() < 5) {
        tooShort();
        return;
    }
    // Type 3 carries held bytes at indexes 6–8. Exactly 15 bytes make the long form, with resend
    // position at 9–11 and count at 12–14. Any other size of 9 or more is read as the short form.
    switch (frame.at(4)) {
    case 3: {
        if (frame.size() < 9) {
            tooShort();
            return;
        }
        FileAck ack;
        ack.heldBytes = le24(frame, 6);
        if (frame.size() == 15) {
            ack.longForm = true;
            ack.resendPosition = le24(frame, 9);
            ack.resendCount = le24(frame, 12);
        }
        // With no receiver set, a decoded frame is discarded.
        if (m_files)
            m_files->fileAcknowledged(ack);
        break;
    }
    case 4:
        if (m_files)
            m_files->fileRestart();
        break;
    default:
        break; // not for the program
    }
}

const std::array<quint16, 256> &BuildCrcTables()
{
    // A function-local static is initialised once, even with concurrent callers.
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 v = i << 8;
            for (int k = 0; k < 8; ++k)
                v = (v & 0x8000) ? ((v - 0x8000) << 1) ^ 0x1021 : v << 1;
            t[i] = static_cast<quint16>(v);
        }
        return t;
    }();
    return table;
}

quint16 crc16(const QByteArray &data)
{
    const auto &table = BuildCrcTables();
    quint16 crc = 0x1D0F;
    for (char c : data) {
        // The index is the crc's high byte XORed with the data byte; the crc is then shifted by
        // one byte and the table entry XORed in.
        const quint16 t = table[((crc >> 8) ^ static_cast<quint8>(c)) & 0xFF];
        crc = static_cast<quint16>(t ^ (crc << 8));
    }
    return crc;
}

} // namespace kavrel
