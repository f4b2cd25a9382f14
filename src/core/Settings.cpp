#include "Settings.h"

#include "Paths.h"

#include <SimpleIni.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <sys/stat.h>

namespace kavrel {

struct IniDoc {
    IniDoc()
    {
        ini.SetMultiKey(true); // duplicate keys: the first one counts, as in Windows
        ini.SetSpaces(false);
    }
    CSimpleIniA ini;

    // The parser stops at a NUL; junk must not hide the values after it. A section line
    // without its ']' would make the parser look for one on the lines below, swallowing
    // every section up to the next ']': it becomes a section no key is ever read from.
    void parse(QByteArray data)
    {
        data.replace('\0', '\n');
        QByteArray lineBound;
        lineBound.reserve(data.size());
        for (qsizetype pos = 0; pos < data.size();) {
            qsizetype end = pos;
            while (end < data.size() && data[end] != '\n' && data[end] != '\r')
                ++end;
            const QByteArray line = data.mid(pos, end - pos);
            // The reader skips a UTF-8 mark before the first line.
            const QByteArray trimmed =
                (pos == 0 && line.startsWith("\xEF\xBB\xBF") ? line.mid(3) : line).trimmed();
            lineBound += trimmed.startsWith('[') && !trimmed.contains(']') ? QByteArray("[\x01]") : line;
            while (end < data.size() && (data[end] == '\n' || data[end] == '\r'))
                lineBound += data[end++];
            pos = end;
        }
        ini.LoadData(lineBound.constData(), static_cast<size_t>(lineBound.size()));
    }
};

namespace {

// Lines as the reader sees them: CR, LF and NUL all end a line; blanks are spaces and tabs.
bool isBreak(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where `c` first stands in [from, end), or -1.
qsizetype findIn(const QByteArray &data, qsizetype from, qsizetype end, char c)
{
    const qsizetype at = QByteArrayView(data.constData() + from, end - from).indexOf(c);
    return at < 0 ? -1 : from + at;
}

// Names compare as the reader compares them: ASCII letters without regard to case.
bool sameName(const QByteArray &data, qsizetype begin, qsizetype end, const QByteArray &name)
{
    while (begin < end && isBlank(data[begin]))
        ++begin;
    while (end > begin && isBlank(data[end - 1]))
        --end;
    if (end - begin != name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (asciiLower(data[begin + i]) != asciiLower(name[i]))
            return false;
    }
    return true;
}

// Sets one key the way a hand edit would: only the value after the first matching key's
// '=' changes, or one line (or a new section at the end) is added; every other byte stays.
void setIniValue(QByteArray &data, const QByteArray &section, const QByteArray &key,
                 QByteArray value)
{
    // A line break in a value would start a line of its own (another key or section).
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (isBreak(value[i])) {
            value.truncate(i);
            break;
        }
    }
    const char *d = data.constData();
    const qsizetype size = data.size();
    // New lines end as the file's first line ends.
    QByteArray eol("\n");
    for (qsizetype i = 0; i < size; ++i) {
        if (d[i] == '\r' || d[i] == '\n') {
            if (d[i] == '\r' && i + 1 < size && d[i + 1] == '\n')
                eol = "\r\n";
            break;
        }
    }

    bool inSection = false;
    bool sectionSeen = false;
    bool inFirstSection = false;
    qsizetype insertAt = -1; // after the last non-blank line of the first such section
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0; // the reader skips a UTF-8 mark
    while (pos < size) {
        qsizetype begin = pos;
        qsizetype end = pos;
        while (end < size && !isBreak(d[end]))
            ++end;
        pos = end;
        if (pos < size)
            pos += (d[pos] == '\r' && pos + 1 < size && d[pos + 1] == '\n') ? 2 : 1;
        while (begin < end && isBlank(d[begin]))
            ++begin;
        if (begin == end)
            continue;
        if (d[begin] == '[') {
            // Without ']' the reader puts the keys that follow out of reach of any name.
            const qsizetype close = findIn(data, begin + 1, end, ']');
            inSection = close >= 0 && sameName(data, begin + 1, close, section);
            inFirstSection = inSection && !sectionSeen;
            sectionSeen = sectionSeen || inSection;
            if (inFirstSection)
                insertAt = pos;
            continue;
        }
        if (inFirstSection)
            insertAt = pos;
        if (!inSection || d[begin] == ';' || d[begin] == '#')
            continue;
        const qsizetype eq = findIn(data, begin, end, '=');
        if (eq >= 0 && sameName(data, begin, eq, key)) {
            // Reads take the first key of a name, so that is the one to change.
            data.replace(eq + 1, end - eq - 1, value);
            return;
        }
    }

    QByteArray line = key + '=' + value + eol;
    if (insertAt < 0) {
        line.prepend('[' + section + ']' + eol);
        insertAt = size;
    }
    if (insertAt == size && size > 0 && !isBreak(data.back()))
        line.prepend(eol);
    data.insert(insertAt, line);
}

} // namespace

QString StripNull(const QString &buffer)
{
    const qsizetype nul = buffer.indexOf(QChar(u'\0'));
    if (nul < 0)
        return QString();
    return buffer.left(nul).trimmed();
}

bool leadingInt32(const QString &text, qint32 *out)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    QString number;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        number += t[i++];
    const qsizetype digitsStart = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        number += t[i++];
    qsizetype intDigits = i - digitsStart;
    qsizetype fracDigits = 0;
    if (i < t.size() && t[i] == u'.') {
        number += t[i++];
        const qsizetype fracStart = i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
            number += t[i++];
        fracDigits = i - fracStart;
    }
    if (intDigits == 0 && fracDigits == 0) {
        *out = 0;
        return true;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) {
        *out = 0;
        return true;
    }
    const double rounded = std::nearbyint(value); // default rounding mode: half to even
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return false;
    *out = static_cast<qint32>(rounded);
    return true;
}

