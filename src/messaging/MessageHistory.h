#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QDateTime;
class QLocale;
class QTime;

namespace kavrel {

class Clock;
class Desktop;

// Time of day as the history view shows it: the locale's long time format without its time
// zone (C locale: "14:03:09", en_US: "2:03:09 PM").
QString historyTimeOfDay(const QTime &time, const QLocale &locale);

// The stamp of the view's "(Kavrel R72 started at ...)" line: the locale's short date with a
// four-digit year, and the time of day with seconds (en_US: "12/15/2026 9:30:05 AM").
QString historyStartStamp(const QDateTime &when, const QLocale &locale);

// The message history without a widget: every sent and received text becomes an entry for
// the view and a record appended to the history file. Records that cannot be written wait in
// `historyBuffer` and are retried each minute; the file is only ever appended to.
class MessageHistory : public QObject {
    Q_OBJECT
public:
    MessageHistory(const Clock &clock, std::function<void(const QString &)> report, QString path,
                   QObject *parent = nullptr);

    void setPath(const QString &path) { m_path = path; }
    const QString &path() const { return m_path; }

    // An empty sender means the crew sent the text.
    void addRichText(const QString &sender, const QString &body);

    // Appends the waiting records and one more line break (none when nothing waits); true
    // when nothing is left waiting.
    bool writeHistoryFile();

    // The retry timer's tick (every 60 s).
    void retry();

    // Records are waiting for the file (the exit prompt warns that they would be lost).
    bool hasWaiting() const { return !m_buffer.isEmpty(); }
    const QByteArray &historyBuffer() const { return m_buffer; }

    // Opens the file in the desktop's text editor; `info` shows a modal information text.
    void showFile(Desktop &desktop, const std::function<void(const QString &)> &info);

signals:
    // `heading` is the view's heading line ("Sent at ...:"); body as given.
    void entryAdded(const QString &heading, const QString &body, bool received);

private:
    const Clock &m_clock;
    std::function<void(const QString &)> m_report;
    QString m_path;
    QByteArray m_buffer;
};

} // namespace kavrel
