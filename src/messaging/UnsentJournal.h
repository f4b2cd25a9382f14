#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace kavrel {

// A text from Send until the R72 reports it sent (or the crew cancels), kept on disk so that
// a crash or power loss does not lose it. Written to a temporary file, synced and renamed:
// the journal on disk is always the old one or the new one, never half of each.
class UnsentJournal {
public:
    struct Entry {
        QString text;
        qint32 messageID = 0;
        // When the unit reported the text queued; null while it has not. A queued text is
        // in the unit's hands and is not sent again.
        QDateTime queuedSince;
    };

    UnsentJournal(QString path, std::function<void(const QString &)> report);

    const QString &path() const { return m_path; }
    void keep(const Entry &entry);
    void clear();
    // What the last run left. A journal that cannot be read is set aside (".bad") with a
    // warning and yields nothing.
    std::optional<Entry> load();

private:
    void setAside(const QString &why);

    QString m_path;
    std::function<void(const QString &)> m_report;
    bool m_writeFailureReported = false;
};

} // namespace kavrel
