#include "HistoryExport.h"

#include "MessageHistory.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

namespace kavrel {

namespace {

int digits(const QByteArray &s, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = s.at(i);
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "---yyyy/MM/dd HH:mm:ss SENT---" or "---yyyy/MM/dd HH:mm:ss RECEIVED from <sender>---",
// exactly as the history writes them. Anything else, however many dashes it has, is text.
bool readHeading(const QByteArray &line, HistoryRecord &record)
{
    static const QByteArray sent(" SENT---"), received(" RECEIVED from ");
    if (line.size() < 3 + 19 + sent.size() || !line.startsWith("---") || !line.endsWith("---"))
        return false;
    const int y = digits(line, 3, 4), mo = digits(line, 8, 2), d = digits(line, 11, 2);
    const int h = digits(line, 14, 2), mi = digits(line, 17, 2), s = digits(line, 20, 2);
    if (line.at(7) != '/' || line.at(10) != '/' || line.at(13) != ' ' || line.at(16) != ':' || line.at(19) != ':'
        || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s))
        return false;
    const QByteArray rest = line.mid(22);
    if (rest == sent) {
        record.direction = QStringLiteral("Sent");
    } else if (rest.startsWith(received) && rest.size() >= received.size() + 3) {
        record.direction = QStringLiteral("Received");
        record.sender = QString::fromLatin1(rest.mid(received.size(), rest.size() - received.size() - 3));
    } else {
        return false;
    }
    QString time = QString::fromLatin1(line.mid(3, 19));
    time[4] = u'-';
    time[7] = u'-';
    record.time = time;
    return true;
}

// Lines as they stand, each without its LF but with a CR before it kept, so a text's own
// line breaks come back unchanged.
QString joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines.at(i);
    }
    if (out.endsWith('\r'))
        out.chop(1);
    return QString::fromLatin1(out);
}

bool blank(const QByteArray &line)
{
    return line.isEmpty() || line == "\r";
}

// Spreadsheet programs run a cell that starts with one of these as a formula; a received
// text must never become one.
QString inert(const QString &cell)
{
    static const QString leading = QStringLiteral("=+-@\t\r");
    return !cell.isEmpty() && leading.contains(cell.front()) ? u'\'' + cell : cell;
}

void appendField(QByteArray &out, const QString &field)
{
    const QByteArray utf8 = field.toUtf8();
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n')
                       || utf8.startsWith(' ') || utf8.endsWith(' ');
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

QList<HistoryRecord> parseHistoryRecords(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (bytes.endsWith('\n'))
        lines.removeLast();

    QList<HistoryRecord> records;
    HistoryRecord current;
    QList<QByteArray> body;
    bool inRecord = false; // what comes before the first heading belongs to no record
    const auto finish = [&] {
        // The blank line that closes a batch.
        if (!body.isEmpty() && blank(body.last()))
            body.removeLast();
        if (!inRecord) {
            while (!body.isEmpty() && blank(body.last()))
                body.removeLast();
            if (!body.isEmpty()) {
                HistoryRecord unread;
                unread.unreadable = joined(body);
                records.append(unread);
            }
        } else {
            current.text = joined(body);
            records.append(current);
        }
        body.clear();
        current = {};
    };

    // A received text may hold any line, headings included. The history writes a blank line
    // after every record, so within a record only a heading after a blank line starts the
    // next one; a line of dashes, or a heading quoted in the middle of a text, stays text.
    bool afterBlank = true;
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.endsWith('\r') ? raw.left(raw.size() - 1) : raw;
        HistoryRecord heading;
        const bool startsRecord = (afterBlank || !inRecord) && readHeading(line, heading);
        afterBlank = line.isEmpty();
        if (!startsRecord) {
            body.append(raw);
            continue;
        }
        finish();
        inRecord = true;
        current = heading;
    }
    finish();
    return records;
}

QByteArray historyCsv(const QList<HistoryRecord> &records)
{
    QByteArray out("\xEF\xBB\xBF" "Time,Direction,Sender,Text,Unreadable record\r\n");
    out.reserve(out.size() + records.size() * 64);
    for (const HistoryRecord &r : records) {
        appendField(out, r.time);
        out += ',';
        appendField(out, r.direction);
        out += ',';
        appendField(out, inert(r.sender));
        out += ',';
        appendField(out, inert(r.text));
        out += ',';
        appendField(out, inert(r.unreadable));
        out += "\r\n";
    }
    return out;
}

bool historyExists(const MessageHistory &history)
{
    return history.hasWaiting() || QFileInfo(history.path()).isFile();
}

HistoryExportResult exportHistory(const MessageHistory &history, const QString &csvPath)
{
    QByteArray bytes;
    if (QFileInfo(history.path()).isFile()) {
        QFile file(history.path());
        if (!file.open(QIODevice::ReadOnly))
            return {false, 0, QStringLiteral("Could not read the message history '%1': %2.").arg(history.path(), file.errorString())};
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {false, 0, QStringLiteral("Could not read the message history '%1': %2.").arg(history.path(), file.errorString())};
    }
    // Records that could not reach the file yet are history too.
    bytes += history.historyBuffer();

    const QList<HistoryRecord> records = parseHistoryRecords(bytes);
    QSaveFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(historyCsv(records)) < 0 || !out.commit())
        return {false, 0, QStringLiteral("Could not write '%1': %2.").arg(csvPath, out.errorString())};
    const int n = int(records.size());
    return {true, n,
            (n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n))
                + QStringLiteral(" exported to '%1'.").arg(csvPath)};
}

} // namespace kavrel
