/*
 * Tests the startup rules: keeping a saved window on screen, the exit prompt wording,
 * text-to-number and text-to-bool conversion, the per-user instance socket path and the quoted
 * panic command line. It also tests reading startup values from the settings file. The
 * StartupValuesTest fixture writes an ini file into a temporary folder and reads it back through
 * fresh Settings and SecretCodec objects on each call. Each read therefore sees only what is on
 * disk, and any error or warning lines collect in its log.
 */
#include "Fakes.h"
#include "SecretEncoding.h"
#include "Settings.h"
#include "InstanceSocket.h"
#include "Paths.h"
#include "StartupRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Geometry is in twips, 15 per pixel here, so this is a 1920 x 1080 screen of 28800 x 16200.
constexpr int ScreenW = 1920 * 15;
constexpr int ScreenH = 1080 * 15;

TEST(ClampGeometry, Rows)
{
    struct Row {
        const char *name;
        WindowGeometry in;
        WindowGeometry out;
    };
    // States outside the accepted range become 0, while 1 and 2 stay. A 200 x 100 window is raised
    // to 1000 x 500. A window pushed off the left or top keeps 480 twips on screen: left -9000
    // with width 5000 becomes 480 - 5000 = -4520. Off the right, left becomes 28800 - 480 = 28320.
    // Off the bottom keeps 750, so top becomes 16200 - 750 = 15450.
    const Row rows[] = {
        {"defaults untouched", {2, 11000, 9000, 105, 105}, {2, 11000, 9000, 105, 105}},
        {"bad state, small, off the right", {5, 200, 100, 999999, 105}, {0, 1000, 500, ScreenW - 480, 105}},
        {"below the bottom", {0, 5000, 5000, 0, 999999}, {0, 5000, 5000, 0, ScreenH - 750}},
        {"off the left", {0, 5000, 5000, -9000, 0}, {0, 5000, 5000, 480 - 5000, 0}},
        {"off the top", {1, 5000, 5000, 0, -9000}, {1, 5000, 5000, 0, 480 - 5000}},
        {"negative state", {-1, 5000, 5000, 0, 0}, {0, 5000, 5000, 0, 0}},
    };
    for (const Row &r : rows) {
        const WindowGeometry g = clampGeometry(r.in, ScreenW, ScreenH);
        EXPECT_EQ(g.state, r.out.state) << r.name;
        EXPECT_EQ(g.width, r.out.width) << r.name;
        EXPECT_EQ(g.height, r.out.height) << r.name;
        EXPECT_EQ(g.left, r.out.left) << r.name;
        EXPECT_EQ(g.top, r.out.top) << r.name;
    }
}

TEST(FitToScreen, Rows)
{
    // 800 x 600 at 96 dpi with a 24-pixel panel at the top: twips.
    const ScreenArea small{0, 360, 12000, 8640, 240, 600};
    const ScreenArea large{0, 0, 28800, 16200, 240, 600};
    struct Row {
        const char *name;
        WindowGeometry in;
        ScreenArea area;
        WindowGeometry out;
    };
    // In the small area the usable right edge works out at 11760 and the bottom at 8400. So a 6000
    // x 4000 window at 9000, 7000 moves to 5760, 4400, and a 27000-wide window shrinks to 11760 at
    // left 0. A window above the area is pulled down to the area's top of 360. An all-zero
    // ScreenArea leaves the geometry unchanged.
    const Row rows[] = {
        {"fits: untouched", {0, 11000, 7000, 105, 505}, large, {0, 11000, 7000, 105, 505}},
        {"the default on 800 x 600", {2, 11000, 9000, 105, 105}, small, {2, 11000, 8040, 105, 360}},
        {"from a large monitor", {0, 27000, 15000, 1500, 900}, small, {0, 11760, 8040, 0, 360}},
        {"too far right and down", {0, 6000, 4000, 9000, 7000}, small, {0, 6000, 4000, 5760, 4400}},
        {"above the area: the title bar comes back", {0, 6000, 4000, 0, -3000}, small, {0, 6000, 4000, 0, 360}},
        {"no screen known: untouched", {0, 27000, 15000, 1500, 900}, ScreenArea{}, {0, 27000, 15000, 1500, 900}},
    };
    for (const Row &r : rows) {
        const WindowGeometry g = fitToScreen(r.in, r.area);
        EXPECT_EQ(g.state, r.out.state) << r.name;
        EXPECT_EQ(g.width, r.out.width) << r.name;
        EXPECT_EQ(g.height, r.out.height) << r.name;
        EXPECT_EQ(g.left, r.out.left) << r.name;
        EXPECT_EQ(g.top, r.out.top) << r.name;
    }
}

