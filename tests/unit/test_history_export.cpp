/*
 * Checks that the message history written through MessageHistory comes back out of exportHistory
 * as exact CSV bytes, and that parseHistoryRecords turns raw file bytes into records without
 * losing any text. Each history test gets a HistoryFolder: a fake clock, a log sink and a fresh
 * temporary folder that the history file lives in. Writing records, making a missing folder and
 * calling retry, and pointing setPath elsewhere let the tests choose which records go in one by
 * one, which go in as one batch and which still wait. The last test checks the find bar's
 * TextSearch: match counting, stepping with wrap-around, and keeping its place as the query or
 * text changes.
 */
#include "Fakes.h"
#include "HistoryExport.h"
#include "MessageHistory.h"
#include "TextSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The UTF-8 byte order mark; every exported file is expected to begin with it, then Header.
const QByteArray Bom("\xEF\xBB\xBF");
// Five columns with CRLF line ends; parsed records leave the last column empty, which is why each
// expected row ends in a comma.
const QByteArray Header("Time,Direction,Sender,Text,Unreadable record\r\n");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Yields a marker instead of an empty array when the file cannot be opened, so a missing file
    // cannot equal an empty expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Entry {
    const char *sender; // empty: sent by the crew
    QString body;
};

struct WrittenCase {
    const char *name;
    QList<Entry> entries;
    QByteArray rows; // after the header
};

// A history writing into a fresh folder.
struct HistoryFolder {
    test::FakeClock clock;
    test::LogLines log;
    QTemporaryDir dir;
    // Declared last because members are built in declaration order, and the initializer below uses
    // clock, log and dir; moving it up would hand over members not yet constructed.
    MessageHistory history;
    // The batch tests pass a name inside a subfolder that does not exist yet, so writes wait until
    // the folder is made and retry is called.
    explicit HistoryFolder(const QString &name = QStringLiteral("kavrel_messages.txt"))
        : history(clock, log.fn(), dir.filePath(name))
    {
    }
};

// Mixes in HistoryFolder so each parameter runs against its own folder, clock and history.
class HistoryExportTest : public ::testing::TestWithParam<WrittenCase>, protected HistoryFolder {
protected:
    void write(const QList<Entry> &entries)
    {
        for (const Entry &e : entries) {
            history.addRichText(QString::fromUtf8(e.sender), e.body);
            // Advances the fake clock one second per entry, so consecutive rows differ by one
            // second, as the expected rows show.
            clock.t = clock.t.addSecs(1);
        }
    }
};

// Files the program itself wrote, exported and compared byte for byte.
TEST_P(HistoryExportTest, WhatTheProgramWroteComesOutAsRows)
{
    write(GetParam().entries);
    const QString csv = dir.filePath("out.csv");
    const HistoryExportResult r = exportHistory(history, csv);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(readAll(csv), Bom + Header + GetParam().rows);
    // One CSV row per entry; no record may be merged or dropped.
    EXPECT_EQ(r.records, GetParam().entries.size());
}

