/*
 * Keeps passwords in the settings file as hex text. SecretCodec cuts the trimmed text into
 * 8-character Latin-1 blocks padded with blanks, runs each through one DES block with the pass
 * key, and writes each result as 16 hex digits; decoding reverses this block by block.
 * passKeyFromSettings picks the key, and GetSettingPass and WriteSettingPass join the codec to
 * reads and writes of Settings. A block that comes out as all blanks stands for nothing, which is
 * how a failed encryption reads back empty.
 */
#include "SecretEncoding.h"

#include "Settings.h"
#include "SettingsSchema.h"
#include "TripleDES.h"

#include <algorithm>

namespace kavrel {

namespace {

constexpr qsizetype BlockSize = 8;

QByteArray padBlanks(QByteArray block)
{
    // Only short blocks are padded: "abc" becomes "abc" and five blanks, while an 8-byte block
    // comes back unchanged.
    if (block.size() < BlockSize)
        block.append(BlockSize - block.size(), ' ');
    return block;
}

QByteArray runDes(const QByteArray &block, const QByteArray &key, bool decrypt)
{
    if (key.size() != BlockSize || block.size() != BlockSize)
        return QByteArray();
    TripleDES des;
    des.Key1 = key;
    des.InitKey();
    des.Message = block;
    if (decrypt)
        des.Decrypt1();
    else
        des.Encrypt1();
    return des.Message;
}

int hexValue(char c)
{
    // Only reached with digits that hexToStr has filtered and upper-cased, so 'A' to 'F' map to 10
    // to 15.
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

} // namespace

QByteArray Encrypt(const QByteArray &block, const QByteArray &key)
{
    return runDes(block, key, false);
}

QByteArray Decrypt(const QByteArray &block, const QByteArray &key)
{
    return runDes(block, key, true);
}

QString strToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray hexToStr(const QString &text, qint16 length)
{
    QByteArray digits;
    for (const QChar c : text.trimmed().toUpper()) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F'))
            digits.append(static_cast<char>(u));
    }
    // "ABC" becomes "0ABC" and reads as 0x0A 0xBC; with length 4 the result is 00 00 0A BC. A
    // longer result is not cut down to `length`.
    if (digits.size() % 2 != 0)
        digits.prepend('0');
    QByteArray bytes;
    bytes.reserve(qMax<qsizetype>(digits.size() / 2, length));
    for (qsizetype i = 0; i < digits.size(); i += 2)
        bytes.append(static_cast<char>(hexValue(digits[i]) * 16 + hexValue(digits[i + 1])));
    if (bytes.size() < length)
        bytes.prepend(length - bytes.size(), '\0');
    return bytes;
}

SecretCodec::SecretCodec(QByteArray passKey, Reporter report)
    : m_passKey(std::move(passKey)), m_report(std::move(report))
{
}

bool SecretCodec::keyUsable(const QString &routine) const
{
    if (m_passKey.size() == BlockSize)
        return true;
    if (m_report)
        m_report(QStringLiteral("<ERROR> %1 (the key is not 8 bytes long)").arg(routine));
    return false;
}

QString SecretCodec::EncodePass(const QString &text) const
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return QString();
    // With a bad key every block goes out as blanks, which reads back as nothing.
    keyUsable(QStringLiteral("EncodePass"));
    QString result;
    while (!s.isEmpty()) {
        // Characters beyond Latin-1 would turn into '?' here. Example: a 10-character text makes
        // two blocks, the second being 2 characters and six blanks, and gives 32 hex digits.
        const QByteArray block = padBlanks(s.left(BlockSize).toLatin1());
        s.remove(0, BlockSize);
        // padBlanks on the output turns the empty result of a bad key into 8 blanks, written as
        // 2020202020202020.
        result += strToHex(padBlanks(Encrypt(block, m_passKey)));
    }
    return result;
}

QString SecretCodec::DecodePass(const QString &hex) const
{
    if (hex.isEmpty())
        return QString();
    keyUsable(QStringLiteral("DecodePass"));
    const QByteArray blanks(BlockSize, ' ');
    QString rest = hex;
    QString result;
    while (!rest.isEmpty()) {
        // A short last chunk, such as 10 digits, becomes 5 bytes led by 3 NULs in hexToStr, so
        // each block reaching Decrypt is 8 bytes.
        const QString chunk = rest.left(2 * BlockSize);
        rest.remove(0, 2 * BlockSize);
        const QByteArray block = padBlanks(hexToStr(chunk, BlockSize));
        // An all-blank block is what EncodePass writes when encryption failed, so it is skipped
        // rather than decrypted.
        if (block == blanks)
            continue;
        result += QString::fromLatin1(Decrypt(block, m_passKey));
    }
    // Trimming drops the blanks that padded the last block.
    return result.trimmed();
}

QByteArray passKeyFromSettings(Settings &settings, const Reporter &report)
{
    const QByteArray key = readText(settings, keys::PassKey, QString::fromLatin1(DefaultPassKey)).toLatin1();
    if (key.size() == BlockSize)
        return key;
    if (report)
        report(QStringLiteral(
            "<WARNING> Setting IP/PassKey is not 8 characters long; the built-in key is used"));
    return QByteArray(DefaultPassKey);
}

QString GetSettingPass(Settings &settings, const SecretCodec &codec, const QString &section,
                       const QString &key, const QString &def, const Reporter & /*report*/)
{
    const QString raw = settings.rawValue(section, key, Settings::EncodedReadLimit,
                                          QStringLiteral("GetSettingPass"));
    if (!raw.isEmpty()) {
        const QString plain = codec.DecodePass(raw);
        // A stored value that decodes to nothing falls back to the default, as a missing one does.
        if (!plain.isEmpty())
            return plain;
    }
    return def.trimmed();
}

bool WriteSettingPass(Settings &settings, const SecretCodec &codec, const QString &section,
                      const QString &key, const QString &value, const Reporter &report)
{
    // Blocks are single bytes (Latin-1): a wider character would be stored as '?', and the
    // start-up move from plain text would then drop the real pass phrase for good.
    const QString text = value.trimmed();
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; })) {
        if (report)
            report(QStringLiteral("<WARNING> Wi-Fi pass phrase not stored: it holds characters that "
                                  "cannot be encoded (WPA2 pass phrases are printable ASCII)"));
        return false;
    }
    QString error;
    bool refused = false;
    // The untrimmed value is passed on; EncodePass trims it itself, so the check above covers
    // exactly the stored text.
    if (settings.writeRaw(section, key, codec.EncodePass(value), &error, &refused))
        return true;
    // A read-only file or folder is the user's choice and not worth a line.
    if (!refused && report)
        report(QStringLiteral("<ERROR> WriteSettingPass (%1)").arg(error));
    return false;
}

QString GetSettingPass(Settings &settings, const SecretCodec &codec, const SettingKey &key, const Reporter &report)
{
    return GetSettingPass(settings, codec, settingSection(key), settingName(key), settingDefault(key), report);
}

bool WriteSettingPass(Settings &settings, const SecretCodec &codec, const SettingKey &key, const QString &value,
                      const Reporter &report)
{
    return WriteSettingPass(settings, codec, settingSection(key), settingName(key), value, report);
}

} // namespace kavrel
