/*
 * Tests for the program's path and file-permission helpers. They check that %NAME% environment
 * references are expanded, that the per-user folder is resolved and created or narrowed to
 * owner-only access, and that every file the program writes there ends up mode 0600. They also
 * check that a save dialog starts in the documents folder or the home folder, and that a log
 * mirror appends lines to a file. EnvValue and the environment-setting tests change process-wide
 * state, so each setting is put back or unset afterwards.
 */
#include "Fakes.h"
#include "MessageHistory.h"
#include "Paths.h"
#include "Settings.h"
#include "UnsentJournal.h"
#include "Waypoints.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kavrel;

namespace {

TEST(ExpandEnvironment, ReplacesKnownNamesOnly)
{
    qputenv("KV_A", "/data");
    qputenv("KV_PCT", "50%");
    qunsetenv("KV_UNSET");
    struct Row {
        const char *in;
        const char *out;
    };
    // Unknown names stay as written, and the scan still expands a later known name. For example,
    // %KV_UNSET%%KV_A% gives %KV_UNSET%/data.
    const Row rows[] = {
        {"%KV_A%/kavrel_messages.txt", "/data/kavrel_messages.txt"},
        {"%KV_UNSET%/x", "%KV_UNSET%/x"},
        {"%KV_UNSET%%KV_A%", "%KV_UNSET%/data"},
        {"100% sure", "100% sure"},
        {"%KV_PCT%KV_A%", "50%KV_A%"}, // the scan goes on after the inserted value
        {"%%", "%%"},
        {"plain", "plain"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ExpandEnvironment(r.in), QString(r.out)) << r.in;
}

TEST(PerUserFolder, FromKavrelHomeWithTrailingSlash)
{
    qputenv("KAVREL_HOME", "/tmp/some/../kavrel-home");
    // The ".." is resolved and a trailing slash is added, so /tmp/some/../kavrel-home becomes
    // /tmp/kavrel-home/.
    EXPECT_EQ(perUserFolder(), "/tmp/kavrel-home/");
    qunsetenv("KAVREL_HOME");
    EXPECT_TRUE(perUserFolder().endsWith("/Kavrel R72/"));
}

// Permission bits of a file or folder as stat gives them; -1 when it is not there.
int modeOf(const QString &path)
{
    struct stat st {};
    // The mask 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the
    // file-type bits, so a plain 0700 folder compares equal to 0700.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets an environment variable for one test and puts the old value back.
class EnvValue {
public:
    EnvValue(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(OwnerOnlyFolder, MadeOrNarrowedTo0700)
{
    QTemporaryDir dir;
    QString why;
    const QString fresh = dir.path() + "/made/by/Kavrel R72/";
    ASSERT_TRUE(makeOwnerOnlyFolder(fresh, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(fresh), 0700);

    // The folder an older copy made, open to every user of the machine.
    const QString wide = dir.path() + "/wide";
    ASSERT_TRUE(QDir().mkdir(wide));
    // chmod sets 0755 explicitly whatever the umask is, so the call below really has to narrow the
    // mode.
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    ASSERT_TRUE(makeOwnerOnlyFolder(wide, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(wide), 0700);

    QFile inTheWay(dir.path() + "/file");
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    // A plain file at the path must make the call fail and report the reason.
    EXPECT_FALSE(makeOwnerOnlyFolder(inTheWay.fileName(), &why));
    EXPECT_EQ(why, "Not a directory");
}

// What the program writes into its folder is its owner's alone, temporary copies included
// (a rewrite renames one over the file); a history kept somewhere else gets the usual modes.
TEST(OwnerOnlyFolder, EveryFileMadeInItIs0600)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/";
    // kavrelHome restores KAVREL_HOME when the test ends, so later tests see the old value.
    EnvValue kavrelHome("KAVREL_HOME", home.toUtf8());
    QString why;
    ASSERT_TRUE(makeOwnerOnlyFolder(home, &why));
    test::LogLines log;
    test::FakeClock clock;
    clock.t = QDateTime(QDate(2026, 3, 1), QTime(12, 0));

    Settings(home + "Kavrel R72.ini", log.fn()).WriteSetting("IP", "Pass", "0123456789ABCDEF");
    Waypoints().LoadWaypoints(home + "waypoint.dat", log.fn());
    MessageHistory history(clock, log.fn(), home + "kavrel_messages.txt");
    history.addRichText("Base", "Fuel at the depot");
    UnsentJournal::Entry unsent;
    unsent.text = "On our way";
    unsent.messageID = 7;
    UnsentJournal(home + "unsent_message.json", log.fn()).keep(unsent);
    logMirrorFor(home + "events.log")("<INFO> mirrored");

    const QStringList made{"Kavrel R72.ini", "events.log", "kavrel_messages.txt", "unsent_message.json",
                           "waypoint.dat"};
    // Hidden files are listed too, so a leftover temporary copy from a rewrite would show up as an
    // extra name.
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden, QDir::Name), made);
    for (const QString &name : made)
        EXPECT_EQ(modeOf(home + name), 0600) << name.toStdString();
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();

    // A umask can only be read by setting it, so it is set to 0 and then the old value is put
    // straight back. With a mask of 022, the shared file is expected at 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString shared = dir.path() + "/shared-history.txt";
    history.setPath(shared);
    history.addRichText("Base", "Kept where the office reads it");
    EXPECT_EQ(modeOf(shared), int(0666 & ~mask));
}

TEST(SaveDialogFolder, DocumentsWhenThereElseHome)
{
    QTemporaryDir home;
    // Both HOME and XDG_CONFIG_HOME point into the temporary folder, so user-dirs.dirs is read
    // from there.
    EnvValue homeVar("HOME", home.path().toUtf8());
    EnvValue config("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    // Never the working directory a dialog falls back to for a folder that is not there.
    EXPECT_EQ(saveDialogFolder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    EXPECT_EQ(saveDialogFolder(), home.path() + "/Documents");

    // The desktop's own name for it.
    ASSERT_TRUE(QDir(home.path()).mkpath(".config"));
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    dirs.close();
    // Once user-dirs.dirs names Dokumente, the existing Documents folder is no longer chosen. The
    // home folder is used until Dokumente exists.
    EXPECT_EQ(saveDialogFolder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Dokumente"));
    EXPECT_EQ(saveDialogFolder(), home.path() + "/Dokumente");
}

TEST(LogMirror, AppendsLinesToAFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    {
        // The inner scope ends the mirror's life before the file is read back.
        auto mirror = logMirrorFor(path);
        ASSERT_TRUE(mirror);
        mirror("one");
        mirror("two");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one\ntwo\n"));
    // Both an empty path and a path under folders that do not exist give an empty function.
    EXPECT_FALSE(logMirrorFor(""));
    EXPECT_FALSE(logMirrorFor(dir.path() + "/missing/dir/log.txt"));
}

} // namespace
