/*
 * Keeps at most one unsent text on disk as a small JSON object holding its message number and,
 * when set, the time the unit queued it. keep replaces the whole file, clear deletes it, and load
 * reads it back and checks every field. A file that cannot be read, is too large or fails a check
 * is renamed to .bad, or deleted, by setAside so it is not read again.
 */
#include "UnsentJournal.h"

#include "Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kavrel {

namespace {

// Far more than one text needs: anything larger is not ours.
constexpr qint64 MaxJournalSize = 16 * 1024;
constexpr qsizetype MaxTextLength = 255;

} // namespace

UnsentJournal::UnsentJournal(QString path, std::function<void(const QString &)> report)
    : m_path(std::move(path)), m_report(std::move(report))
{
}

void UnsentJournal::keep(const Entry &entry)
{
    QJsonObject o;
    o[QStringLiteral("messageID")] = entry.messageID;
    o[QStringLiteral("text")] = entry.text;
    // Absent in journals written before the unit's "queued" was kept: those read as not queued.
    if (entry.queuedSince.isValid())
        o[QStringLiteral("queuedSince")] = entry.queuedSince.toUTC().toString(Qt::ISODateWithMs);
    // QSaveFile writes beside the journal, syncs it to disk and renames it over the old one.
    QSaveFile f(m_path);
    const bool ok = f.open(QIODevice::WriteOnly) && f.setPermissions(OwnerOnlyFile)
                    && f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) >= 0 && f.commit();
    // Only the first failed write of this object is reported, so repeated keep calls do not flood
    // the log.
    if (!ok && !m_writeFailureReported && m_report) {
        m_writeFailureReported = true;
        m_report(QStringLiteral("<WARNING> Unsent message could not be kept in '%1': %2").arg(m_path, f.errorString()));
    }
}

void UnsentJournal::clear()
{
    QFile::remove(m_path);
}

void UnsentJournal::setAside(const QString &why)
{
    const QString bad = m_path + QStringLiteral(".bad");
    // The old .bad goes first because QFile::rename does not overwrite, so only the latest broken
    // journal is kept.
    QFile::remove(bad);
    if (!QFile::rename(m_path, bad))
        QFile::remove(m_path); // never read the same broken journal twice
    if (m_report)
        m_report(QStringLiteral("<WARNING> Unsent message journal '%1' %2; set aside as '%3'").arg(m_path, why, bad));
}

std::optional<UnsentJournal::Entry> UnsentJournal::load()
{
    QFile f(m_path);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read"));
        return std::nullopt;
    }
    // Checked before readAll, so an oversized file is never read into memory.
    if (f.size() > MaxJournalSize) {
        f.close();
        setAside(QStringLiteral("is too large"));
        return std::nullopt;
    }
    const QByteArray data = f.readAll();
    f.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QStringLiteral("messageID"));
    const QJsonValue text = o.value(QStringLiteral("text"));
    const QJsonValue queued = o.value(QStringLiteral("queuedSince"));
    QDateTime queuedSince;
    if (queued.isString())
        queuedSince = QDateTime::fromString(queued.toString(), Qt::ISODateWithMs).toUTC();
    // The number must be a whole value in 1..16777215, the text non-blank and at most 255
    // characters, and queuedSince, when present, a parsable time in years 1970..9999; a messageID
    // of 3.5 or 0 is rejected.
    const bool valid = error.error == QJsonParseError::NoError && doc.isObject() && id.isDouble() && text.isString()
                       && id.toDouble() == static_cast<double>(id.toInt()) && id.toInt() >= 1
                       && id.toInt() < 16777216 && !text.toString().trimmed().isEmpty()
                       && text.toString().size() <= MaxTextLength
                       && (queued.isUndefined()
                           || (queuedSince.isValid() && queuedSince.date().year() >= 1970
                               && queuedSince.date().year() <= 9999));
    if (!valid) {
        setAside(QStringLiteral("is damaged"));
        return std::nullopt;
    }
    return Entry{text.toString(), id.toInt(), queuedSince};
}

} // namespace kavrel
