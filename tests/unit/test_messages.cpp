/*
 * Checks the protocol helpers against exact bytes and parsing rules. Each message builder's output
 * is compared with a hex string. Typed text must go out as one byte per character, with "?" for
 * characters that cannot be sent and spaces for the two framing control characters. The message id
 * must wrap. The field helpers are checked on their own: splitting a reply on 0x1A, reading a
 * field as a rounded qint16 with a three-way result, and reading it as a double that may come out
 * infinite.
 */
#include "Framing.h"
#include "Messages.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// QByteArray::fromHex skips any character that is not a hex digit, so a space inside an expected
// string does not change its bytes.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

TEST(Messages, BuiltByteForByte)
{
    struct Row {
        const char *name;
        QByteArray built;
        QByteArray expected;
    };
    const Row rows[] = {
        {"full poll", msg::fullPoll(), hex("1B4903470 34E03")},
        {"status poll", msg::statusPoll(), hex("1B4E03")},
        {"text 42 Hi", msg::textMessage(42, "Hi"), hex("1B541A34321A1A1A1A486903")},
        {"text trimmed", msg::textMessage(7, "  Hi  "), hex("1B541A371A1A1A1A486903")},
        {"cancel 42", msg::cancelMessage(42), hex("431A34321A03")},
        {"receipt", msg::textReceipt("12", "99"), hex("1B721A31321A393903")},
        {"emergency on", msg::emergencyCommand(true), hex("1B411A3603")},
        {"emergency off", msg::emergencyCommand(false), hex("1B411A3003")},
        {"file start", msg::fileStart(3, 1124, "a.txt"), hex("461A0B0001036404 00612E74787400")},
    };
    // Both sides go through toHex(' '), so a failing row prints two space-separated byte lists
    // instead of raw binary.
    for (const Row &r : rows)
        EXPECT_EQ(r.built.toHex(' '), r.expected.toHex(' ')) << r.name;
    EXPECT_EQ(msg::escBurst(true), QByteArray(1000, '\x1B'));
    EXPECT_EQ(msg::escBurst(false), QByteArray(960, '\x1B'));
}

TEST(Messages, FileDataForTheLast100BytesOf1124)
{
    const QByteArray data(100, 'q');
    // 1025 + 100 - 1 = 1124, so when positions count from 1 the chunk ends on the last byte of a
    // 1124-byte file.
    const QByteArray f = msg::fileData(3, 1025, data);
    // 113 bytes: a 4-byte header, the 7 bytes checked at offset 4, the 100 data bytes, then a
    // 2-byte CRC of the data alone, sent high byte first.
    ASSERT_EQ(f.size(), 4 + 9 + 100);
    EXPECT_EQ(f.left(4).toHex(), QByteArray("461a6d00")); // L = 109
    EXPECT_EQ(f.mid(4, 7).toHex(), QByteArray("02030104006400"));
    const quint16 crc = crc16(data);
    EXPECT_EQ(static_cast<quint8>(f.at(f.size() - 2)), crc >> 8);
    EXPECT_EQ(static_cast<quint8>(f.at(f.size() - 1)), crc & 0xFF);
}

TEST(Messages, TextOf255CharactersIsOnePacketAndFramingBytesCannotLeak)
{
    const QString text(255, QLatin1Char('x'));
    const QByteArray p = msg::textMessage(16777215, text + "overflow");
    EXPECT_EQ(p.count('\x03'), 1);
    EXPECT_TRUE(p.startsWith(QByteArray("\x1BT\x1A" "16777215\x1A\x1A\x1A\x1A")));
    // 271 = 3 header bytes, the 8-digit id, 4 separators, the text cut to 255 characters (the
    // "overflow" suffix is dropped) and one terminator.
    EXPECT_EQ(p.size(), 3 + 8 + 4 + 255 + 1);
    const QByteArray sneaky = msg::textMessage(1, QString("a") + QChar(3) + "b" + QChar(0x1A) + "c");
    EXPECT_EQ(sneaky.count('\x03'), 1);
    // The header already holds five 0x1A separators, one after the command and four after the id,
    // so a count of five means the 0x1A typed in the text was replaced.
    EXPECT_EQ(sneaky.count('\x1A'), 5);
}

