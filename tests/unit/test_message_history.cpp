/*
 * Tests MessageHistory, which appends timestamped CRLF records to a text file, emits entryAdded
 * for a view, keeps unwritten bytes in a buffer when a write fails, and flushes that buffer on
 * retry. The MessageHistoryTest fixture shares a FakeClock, a log sink and a temporary folder with
 * each history object, and the records read the clock's time at each add. File-size limits and
 * chmod provoke short or refused writes. Fake Desktop objects stand in for the desktop opener when
 * showFile is tested. The locale formatting helpers are checked on their own.
 */
#include "Desktop.h"
#include "Fakes.h"
#include "MessageHistory.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavrel;

namespace {

// Records every path passed to openFile and reports success according to opens. On failure it
// writes a reason into *why, which showFile is expected to repeat in its info and log text. The
// other two overrides always report failure.
class RecordingDesktop final : public Desktop {
public:
    QStringList opened;
    bool opens = true;
    bool openFile(const QString &path, QString *why) override
    {
        opened << path;
        if (!opens)
            *why = "no desktop opener (xdg-open) is installed";
        return opens;
    }
    bool startProgram(const QString &, const QStringList &) override { return false; }
    bool programInstalled(const QString &) const override { return false; }
};

// The process-wide default locale for one test.
struct DefaultLocale {
    // Default-constructed before the constructor body runs, so it holds the previous default
    // locale, which the destructor then restores.
    QLocale saved;
    explicit DefaultLocale(const QLocale &l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

const QDateTime kSentAt(QDate(2025, 3, 5), QTime(14, 3, 9));

// Expected bytes of one record: record("H", "b") is "H\r\nb\r\n". Tests add one more "\r\n" for
// the blank line that closes each written batch.
QByteArray record(const char *heading, const QByteArray &body)
{
    return QByteArray(heading) + "\r\n" + body + "\r\n";
}

class MessageHistoryTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::LogLines log;
    QTemporaryDir dir;
    // Declared after dir and before history, so the folder exists when the path is built and the
    // path exists when history is constructed.
    QString file = dir.filePath("kavrel_messages.txt");
    MessageHistory history{clock, log.fn(), file};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set after history is constructed; every add reads the clock at that moment, so this time
        // appears in the headings.
        clock.t = kSentAt;
    }
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // The sentinel lets tests tell a file that was never created from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString cannotWrite(const QString &path) const
    {
        // Only a prefix, because the text inside the parentheses depends on the system error.
        return "<INFO> Cannot write to message log '" + path + "' (";
    }
};

struct RecordRow {
    const char *name;
    QDateTime at;
    QString sender;
    QString body;
    QByteArray expected;
};

TEST_F(MessageHistoryTest, RecordsAppendHeadingBodyAndBatchBreak)
{
    // Each row writes one record. "zero padded" checks two-digit fields, "latin-1 bytes" expects
    // one byte per character, and "body breaks kept" shows the body's own line breaks pass through
    // unchanged.
    const RecordRow rows[] = {
        {"sent", kSentAt, "", "Hello", record("---2025/03/05 14:03:09 SENT---", "Hello") + "\r\n"},
        {"received", kSentAt, "Server", "Hi",
         record("---2025/03/05 14:03:09 RECEIVED from Server---", "Hi") + "\r\n"},
        {"zero padded", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), "", "x",
         record("---2025/01/02 03:04:05 SENT---", "x") + "\r\n"},
        {"latin-1 bytes", kSentAt, QString::fromUtf8("Jos\u00e9"), QString::fromUtf8("caf\u00e9"),
         record("---2025/03/05 14:03:09 RECEIVED from Jos\xe9---", "caf\xe9") + "\r\n"},
        {"body breaks kept", kSentAt, "", "one\r\ntwo\nthree",
         record("---2025/03/05 14:03:09 SENT---", "one\r\ntwo\nthree") + "\r\n"},
    };
    for (const RecordRow &r : rows) {
        // The same history object serves every row, so removing the file limits each comparison to
        // that row's write.
        QFile::remove(file);
        clock.t = r.at;
        history.addRichText(r.sender, r.body);
        EXPECT_EQ(contents(file), r.expected) << r.name;
        EXPECT_FALSE(history.hasWaiting()) << r.name;
    }
    // Successful writes log nothing.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(MessageHistoryTest, AppendsToWhatTheFileHolds)
{
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older run\r\n");
    }
    history.addRichText("", "a");
    // 61 seconds moves 14:03:09 to 14:04:10, so the second heading shows the later time.
    clock.t = clock.t.addSecs(61);
    history.addRichText("Server", "b");
    EXPECT_EQ(contents(file), "older run\r\n" + record("---2025/03/05 14:03:09 SENT---", "a")
                                  + "\r\n" + record("---2025/03/05 14:04:10 RECEIVED from Server---", "b")
                                  + "\r\n");
}

