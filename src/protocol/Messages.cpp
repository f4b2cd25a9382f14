/*
 * Builds the byte strings sent to the R72 and checks numeric fields of received packets. Text
 * messages, receipts and commands use SUB between fields and end in ETX. File frames wrap a
 * payload in 'F', SUB and a little-endian 16-bit length, and data frames add a CRC. textBytes and
 * unsendable deal with characters beyond Latin-1. numericField and toInt16 validate fields split
 * out by forEachField.
 */
#include "Messages.h"

#include "Framing.h"

#include <cmath>

namespace kavrel {

namespace msg {

namespace {

// Example: a 300-byte payload gets the length bytes 0x2C 0x01.
QByteArray frame(const QByteArray &payload)
{
    QByteArray f;
    f.reserve(payload.size() + 4);
    f.append('F');
    f.append(SUB);
    f.append(static_cast<char>(payload.size() & 0xFF));
    f.append(static_cast<char>((payload.size() >> 8) & 0xFF));
    f.append(payload);
    return f;
}

void le24(QByteArray &b, quint32 v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
    b.append(static_cast<char>((v >> 16) & 0xFF));
}

} // namespace

QByteArray fullPoll()
{
    // Sent five times a second: one shared copy.
    static const QByteArray poll("\x1BI\x03G\x03N\x03");
    return poll;
}

QByteArray statusPoll()
{
    return QByteArray("\x1BN\x03");
}

QByteArray escBurst(bool serial)
{
    return QByteArray(serial ? 1000 : 960, ESC);
}

// Each character above 0xFF becomes '?', and a surrogate pair counts as one character. SUB and ETX
// become spaces, so text can never end or split the packet: "a😀b" gives "a?b".
QByteArray textBytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character, one "?"
        if (c.unicode() > 0xFF)
            out.append('?');
        else if (c.unicode() == SUB || c.unicode() == ETX)
            out.append(' ');
        else
            out.append(static_cast<char>(c.unicode()));
    }
    return out;
}

// Each distinct character above 0xFF is listed once, in first-seen order, a surrogate pair as one
// string.
QStringList unsendable(const QString &text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() <= 0xFF)
            continue;
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString c = text.mid(i, n);
        if (!found.contains(c))
            found << c;
        i += n - 1;
    }
    return found;
}

QByteArray textMessage(qint32 messageId, const QString &text)
{
    // Example: id 42 and " hi " give ESC T SUB "42" SUB SUB SUB SUB "hi" ETX. The id is written in
    // decimal.
    const QByteArray body = textBytes(text.trimmed().left(255));
    return QByteArray(1, ESC) + 'T' + SUB + QByteArray::number(messageId) + SUB + SUB + SUB + SUB + body + ETX;
}

QByteArray cancelMessage(qint32 messageId)
{
    return QByteArray("C") + SUB + QByteArray::number(messageId) + SUB + ETX;
}

QByteArray textReceipt(const QByteArray &number, const QByteArray &reference)
{
    return QByteArray(1, ESC) + 'r' + SUB + number + SUB + reference + ETX;
}

QByteArray emergencyCommand(bool on)
{
    return QByteArray(1, ESC) + 'A' + SUB + (on ? '6' : '0') + ETX;
}

// The payload is type 1, the file number, a 24-bit size (the upper bits masked off), the name and
// a NUL.
QByteArray fileStart(quint8 fileNumber, quint32 size, const QByteArray &name)
{
    QByteArray p;
    p.append('\x01');
    p.append(static_cast<char>(fileNumber));
    le24(p, size & 0xFFFFFF);
    p.append(name);
    p.append('\0');
    return frame(p);
}

// The payload is type 2, the file number, a 24-bit position, a 16-bit length and the data. The CRC
// over the data alone follows, high byte first, unlike the little-endian fields.
QByteArray fileData(quint8 fileNumber, quint32 position, const QByteArray &data)
{
    QByteArray p;
    p.reserve(data.size() + 9);
    p.append('\x02');
    p.append(static_cast<char>(fileNumber));
    le24(p, position);
    p.append(static_cast<char>(data.size() & 0xFF));
    p.append(static_cast<char>((data.size() >> 8) & 0xFF));
    p.append(data);
    const quint16 crc = crc16(data);
    p.append(static_cast<char>(crc >> 8));
    p.append(static_cast<char>(crc & 0xFF));
    return frame(p);
}

qint32 nextMessageId(qint32 id)
{
    // Ids cycle through 1 to 16777215: 16777215 is followed by 1, and any id of 0 or below also
    // gives 1.
    const qint64 next = static_cast<qint64>(id) + 1;
    return next >= 16777216 || next < 1 ? 1 : static_cast<qint32>(next);
}

} // namespace msg

QList<QByteArray> splitFields(QByteArrayView packet)
{
    QList<QByteArray> fields;
    forEachField(packet, [&fields](int, QByteArrayView f) { fields << f.toByteArray(); });
    return fields;
}

namespace {

bool blank(char c)
{
    // Space plus tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

bool numericField(QByteArrayView field, double *value)
{
    qsizetype b = 0, e = field.size();
    while (b < e && blank(field[b]))
        ++b;
    while (e > b && blank(field[e - 1]))
        --e;
    const QByteArrayView t = field.sliced(b, e - b);
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    qsizetype digits = 0;
    qint64 whole = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // Only the first 15 digits are accumulated, so whole cannot overflow; longer integers
        // leave the fast path anyway.
        if (digits < 15)
            whole = whole * 10 + (t[i] - '0');
        ++i;
        ++digits;
    }
    const bool integral = i == t.size();
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0 || i != t.size())
        return false;
    // Most fields are short whole numbers, which a double holds exactly.
    if (integral && digits <= 15) {
        *value = negative ? -double(whole) : double(whole);
        return true;
    }
    bool ok = false;
    const double v = t.toByteArray().toDouble(&ok);
    // Digits beyond a double's range are still a number, just too large for any target.
    *value = ok && std::isfinite(v) ? v : (negative ? -HUGE_VAL : HUGE_VAL);
    return true;
}

// Rounds to nearest: "32767.4" gives 32767, "32767.6" is Overflow and "abc" is NotNumeric. *out
// changes only on Ok.
FieldResult toInt16(QByteArrayView field, qint16 *out)
{
    double v = 0;
    if (!numericField(field, &v))
        return FieldResult::NotNumeric;
    const double r = std::nearbyint(v);
    if (r < -32768.0 || r > 32767.0)
        return FieldResult::Overflow;
    *out = static_cast<qint16>(r);
    return FieldResult::Ok;
}

} // namespace kavrel
