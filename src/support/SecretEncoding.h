#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace kavrel {

class Settings;
struct SettingKey;

using Reporter = std::function<void(const QString &)>;

// The built-in key for passwords kept in the settings file; setting IP/PassKey
// overrides it. Changing it makes every stored password unreadable.
inline constexpr char DefaultPassKey[9] = "Rk7vQ2mX";

// Single DES on one block; empty when the block or the key is not 8 bytes.
QByteArray Encrypt(const QByteArray &block, const QByteArray &key);
QByteArray Decrypt(const QByteArray &block, const QByteArray &key);

// Two upper-case hex digits per byte.
QString strToHex(const QByteArray &bytes);
// Bytes from the hex digits of a text, anything else skipped, an odd count read as if
// led by "0"; NUL bytes in front bring the result up to `length` bytes.
QByteArray hexToStr(const QString &text, qint16 length);

// Turns a password into hex digits and back, 8 characters per DES block.
class SecretCodec {
public:
    SecretCodec(QByteArray passKey, Reporter report);

    QString EncodePass(const QString &text) const;
    QString DecodePass(const QString &hex) const;

    const QByteArray &passKey() const { return m_passKey; }

private:
    bool keyUsable(const QString &routine) const;

    QByteArray m_passKey;
    Reporter m_report;
};

// The key from setting IP/PassKey, or the built-in key when that is not 8 characters.
QByteArray passKeyFromSettings(Settings &settings, const Reporter &report);

// A password setting read back as plain text; `def` (trimmed) when missing or empty.
QString GetSettingPass(Settings &settings, const SecretCodec &codec, const QString &section,
                       const QString &key, const QString &def, const Reporter &report);
// True when the file now holds the value. A value with characters beyond Latin-1 is
// refused with a warning line, as it could not be read back.
bool WriteSettingPass(Settings &settings, const SecretCodec &codec, const QString &section,
                      const QString &key, const QString &value, const Reporter &report);
// The same for a key of the settings table, with its default.
QString GetSettingPass(Settings &settings, const SecretCodec &codec, const SettingKey &key, const Reporter &report);
bool WriteSettingPass(Settings &settings, const SecretCodec &codec, const SettingKey &key, const QString &value,
                      const Reporter &report);

} // namespace kavrel
