#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavrel {

class MessageHistory;

// One record of the history file as a spreadsheet row. Text before the first heading
// belongs to no record: it keeps its text in `unreadable` and leaves the other fields empty.
struct HistoryRecord {
    QString time;      // "2025-03-05 14:03:09"
    QString direction; // "Sent" or "Received"
    QString sender;
    QString text;
    QString unreadable;

    bool operator==(const HistoryRecord &) const = default;
};

// The history file's bytes (one byte per character) as records, in file order. A record
// starts at a well-formed heading that opens the file or follows a blank line; the blank
// line that ends each record written is not part of a text.
QList<HistoryRecord> parseHistoryRecords(const QByteArray &bytes);

// RFC 4180, UTF-8 with a byte order mark, a header row, CR LF between rows.
QByteArray historyCsv(const QList<HistoryRecord> &records);

struct HistoryExportResult {
    bool ok = false;
    int records = 0;
    QString message; // for the crew: what was written where, or why not
};

// The history file plus the records still waiting for it, written to `csvPath` as a whole
// (an existing file there is replaced only once the new one is complete).
HistoryExportResult exportHistory(const MessageHistory &history, const QString &csvPath);

// There is something to export: the file exists or records wait for it.
bool historyExists(const MessageHistory &history);

} // namespace kavrel