TEST_F(MessageHistoryTest, ViewHeadingNamesSenderAndTimeOfDay)
{
    // The C locale fixes the time text. Each signal carries the heading, the body and a flag that
    // is true for the received message.
    DefaultLocale c(QLocale::c());
    QSignalSpy spy(&history, &MessageHistory::entryAdded);
    history.addRichText("Server", "in\r\ncoming");
    history.addRichText("", "out");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0), (QVariantList{"Received from Server at 14:03:09:", "in\r\ncoming", true}));
    EXPECT_EQ(spy.at(1), (QVariantList{"Sent at 14:03:09:", "out", false}));
}

TEST(HistoryTimeOfDay, LocaleLongFormatWithoutZone)
{
    const struct {
        const char *locale;
        const char *expected;
    } rows[] = {{"C", "14:03:09"}, {"en_US", "2:03:09 PM"}, {"de_DE", "14:03:09"}};
    // Long time format without a zone name; en_US gives a 12-hour clock with PM.
    for (const auto &r : rows)
        EXPECT_EQ(historyTimeOfDay(QTime(14, 3, 9), QLocale(r.locale)), r.expected) << r.locale;
}

TEST(HistoryStartStamp, FourDigitYearAndSeconds)
{
    const QDateTime when(QDate(2026, 12, 15), QTime(9, 30, 5));
    const struct {
        const char *locale;
        const char *expected;
    } rows[] = {{"C", "15 Dec 2026 09:30:05"},
                {"en_US", "12/15/2026 9:30:05 AM"},
                {"en_GB", "15/12/2026 09:30:05"},
                {"de_DE", "15.12.2026 09:30:05"}};
    // Each locale's short date keeps a four-digit year and seconds.
    for (const auto &r : rows)
        EXPECT_EQ(historyStartStamp(when, QLocale(r.locale)), r.expected) << r.locale;
}

TEST_F(MessageHistoryTest, MissingFolderKeepsRecordsUntilARetrySucceeds)
{
    // The "later" folder does not exist yet, so opening the file fails.
    const QString away = dir.filePath("later/kavrel_messages.txt");
    history.setPath(away);
    const QByteArray first = record("---2025/03/05 14:03:09 SENT---", "first");
    const QByteArray second = record("---2025/03/05 14:03:39 RECEIVED from Server---", "second");

    history.addRichText("", "first");
    clock.t = clock.t.addSecs(30);
    history.addRichText("Server", "second");
    // One log line for each failed add.
    ASSERT_EQ(log.lines.size(), 2);
    for (const QString &line : log.lines) {
        EXPECT_TRUE(line.startsWith(cannotWrite(away))) << line.toStdString();
        EXPECT_TRUE(line.endsWith("). Data will be stored and retried")) << line.toStdString();
    }
    // Each record keeps its blank line, also when several go in as one batch.
    EXPECT_EQ(history.historyBuffer(), first + "\r\n" + second);

    // The folder is still missing, so this retry fails too and adds its own line.
    history.retry();
    EXPECT_EQ(log.lines.last(), "Still cannot write message log to '" + away + "'");
    EXPECT_EQ(log.lines.size(), 4); // the failed write's own line, then the retry's

    // Once the folder exists, retry writes the whole buffer; the final blank line is added at
    // write time, not kept in the buffer.
    ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
    history.retry();
    EXPECT_EQ(log.lines.last(), "Message history written OK");
    EXPECT_EQ(contents(away), first + "\r\n" + second + "\r\n");
    EXPECT_FALSE(history.hasWaiting());

    const qsizetype before = log.lines.size();
    // With nothing waiting, a retry neither logs nor writes.
    history.retry();
    EXPECT_EQ(log.lines.size(), before);
    EXPECT_EQ(contents(away), first + "\r\n" + second + "\r\n");
}

