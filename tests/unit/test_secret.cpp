/*
 * Tests the chain that protects stored passwords: a DES and two-key triple-DES engine, hex text
 * helpers, the SecretCodec that turns text into upper-case hex and back under an 8-byte key, and
 * the Settings helpers that store and read that hex. Text is trimmed, cut into 8-byte blocks,
 * encrypted, and written as 16 hex digits per block. passKeyFromSettings picks the key from
 * IP/PassKey or falls back to the built-in one. Log lines are captured through test::LogLines so
 * each case can check exactly what was reported.
 */
#include "Fakes.h"
#include "SecretEncoding.h"
#include "Settings.h"
#include "TripleDES.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "Unprivileged.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace kavrel;

namespace {

// Turns hex digits from the test tables into the raw bytes that the engine and codec take.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// The default key that the codec and passKeyFromSettings fall back to; tests compare against it.
const QByteArray BuiltInKey(DefaultPassKey);

// Anchored at both ends, so an empty string also matches; used to check that the codec never emits
// lower-case or non-hex characters.
bool onlyUpperHex(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]*$"));
    return re.match(s).hasMatch();
}

// ---- DES engine --------------------------------------------------------------------

struct DesRow {
    const char *key;
    const char *plain;
    const char *cipher;
};

class DesVector : public ::testing::TestWithParam<DesRow> {};

// With Key1 equal to Key2, the encrypt-decrypt-encrypt chain collapses to a single encryption, so
// each single-DES row must also come out of Encrypt3 and Decrypt3.
TEST_P(DesVector, EncryptsDecryptsAndEqualsTripleWithSameKeys)
{
    const DesRow r = GetParam();
    TripleDES des;
    des.Key1 = hex(r.key);
    des.Key2 = hex(r.key);
    des.InitKey();

    des.Message = hex(r.plain);
    des.Encrypt1();
    // Compared as upper-case hex so that a failure prints readable digits.
    EXPECT_EQ(des.Message.toHex().toUpper(), QByteArray(r.cipher));
    des.Decrypt1();
    EXPECT_EQ(des.Message, hex(r.plain));

    des.Encrypt3();
    EXPECT_EQ(des.Message, hex(r.cipher));
    des.Decrypt3();
    EXPECT_EQ(des.Message, hex(r.plain));

    // The free Encrypt and Decrypt functions must give the same block as the class engine.
    EXPECT_EQ(Encrypt(hex(r.plain), hex(r.key)), hex(r.cipher));
    EXPECT_EQ(Decrypt(hex(r.cipher), hex(r.key)), hex(r.plain));
}

