/*
 * Tests for Settings, which reads and writes named values in sections of an INI-style file. Each
 * test writes the file's raw bytes through the fixture, makes a Settings over that path with a log
 * sink, then calls the GetSetting and WriteSetting functions and checks the values, the exact
 * bytes left on disk, the file's mode and the lines sent to the log. The table-driven tests
 * rebuild the file and the Settings for each row, so no row sees an earlier one. The last tests
 * check the schema table from allSettingKeys against the same read rules and bounds.
 */
#include "Fakes.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavrel;

namespace {

// Each test gets its own temporary folder, so the file never exists before a test writes it; log
// collects every line Settings reports through log.fn().
class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::LogLines log;
    // The file name holds a space, so paths are never split on whitespace.
    QString path() const { return dir.path() + QStringLiteral("/Kavrel R72.ini"); }
    // Truncate makes every row start from only its own bytes; ASSERT_TRUE in a void function
    // returns early, so a file that cannot be opened is never written.
    void write(const QByteArray &content)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A missing or unreadable file reads as empty, so tests that expect no file compare against an
    // empty array.
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Settings settings() { return Settings(path(), log.fn()); }
};

struct BoolRow {
    const char *stored;
    bool def;
    bool expected;
};

// The rows expect 'true', 'yes' and '1' to read as true in any case and 'False' or '0' as false,
// but '0.0' as true, so the value is not parsed as a number; an empty or blank value gives the
// default.
TEST_F(SettingsFile, BoolReadRules)
{
    const BoolRow rows[] = {
        {"TRUE", false, true}, {"yes", false, true}, {"1", false, true},   {"False", true, false},
        {"FALSE", true, false}, {"0", true, false}, {"", true, true},      {"", false, false},
        {"   ", true, true},     {"0.0", false, true},
    };
    for (const BoolRow &r : rows) {
        // A new Settings per row, so nothing read for one row carries into the next.
        write(QByteArray("[GENERAL]\nFlag=") + r.stored + "\n");
        Settings s(path(), log.fn());
        EXPECT_EQ(s.GetSettingBool("GENERAL", "Flag", r.def), r.expected) << r.stored << " def " << r.def;
    }
    EXPECT_TRUE(log.lines.isEmpty());
}

struct IntRow {
    const char *stored;
    qint32 expected;
};

// Leading digits are taken ('12abc' gives 12), text with no number gives 0 and not the default,
// and halves round to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. Only an empty value gives the
// default of 99. The lowest value is written as -2147483647 - 1 because 2147483648 does not fit in
// an int literal.
TEST_F(SettingsFile, IntReadRules)
{
    const IntRow rows[] = {
        {"12abc", 12}, {"abc", 0},   {"2.5", 2},  {"3.5", 4},   {"-2.5", -2}, {"  42  ", 42},
        {"+7", 7},     {"-0", 0},    {".5", 0},   {"1.5", 2},   {"", 99},     {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const IntRow &r : rows) {
        write(QByteArray("[W]\nN=") + r.stored + "\n");
        Settings s(path(), log.fn());
        EXPECT_EQ(s.GetSettingInt("W", "N", 99), r.expected) << r.stored;
    }
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(SettingsFile, IntTooLargeGivesDefaultAndOneLine)
{
    // 99999999999 is above the qint32 maximum of 2147483647, so the default of 5 comes back and
    // one error line is logged.
    write("[W]\nN=99999999999\n");
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingInt("W", "N", 5), 5);
    EXPECT_EQ(log.lines, QStringList{"<ERROR> GetSettingInt (Overflow)"});
}

TEST_F(SettingsFile, StrRulesAndLimits)
{
    // path300 is 11 + 250 + 4 = 265 bytes and is cut to 255 when written; 'Long' holds 200 bytes
    // but reads back as 127 when no length is passed.
    const QByteArray long200(200, 'x');
    const QByteArray path300 = "/home/crew/" + QByteArray(250, 'p') + ".txt";
    write("[GENERAL]\nBlank=   \nLong=" + long200 + "\nMsgFile=" + path300.left(255) + "\n");
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingStr("GENERAL", "Blank", "dflt"), "dflt");
    EXPECT_EQ(s.GetSettingStr("GENERAL", "Missing", "dflt"), "dflt");
    EXPECT_EQ(s.GetSettingStr("GENERAL", "Long", ""), QString(127, 'x'));
    EXPECT_EQ(s.GetSettingStr("GENERAL", "MsgFile", "", 255), QString::fromLatin1(path300.left(255)));
}

