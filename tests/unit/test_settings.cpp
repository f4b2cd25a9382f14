#include "Fakes.h"
#include "Settings.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kavrel;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::LogLines log;
    QString path() const { return dir.path() + QStringLiteral("/Kavrel R72.ini"); }
    void write(const QByteArray &content)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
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

TEST_F(SettingsFile, BoolReadRules)
{
    const BoolRow rows[] = {
        {"TRUE", false, true}, {"yes", false, true}, {"1", false, true},   {"False", true, false},
        {"FALSE", true, false}, {"0", true, false}, {"", true, true},      {"", false, false},
        {"   ", true, true},     {"0.0", false, true},
    };
    for (const BoolRow &r : rows) {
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
    write("[W]\nN=99999999999\n");
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingInt("W", "N", 5), 5);
    EXPECT_EQ(log.lines, QStringList{"<ERROR> GetSettingInt (Overflow)"});
}

TEST_F(SettingsFile, StrRulesAndLimits)
{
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
    s.WriteSetting("R72", "UseCom", "True");
    EXPECT_TRUE(s.GetSettingBool("r72", "UseCOM", false));
    s.WriteSetting("r72", "USECOM", "False");
    EXPECT_FALSE(s.GetSettingBool("R72", "UseCom", true));
    EXPECT_EQ(read().count("=False"), 1);
}

TEST_F(SettingsFile, WriteCreatesFileAndKeepsOtherValues)
{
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

TEST_F(SettingsFile, ReadOnlyFileIsLeftAloneWithoutAMessage)
{
    write("[A]\nK=1\n");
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
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_TRUE(test::asUnprivileged([this] {
        Settings s(path(), log.fn());
        s.WriteSetting("A", "K", "2");
        return read() == QByteArray("[A]\nK=1\n") && log.lines.isEmpty();
    }));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SettingsFile, UnreadableFileGivesDefaultsAndOneLine)
{
    write("[A]\nK=1\n");
    QFile::setPermissions(path(), QFile::WriteOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    EXPECT_TRUE(test::asUnprivileged([this] {
        Settings s(path(), log.fn());
        return s.GetSettingInt("A", "K", 3) == 3 && s.GetSettingStr("A", "S", "x") == "x" && log.lines.size() == 1
               && log.lines.value(0).startsWith("<ERROR> GetSettingInt (");
    }));
}

TEST_F(SettingsFile, MissingFolderGivesDefaultsAndAnErrorLineOnWrite)
{
    Settings s(dir.path() + "/no/such/folder/Kavrel R72.ini", log.fn());
    EXPECT_EQ(s.GetSettingInt("A", "K", 3), 3);
    EXPECT_TRUE(log.lines.isEmpty());
    s.WriteSetting("A", "K", "4");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.first().startsWith("<ERROR> WriteSetting (")) << log.lines.first().toStdString();
}

TEST(StripNull, CutsAtFirstNulAndTrims)
{
    EXPECT_EQ(StripNull(QString("  abc  ") + QChar(0) + "zz"), "abc");
    EXPECT_EQ(StripNull("no nul at all"), "");
    EXPECT_EQ(StripNull(QString(QChar(0))), "");
}

} // namespace
