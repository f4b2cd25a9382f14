/*
 * Encoders for the unit's text packets and binary frames, plus the file-data CRC and field
 * helpers. StreamReader takes the program's bytes one at a time: a buffer that starts with "F" SUB
 * collects a frame until its length field is satisfied; otherwise ESC runs before a packet are
 * counted, ETX closes a text packet, an ESC inside a packet discards what came before, and an
 * overlong packet is dropped.
 */
#include "r72sim/Wire.h"

namespace kavrel::sim::wire {

QByteArray textPacket(const QByteArrayList &fields)
{
    return fields.join(Sub) + Etx;
}

QByteArray binaryFrame(char lead, const QByteArray &payload)
{
    // The length field holds 16 bits, so the payload must stay under 65536 bytes; 300 bytes gives
    // 0x2C then 0x01.
    const auto len = quint16(payload.size());
    QByteArray out;
    out.reserve(payload.size() + 4);
    out.append(lead).append(Sub).append(char(len & 0xFF)).append(char(len >> 8));
    return out + payload;
}

quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0x1D0F;
    for (char c : bytes) {
        crc ^= quint16(uchar(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray fieldText(const QString &text)
{
    QByteArray out = text.toLatin1();
    // Only ETX and SUB are removed; other control bytes stay.
    out.removeIf([](char c) { return c == Etx || c == Sub; });
    return out;
}

QByteArrayList splitFields(const QByteArray &packet)
{
    if (packet.isEmpty())
        return {};
    QByteArrayList fields = packet.split(Sub);
    // "a|b|" splits into a, b and an empty last field, which is dropped here.
    if (packet.endsWith(Sub))
        fields.removeLast();
    return fields;
}

std::optional<qint64> number(const QByteArray &field)
{
    bool ok = false;
    // An empty or non-decimal field fails toLongLong and gives nullopt.
    const qint64 v = field.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString printable(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes) {
        const auto u = uchar(c);
        if (c == Sub)
            out += QLatin1Char('|');
        else if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0))
            out += QChar(u);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

StreamReader::StreamReader(Handlers handlers)
    : m_h(std::move(handlers))
{
}

void StreamReader::feed(const QByteArray &bytes)
{
    for (char b : bytes)
        take(b);
}

void StreamReader::endEscRun()
{
    // Only runs of two or more are reported.
    if (m_escRun > 1)
        reportEscRun(false);
    // A lone ESC stays: it is the prefix of a packet still on its way.
}

bool StreamReader::inFrame() const
{
    return m_buf.size() >= 2 && m_buf.at(0) == 'F' && m_buf.at(1) == Sub;
}

void StreamReader::reportEscRun(bool lastIsPrefix)
{
    // When a packet's first byte ends the run, the last ESC is that packet's prefix; ESC ESC ESC
    // then "T" reports a burst of 2.
    const int burst = lastIsPrefix ? m_escRun - 1 : m_escRun;
    m_escRun = 0;
    if (burst > 0 && m_h.escBurst)
        m_h.escBurst(burst);
}

void StreamReader::take(char b)
{
    // Inside a frame no byte is interpreted; with a length of 5 the frame completes at 9 bytes: F,
    // SUB, two length bytes and 5 payload bytes.
    if (inFrame()) {
        m_buf.append(b);
        if (m_buf.size() >= 4) {
            const int len = uchar(m_buf.at(2)) | (uchar(m_buf.at(3)) << 8);
            if (m_buf.size() >= len + 4) {
                const QByteArray frame = m_buf;
                m_buf.clear();
                if (m_h.frame)
                    m_h.frame(frame);
            }
        }
        return;
    }

    // ESC is counted as part of a run only while no packet has started.
    if (m_buf.isEmpty()) {
        if (b == Esc) {
            ++m_escRun;
            return;
        }
        if (m_escRun > 1)
            reportEscRun(true);
        m_escRun = 0;
    }

    // ETX on an empty buffer passes an empty field list to the handler.
    if (b == Etx) {
        const QByteArray packet = m_buf;
        m_buf.clear();
        if (m_h.packet)
            m_h.packet(splitFields(packet));
        return;
    }
    // An ESC inside a packet throws away the unfinished packet and counts as the first ESC of a
    // new run.
    if (b == Esc) {
        if (m_h.notice)
            m_h.notice(QStringLiteral("discarded %1 bytes without ETX: %2")
                           .arg(m_buf.size())
                           .arg(printable(m_buf.left(40))));
        m_buf.clear();
        m_escRun = 1;
        return;
    }
    m_buf.append(b);
    // The buffer is dropped once it grows past the limit, and the bytes after it start a fresh
    // packet.
    if (m_buf.size() > MaxTextPacket) {
        if (m_h.notice)
            m_h.notice(QStringLiteral("discarded a packet longer than %1 bytes").arg(MaxTextPacket));
        m_buf.clear();
    }
}

} // namespace kavrel::sim::wire