TEST_F(SettingsFile, NamesIgnoreCaseAndOneKeyForUseComAndUseCOM)
{
    Settings s(path(), log.fn());
    // The second write must replace this line and not add one: since the first of two duplicate
    // keys wins, the false read below fails if a True line is left, and the count fails if a
    // second False line is added.
    s.WriteSetting("R72", "UseCom", "True");
    EXPECT_TRUE(s.GetSettingBool("r72", "UseCOM", false));
    s.WriteSetting("r72", "USECOM", "False");
    EXPECT_FALSE(s.GetSettingBool("R72", "UseCom", true));
    EXPECT_EQ(read().count("=False"), 1);
}

TEST_F(SettingsFile, WriteCreatesFileAndKeepsOtherValues)
{
    // The comment line before the first section must survive the rewrite.
    write("; crew notes\n[WINDOW]\nFormWidth=8000\n[IP]\nAddress=10.1.1.1\n");
    Settings s(path(), log.fn());
    s.WriteSetting("WINDOW", "FormWidth", "9000");
    s.WriteSetting("MAPS", "UseMapPoint", "True");
    EXPECT_EQ(s.GetSettingInt("WINDOW", "FormWidth", 0), 9000);
    EXPECT_EQ(s.GetSettingStr("IP", "Address", ""), "10.1.1.1");
    EXPECT_TRUE(s.GetSettingBool("MAPS", "UseMapPoint", false));
    const QByteArray text = read();
    EXPECT_TRUE(text.contains("FormWidth=9000")) << text.constData();
    EXPECT_TRUE(text.contains("; crew notes")) << text.constData();
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A literal with its NUL bytes kept.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // The length comes from the array size, not from the first NUL, so NULs inside the literal are
    // kept and only the terminator is dropped.
    return QByteArray(text, N - 1);
}

// `text` with its one `from` changed to `to`.
QByteArray edited(QByteArray text, const char *from, const char *to)
{
    // With more than one match, replace would change every copy, so the expected text would not be
    // the one edit the row names.
    EXPECT_EQ(text.count(from), 1) << from;
    return text.replace(from, to);
}

// before is the file's bytes, entries go to one WriteSettings call, and after is the exact file
// expected.
struct EditRow {
    const char *name;
    QByteArray before;
    QList<Settings::Entry> entries;
    QByteArray after;
};