// Fields holding a comma, quote or line break are quoted, with quotes doubled and CR/LF kept as
// written. A leading =, - or @ gets an apostrophe, placed inside the quotes when quoting applies.
// Sent records have an empty sender, and a text ending in a blank line keeps its trailing CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryExportTest,
    ::testing::Values(
        WrittenCase{"sentAndReceived",
                    {{"", "Leaving camp"}, {"Base", "Copy that"}},
                    "2026-12-15 09:30:05,Sent,,Leaving camp,\r\n"
                    "2026-12-15 09:30:06,Received,Base,Copy that,\r\n"},
        WrittenCase{"commasAndQuotes",
                    {{"Base, North", "Say \"again\", please"}},
                    "2026-12-15 09:30:05,Received,\"Base, North\",\"Say \"\"again\"\", please\",\r\n"},
        WrittenCase{"lineBreaksStayInTheirCell",
                    {{"", "one\r\ntwo\r\n\r\nfour"}, {"Base", "a\nb"}},
                    "2026-12-15 09:30:05,Sent,,\"one\r\ntwo\r\n\r\nfour\",\r\n"
                    "2026-12-15 09:30:06,Received,Base,\"a\nb\",\r\n"},
        WrittenCase{"bytesAbove127AreUtf8",
                    {{"Zürich", QStringLiteral("Caf\u00e9 \u00bd")}},
                    "2026-12-15 09:30:05,Received,Z\xC3\xBCrich,Caf\xC3\xA9 \xC2\xBD,\r\n"},
        WrittenCase{"aTextNeverBecomesAFormula",
                    {{"=Base", "=HYPERLINK(\"x\")"}, {"", "-5 degrees"}, {"", "@noon"}},
                    "2026-12-15 09:30:05,Received,'=Base,\"'=HYPERLINK(\"\"x\"\")\",\r\n"
                    "2026-12-15 09:30:06,Sent,,'-5 degrees,\r\n"
                    "2026-12-15 09:30:07,Sent,,'@noon,\r\n"},
        WrittenCase{"emptyAndBlankEndedTexts",
                    {{"", ""}, {"Base", "ends blank\r\n"}, {"", "next"}},
                    "2026-12-15 09:30:05,Sent,,,\r\n"
                    "2026-12-15 09:30:06,Received,Base,\"ends blank\r\n\",\r\n"
                    "2026-12-15 09:30:07,Sent,,next,\r\n"}),
    [](const auto &row) { return row.param.name; });

// Records that waited for the file and went in as one batch have no blank lines between
// them; records still waiting are exported too.
TEST(HistoryExport, BatchesAndWaitingRecordsAreAllExported)
{
    HistoryFolder f(QStringLiteral("later/kavrel_messages.txt"));
    // Binds, by reference and in declaration order, the four members of the folder so the test
    // reads like the fixture.
    auto &[clock, log, dir, history] = f;
    history.addRichText({}, "first");
    history.addRichText("Base", "second");
    ASSERT_TRUE(history.hasWaiting());
    ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
    // The folder now exists, so both waiting records are written in one go; no clock advance, so
    // all three rows share one time.
    history.retry(); // one batch of two
    ASSERT_FALSE(history.hasWaiting());
    // A missing folder makes "third" wait; switching back leaves it waiting, and the export must
    // still include it after the two written records.
    history.setPath(dir.filePath("gone/kavrel_messages.txt"));
    history.addRichText({}, "third");
    history.setPath(dir.filePath("later/kavrel_messages.txt"));

    const HistoryExportResult r = exportHistory(history, dir.filePath("out.csv"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.message, QStringLiteral("3 records exported to '%1'.").arg(dir.filePath("out.csv")));
    EXPECT_EQ(readAll(dir.filePath("out.csv")), Bom + Header
                                                    + "2026-12-15 09:30:05,Sent,,first,\r\n"
                                                      "2026-12-15 09:30:05,Received,Base,second,\r\n"
                                                      "2026-12-15 09:30:05,Sent,,third,\r\n");
}

// Received texts may hold any line: dashes, a stop marker, a quoted heading. Only a real
// heading after a record's blank line starts a record, also for records written as one batch.
TEST(HistoryExport, LinesThatLookLikeHeadingsStayInTheirText)
{
    HistoryFolder f(QStringLiteral("later/kavrel_messages.txt"));
    auto &[clock, log, dir, history] = f;
    const QList<Entry> entries = {
        {"", "Leaving camp"},
        {"Base", "Copy\r\n-----------\r\nOut"},
        {"Base", "Orders follow\r\n--- STOP ---\r\nend"},
        {"Ops", "Forwarded:\r\n---2026/01/01 00:00:00 SENT---\r\nold text"},
        {"", "ok"},
        {"Ops", "---2026/01/01 00:00:00 RECEIVED from Base---\r\nquoted at the start"},
        {"Base", "---"},
        {"Base", "------"},
        {"", "-- a --"},
        {"Base", "line\n---2026/12/15 09:30:05 SENT---\nwith line feeds"},
        {"Base", "blank inside\r\n\r\n--- STOP ---\r\nstill ours"},
        {"", "9"},
        {"Base", "10"},
        {"", "11"},
        {"Base", "12"},
        {"", "13"},
        {"Base", "14"},
        {"", "15"},
    };
    // Guards the split at index 8 below: if the list changes length the batch boundary would be
    // wrong.
    ASSERT_EQ(entries.size(), 18);
    // The first eight wait for the folder and go in as one batch; the rest one by one.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Indices 0 to 7 have been waiting for the missing folder; making it and calling retry
        // writes those eight as one batch before entry 8 is added.
        if (i == 8) {
            ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
            history.retry();
            ASSERT_FALSE(history.hasWaiting());
        }
        history.addRichText(QString::fromUtf8(entries[i].sender), entries[i].body);
    }
    QFile file(history.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parses the file directly, so every dashed line, stop marker and quoted heading must come
    // back inside its own text, with nothing marked unreadable.
    const QList<HistoryRecord> records = parseHistoryRecords(file.readAll());
    ASSERT_EQ(records.size(), 18);
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].text, entries[i].body) << i;
        EXPECT_EQ(records[i].sender, QString::fromUtf8(entries[i].sender)) << i;
        EXPECT_TRUE(records[i].unreadable.isEmpty()) << i;
    }
    const HistoryExportResult r = exportHistory(history, dir.filePath("out.csv"));
    EXPECT_EQ(r.records, 18);
}

