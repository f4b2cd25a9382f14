/*
 * Hashes and checks the options password with PBKDF2-HMAC-SHA-256 from libcrypto, opened at first
 * use through one shared CryptoApi. A new hash draws a 16-byte salt from RAND_bytes and writes the
 * iteration count, salt and digest after the tag. Verifying splits that text back, rejects any
 * malformed field, recomputes the digest with the stored count and compares it in constant time.
 * lastOpenSslError turns OpenSSL failures into text and also empties OpenSSL's error queue.
 */
#include "SettingsPassword.h"
#include "RuntimeLibrary.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kavrel {

namespace {

constexpr QLatin1StringView Tag("pbkdf2-sha256$");
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;

// libcrypto is opened the first time a password is hashed or checked, not at start: it is
// a large library that most runs never need.
struct CryptoApi {
    decltype(&ERR_get_error) getError = nullptr;
    decltype(&ERR_clear_error) clearError = nullptr;
    decltype(&ERR_error_string_n) errorString = nullptr;
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randBytes = nullptr;
    decltype(&CRYPTO_memcmp) memcmp = nullptr;
    QString failure;

    CryptoApi()
    {
        // The RuntimeLibrary goes out of scope when the constructor ends but leaves libcrypto
        // loaded, so the pointers taken here stay valid.
        RuntimeLibrary lib({{"crypto", 3}});
        if (!lib.isLoaded()) {
            failure = lib.loadError();
            return;
        }
        lib.resolve(getError, "ERR_get_error");
        lib.resolve(clearError, "ERR_clear_error");
        lib.resolve(errorString, "ERR_error_string_n");
        lib.resolve(pbkdf2, "PKCS5_PBKDF2_HMAC");
        lib.resolve(sha256, "EVP_sha256");
        lib.resolve(randBytes, "RAND_bytes");
        lib.resolve(memcmp, "CRYPTO_memcmp");
        // One missing function makes the whole API unusable: callers check usable() first, so no
        // null pointer is called.
        if (!lib.isComplete())
            failure = QStringLiteral("libcrypto lacks a function it should have");
    }
    bool usable() const { return failure.isEmpty(); }
};

// Loaded once; a function-local static, so two threads asking first are safe.
const CryptoApi &crypto()
{
    static const CryptoApi api;
    return api;
}

// OpenSSL's own words for its last failure, so the log says more than "failed".
QString lastOpenSslError(const char *what)
{
    const CryptoApi &c = crypto();
    if (!c.usable())
        return QStringLiteral("%1: %2").arg(QLatin1String(what), c.failure);
    // The queue is cleared after reading, so a stale error does not turn up in the next message.
    const unsigned long code = c.getError();
    c.clearError();
    if (code == 0)
        return QLatin1String(what);
    char text[256];
    // ERR_error_string_n writes at most sizeof text bytes, the terminating NUL included.
    c.errorString(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(text));
}

bool pbkdf2(const QString &password, const QByteArray &salt, int iterations, unsigned char *digest)
{
    const CryptoApi &c = crypto();
    if (!c.usable())
        return false;
    const QByteArray bytes = password.toUtf8();
    return c.pbkdf2(bytes.constData(), int(bytes.size()),
                             reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                             iterations, c.sha256(), DigestBytes, digest)
        == 1;
}

// Exactly `bytes` bytes as hex digits, either case; anything else is damage.
bool fromHex(QStringView text, int bytes, QByteArray *out)
{
    if (text.size() != 2 * bytes)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    *out = QByteArray::fromHex(text.toLatin1());
    return out->size() == bytes;
}

// Digits only: no sign, no blanks, no exponent, nothing a lenient number reader would accept.
int iterationCount(QStringView text)
{
    // At most 9 digits keeps n * 10 within int, as 999999999 is the largest value built. A result
    // of 0 means rejected, so a stored "0" is rejected too.
    if (text.isEmpty() || text.size() > 9)
        return 0;
    int n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= SettingsPasswordMaxIterations ? n : 0;
}

} // namespace

QString hashSettingsPassword(const QString &password, QString *error)
{
    if (error)
        error->clear();
    if (password.isEmpty())
        return QString();
    if (!crypto().usable()) {
        if (error)
            *error = lastOpenSslError("password hash failed");
        return QString();
    }
    QByteArray salt(SaltBytes, '\0');
    if (crypto().randBytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1) {
        if (error)
            *error = lastOpenSslError("no secure random numbers");
        return QString();
    }
    unsigned char digest[DigestBytes];
    if (!pbkdf2(password, salt, SettingsPasswordIterations, digest)) {
        if (error)
            *error = lastOpenSslError("password hash failed");
        return QString();
    }
    // With the current count the text is the tag, "200000", a '$', 32 hex digits of salt, another
    // '$' and 64 hex digits of digest.
    return Tag + QString::number(SettingsPasswordIterations) + u'$' + QLatin1String(salt.toHex()) + u'$'
        + QLatin1String(QByteArray(reinterpret_cast<const char *>(digest), DigestBytes).toHex());
}

bool isHashedSettingsPassword(const QString &stored)
{
    return stored.startsWith(Tag);
}

bool verifySettingsPassword(const QString &stored, const QString &entry, QString *error)
{
    if (error)
        error->clear();
    if (stored.isEmpty())
        return entry.isEmpty();
    if (!isHashedSettingsPassword(stored))
        return stored == entry;

    const QList<QStringView> parts = QStringView(stored).mid(Tag.size()).split(u'$');
    QByteArray salt, expected;
    // Anything other than exactly three fields after the tag, such as one with an extra '$', sets
    // iterations to 0 and fails.
    const int iterations = parts.size() == 3 ? iterationCount(parts[0]) : 0;
    if (iterations == 0 || !fromHex(parts[1], SaltBytes, &salt) || !fromHex(parts[2], DigestBytes, &expected))
        return false;
    unsigned char digest[DigestBytes];
    if (!pbkdf2(entry, salt, iterations, digest)) {
        // The message is made even without an `error` pointer, because making it also clears
        // OpenSSL's error queue.
        const QString why = lastOpenSslError("password check failed");
        if (error)
            *error = why;
        return false;
    }
    return crypto().memcmp(digest, expected.constData(), DigestBytes) == 0;
}

} // namespace kavrel