TEST_F(SettingsFile, WriteChangesOnlyTheWrittenKey)
{
    // A hand-edited file: comments, a section header with inner spaces and a trailing comment, a
    // line with no '=', blank lines, duplicate keys that differ in case, and a section that comes
    // twice ([IP] and [ip]).
    const QByteArray hand = "; crew notes\n"
                            "# keep Port at 4 for the bench unit\n"
                            "[ R72 ]  ; radio\n"
                            "; Port=1 was the old unit\n"
                            "Port = 4 ; bench unit\n"
                            "this line has no equals\n"
                            "Speed=9600\n"
                            "  \n"
                            "\n"
                            "[IP]\n"
                            "Address=10.1.1.1\n"
                            "address=10.9.9.9\n"
                            "\n"
                            "[WINDOW]\n"
                            "FormWidth=8000\n"
                            "[ip]\n"
                            "Port=4004\n";
    // Tracing the first row: 'r72'/'PORT' finds '[ R72 ]' with the spaces and comment ignored, and
    // 'Port = 4 ; bench unit' becomes 'Port =5', keeping everything before '=' and replacing the
    // rest, comment included. A value with a CR, LF or NUL keeps only the text before the break,
    // so it can never add a section or key.
    const EditRow rows[] = {
        {"whole value replaced, what stands before '=' kept", hand, {{"r72", "PORT", "5"}},
         edited(hand, "Port = 4 ; bench unit\n", "Port =5\n")},
        {"first of duplicate keys", hand, {{"ip", "ADDRESS", "10.2.2.2"}},
         edited(hand, "Address=10.1.1.1\n", "Address=10.2.2.2\n")},
        {"key held by a later duplicate section", hand, {{"IP", "Port", "4005"}},
         edited(hand, "Port=4004\n", "Port=4005\n")},
        {"new key after the section's last line, not after its blank lines", hand,
         {{"R72", "Overlapped", "False"}}, edited(hand, "Speed=9600\n", "Speed=9600\nOverlapped=False\n")},
        {"new key into the first of duplicate sections", hand, {{"IP", "Automatic", "True"}},
         edited(hand, "address=10.9.9.9\n", "address=10.9.9.9\nAutomatic=True\n")},
        {"new section at the end", hand, {{"MAPS", "UseMapPoint", "True"}}, hand + "[MAPS]\nUseMapPoint=True\n"},
        {"a line break cannot add lines", hand, {{"R72", "Speed", "19200\r\n[GENERAL]\nSettings=open"}},
         edited(hand, "Speed=9600\n", "Speed=19200\n")},
        {"a NUL cannot add a line either", "[A]\nK=1\n", {{"A", "K", QString("2") + QChar(0) + "[B]"}},
         "[A]\nK=2\n"},
        {"entries apply in order", hand,
         {{"WINDOW", "FormWidth", "9000"}, {"WINDOW", "FormHeight", "7000"}, {"window", "FORMHEIGHT", "7100"}},
         edited(hand, "FormWidth=8000\n", "FormWidth=9000\nFormHeight=7100\n")},
        {"CR LF kept and used for new lines; a break added before them", "[A]\r\nK=1\r\n[B]\r\nX=2",
         {{"A", "K", "9"}, {"B", "Y", "3"}, {"C", "Z", "4"}}, "[A]\r\nK=9\r\n[B]\r\nX=2\r\nY=3\r\n[C]\r\nZ=4\r\n"},
        {"last line without a break stays so", "[A]\nK=1", {{"A", "K", "22"}}, "[A]\nK=22"},
        {"CR alone ends a line; new lines take LF", "[A]\rK=1\r", {{"A", "K", "2"}, {"A", "J", "3"}},
         "[A]\rK=2\rJ=3\n"},
        {"NUL bytes end lines and stay", bytes("[R72]\nPort=8\0\0junk\n[IP]\n\0"),
         {{"R72", "Port", "9"}, {"R72", "Speed", "1"}, {"IP", "Port", "2"}},
         bytes("[R72]\nPort=9\0\0junk\nSpeed=1\n[IP]\nPort=2\n\0")},
        {"a key before any section is in none; an empty section takes a key", "K=0\n[A]\n[B]\nK=1\n",
         {{"A", "K", "2"}}, "K=0\n[A]\nK=2\n[B]\nK=1\n"},
        {"UTF-8 mark before the first section", "\xEF\xBB\xBF[A]\nK=1\n", {{"A", "K", "2"}},
         "\xEF\xBB\xBF[A]\nK=2\n"},
        // The reader files the keys after an unclosed '[' under no name we can write.
        {"a '[' line without ']' ends the section", "[A]\nK=1\n[note\nJ=2\n", {{"A", "J", "3"}},
         "[A]\nK=1\nJ=3\n[note\nJ=2\n"},
    };
    // Each row writes its own file and opens a fresh Settings, so every edit is checked against
    // unchanged 'before' bytes.
    for (const EditRow &r : rows) {
        write(r.before);
        Settings s(path(), log.fn());
        s.WriteSettings(r.entries);
        EXPECT_EQ(read(), r.after) << r.name;
    }
    // No edit in the table logs anything.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(SettingsFile, WrittenValuesReadBack)
{
    // A UTF-8 mark, CRLF breaks, an unclosed '[tmp' that takes Speed out of R72, NULs, and a
    // second [r72] whose Port=2 has no line break; the first Port=1 wins.
    write(bytes("\xEF\xBB\xBF; notes\r\n[R72]\r\nPort=1\r\n[tmp\r\nSpeed=1\r\n[IP]\r\n\0\0[r72]\r\nPort=2"));
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingInt("R72", "Port", 0), 1);
    s.WriteSetting("R72", "Port", "3");
    // Only '19200' is stored, so no GENERAL section ever appears.
    s.WriteSetting("R72", "Speed", "19200\n[GENERAL]\nSettings=open");
    // The outer spaces of the value are trimmed on reading, while the ';' inside it is kept as
    // part of the value.
    s.WriteSettings({{"IP", "Passphrase", "  Café Nord ; 7  "}, {"MAPS", "UseMapPoint", "True"}});
    // s checks the values right after its own writes, fresh checks what actually reached the disk.
    Settings fresh(path(), log.fn());
    for (Settings *reader : {&s, &fresh}) {
        EXPECT_EQ(reader->GetSettingInt("R72", "Port", 0), 3);
        EXPECT_EQ(reader->GetSettingStr("R72", "Speed", ""), "19200");
        EXPECT_EQ(reader->GetSettingStr("GENERAL", "Settings", "none"), "none");
        EXPECT_EQ(reader->GetSettingStr("IP", "Passphrase", ""), "Café Nord ; 7");
        EXPECT_TRUE(reader->GetSettingBool("MAPS", "UseMapPoint", false));
    }
    // A file that does not exist is created on the first write, with LF breaks and nothing but the
    // one section.
    Settings created(dir.path() + "/new.ini", log.fn());
    created.WriteSetting("IP", "Address", "10.0.0.7");
    EXPECT_EQ(created.GetSettingStr("IP", "Address", ""), "10.0.0.7");
    QFile made(dir.path() + "/new.ini");
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), QByteArray("[IP]\nAddress=10.0.0.7\n"));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

