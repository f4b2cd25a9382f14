#include "SettingsPassword.h"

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

// OpenSSL's own words for its last failure, so the log says more than "failed".
QString lastOpenSslError(const char *what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QLatin1String(what);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(text));
}

bool pbkdf2(const QString &password, const QByteArray &salt, int iterations, unsigned char *digest)
{
    const QByteArray bytes = password.toUtf8();
    return PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()),
                             reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                             iterations, EVP_sha256(), DigestBytes, digest)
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
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1) {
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
    return Tag + QString::number(SettingsPasswordIterations) + u'$' + QLatin1String(salt.toHex()) + u'$'
        + QLatin1String(QByteArray(reinterpret_cast<const char *>(digest), DigestBytes).toHex());
}

bool isHashedSettingsPassword(const QString &stored)
{
    return stored.startsWith(Tag);
}

bool verifySettingsPassword(const QString &stored, const QString &entry)
{
    if (stored.isEmpty())
        return entry.isEmpty();
    if (!isHashedSettingsPassword(stored))
        return stored == entry;

    const QList<QStringView> parts = QStringView(stored).mid(Tag.size()).split(u'$');
    QByteArray salt, expected;
    const int iterations = parts.size() == 3 ? iterationCount(parts[0]) : 0;
    if (iterations == 0 || !fromHex(parts[1], SaltBytes, &salt) || !fromHex(parts[2], DigestBytes, &expected))
        return false;
    unsigned char digest[DigestBytes];
    if (!pbkdf2(entry, salt, iterations, digest)) {
        ERR_clear_error();
        return false;
    }
    return CRYPTO_memcmp(digest, expected.constData(), DigestBytes) == 0;
}

} // namespace kavrel