// Each row is key, plaintext and ciphertext, all as 16 hex digits.
INSTANTIATE_TEST_SUITE_P(
    PublishedVectors, DesVector,
    ::testing::Values(DesRow{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
                      DesRow{"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
                      DesRow{"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
                      DesRow{"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
                      DesRow{"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
                      DesRow{"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
                      DesRow{"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"}));

TEST(TripleDES, TwoKeysChainEncryptDecryptEncrypt)
{
    const QByteArray k1 = hex("0123456789ABCDEF");
    const QByteArray k2 = hex("FEDCBA9876543210");
    const QByteArray plain = hex("4E6F772069732074");
    TripleDES des;
    des.Key1 = k1;
    des.Key2 = k2;
    des.InitKey();
    des.Message = plain;
    des.Encrypt3();
    // Encrypt3 is Encrypt under k1, then Decrypt under k2, then Encrypt under k1 again.
    EXPECT_EQ(des.Message, Encrypt(Decrypt(Encrypt(plain, k1), k2), k1));
    des.Decrypt3();
    EXPECT_EQ(des.Message, plain);
}

// Only the first 8 bytes are encrypted, and the tail is dropped, so the result is exactly one
// block.
TEST(TripleDES, UsesFirstEightBytesOnly)
{
    TripleDES des;
    des.Key1 = hex("133457799BBCDFF1");
    des.InitKey();
    des.Message = hex("0123456789ABCDEF") + "tail";
    des.Encrypt1();
    EXPECT_EQ(des.Message, hex("85E813540F0AB405"));
}

// InitKey replaces a key that is not 8 bytes long with eight blanks, and encryption then uses that
// blank key.
TEST(TripleDES, KeyOfWrongLengthBecomesBlanks)
{
    TripleDES des;
    des.Key1 = "short";
    des.InitKey();
    EXPECT_EQ(des.Key1, QByteArray(8, ' '));
    des.Message = "abcdefgh";
    des.Encrypt1();
    EXPECT_EQ(des.Message, Encrypt("abcdefgh", QByteArray(8, ' ')));
}

// Without InitKey, and for messages shorter than one block (empty or 7 bytes), every operation
// leaves Message as it was.
TEST(TripleDES, FailuresLeaveMessageUnchanged)
{
    TripleDES noKeys;
    noKeys.Message = "abcdefgh";
    noKeys.Encrypt1();
    noKeys.Decrypt3();
    EXPECT_EQ(noKeys.Message, QByteArray("abcdefgh"));

    TripleDES des;
    des.Key1 = BuiltInKey;
    des.Key2 = BuiltInKey;
    des.InitKey();
    for (const QByteArray &shortMessage : {QByteArray(), QByteArray("1234567")}) {
        des.Message = shortMessage;
        des.Encrypt1();
        des.Decrypt1();
        des.Encrypt3();
        des.Decrypt3();
        EXPECT_EQ(des.Message, shortMessage);
    }
}

// Unlike the class, the free functions return empty unless both block and key are exactly 8 bytes,
// so a 9-byte input is refused rather than cut.
TEST(SecretEncoding, EncryptDecryptNeedEightByteBlockAndKey)
{
    EXPECT_TRUE(Encrypt("1234567", BuiltInKey).isEmpty());
    EXPECT_TRUE(Encrypt("123456789", BuiltInKey).isEmpty());
    EXPECT_TRUE(Encrypt("12345678", "1234567").isEmpty());
    EXPECT_TRUE(Decrypt("12345678", "123456789").isEmpty());
    EXPECT_TRUE(Decrypt(QByteArray(), BuiltInKey).isEmpty());
}

// ---- hex text ----------------------------------------------------------------------

TEST(SecretEncoding, StrToHexIsUpperCasePairs)
{
    // Each byte becomes two upper-case digits, so the byte 0x0A gives "0A"; empty input gives a
    // null QString.
    EXPECT_EQ(strToHex("abc"), QStringLiteral("616263"));
    EXPECT_EQ(strToHex(hex("00FF0A")), QStringLiteral("00FF0A"));
    EXPECT_EQ(strToHex(QByteArray()), QString());
}

struct HexRow {
    const char *text;
    // Wanted result size in bytes; shorter results are padded on the left.
    qint16 length;
    const char *bytesHex;
};

class HexToStr : public ::testing::TestWithParam<HexRow> {};

TEST_P(HexToStr, Parses)
{
    const HexRow r = GetParam();
    EXPECT_EQ(hexToStr(QString::fromLatin1(r.text), r.length).toHex().toUpper(),
              QByteArray(r.bytesHex));
}

// hexToStr drops non-hex characters, puts "0" in front of an odd digit count, then adds NUL bytes
// in front up to length. For example, "ABC" with length 4 becomes 0ABC, which is 2 bytes, padded
// to 00000ABC.
INSTANTIATE_TEST_SUITE_P(
    Rows, HexToStr,
    ::testing::Values(HexRow{"616263", 0, "616263"},
                      HexRow{"ABC", 0, "0ABC"},                 // odd count: "0" in front
                      HexRow{"ABC", 4, "00000ABC"},             // NULs in front up to length
                      HexRow{"6a6b", 0, "6A6B"},                // lower case
                      HexRow{"  61 62\r\n63\t", 0, "616263"},   // blanks and line breaks
                      HexRow{"G1-Z2x", 0, "12"},                // non-hex characters dropped
                      HexRow{"xyz", 3, "000000"},               // no digits at all
                      HexRow{"", 0, ""},
                      HexRow{"010203", 2, "010203"}));          // longer than length: kept

// ---- password codec ----------------------------------------------------------------

TEST(SecretCodec, EmptyTextEncodesToNothingAndReadsBackEmpty)
{
    // Empty or blank-only text gives an empty string, not an encrypted block of blanks.
    const SecretCodec codec(BuiltInKey, {});
    EXPECT_EQ(codec.EncodePass(QString()), QString());
    EXPECT_EQ(codec.EncodePass(QStringLiteral("   ")), QString());
    EXPECT_EQ(codec.DecodePass(QString()), QString());
}

struct LengthRow {
    const char *text;
    int hexDigits;
};

class EncodedLength : public ::testing::TestWithParam<LengthRow> {};

// Every started 8-character block gives 16 digits: "a" fills one block (16), while 9 characters
// need two (32).
TEST_P(EncodedLength, SixteenDigitsPerEightCharactersAndReadsBack)
{
    const LengthRow r = GetParam();
    const SecretCodec codec(BuiltInKey, {});
    const QString text = QString::fromLatin1(r.text);
    const QString encoded = codec.EncodePass(text);
    EXPECT_EQ(encoded.size(), r.hexDigits);
    EXPECT_TRUE(onlyUpperHex(encoded)) << encoded.toStdString();
    EXPECT_EQ(codec.DecodePass(encoded), text);
}

INSTANTIATE_TEST_SUITE_P(Rows, EncodedLength,
                         ::testing::Values(LengthRow{"a", 16}, LengthRow{"12345678", 16},
                                           LengthRow{"123456789", 32},
                                           LengthRow{"1234567890abcdef", 32},
                                           LengthRow{"1234567890abcdefg", 48}));

TEST(SecretCodec, RoundTripsTexts)
{
    const SecretCodec codec(BuiltInKey, {});
    const QString texts[] = {
        QStringLiteral("secret"),
        QStringLiteral("in ner  blanks"),
        QStringLiteral("abcdefgh        ijk"), // a whole block of blanks inside
        QStringLiteral("Crème brûlée à la carte"),
        QString::fromLatin1("\xE9\xFF\xA7\x01z"),
        QStringLiteral("Tab\there"),
    };
    for (const QString &text : texts) {
        const QString encoded = codec.EncodePass(text);
        EXPECT_EQ(codec.DecodePass(encoded), text) << text.toStdString();
        // DecodePass also accepts lower-case hex.
        EXPECT_EQ(codec.DecodePass(encoded.toLower()), text) << "lower-case hex";
    }
}

TEST(SecretCodec, OuterBlanksDroppedInnerKept)
{
    const SecretCodec codec(BuiltInKey, {});
    // Outer blanks, tabs and line breaks are trimmed before encoding; inner blanks, even a whole
    // block of them, are kept.
    EXPECT_EQ(codec.EncodePass(QStringLiteral("  a b  ")), codec.EncodePass(QStringLiteral("a b")));
    EXPECT_EQ(codec.DecodePass(codec.EncodePass(QStringLiteral(" \t a b \n"))),
              QStringLiteral("a b"));
}

TEST(SecretCodec, DefaultKeyGoldenValue)
{
    // Stored passwords must stay readable: a change of DefaultPassKey breaks this row.
    const SecretCodec codec(BuiltInKey, {});
    // "Kavrel R72 pass" has 15 characters, which makes two blocks and so 32 digits.
    const QString golden = QStringLiteral("0729C955FB31B45900616032897AE6FB");
    EXPECT_EQ(codec.EncodePass(QStringLiteral("Kavrel R72 pass")), golden);
    EXPECT_EQ(codec.DecodePass(golden), QStringLiteral("Kavrel R72 pass"));
}

TEST(SecretCodec, BlankBlocksDecodeToNothing)
{
    const SecretCodec codec(BuiltInKey, {});
    // A block of eight blanks decodes to blanks, and trimming leaves nothing.
    EXPECT_EQ(codec.DecodePass(QStringLiteral("2020202020202020")), QString());
}

TEST(SecretCodec, BadInputNeverFails)
{
    const SecretCodec codec(BuiltInKey, {});
    const QString text = QStringLiteral("password1");
    const QString encoded = codec.EncodePass(text);

    // Non-hex text still goes through; what comes out is not checked by anything.
    for (const QString &junk : {QStringLiteral("zz"), QStringLiteral("not hex at all!"),
                                QString(100, u'#'), QStringLiteral("ABC")})
        (void)codec.DecodePass(junk);

    // A stray odd digit adds one more block after the good ones.
    EXPECT_TRUE(codec.DecodePass(encoded + u'A').startsWith(text));

    // A different 8-byte key cannot read this hex and produces different hex for the same text.
    const SecretCodec other(QByteArrayLiteral("abcdefgh"), {});
    EXPECT_NE(other.DecodePass(encoded), text);
    EXPECT_NE(other.EncodePass(text), encoded);
}

TEST(SecretCodec, KeyOfWrongLengthIsReported)
{
    test::LogLines log;
    // With a 5-byte key, each call logs one ERROR line in call order. Encoding gives the hex of
    // eight blanks and decoding gives an empty string.
    const SecretCodec codec(QByteArrayLiteral("short"), log.fn());
    EXPECT_EQ(codec.EncodePass(QStringLiteral("abc")), QStringLiteral("2020202020202020"));
    EXPECT_EQ(codec.DecodePass(QStringLiteral("0123456789ABCDEF")), QString());
    EXPECT_EQ(log.lines,
              QStringList({QStringLiteral("<ERROR> EncodePass (the key is not 8 bytes long)"),
                           QStringLiteral("<ERROR> DecodePass (the key is not 8 bytes long)")}));
}

// ---- settings ----------------------------------------------------------------------

class PassSetting : public ::testing::Test {
protected:
    // Declaration order matters: members are built top-down, path needs dir, and settings needs
    // path and log.
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Kavrel R72.ini");
    test::LogLines log;
    Settings settings{path, log.fn()};

    // Returns empty when the file cannot be opened, such as when it was never written.
    QByteArray fileText() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString stored(const QString &key)
    {
        // Reads the stored hex under section Mail as written, without decoding it.
        return settings.rawValue(QStringLiteral("Mail"), key, Settings::EncodedReadLimit,
                                 QStringLiteral("test"));
    }
};

TEST_F(PassSetting, WritesHexAndReadsBack)
{
    // No IP/PassKey is set yet, so this yields the built-in key.
    const SecretCodec codec(passKeyFromSettings(settings, log.fn()), log.fn());
    WriteSettingPass(settings, codec, QStringLiteral("Mail"), QStringLiteral("Password"),
                     QStringLiteral("  Top secret é "), log.fn());
    // Group and key are found regardless of case, and the stored value comes back trimmed.
    EXPECT_EQ(GetSettingPass(settings, codec, QStringLiteral("mail"), QStringLiteral("password"),
                             QStringLiteral("x"), log.fn()),
              QStringLiteral("Top secret é"));
    const QString raw = stored(QStringLiteral("Password"));
    // "Top secret é" is 12 characters, which makes two blocks and so 32 digits.
    EXPECT_EQ(raw.size(), 32);
    EXPECT_TRUE(onlyUpperHex(raw));
    EXPECT_FALSE(fileText().contains("Top secret"));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'\n').toStdString();
}

// The default is trimmed too, and a missing, empty or all-blank stored value falls back to it
// without any log line.
TEST_F(PassSetting, MissingOrEmptyGivesDefaultTrimmed)
{
    const SecretCodec codec(BuiltInKey, log.fn());
    const auto read = [&] {
        return GetSettingPass(settings, codec, QStringLiteral("Mail"), QStringLiteral("Password"),
                              QStringLiteral("  fallback "), log.fn());
    };
    EXPECT_EQ(read(), QStringLiteral("fallback"));
    settings.WriteSetting(QStringLiteral("Mail"), QStringLiteral("Password"), QString());
    EXPECT_EQ(read(), QStringLiteral("fallback"));
    // The hex of one blank block decodes to empty, which counts as missing.
    settings.WriteSetting(QStringLiteral("Mail"), QStringLiteral("Password"),
                          QStringLiteral("2020202020202020"));
    EXPECT_EQ(read(), QStringLiteral("fallback"));
    WriteSettingPass(settings, codec, QStringLiteral("Mail"), QStringLiteral("Password"),
                     QString(), log.fn());
    EXPECT_EQ(read(), QStringLiteral("fallback"));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(PassSetting, PassKeySettingChangesStoredHex)
{
    EXPECT_EQ(passKeyFromSettings(settings, log.fn()), BuiltInKey);
    // An 8-character PassKey is used as the key bytes in place of the built-in key.
    settings.WriteSetting(QStringLiteral("IP"), QStringLiteral("PassKey"),
                          QStringLiteral("Zq4!pL0w"));
    const QByteArray key = passKeyFromSettings(settings, log.fn());
    EXPECT_EQ(key, QByteArray("Zq4!pL0w"));

    const SecretCodec builtIn(BuiltInKey, {});
    const SecretCodec own(key, {});
    const QString value = QStringLiteral("hunter22");
    WriteSettingPass(settings, own, QStringLiteral("Mail"), QStringLiteral("Password"), value,
                     log.fn());
    EXPECT_NE(stored(QStringLiteral("Password")), builtIn.EncodePass(value));
    EXPECT_EQ(GetSettingPass(settings, own, QStringLiteral("Mail"), QStringLiteral("Password"),
                             QString(), log.fn()),
              value);
    // Hex written under one key does not read back under the other.
    EXPECT_NE(GetSettingPass(settings, builtIn, QStringLiteral("Mail"),
                             QStringLiteral("Password"), QString(), log.fn()),
              value);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(PassSetting, PassKeyOfWrongLengthFallsBackWithWarning)
{
    // Both the 5-character and the 9-character key are refused; the log is cleared each pass so
    // each call must log exactly one warning.
    for (const QString &bad : {QStringLiteral("short"), QStringLiteral("ninechars")}) {
        log.lines.clear();
        settings.WriteSetting(QStringLiteral("IP"), QStringLiteral("PassKey"), bad);
        EXPECT_EQ(passKeyFromSettings(settings, log.fn()), BuiltInKey);
        EXPECT_EQ(log.lines,
                  QStringList(QStringLiteral("<WARNING> Setting IP/PassKey is not 8 characters "
                                             "long; the built-in key is used")));
    }
}

TEST_F(PassSetting, WriteFailureIsReported)
{
    // A folder at the file's path makes the write fail, which must produce one ERROR line.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    const SecretCodec codec(BuiltInKey, {});
    WriteSettingPass(settings, codec, QStringLiteral("Mail"), QStringLiteral("Password"),
                     QStringLiteral("abc"), log.fn());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("<ERROR> WriteSettingPass (")))
        << log.lines[0].toStdString();
}

TEST_F(PassSetting, TextBeyondLatin1IsRefusedWithAWarning)
{
    const SecretCodec codec(BuiltInKey, log.fn());
    // Characters beyond Latin-1 are refused before anything is written: the call returns false, no
    // file is created and one warning is logged.
    for (const QString &value : {QStringLiteral("café€"), QStringLiteral("pass 😀"), QString(QChar(0x100))}) {
        log.lines.clear();
        EXPECT_FALSE(WriteSettingPass(settings, codec, QStringLiteral("IP"), QStringLiteral("Pass"), value,
                                      log.fn()));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(log.lines, QStringList(QStringLiteral("<WARNING> Wi-Fi pass phrase not stored: it holds "
                                                        "characters that cannot be encoded (WPA2 pass phrases "
                                                        "are printable ASCII)")));
    }
}

TEST_F(PassSetting, ReadOnlyFolderIsSilent)
{
    // The folder loses write permission, and the lambda's checks run through test::asUnprivileged.
    // There the write must fail with no file and no log line.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther);
    EXPECT_TRUE(test::asUnprivileged([this] {
        const SecretCodec codec(BuiltInKey, {});
        const bool written = WriteSettingPass(settings, codec, QStringLiteral("Mail"), QStringLiteral("Password"),
                                              QStringLiteral("abc"), log.fn());
        return !written && log.lines.isEmpty() && !QFile::exists(path);
    }));
    // Owner write permission is restored so that QTemporaryDir can remove the folder when the test
    // ends.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