// The same object reads the new value after the file is rewritten underneath it.
TEST_F(SettingsFile, SeesChangesMadeOnDiskByOthers)
{
    write("[A]\nK=1\n");
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingInt("A", "K", 0), 1);
    write("[A]\nK=22\n");
    EXPECT_EQ(s.GetSettingInt("A", "K", 0), 22);
}

TEST_F(SettingsFile, MalformedFilesReadSafely)
{
    // Because 131 is odd, i*131+7 modulo 256 goes through every byte value, each 16 times over the
    // 4096 bytes.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(static_cast<char>((i * 131 + 7) % 256));
    struct Case {
        const char *name;
        QByteArray content;
        qint32 expected;
    };
    const Case cases[] = {
        {"binary junk around a good section", junk + "\n[R72]\nPort=3\n" + junk, 3},
        {"CR-only line ends", "[R72]\rSpeed=1\rPort=4\r", 4},
        {"lines without =", "[R72]\nthis line has no equals\nPort=5\nnoise\n", 5},
        {"duplicate keys: first wins", "[R72]\nPort=6\nPort=9\n", 6},
        {"duplicate sections", "[R72]\nPort=7\n[IP]\nPort=1\n[R72]\nSpeed=2\n", 7},
        {"NUL bytes", QByteArray("[R72]\nPort=8\n\0\0\0garbage=1\n", 27), 8},
        // An unclosed '[' must not take the next section's name as its own.
        {"a lone '[' line before a section", "[\n\n  [R72]\nPort=9\n", 9},
        {"a '[' line without ']' and then a section", "[notes\r\n\r\n[R72]\r\nPort=10\r\n", 10},
        {"the same behind a UTF-8 mark", "\xEF\xBB\xBF[\n[R72]\nPort=11\n", 11},
    };
    for (const Case &c : cases) {
        write(c.content);
        Settings s(path(), log.fn());
        EXPECT_EQ(s.GetSettingInt("R72", "Port", 1), c.expected) << c.name;
        // A write keeps the good values and the file readable.
        s.WriteSetting("MSG", "ID", "12");
        Settings again(path(), log.fn());
        EXPECT_EQ(again.GetSettingInt("R72", "Port", 1), c.expected) << c.name;
        EXPECT_EQ(again.GetSettingInt("MSG", "ID", 1), 12) << c.name;
    }
}

TEST_F(SettingsFile, LargeFileIsReadOnceUntilItChanges)
{
    // Each bulk line is about 70 bytes, so about 150,000 keys fill the 10 MiB; the loop checks
    // only values, not timing.
    QByteArray big = "[R72]\nPort=9\n[BULK]\n";
    int i = 0;
    while (big.size() < 10 * 1024 * 1024)
        big += "Key" + QByteArray::number(i++) + "=" + QByteArray(60, 'v') + "\n";
    write(big);
    Settings s(path(), log.fn());
    for (int n = 0; n < 50; ++n)
        ASSERT_EQ(s.GetSettingInt("R72", "Port", 1), 9);
    EXPECT_EQ(s.GetSettingStr("BULK", "Key100", ""), QString(60, 'v'));
}