TEST_F(MessageHistoryTest, RetryWithNothingWaitingTouchesNothing)
{
    history.retry();
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(MessageHistoryTest, WaitingRecordsGoToAChangedPath)
{
    // The record waits because its folder is missing, and the retry sends it to whatever path is
    // current.
    history.setPath(dir.filePath("none/h.txt"));
    history.addRichText("", "kept");
    history.setPath(file);
    history.retry();
    EXPECT_EQ(log.lines.last(), "Message history written OK");
    EXPECT_EQ(contents(file), record("---2025/03/05 14:03:09 SENT---", "kept") + "\r\n");
}

// Two rows: a read-only file keeps its old bytes, and a read-only folder leaves the file uncreated
// ("<missing>"). Restoring the mode lets a retry append the record.
TEST_F(MessageHistoryTest, ReadOnlyFileOrFolder)
{
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString inSub = sub + "/h.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    // Run as an ordinary user who owns the files: root would write through read-only modes.
    if (::geteuid() == 0) {
        for (const QString &p : {dir.path(), sub, file})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
    }
    const struct {
        const char *name;
        QString path;
        QString locked;
        mode_t lockedMode;
        mode_t openMode;
        QByteArray before;
    } rows[] = {{"file", file, file, 0444, 0644, "old\r\n"},
                {"folder", inSub, sub, 0555, 0755, ""}};
    // Checks inside the lambda return false instead of using EXPECT, so any failure shows up as
    // this one EXPECT failing.
    EXPECT_TRUE(test::asUnprivileged([&] {
        for (const auto &r : rows) {
            log.lines.clear();
            history.setPath(r.path);
            if (::chmod(QFile::encodeName(r.locked).constData(), r.lockedMode) != 0)
                return false;
            history.addRichText("", "body");
            if (log.lines.size() != 1 || !log.lines[0].startsWith(cannotWrite(r.path))
                || contents(r.path) != (r.path == r.locked ? r.before : QByteArray("<missing>")))
                return false;
            if (::chmod(QFile::encodeName(r.locked).constData(), r.openMode) != 0)
                return false;
            history.retry();
            if (log.lines.last() != "Message history written OK"
                || contents(r.path) != r.before + record("---2025/03/05 14:03:09 SENT---", "body") + "\r\n")
                return false;
        }
        return true;
    }));
}

// The file size limit makes the kernel take only part of a write, as a full disk does.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write past the limit return short or fail instead of ending the
    // process. ok() reports whether the lower limit was set.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lower = m_saved;
        lower.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the old handler, so the default signal action never returns
        // while the low limit is still in force.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// With a limit of 10, the file holds first.left(10) and the buffer holds first.mid(10) until a
// retry. With first.size()+1, the record plus the "\r" fit and only the LF is lost; nothing waits
// and nothing is logged.
TEST_F(MessageHistoryTest, PartialWriteKeepsExactlyTheUnwrittenTail)
{
    const QByteArray first = record("---2025/03/05 14:03:09 SENT---", "first");
    const QByteArray second = record("---2025/03/05 14:03:09 SENT---", "second");
    const struct {
        const char *name;
        qsizetype limit;
        bool waits;
        QByteArray file;
    } rows[] = {
        {"cut inside the record", 10, true, first + "\r\n" + second + "\r\n"},
        // All records landed; only the batch's blank line lost its LF.
        {"cut inside the batch break", first.size() + 1, false, first + "\r" + second + "\r\n"},
    };
    for (const auto &r : rows) {
        QFile::remove(file);
        log.lines.clear();
        {
            FileSizeLimit limit(r.limit);
            ASSERT_TRUE(limit.ok());
            history.addRichText("", "first");
        }
        EXPECT_EQ(history.hasWaiting(), r.waits) << r.name;
        ASSERT_EQ(log.lines.size(), r.waits ? 1 : 0) << r.name;
        if (r.waits) {
            EXPECT_TRUE(log.lines[0].startsWith(cannotWrite(file))) << r.name;
            EXPECT_EQ(history.historyBuffer(), first.mid(r.limit)) << r.name;
            EXPECT_EQ(contents(file), first.left(r.limit)) << r.name;
            history.retry();
            EXPECT_EQ(log.lines.last(), "Message history written OK") << r.name;
        }
        history.addRichText("", "second");
        EXPECT_EQ(contents(file), r.file) << r.name;
    }
}

// No file gives an info message and never calls the opener. A working opener reports nothing. A
// failing opener gives an info text with its reason and the path, plus two error log lines.
TEST_F(MessageHistoryTest, ShowFile)
{
    const struct {
        const char *name;
        bool exists;
        bool opens;
        QStringList info;
        QStringList opened;
        QStringList logged;
    } rows[] = {
        {"no file", false, true, {"No message history found"}, {}, {}},
        {"opens", true, true, {}, {file}, {}},
        {"no editor", true, false,
         {"Could not open the message history: no desktop opener (xdg-open) is installed.\nThe file is " + file},
         {file},
         {"<ERROR> Could not load notepad.exe",
          "<ERROR> Could not open message history '" + file + "' (no desktop opener (xdg-open) is installed)"}},
    };
    for (const auto &r : rows) {
        QFile::remove(file);
        // addRichText creates the file, and the log is cleared afterwards so that only showFile's
        // lines are compared.
        if (r.exists)
            history.addRichText("", "x");
        log.lines.clear();
        RecordingDesktop desktop;
        desktop.opens = r.opens;
        QStringList info;
        history.showFile(desktop, [&](const QString &t) { info << t; });
        EXPECT_EQ(info, r.info) << r.name;
        EXPECT_EQ(desktop.opened, r.opened) << r.name;
        EXPECT_EQ(log.lines, r.logged) << r.name;
    }
}

TEST_F(MessageHistoryTest, AFolderAtThePathIsNoHistory)
{
    // A folder at the path counts as no history, and the opener is never called.
    history.setPath(dir.path());
    RecordingDesktop desktop;
    QStringList info;
    history.showFile(desktop, [&](const QString &t) { info << t; });
    EXPECT_EQ(info, QStringList{"No message history found"});
    EXPECT_TRUE(desktop.opened.isEmpty());
}

} // namespace