struct RawCase {
    const char *name;
    QByteArray file;
    QList<HistoryRecord> records;
};

class HistoryParse : public ::testing::TestWithParam<RawCase> {};

// What the parser cannot read is kept, as it stands, in the last column.
TEST_P(HistoryParse, NothingIsDropped)
{
    // The whole record list is compared, so an extra, missing or reordered record fails.
    EXPECT_EQ(parseHistoryRecords(GetParam().file), GetParam().records);
}

// Builds a record with only the last column set and every other field left default, for text the
// parser could not read.
HistoryRecord unreadable(const QString &text)
{
    HistoryRecord r;
    r.unreadable = text;
    return r;
}

// Text before the first heading and a heading that fails to parse (month 13, unknown kind) become
// unreadable records, with their trailing blank line dropped. After a good record, a damaged
// heading stays in that record's text, because only a valid heading after a blank line starts a
// record. Slashes in heading times become dashes, and a file cut off right after a heading still
// gives a record with empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryParse,
    ::testing::Values(
        RawCase{"empty", "", {}},
        RawCase{"onlyBlankLines", "\r\n\r\n", {}},
        RawCase{"textBeforeTheFirstHeading",
                "notes by hand\r\nmore\r\n\r\n---2025/03/05 14:03:09 SENT---\r\nhi\r\n\r\n",
                {unreadable("notes by hand\r\nmore"), {"2025-03-05 14:03:09", "Sent", "", "hi", ""}}},
        RawCase{"damagedHeadingAndItsBody",
                "---2025/13/45 14:03:09 SENT---\r\nlost\r\n\r\n---2025/03/05 14:03:10 RECEIVED from Base---\r\nok\r\n\r\n",
                {unreadable("---2025/13/45 14:03:09 SENT---\r\nlost"),
                 {"2025-03-05 14:03:10", "Received", "Base", "ok", ""}}},
        RawCase{"unknownKindOfHeading",
                "---2025/03/05 14:03:09 FORWARDED---\r\nx\r\n\r\n",
                {unreadable("---2025/03/05 14:03:09 FORWARDED---\r\nx")}},
        RawCase{"lineFeedsOnly",
                "---2025/03/05 14:03:09 SENT---\nhi\n\n",
                {{"2025-03-05 14:03:09", "Sent", "", "hi", ""}}},
        RawCase{"dashedLinesAndAQuotedHeadingInsideAText",
                "---2025/03/05 14:03:09 RECEIVED from Base---\r\na\r\n-----------\r\n--- STOP ---\r\n"
                "---2025/03/05 14:03:09 SENT---\r\nb\r\n\r\n",
                {{"2025-03-05 14:03:09", "Received", "Base",
                  "a\r\n-----------\r\n--- STOP ---\r\n---2025/03/05 14:03:09 SENT---\r\nb", ""}}},
        RawCase{"aDamagedHeadingAfterARecordStaysWithIt",
                "---2025/03/05 14:03:09 SENT---\r\nhi\r\n\r\n---2025/13/45 14:03:09 SENT---\r\nlost\r\n\r\n",
                {{"2025-03-05 14:03:09", "Sent", "", "hi\r\n\r\n---2025/13/45 14:03:09 SENT---\r\nlost", ""}}},
        RawCase{"aHeadingAfterTextByHand",
                "older run\r\n---2025/03/05 14:03:09 SENT---\r\nhi\r\n\r\n",
                {unreadable("older run"), {"2025-03-05 14:03:09", "Sent", "", "hi", ""}}},
        RawCase{"cutOffAfterTheHeading",
                "---2025/03/05 14:03:09 RECEIVED from Base---",
                {{"2025-03-05 14:03:09", "Received", "Base", "", ""}}}),
    [](const auto &row) { return row.param.name; });