TEST(Messages, TextBytesAreWhatTheR72Receives)
{
    const struct {
        QString typed;
        QByteArray bytes;
        QStringList unsendable;
    } rows[] = {
        {"plain", "plain", {}},
        {QString::fromUtf8("café 5°"), "caf\xE9 5\xB0", {}},
        {QString::fromUtf8("5€ – Łódź €"), "5? ? ?\xF3" "d? ?", {"€", "–", "Ł", "ź"}},
        {QString::fromUtf8("ok 👍"), "ok ?", {QString::fromUtf8("👍")}}, // one character, one "?"
        {QString("a") + QChar(3) + "b" + QChar(0x1A), "a b ", {}},
    };
    for (const auto &r : rows) {
        // The three helpers must agree for each row: the bytes sent, the same bytes read back as
        // Latin-1 for display, and the characters that became "?".
        EXPECT_EQ(msg::textBytes(r.typed), r.bytes) << r.typed.toStdString();
        EXPECT_EQ(msg::asSent(r.typed), QString::fromLatin1(r.bytes)) << r.typed.toStdString();
        EXPECT_EQ(msg::unsendable(r.typed), r.unsendable) << r.typed.toStdString();
    }
    EXPECT_EQ(msg::textMessage(2, QString::fromUtf8("5€")), QByteArray("\x1BT\x1A" "2\x1A\x1A\x1A\x1A" "5?\x03"));
}

TEST(Messages, MessageIdWraps)
{
    EXPECT_EQ(msg::nextMessageId(1), 2);
    EXPECT_EQ(msg::nextMessageId(16777214), 16777215);
    EXPECT_EQ(msg::nextMessageId(16777215), 1);
}

TEST(Fields, Split)
{
    EXPECT_EQ(splitFields("n"), QList<QByteArray>{"n"});
    EXPECT_EQ(splitFields("n\x1A" "0"), (QList<QByteArray>{"n", "0"}));
    EXPECT_EQ(splitFields("n\x1A\x1A" "5"), (QList<QByteArray>{"n", "", "5"}));
    EXPECT_EQ(splitFields("n\x1A" "1\x1A"), (QList<QByteArray>{"n", "1"})); // trailing SUB adds nothing
    EXPECT_TRUE(splitFields("").isEmpty());
}

TEST(Fields, NumericRule)
{
    struct Row {
        const char *field;
        FieldResult result;
        qint16 value;
    };
    // The rows give the rule. Blanks around the number and one sign are allowed. Halves round to
    // the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2). A result past the qint16 range after
    // rounding is Overflow, as 32767.5 becomes 32768. A letter, a second sign, an inner blank or a
    // lone dot makes the field NotNumeric.
    const Row rows[] = {
        {"12", FieldResult::Ok, 12},
        {" 12 ", FieldResult::Ok, 12},
        {"-0", FieldResult::Ok, 0},
        {"+7", FieldResult::Ok, 7},
        {"2.5", FieldResult::Ok, 2},
        {"3.5", FieldResult::Ok, 4},
        {"-2.5", FieldResult::Ok, -2},
        {".5", FieldResult::Ok, 0},
        {"32767", FieldResult::Ok, 32767},
        {"-32768", FieldResult::Ok, -32768},
        {"32768", FieldResult::Overflow, 0},
        {"32767.5", FieldResult::Overflow, 0},
        {"1234567890123456789012345678901234567890", FieldResult::Overflow, 0},
        {"1e309", FieldResult::NotNumeric, 0},
        {"0x10", FieldResult::NotNumeric, 0},
        {"", FieldResult::NotNumeric, 0},
        {" ", FieldResult::NotNumeric, 0},
        {".", FieldResult::NotNumeric, 0},
        {"1 2", FieldResult::NotNumeric, 0},
        {"--1", FieldResult::NotNumeric, 0},
        {"12a", FieldResult::NotNumeric, 0},
    };
    for (const Row &r : rows) {
        qint16 v = 0;
        EXPECT_EQ(toInt16(r.field, &v), r.result) << r.field;
        if (r.result == FieldResult::Ok) {
            EXPECT_EQ(v, r.value) << r.field;
        }
    }
    double d = 0;
    // 400 digits overflow a double, yet numericField still reports success and yields infinity,
    // whereas toInt16 reports Overflow for a long digit string.
    EXPECT_TRUE(numericField(QByteArray(400, '9'), &d));
    EXPECT_TRUE(std::isinf(d));
    // Whole numbers up to 15 digits are read without the general conversion; both agree.
    const std::pair<const char *, double> values[] = {
        {"\t-00012\r", -12.0}, {"999999999999999", 999999999999999.0}, {"9999999999999999", 1e16},
        {"-4512345", -4512345.0}, {"-1234567.25 ", -1234567.25}, {"+0.125", 0.125},
    };
    for (const auto &[field, value] : values) {
        EXPECT_TRUE(numericField(field, &d)) << field;
        EXPECT_EQ(d, value) << field;
    }
}

} // namespace