Settings::Settings(QString path, Reporter report)
    : m_path(std::move(path)), m_report(std::move(report)), m_ini(std::make_unique<IniDoc>())
{
}

Settings::~Settings() = default;

bool Settings::load(const QString &routine)
{
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // No file yet: everything reads as its default.
        m_ini = std::make_unique<IniDoc>();
        m_cached = false;
        return true;
    }
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec)
                                   .addMSecs(st.st_mtim.tv_nsec / 1000000);
    if (m_cached && m_size == st.st_size && m_modified == modified
        && m_inode == static_cast<quint64>(st.st_ino))
        return true;

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!m_reportedUnreadable && m_report)
            m_report(QStringLiteral("<ERROR> %1 (%2)").arg(routine, file.errorString()));
        m_reportedUnreadable = true;
        m_ini = std::make_unique<IniDoc>();
        m_cached = false;
        return false;
    }
    m_reportedUnreadable = false;
    auto ini = std::make_unique<IniDoc>();
    ini->parse(file.readAll());
    m_ini = std::move(ini);
    m_cached = true;
    m_size = st.st_size;
    m_modified = modified;
    m_inode = static_cast<quint64>(st.st_ino);
    return true;
}

QString Settings::rawValue(const QString &section, const QString &key, int limit,
                           const QString &routine)
{
    load(routine);
    const QByteArray s = section.toUtf8();
    const QByteArray k = key.toUtf8();
    const char *v = m_ini->ini.GetValue(s.constData(), k.constData(), nullptr);
    if (!v)
        return QString();
    // The profile reader fills a fixed buffer: the value is cut, then trimmed.
    QString value = QString::fromUtf8(v).trimmed();
    return StripNull(value.left(limit) + QChar(u'\0'));
}

bool Settings::hasKey(const QString &section, const QString &key)
{
    load(QStringLiteral("GetSettingStr"));
    return m_ini->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) != nullptr;
}

bool Settings::GetSettingBool(const QString &section, const QString &key, bool def)
{
    const QString text = rawValue(section, key, PlainReadLimit, QStringLiteral("GetSettingBool"))
                             .toLower();
    if (text.isEmpty())
        return def;
    return !(text == QLatin1String("false") || text == QLatin1String("0"));
}

qint32 Settings::GetSettingInt(const QString &section, const QString &key, qint32 def)
{
    const QString text = rawValue(section, key, PlainReadLimit, QStringLiteral("GetSettingInt"));
    if (text.isEmpty())
        return def;
    qint32 value = 0;
    if (!leadingInt32(text, &value)) {
        if (m_report)
            m_report(QStringLiteral("<ERROR> GetSettingInt (Overflow)"));
        return def;
    }
    return value;
}

QString Settings::GetSettingStr(const QString &section, const QString &key, const QString &def,
                                int limit)
{
    const QString text = rawValue(section, key, limit, QStringLiteral("GetSettingStr"));
    return text.isEmpty() ? def : text;
}

bool Settings::writeRaw(const QString &section, const QString &key, const QString &value,
                        QString *error, bool *refused)
{
    return writeRaw(QList<Entry>{{section, key, value}}, error, refused);
}

bool Settings::writeRaw(const QList<Entry> &entries, QString *error, bool *refused)
{
    *refused = false;
    // A file without write permission is read-only for everyone, root included, as the
    // read-only attribute is on Windows.
    const QFileInfo info(m_path);
    if (!QFileInfo::exists(info.absolutePath())) {
        *error = QStringLiteral("No such file or directory");
        return false;
    }
    const bool readOnlyFile = info.exists()
        && (!info.isWritable()
            || !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
    if (readOnlyFile || !QFileInfo(info.absolutePath()).isWritable()) {
        *refused = true;
        *error = QStringLiteral("Permission denied");
        return false;
    }

    // Edit the bytes on disk now, so that comments, junk and line ends stay as they are.
    QByteArray data;
    QFile in(m_path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            *error = in.errorString();
            return false;
        }
        data = in.readAll();
        if (in.error() != QFileDevice::NoError) { // never save a short copy over the file
            *error = in.errorString();
            return false;
        }
    }
    for (const Entry &e : entries)
        setIniValue(data, e.section.toUtf8(), e.key.toUtf8(), e.value.toUtf8());

    QSaveFile file(m_path);
    // The file holds the encoded pass phrase: its owner's alone, from the temporary copy on.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnlyFile)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    m_cached = false; // the next read takes the new file and its stamp
    return true;
}

void Settings::WriteSetting(const QString &section, const QString &key, const QString &value)
{
    WriteSettings({{section, key, value}});
}

void Settings::WriteSettings(const QList<Entry> &entries)
{
    QString error;
    bool refused = false;
    if (!writeRaw(entries, &error, &refused) && !refused && m_report)
        m_report(QStringLiteral("<ERROR> WriteSetting (%1)").arg(error));
}

} // namespace kavrel
