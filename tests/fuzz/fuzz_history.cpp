// The history file's parser (for the export) on arbitrary bytes: every non-blank line of the
// input lands in some record, and the CSV is written without failing.
#include "HistoryExport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<kavrel::HistoryRecord> records = kavrel::parseHistoryRecords(input);
    QString all;
    for (const kavrel::HistoryRecord &r : records)
        all += r.sender + u'\n' + r.text + u'\n' + r.unreadable + u'\n';
    // Nothing is dropped: each line's own text (heading lines aside) is found in the records.
    for (const QByteArray &raw : input.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty() || line.startsWith("---"))
            continue;
        if (!all.contains(QString::fromLatin1(line)))
            std::abort();
    }
    if (kavrel::historyCsv(records).isEmpty())
        std::abort();
    return 0;
}
