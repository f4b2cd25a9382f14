/*
 * Checks the settings password scheme. hashSettingsPassword turns a password into tagged text
 * holding an iteration count, a salt and a digest. isHashedSettingsPassword tells that form from
 * plain text by its tag. verifySettingsPassword compares an entry against whatever is stored:
 * nothing, a tagged hash or plain text. Fixed vectors from an outside implementation tie the
 * digest to the standard derivation rather than only to this program's own output.
 */
#include "Settings.h"
#include "SettingsPassword.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Made by Python's hashlib.pbkdf2_hmac, not by this program.
const QString Vector1000 = QStringLiteral(
    "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
    "a4f8e3693a4b24c74cbf1bcc4f760bf99169bb9249328e6c542b847c4215ff9c"); // "Secret 1"
// The iteration count of 1 keeps this vector cheap. The entry holds characters outside ASCII, so
// the rows using it check how the entry's characters become bytes before hashing.
const QString VectorUtf8 = QStringLiteral(
    "pbkdf2-sha256$1$101112131415161718191a1b1c1d1e1f$"
    "ee02e1786752778ebc1f10213c9a67ebd97732c2e74dd069808b07b5e26ea5f1"); // "Pässwörd €"

struct VerifyRow {
    const char *name;
    QString stored;
    QString entry;
    bool ok;
};