TEST(ExitPrompt, ChoosesByWhatWouldBeLost)
{
    // The first flag wins over the others. With it false, the second flag gives the plain
    // question. Only when both are false does the third choose between the file wording and the
    // message wording.
    EXPECT_EQ(exitPromptText(true, true, true),
              "You have message history data waiting to be written to file. Are you sure you want "
              "to exit? (History data will be lost)");
    EXPECT_EQ(exitPromptText(false, true, true), "Are you sure you want to exit?");
    EXPECT_EQ(exitPromptText(false, false, true), "Are you sure you want to exit? (Current file will be cancelled)");
    EXPECT_EQ(exitPromptText(false, false, false),
              "Are you sure you want to exit? (Current message will be cancelled)");
}

TEST(TextConversions, Rows)
{
    // A fraction is accepted (2.5 gives 2), while words and values past 32 bits fail. For
    // booleans, case is ignored and numbers count, with -1 true and 0 false.
    qint32 n = -1;
    EXPECT_TRUE(textToInt32("9600", &n));
    EXPECT_EQ(n, 9600);
    EXPECT_TRUE(textToInt32("2.5", &n));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(textToInt32("fast", &n));
    EXPECT_FALSE(textToInt32("99999999999", &n));
    bool b = false;
    EXPECT_TRUE(textToBool("TRUE", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(textToBool("0", &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(textToBool("-1", &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(textToBool("maybe", &b));
}

TEST(InstanceSocket, OneSocketPerUserFolderInTheUsersRuntimeFolder)
{
    EXPECT_EQ(instanceSocketPath("/a/"), instanceSocketPath("/a/"));
    EXPECT_NE(instanceSocketPath("/a/"), instanceSocketPath("/b/"));

    // The variable is saved and restored at the end because other tests in the same process read
    // it too.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(instanceSocketPath("/a/").rfind("/run/user/1000/kavrel-r72-", 0), 0u);
    // Beyond what a socket address holds: the temporary folder.
    qputenv("XDG_RUNTIME_DIR", "/" + QByteArray(120, 'r'));
    EXPECT_EQ(instanceSocketPath("/a/").rfind("/tmp/kavrel-r72-", 0), 0u);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST(InstanceSocket, TheFolderIsTheOneTheProgramUses)
{
    const QByteArray home = qgetenv("KAVREL_HOME");
    // Dot segments, doubled slashes and an empty value must come out the same from the
    // environment-only helper as from the folder the program uses, so a socket path built from
    // either one matches.
    for (const char *value : {"/tmp/k", "/tmp/./k/", "/tmp//x/../k", ""}) {
        qputenv("KAVREL_HOME", value);
        EXPECT_EQ(QString::fromStdString(perUserFolderFromEnvironment()), perUserFolder()) << value;
    }
    qputenv("KAVREL_HOME", home);
}

TEST(PanicCommandLine, QuotedAsTheDesktopSplitsIt)
{
    // A path without spaces is left bare. Others are wrapped in single quotes, and a quote inside
    // becomes '\'' (close, escaped quote, reopen). A non-empty home folder is passed through env
    // as one quoted assignment ahead of the program.
    EXPECT_EQ(panicCommandLine("/usr/bin/kavrel", ""), "/usr/bin/kavrel --panic");
    EXPECT_EQ(panicCommandLine("/opt/Kavrel R72/kavrel", ""), "'/opt/Kavrel R72/kavrel' --panic");
    EXPECT_EQ(panicCommandLine("/usr/bin/kavrel", "/home/crew/it's"),
              "env 'KAVREL_HOME=/home/crew/it'\\''s' /usr/bin/kavrel --panic");
}

class StartupValuesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::LogLines log;
    // The file name holds a space, so settings access must cope with it.
    QString path() const { return dir.path() + "/Kavrel R72.ini"; }
    void write(const QByteArray &content)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    StartupValues read()
    {
        // The fixed folder argument is what the default message file path is built on, as
        // MissingFileGivesDefaults shows.
        Settings s(path(), log.fn());
        SecretCodec codec(DefaultPassKey, log.fn());
        StartupValues v;
        readFontSettings(s, v);
        readStartupValues(s, codec, "/home/crew/.local/share/Kavrel R72/", v, log.fn());
        return v;
    }
};

TEST_F(StartupValuesTest, MissingFileGivesDefaults)
{
    const StartupValues v = read();
    EXPECT_EQ(v.fontSize, 10);
    EXPECT_FALSE(v.touchKeyboard);
    EXPECT_EQ(v.messageID, 1);
    EXPECT_EQ(v.ipAddress, "192.168.0.1");
    EXPECT_EQ(v.ipPort, 4004);
    EXPECT_EQ(v.comPort, 1);
    EXPECT_EQ(v.comSpeed, 9600);
    EXPECT_TRUE(v.overlapped);
    EXPECT_FALSE(v.useCOM);
    EXPECT_TRUE(v.automaticIP);
    EXPECT_EQ(v.msgFile, "/home/crew/.local/share/Kavrel R72/kavrel_messages.txt");
    EXPECT_TRUE(v.unitsKM);
    EXPECT_FALSE(v.useMapPoint);
    EXPECT_EQ(v.emergencyDelay, 5);
    EXPECT_TRUE(v.usePanicKey);
    EXPECT_EQ(v.panicKey, 7);
    EXPECT_TRUE(v.passphrase.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(StartupValuesTest, UnconvertibleTextLeavesZeroOrFalseWithAnErrorLine)
{
    // Speed, UseCOM and Automatic hold text that cannot convert, and each logs a type mismatch.
    // Port=70000 is reported as an overflow instead. All four end as 0 or false, not as their
    // defaults.
    write("[R72]\nSpeed=fast\nUseCOM=maybe\nPort=70000\n[IP]\nAutomatic=perhaps\n");
    const StartupValues v = read();
    EXPECT_EQ(v.comSpeed, 0);
    EXPECT_FALSE(v.useCOM);
    EXPECT_FALSE(v.automaticIP);
    EXPECT_EQ(v.comPort, 0);
    EXPECT_EQ(log.lines.count("<ERROR> Main (Type mismatch)"), 3);
    EXPECT_EQ(log.lines.count("<ERROR> Main (Overflow)"), 1);
}

// Never asked, then the crew's answer, whatever the file's spelling.
TEST_F(StartupValuesTest, DesktopShortcutAnswerIsNoneUntilGiven)
{
    // An empty value counts as no answer, and section and key names are matched without regard to
    // case.
    EXPECT_FALSE(read().desktopShortcut.has_value());
    write("[EMERGENCY]\nDesktopShortcut=\n");
    EXPECT_FALSE(read().desktopShortcut.has_value());
    write("[emergency]\ndesktopshortcut=True\n");
    EXPECT_EQ(read().desktopShortcut, std::optional<bool>(true));
    write("[EMERGENCY]\nDesktopShortcut=False\n");
    EXPECT_EQ(read().desktopShortcut, std::optional<bool>(false));
}

TEST_F(StartupValuesTest, LongHistoryPathIsReadWhole)
{
    // A path over 200 characters must come back whole, not cut short at a read limit.
    const QByteArray longPath = "/media/crew/" + QByteArray(200, 'h') + "/history.txt";
    write("[GENERAL]\nMsgFile=" + longPath + "\n");
    EXPECT_EQ(read().msgFile, QString::fromLatin1(longPath));
}

TEST_F(StartupValuesTest, PlainPassphraseMovesToTheEncodedKeyOnce)
{
    // The spaces around the value are trimmed. After the first read the plain key is gone and the
    // encoded key holds text that does not show the words. A second read decodes the same
    // passphrase from it.
    write("[IP]\nPassphrase=  field team 7  \n");
    EXPECT_EQ(read().passphrase, "field team 7");
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingStr("IP", "Passphrase", ""), "");
    const QString stored = s.GetSettingStr("IP", "Pass", "", Settings::EncodedReadLimit);
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("field"));
    // The next start reads the encoded value.
    EXPECT_EQ(read().passphrase, "field team 7");
}

TEST_F(StartupValuesTest, PlainPassphraseStaysWhenTheEncodedOneCannotBeWritten)
{
    write("[IP]\nPassphrase=keep me\n");
    // With the file read-only the encoded key cannot be written, so the plain key must not be
    // removed either. Write permission is restored before the check reopens the file.
    QFile::setPermissions(path(), QFile::ReadOwner);
    EXPECT_EQ(read().passphrase, "keep me");
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    Settings s(path(), log.fn());
    EXPECT_EQ(s.GetSettingStr("IP", "Passphrase", ""), "keep me");
}

TEST_F(StartupValuesTest, PassphraseBeyondLatin1StaysPlainWithAWarning)
{
    // The CRLF line ends and the extra key are there to show the file is left byte for byte as it
    // was.
    const QByteArray before = "[IP]\r\nAddress=10.0.0.2\r\nPassphrase=café€\r\n";
    write(before);
    EXPECT_EQ(read().passphrase, "café€");
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(log.lines, QStringList("<WARNING> Wi-Fi pass phrase not stored: it holds characters that cannot "
                                     "be encoded (WPA2 pass phrases are printable ASCII)"));
}

} // namespace
