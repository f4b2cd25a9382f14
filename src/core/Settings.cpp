#include "Settings.h"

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

    // The parser stops at a NUL; junk must not hide the values after it.
    void parse(QByteArray data)
    {
        data.replace('\0', '\n');
        ini.LoadData(data.constData(), static_cast<size_t>(data.size()));
    }
};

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

    // Edit what is on disk now, so that lines the reader skips are kept as they are.
    IniDoc doc;
    CSimpleIniA &ini = doc.ini;
    QFile in(m_path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            *error = in.errorString();
            return false;
        }
        doc.parse(in.readAll());
    }
    for (const Entry &e : entries) {
        const QByteArray s = e.section.toUtf8();
        const QByteArray k = e.key.toUtf8();
        const QByteArray v = e.value.toUtf8();
        if (ini.SetValue(s.constData(), k.constData(), v.constData(), nullptr, true) < 0) {
            *error = QStringLiteral("Out of memory");
            return false;
        }
    }
    std::string out;
    ini.Save(out);

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size())
        || !file.commit()) {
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