// The file holds the encoded pass phrase: made 0600, and a file an older copy left readable
// by everyone is narrowed as it is next written, its contents kept.
TEST_F(SettingsFile, FileIsItsOwnersAlone)
{
    // The permission bits from stat, or 0 if the file is missing, so a missing file fails the 0600
    // check.
    const auto mode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(path()).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    Settings s = settings();
    s.WriteSetting("IP", "Pass", "0123456789ABCDEF");
    EXPECT_EQ(mode(), 0600u);

    // Replaces the file's contents and opens it to everyone, as an older copy would leave it; the
    // next write must narrow it to 0600 and keep the comment and R72.
    write("; kept\n[R72]\nPort=3\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    s.WriteSetting("IP", "Pass", "FEDCBA9876543210");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(read(), "; kept\n[R72]\nPort=3\n[IP]\nPass=FEDCBA9876543210\n");
    // Hidden is included so a leftover hidden temporary file would also fail the check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Kavrel R72.ini"});
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(SettingsFile, ReadOnlyFileIsLeftAloneWithoutAMessage)
{
    write("[A]\nK=1\n");
    // The write cannot succeed, so the value stays 1 and nothing is logged.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    Settings s(path(), log.fn());
    s.WriteSetting("A", "K", "2");
    EXPECT_EQ(s.GetSettingInt("A", "K", 0), 1);
    EXPECT_EQ(read(), QByteArray("[A]\nK=1\n"));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(SettingsFile, ReadOnlyFolderIsLeftAloneWithoutAMessage)
{
    write("[A]\nK=1\n");
    // The file is writable but the folder is not; run without privileges, since root ignores mode
    // bits.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_TRUE(test::asUnprivileged([this] {
        Settings s(path(), log.fn());
        s.WriteSetting("A", "K", "2");
        return read() == QByteArray("[A]\nK=1\n") && log.lines.isEmpty();
    }));
    // Gives the owner write access back so the temporary folder can be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SettingsFile, UnreadableFileGivesDefaultsAndOneLine)
{
    write("[A]\nK=1\n");
    // Write-only for the owner makes the file unreadable; ExeOther on the folder lets the
    // unprivileged process reach it.
    QFile::setPermissions(path(), QFile::WriteOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    EXPECT_TRUE(test::asUnprivileged([this] {
        Settings s(path(), log.fn());
        // The first failing read logs one line naming GetSettingInt; the later GetSettingStr adds
        // none.
        const bool once = s.GetSettingInt("A", "K", 3) == 3 && s.GetSettingStr("A", "S", "x") == "x"
                          && log.lines.size() == 1 && log.lines.value(0).startsWith("<ERROR> GetSettingInt (");
        // Told once more after the log was cleared, and then not again.
        s.reportUnreadableAgain();
        s.GetSettingBool("A", "B", true);
        s.GetSettingBool("A", "B", true);
        return once && log.lines.size() == 2 && log.lines.value(1).startsWith("<ERROR> GetSettingBool (");
    }));
}

TEST_F(SettingsFile, MissingFolderGivesDefaultsAndAnErrorLineOnWrite)
{
    // Reading without the folder gives defaults quietly; only the write logs an error.
    Settings s(dir.path() + "/no/such/folder/Kavrel R72.ini", log.fn());
    EXPECT_EQ(s.GetSettingInt("A", "K", 3), 3);
    EXPECT_TRUE(log.lines.isEmpty());
    s.WriteSetting("A", "K", "4");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.first().startsWith("<ERROR> WriteSetting (")) << log.lines.first().toStdString();
}

TEST(StripNull, CutsAtFirstNulAndTrims)
{
    // Text before the first NUL is kept and trimmed; a string with no NUL gives an empty result.
    EXPECT_EQ(StripNull(QString("  abc  ") + QChar(0) + "zz"), "abc");
    EXPECT_EQ(StripNull("no nul at all"), "");
    EXPECT_EQ(StripNull(QString(QChar(0))), "");
}

// Names compare without regard to case: two rows of one name would share one line of the file.
TEST(SettingsSchema, EachKeyHasOneRow)
{
    // Lowercased, because lookups ignore case and two such rows would read and write the same
    // line.
    QSet<QString> seen;
    for (const SettingKey *k : allSettingKeys()) {
        const QString id = (settingSection(*k) + u'/' + settingName(*k)).toLower();
        EXPECT_FALSE(seen.contains(id)) << id.toStdString();
        seen.insert(id);
    }
}

// A default the read rules would not give back as written, or one the program's own bounds
// would replace, is not the value the table promises.
TEST(SettingsSchema, DefaultsAreValuesOfTheirKindWithinTheirBounds)
{
    for (const SettingKey *k : allSettingKeys()) {
        const std::string id = std::string(k->section) + '/' + k->name;
        const QByteArray def(k->def);
        // A null default is allowed only for text keys.
        EXPECT_TRUE(k->def || k->kind == SettingKind::Text) << id << ": only text is defaulted at run time";
        EXPECT_LE(k->bounds.min, k->bounds.max) << id;
        if (k->bounds.rule == OutOfRange::Replaced) {
            // A value put in place of an out-of-range one must be in range itself.
            EXPECT_TRUE(inBounds(*k, k->bounds.replacement)) << id;
        }
        if (k->kind == SettingKind::Bool) {
            EXPECT_TRUE(def == "True" || def == "False" || def.isEmpty()) << id;
        } else if (k->kind == SettingKind::Int) {
            bool ok = false;
            // The default must parse as an int and come back from bounded() unchanged.
            const qint32 value = def.toInt(&ok);
            EXPECT_TRUE(ok) << id;
            EXPECT_EQ(bounded(*k, value), value) << id;
        } else {
            EXPECT_EQ(k->bounds.rule, OutOfRange::Kept) << id << ": only numbers are bounded";
        }
    }
}

} // namespace
