#pragma once

#include "Framing.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstring>

namespace kavrel {

// Every message the program sends to the R72, byte for byte, and the field rules of the
// messages it receives.
namespace msg {

QByteArray fullPoll();
QByteArray statusPoll();
QByteArray escBurst(bool serial);
QByteArray textMessage(qint32 messageId, const QString &text);
QByteArray cancelMessage(qint32 messageId);
QByteArray textReceipt(const QByteArray &number, const QByteArray &reference);
QByteArray emergencyCommand(bool on);
QByteArray fileStart(quint8 fileNumber, quint32 size, const QByteArray &name);
QByteArray fileData(quint8 fileNumber, quint32 position, const QByteArray &data);

// The bytes the R72 receives for a typed text: one byte a character, "?" for a character
// beyond the single-byte code page (one for each, also outside the 16-bit range), and a
// blank for SUB or ETX, which would end the packet early.
QByteArray textBytes(const QString &text);
// The same as the crew should see it.
inline QString asSent(const QString &text) { return QString::fromLatin1(textBytes(text)); }
// The characters of `text` that cannot reach the R72 as typed, each once, in order.
QStringList unsendable(const QString &text);

inline constexpr qint32 MaxMessageId = 16777215;
// The number after `id`: wraps from 16 777 215 to 1, never 0.
qint32 nextMessageId(qint32 id);

} // namespace msg

// Text bytes of a packet, one character per byte.
inline QString latin1(QByteArrayView b) { return QString::fromLatin1(b); }

// Calls visit(number, field) for each field cut at every SUB, numbered from 1; a SUB at the
// very end adds no empty field. Returns how many there were. The views point into `packet`,
// so a status report is read five times a second without copying a field.
template <typename Visit>
int forEachField(QByteArrayView packet, Visit &&visit)
{
    int n = 0;
    qsizetype start = 0;
    while (start < packet.size()) {
        const void *sub = std::memchr(packet.data() + start, SUB, static_cast<size_t>(packet.size() - start));
        const qsizetype end = sub ? static_cast<const char *>(sub) - packet.data() : packet.size();
        visit(++n, packet.sliced(start, end - start));
        start = end + 1;
    }
    return n;
}

QList<QByteArray> splitFields(QByteArrayView packet);

// A field is numeric when the whole of it, blanks around it allowed, is a decimal number
// with optional sign and fraction.
bool numericField(QByteArrayView field, double *value);

enum class FieldResult { Ok, NotNumeric, Overflow };
// A numeric field rounded half to even into a 16-bit integer.
FieldResult toInt16(QByteArrayView field, qint16 *out);

} // namespace kavrel
