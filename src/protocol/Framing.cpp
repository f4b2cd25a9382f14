#include "Framing.h"

#include <cstring>

namespace kavrel {

namespace {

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

void PacketAssembler::ProcessData(const QByteArray &data)
{
    const char *p = data.constData();
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        if (inFrame()) {
            // A binary frame: take what it still needs, in one go.
            qsizetype want;
            if (m_rx.size() < 4) {
                want = 4 - m_rx.size();
            } else {
                want = m_frameLength + 4 - m_rx.size();
            }
            const qsizetype take = qMin(want, n - i);
            m_rx.append(p + i, take);
            i += take;
            if (m_rx.size() >= 4) {
                m_frameLength = static_cast<quint8>(m_rx.at(2)) + 256 * static_cast<quint8>(m_rx.at(3));
                if (m_rx.size() >= m_frameLength + 4) {
                    handleFrame();
                    m_rx.clear();
                }
            }
            continue;
        }
        if (m_rx.size() < 2) {
            // The first two bytes decide whether a binary frame starts: one at a time.
            const char c = p[i++];
            if (c == ETX) {
                const QByteArray packet = m_rx;
                m_rx.clear();
                m_onText(packet);
            } else {
                m_rx.append(c);
            }
            continue;
        }
        // Text: everything up to the next ETX, capped.
        const void *hit = std::memchr(p + i, ETX, static_cast<size_t>(n - i));
        const qsizetype end = hit ? static_cast<const char *>(hit) - p : n;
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
        if (hit) {
            ++i;
            const QByteArray packet = m_rx;
            m_rx.clear();
            m_onText(packet);
        }
    }
}

void PacketAssembler::handleFrame()
{
    const auto tooShort = [this] {
        if (m_report)
            m_report(QStringLiteral("<ERROR> ProcessData (file frame too short for its type)"));
    };
    if (m_rx.size() < 5) {
        tooShort();
        return;
    }
    switch (m_rx.at(4)) {
    case 3: {
        if (m_rx.size() < 9) {
            tooShort();
            return;
        }
        FileAck ack;
        ack.heldBytes = le24(m_rx, 6);
        if (m_rx.size() == 15) {
            ack.longForm = true;
            ack.resendPosition = le24(m_rx, 9);
            ack.resendCount = le24(m_rx, 12);
        }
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
        const quint16 t = table[((crc >> 8) ^ static_cast<quint8>(c)) & 0xFF];
        crc = static_cast<quint16>(t ^ (crc << 8));
    }
    return crc;
}

} // namespace kavrel
