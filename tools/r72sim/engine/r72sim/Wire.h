#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>
#include <optional>

// The simulator's own small codec, kept apart from the program's protocol library so that
// tests of the two sides cannot confirm each other's mistakes.
namespace kavrel::sim::wire {

constexpr char Esc = 0x1B;
constexpr char Sub = 0x1A;
constexpr char Etx = 0x03;
constexpr qsizetype MaxTextPacket = 10000;

// A text packet from the unit: fields joined by SUB, then ETX (the unit sends no ESC).
QByteArray textPacket(const QByteArrayList &fields);

// Binary frame: lead byte ("f" from the unit), SUB, 16-bit little-endian length, payload.
QByteArray binaryFrame(char lead, const QByteArray &payload);

// CRC-16/AUG-CCITT (poly 0x1021 MSB first, start 0x1D0F, no final xor) of file data.
quint16 crc16(const QByteArray &bytes);

// Text as a field: Latin-1, without the bytes that would break the framing.
QByteArray fieldText(const QString &text);

// Fields of one text packet (without ETX); a SUB at the very end adds no empty field.
QByteArrayList splitFields(const QByteArray &packet);

// A whole field read as a decimal integer (surrounding blanks allowed).
std::optional<qint64> number(const QByteArray &field);

// Bytes shown on one line: printable Latin-1 as is, SUB as "|", others as \xNN.
QString printable(const QByteArray &bytes);

// Cuts the program's byte stream into text packets, ESC bursts and binary frames.
// Bytes arrive in pieces of any size and garbage happens: an ESC inside a text packet
// starts a new packet (the program only sends ESC in front of a type letter), and a text
// packet longer than MaxTextPacket is dropped. A binary frame ("F" SUB at the start of a
// packet) is consumed by its length alone, whatever its bytes are.
class StreamReader {
public:
    struct Handlers {
        std::function<void(const QByteArrayList &fields)> packet;
        std::function<void(int count)> escBurst;
        std::function<void(const QByteArray &frame)> frame; // whole frame from its "F"
        std::function<void(const QString &notice)> notice;
    };

    explicit StreamReader(Handlers handlers);

    void feed(const QByteArray &bytes);
    // A run of ESC bytes is only known to be over when the next byte comes; a caller that
    // sees the line idle ends it here.
    void endEscRun();
    bool escRunPending() const { return m_escRun > 1; }

private:
    void take(char byte);
    bool inFrame() const;
    void reportEscRun(bool lastIsPrefix);

    Handlers m_h;
    QByteArray m_buf;
    int m_escRun = 0;
};

} // namespace kavrel::sim::wire
