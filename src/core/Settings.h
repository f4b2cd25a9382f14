#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace kavrel {

struct IniDoc;

// The part of a read buffer before the first NUL, trimmed; empty when there is no NUL.
QString StripNull(const QString &buffer);

// Reads the leading decimal number of a text (sign and fraction allowed) rounded half to
// even. Returns false when it does not fit in 32 bits; text without a number gives 0.
bool leadingInt32(const QString &text, qint32 *out);

// The settings file with Windows profile rules: names compared without regard to case,
// a missing or empty key reads as its default, a write creates what is missing. The file
// is re-read only when it changed on disk. A write changes only the written key's value (or
// adds its line), leaving comments, junk and line ends as the user left them, and replaces
// the file whole through a temporary file, so a failure never leaves it truncated.
class Settings {
public:
    using Reporter = std::function<void(const QString &)>;

    static constexpr int PlainReadLimit = 127;
    static constexpr int EncodedReadLimit = 7999;

    Settings(QString path, Reporter report);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    const QString &path() const { return m_path; }

    // An unreadable file is reported once; this lets the next read report it once more
    // (the event log is cleared when the main window loads, after the first settings read).
    void reportUnreadableAgain() { m_reportedUnreadable = false; }

    bool GetSettingBool(const QString &section, const QString &key, bool def);
    qint32 GetSettingInt(const QString &section, const QString &key, qint32 def);
    QString GetSettingStr(const QString &section, const QString &key, const QString &def,
                          int limit = PlainReadLimit);
    void WriteSetting(const QString &section, const QString &key, const QString &value);
    // Whether the file has the key at all, even with an empty value.
    bool hasKey(const QString &section, const QString &key);

    struct Entry {
        QString section;
        QString key;
        QString value;
    };
    // Several keys in one rewrite of the file (the window geometry at exit), reported as
    // WriteSetting reports one.
    void WriteSettings(const QList<Entry> &entries);

    // The stored text before the read rules: trimmed, cut at `limit` characters, empty
    // when missing. `routine` names the caller in an error line.
    QString rawValue(const QString &section, const QString &key, int limit,
                     const QString &routine);
    // Replaces or adds one key; false with a reason when the file could not be written.
    // A value is cut at its first line break: it cannot add lines to the file.
    // A refusal by the file system (read-only file or folder) sets `refused`.
    bool writeRaw(const QString &section, const QString &key, const QString &value,
                  QString *error, bool *refused);
    bool writeRaw(const QList<Entry> &entries, QString *error, bool *refused);

private:
    bool load(const QString &routine);

    QString m_path;
    Reporter m_report;
    std::unique_ptr<IniDoc> m_ini;
    // What the cached copy was read from; a change on disk means a fresh read.
    bool m_cached = false;
    qint64 m_size = -1;
    QDateTime m_modified;
    quint64 m_inode = 0;
    bool m_reportedUnreadable = false;
};

} // namespace kavrel