TEST(SettingsPassword, Verify)
{
    const QString hashed = hashSettingsPassword(QStringLiteral("Secret 1"));
    // An empty stored value means no password: only an empty entry passes, and even a lone space
    // fails. A tagged value is checked by digest, so case, spaces and the stored text itself all
    // fail. A value without the lower-case tag is compared exactly as plain text, which is why the
    // capitalised tag row passes against its own text. Hex digits in a tagged value may be
    // upper-case.
    const VerifyRow rows[] = {
        {"none set, empty entry", "", "", true},
        {"none set, any entry", "", "x", false},
        {"none set, a blank", "", " ", false},
        {"hashed, right", hashed, "Secret 1", true},
        {"hashed, other case", hashed, "secret 1", false},
        {"hashed, all capitals", hashed, "SECRET 1", false},
        {"hashed, leading space", hashed, " Secret 1", false},
        {"hashed, trailing space", hashed, "Secret 1 ", false},
        {"hashed, shorter", hashed, "Secret", false},
        {"hashed, empty entry", hashed, "", false},
        {"hashed, the stored text itself", hashed, hashed, false},
        {"hashlib vector", Vector1000, "Secret 1", true},
        {"hashlib vector, wrong", Vector1000, "Secret 2", false},
        {"hashlib vector upper-case hex", Vector1000.toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256"), "Secret 1", true},
        {"hashlib vector, UTF-8", VectorUtf8, QString::fromUtf8("Pässwörd €"), true},
        {"hashlib vector, UTF-8 folded", VectorUtf8, "Passwort EUR", false},
        {"plain, exact", "Secret 1", "Secret 1", true},
        {"plain, other case", "Secret 1", "secret 1", false},
        {"plain, trailing space", "Secret 1", "Secret 1 ", false},
        {"plain, empty entry", "Secret 1", "", false},
        {"plain tag in capitals is plain", "PBKDF2-SHA256$1$x$y", "PBKDF2-SHA256$1$x$y", true},
    };
    for (const VerifyRow &r : rows)
        EXPECT_EQ(verifySettingsPassword(r.stored, r.entry), r.ok) << r.name;
}

// Each row keeps the tag, so isHashedSettingsPassword still reports it as hashed. Yet any damage
// must reject every entry, including the right password and the stored text itself: a tagged value
// never falls back to plain comparison.
TEST(SettingsPassword, DamagedHashedFormsNeverVerify)
{
    const QString salt = "000102030405060708090a0b0c0d0e0f";
    const QString digest = "a4f8e3693a4b24c74cbf1bcc4f760bf99169bb9249328e6c542b847c4215ff9c";
    const auto tagged = [&](const QString &count, const QString &s, const QString &d) {
        return "pbkdf2-sha256$" + count + "$" + s + "$" + d;
    };
    // Counts must be plain ASCII decimal, above zero, no larger than SettingsPasswordMaxIterations
    // and within int, so signs, spaces, exponents, hex and 2147483648 all fail. The salt must be
    // exactly 32 hex digits and the digest exactly 64. There may be no fifth field and nothing
    // trailing, not even a NUL character.
    const QString rows[] = {
        "pbkdf2-sha256$",
        "pbkdf2-sha256$$$",
        "pbkdf2-sha256$1000",
        tagged("1000", salt, digest) + "$",
        tagged("1000", salt, digest) + "$extra",
        tagged("1001", salt, digest), // the stored count is the one used
        tagged("0", salt, digest),
        tagged("-1000", salt, digest),
        tagged("+1000", salt, digest),
        tagged(" 1000", salt, digest),
        tagged("1e3", salt, digest),
        tagged("0x3e8", salt, digest),
        tagged("", salt, digest),
        tagged("99999999999999999999", salt, digest),
        tagged("2147483648", salt, digest),
        tagged(QString::number(SettingsPasswordMaxIterations + 1), salt, digest),
        tagged("1000", "", digest),
        tagged("1000", salt.left(31), digest),
        tagged("1000", salt.left(30), digest),
        tagged("1000", salt + "10", digest),
        tagged("1000", salt.left(31) + "g", digest),
        tagged("1000", salt.left(30) + " f", digest),
        tagged("1000", salt, ""),
        tagged("1000", salt, digest.left(63)),
        tagged("1000", salt, digest.left(62)),
        tagged("1000", salt, digest + "00"),
        tagged("1000", salt, digest.left(63) + "e"), // well formed, one digit off
        tagged("1000", salt, digest.left(63) + "z"),
        tagged("1000", salt, QString(digest).replace(10, 1, QChar(0x0663))), // an Arabic-Indic digit
        tagged("1000", salt, digest) + QChar(0),
    };
    for (const QString &stored : rows) {
        EXPECT_TRUE(isHashedSettingsPassword(stored)) << stored.toStdString();
        // QString() stands for an empty entry, and passing stored checks that knowing the stored
        // text does not help.
        for (const QString &entry : {QStringLiteral("Secret 1"), QString(), stored})
            EXPECT_FALSE(verifySettingsPassword(stored, entry)) << stored.toStdString();
    }
}

TEST(SettingsPassword, EachHashHasItsOwnSaltAndFitsTheSettingsFile)
{
    // Starting from a non-empty error shows that the call clears it, both for an empty password
    // (which hashes to an empty string) and for a successful hash.
    QString error = "stale";
    EXPECT_EQ(hashSettingsPassword(QString(), &error), QString());
    EXPECT_EQ(error, QString());

    const QString a = hashSettingsPassword("Secret 1", &error);
    EXPECT_EQ(error, QString());
    const QString b = hashSettingsPassword("Secret 1");
    // The pattern accepts only lower-case hex, so the hasher's output must be lower-case even
    // though verification accepts either case.
    static const QRegularExpression form("^pbkdf2-sha256\\$(\\d+)\\$([0-9a-f]{32})\\$[0-9a-f]{64}$");
    const QRegularExpressionMatch ma = form.match(a), mb = form.match(b);
    ASSERT_TRUE(ma.hasMatch()) << a.toStdString();
    ASSERT_TRUE(mb.hasMatch()) << b.toStdString();
    EXPECT_EQ(ma.captured(1).toInt(), SettingsPasswordIterations);
    // Two hashes of the same password must use different salts, and so differ as whole strings.
    EXPECT_NE(ma.captured(2), mb.captured(2));
    EXPECT_NE(a, b);
    EXPECT_TRUE(verifySettingsPassword(a, "Secret 1"));
    EXPECT_TRUE(verifySettingsPassword(b, "Secret 1"));
    EXPECT_TRUE(isHashedSettingsPassword(a));
    // GENERAL/Settings is read back with the plain read limit.
    EXPECT_LE(a.size(), Settings::PlainReadLimit);
    EXPECT_FALSE(isHashedSettingsPassword("Secret 1"));
    EXPECT_FALSE(isHashedSettingsPassword(QString()));
}

} // namespace