TEST(HistoryExport, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    HistoryFolder f;
    auto &[clock, log, dir, history] = f;
    history.addRichText({}, "hello");

    const QString missing = dir.filePath("no/such/folder/out.csv");
    // A folder that does not exist: the result fails, its message starts with the target path, and
    // no file is left behind.
    HistoryExportResult r = exportHistory(history, missing);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Could not write '%1': ").arg(missing))) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    // The target is a folder: nothing is written over it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.csv"));
    // The target path is a directory; the export must fail and leave the directory in place.
    r = exportHistory(history, dir.filePath("taken.csv"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.csv")).isDir());

    history.setPath(dir.filePath("never_written.txt"));
    // A history path that was never written counts as no history to export.
    EXPECT_FALSE(historyExists(history));
}

// The find bar's search: case-insensitive, wraps, keeps its place as the query grows.
TEST(TextSearch, CountsStepsAndKeepsItsPlace)
{
    TextSearch s;
    s.setText(QStringLiteral("Fuel low. FUEL ok. fuel? Caf\u00e9 CAF\u00c9"), 0);
    // Before any query the count text is empty, not "No matches".
    EXPECT_EQ(s.countText(), QString());
    s.setQuery(QStringLiteral("fuel"), 0);
    // Case-insensitive: "Fuel", "FUEL" and "fuel" are all hits.
    EXPECT_EQ(s.countText(), QStringLiteral("1 of 3"));
    s.next();
    s.next();
    EXPECT_EQ(s.countText(), QStringLiteral("3 of 3"));
    s.next();
    // Stepping past the third hit wraps to the first; previous below wraps the other way.
    EXPECT_EQ(s.countText(), QStringLiteral("1 of 3"));
    s.previous();
    EXPECT_EQ(s.countText(), QStringLiteral("3 of 3"));
    // Typing on from the second hit stays on it while it still matches.
    s.setQuery(QStringLiteral("fuel o"), s.matches()[1].start);
    EXPECT_EQ(s.countText(), QStringLiteral("1 of 1"));
    EXPECT_EQ(s.matches()[0].start, 10);
    s.setQuery(QStringLiteral("fuel x"), 0);
    EXPECT_EQ(s.countText(), QStringLiteral("No matches"));
    // With no matches there is no current hit, shown as -1.
    EXPECT_EQ(s.current(), -1);
    s.setQuery(QStringLiteral("caf\u00e9"), 0);
    // Case folding covers letters beyond ASCII: é matches É.
    EXPECT_EQ(s.countText(), QStringLiteral("1 of 2"));
    // A search from past the last hit wraps to the first.
    s.setQuery(QStringLiteral("fuel"), 30);
    EXPECT_EQ(s.countText(), QStringLiteral("1 of 3"));
    // New text: the place follows the anchor given.
    s.setText(QStringLiteral("new fuel line\nFuel low. FUEL ok. fuel?"), 24);
    EXPECT_EQ(s.countText(), QStringLiteral("3 of 4"));
}

} // namespace
