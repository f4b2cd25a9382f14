#include "MessageHistory.h"

#include "Clock.h"
#include "Desktop.h"
#include "Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace kavrel {

QString historyTimeOfDay(const QTime &time, const QLocale &locale)
{
    // The long format carries seconds, as the heading needs; its zone token does not belong
    // in a time of day (and would read "UTC" for a bare time).
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (!kept.isEmpty() && kept.back().isSpace())
                kept.chop(1);
            continue;
        }
        kept += c;
    }
    return locale.toString(time, kept.trimmed());
}

QString historyStartStamp(const QDateTime &when, const QLocale &locale)
{
    // A short date's two-digit year becomes four digits; quoted text is left alone.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString date;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u'y') {
            date += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run) == u'y')
            ++run;
        date += QStringLiteral("yyyy");
        i += run;
    }
    return locale.toString(when.date(), date) + u' ' + historyTimeOfDay(when.time(), locale);
}

MessageHistory::MessageHistory(const Clock &clock, std::function<void(const QString &)> report,
                               QString path, QObject *parent)
    : QObject(parent), m_clock(clock), m_report(std::move(report)), m_path(std::move(path))
{
}

void MessageHistory::addRichText(const QString &sender, const QString &body)
{
    const QDateTime now = m_clock.now();
    const bool received = !sender.isEmpty();

    // The record goes first, so nothing the view does can keep it from the file.
    QString heading = QStringLiteral("---") + now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    heading += received ? QStringLiteral(" RECEIVED from ") + sender + QStringLiteral("---")
                        : QStringLiteral(" SENT---");
    // Every record ends with a blank line, also when several wait and go in as one batch:
    // a heading after a blank line is how a reader tells a record from a text's own lines.
    if (!m_buffer.isEmpty())
        m_buffer += "\r\n";
    // One byte per character; a character beyond Latin-1 is stored as "?".
    m_buffer += heading.toLatin1() + "\r\n" + body.toLatin1() + "\r\n";
    writeHistoryFile();

    const QString time = historyTimeOfDay(now.time(), QLocale());
    const QString shown = received ? QStringLiteral("Received from ") + sender
                                         + QStringLiteral(" at ") + time + u':'
                                   : QStringLiteral("Sent at ") + time + u':';
    emit entryAdded(shown, body, received);
}

bool MessageHistory::writeHistoryFile()
{
    if (m_buffer.isEmpty())
        return true;

    const QByteArray batch = m_buffer + "\r\n";
    QFile file(m_path);
    qint64 done = 0;
    const bool opened = file.open(QIODevice::Append | QIODevice::Unbuffered, newFilePermissions(m_path));
    if (opened) {
        // Unbuffered: write() reports what reached the file, not what sits in a Qt buffer.
        // The batch goes in one call; after a short write a second call either finishes it
        // or fails with nothing written, which names the reason.
        while (done < batch.size()) {
            const qint64 n = file.write(batch.constData() + done, batch.size() - done);
            if (n <= 0)
                break;
            done += n;
        }
    }
    const QString reason = file.errorString();
    file.close();

    // Bytes on disk cannot be taken back: keeping the whole buffer would write them twice,
    // dropping it would lose the rest. Keep exactly the records' unwritten tail; a missing
    // piece of the batch's closing line break only costs the blank line.
    if (done >= m_buffer.size()) {
        m_buffer.clear();
        return true;
    }
    m_buffer.remove(0, done);
    m_report(QStringLiteral("<INFO> Cannot write to message log '") + m_path + QStringLiteral("' (")
             + reason + QStringLiteral("). Data will be stored and retried"));
    return false;
}

void MessageHistory::retry()
{
    if (m_buffer.isEmpty())
        return;
    if (writeHistoryFile())
        m_report(QStringLiteral("Message history written OK"));
    else
        m_report(QStringLiteral("Still cannot write message log to '") + m_path + u'\'');
}

void MessageHistory::showFile(Desktop &desktop, const std::function<void(const QString &)> &info)
{
    if (!QFileInfo(m_path).isFile()) {
        info(QStringLiteral("No message history found"));
        return;
    }
    QString why;
    if (desktop.openFile(m_path, &why))
        return;
    m_report(QStringLiteral("<ERROR> Could not load notepad.exe"));
    m_report(QStringLiteral("<ERROR> Could not open message history '") + m_path + QStringLiteral("' (") + why
             + u')');
    // The file can still be found by hand.
    info(QStringLiteral("Could not open the message history: ") + why + QStringLiteral(".\nThe file is ")
         + m_path);
}

} // namespace kavrel
