/*
 * Starts the program as a separate process, mostly against a simulated unit on a pty, and checks
 * from outside what it leaves behind: the settings file after a signal, the log lines, file modes
 * in its folder, the libraries mapped at start-up, and how the command line is handled before
 * anything starts. Each test makes its own ProgramRun, with its own folder unless one is passed
 * in. SerialUnit's settings text points the program at the pty, so it runs in serial mode.
 * iniValue reads the settings back, taking the first matching key in any section.
 */
#include "ProgramRun.h"
#include "SimRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kavrel::test;

namespace {

// The line that shows the program has finished starting, waited for before the tests look at it.
const QString Ready = QStringLiteral("<INFO> Message history will be written to file '");

// A simulated R72 on a pty, so that the program runs in serial mode and sends nothing onto
// any network.
class SerialUnit {
public:
    // The results of start and waitForPty are ignored; a simulator that fails shows up as a
    // missing log line later.
    SerialUnit()
    {
        sim.start({QStringLiteral("--pty"), sim.ptyPath()});
        sim.waitForPty();
    }
    QByteArray ini() const { return "[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n"; }
    SimRun sim;
};

// Offscreen screens are 800 x 600 pixels of 15 twips.
constexpr int ScreenWidthTwips = 800 * 15;

QString iniValue(const QByteArray &ini, const QString &key)
{
    // Case-insensitive, with ^ and $ at each line. The key is inserted as a pattern, and a missing
    // key gives an empty string. FormWidth=11000 gives 11000.
    const QRegularExpression re(QStringLiteral("(?im)^%1=(.*)$").arg(key));
    return re.match(QString::fromUtf8(ini)).captured(1).trimmed();
}

// The files mapped into a running program: which libraries it has loaded so far.
QString mappedFiles(ProgramRun &run)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(run.process().processId()));
    // An empty string when the process has gone.
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

// What start-up must not load: the image-format plugins (Qt loads them all on the first
// PNG it reads) and libcrypto (needed only once a settings password is hashed or checked).
void expectNothingLoadedEarly(ProgramRun &run)
{
    // An empty maps text splits into one element, so the next check catches a program that has
    // already exited.
    const QStringList maps = mappedFiles(run).split(u'\n');
    ASSERT_GT(maps.size(), 1);
    // Each name is matched as a substring of the mapped paths.
    for (const char *early : {"/imageformats/", "libjpeg", "libcrypto"})
        EXPECT_TRUE(maps.filter(QLatin1String(early)).isEmpty()) << maps.filter(QLatin1String(early)).join(u'\n').toStdString();
}

TEST(Program, StoredGeometryIsClampedAndSavedOnSignal)
{
    // Each signal gets a fresh unit and a fresh folder.
    for (int sig : {SIGTERM, SIGINT}) {
        SerialUnit unit;
        ProgramRun run;
        // Out-of-range window values, which the program must clamp or reset before it saves them.
        run.writeIni(QByteArray("[WINDOW]\nFormState=5\nFormWidth=200\nFormLeft=999999\n") + unit.ini());
        run.start();
        ASSERT_FALSE(run.waitForLine(Ready).isEmpty()) << run.allOutput().toStdString();
        run.signal(sig);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.process().exitCode(), 0);

        const QByteArray ini = run.readIni();
        EXPECT_EQ(iniValue(ini, "FormState"), "0") << ini.constData();
        // At least the smallest width, and wholly on the screen (not merely 480 twips of it).
        const int width = iniValue(ini, "FormWidth").toInt();
        const int left = iniValue(ini, "FormLeft").toInt();
        EXPECT_GE(width, 1000);
        EXPECT_GE(left, 0);
        EXPECT_LE(left + width, ScreenWidthTwips) << left << " + " << width;
        // Keys absent from the written settings come back with these values.
        EXPECT_EQ(iniValue(ini, "BarPosY"), "915");
        EXPECT_EQ(iniValue(ini, "Address"), "192.168.0.1");
        QStringList lines = run.logLines();
        // The load opens the Wi-Fi client before the start line; this machine may have none.
        if (!lines.isEmpty() && lines.first().startsWith("<INFO> Could not connect to Wi-Fi adapter ("))
            lines.removeFirst();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith("<START> Kavrel R72 Started (Ver ")) << lines.first().toStdString();
        EXPECT_EQ(lines.last(), "<STOP> Kavrel R72 stopped");
        // The last four log lines, in this order, end every clean stop.
        EXPECT_EQ(lines.mid(lines.size() - 4),
                  (QStringList{"Saving Settings...", "Unloading Winsocks...", "Unloading Forms...",
                               "<STOP> Kavrel R72 stopped"}));
    }
}

TEST(Program, PlainPassphraseIsEncodedAndEmptied)
{
    SerialUnit unit;
    ProgramRun run;
    run.writeIni(QByteArray("[IP]\nPassphrase=crew secret 42\n") + unit.ini());
    run.start();
    ASSERT_FALSE(run.waitForLine(Ready).isEmpty()) << run.allOutput().toStdString();
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());
    const QByteArray ini = run.readIni();
    EXPECT_EQ(iniValue(ini, "Passphrase"), "");
    // The plain phrase is replaced by 32 upper-case hex digits in Pass and emptied in Passphrase.
    // Its text is nowhere in the file.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(iniValue(ini, "Pass")).hasMatch()) << ini.constData();
    EXPECT_FALSE(ini.contains("crew secret"));
}

// Size and modification time of every file under dir, hidden ones included. Two equal snapshots
// mean no file was added, removed, resized or touched.
QMap<QString, QPair<qint64, QDateTime>> snapshot(const QString &dir)
{
    QMap<QString, QPair<qint64, QDateTime>> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        files.insert(fi.filePath(), {fi.size(), fi.lastModified()});
    }
    return files;
}

TEST(Program, SecondStartWithTheSameFolderLeavesNoTrace)
{
    SerialUnit unit;
    ProgramRun first;
    first.writeIni(unit.ini());
    first.start();
    ASSERT_FALSE(first.waitForLine(Ready).isEmpty()) << first.allOutput().toStdString();
    const auto before = snapshot(first.home());
    const int linesBefore = first.logLines().size();

    // The second run shares the first one's folder and writes no settings of its own.
    ProgramRun second(first.home());
    second.start();
    ASSERT_TRUE(second.waitForExit(10000));
    EXPECT_EQ(second.process().exitCode(), 0);
    // It exits 0 without logging, and the first run's files and log stay as they were.
    EXPECT_TRUE(second.logLines().isEmpty()) << second.allOutput().toStdString();
    EXPECT_EQ(snapshot(first.home()), before);
    EXPECT_EQ(first.logLines().size(), linesBefore);

    // Another folder is another copy, and both run.
    SerialUnit otherUnit;
    ProgramRun other;
    other.writeIni(otherUnit.ini());
    other.start();
    EXPECT_FALSE(other.waitForLine(Ready).isEmpty()) << other.allOutput().toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);
    other.signal(SIGTERM);
    first.signal(SIGTERM);
    EXPECT_TRUE(other.waitForExit());
    EXPECT_TRUE(first.waitForExit());
}

TEST(Program, MissingSettingsFileStartsWithDefaults)
{
    // Without a settings file the program starts in IP mode, so the run is made only where
    // canIsolateNetwork holds.
    if (!ProgramRun::canIsolateNetwork())
        GTEST_SKIP() << "needs root and unshare to keep a default (IP mode) run off the network";
    ProgramRun run;
    run.start(true);
    const QString ready = run.waitForLine(Ready);
    ASSERT_FALSE(ready.isEmpty()) << run.allOutput().toStdString();
    // The message history goes into the per-user folder.
    EXPECT_TRUE(ready.contains(run.home() + "/kavrel_messages.txt'")) << ready.toStdString();
    expectNothingLoadedEarly(run);
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());
    const QByteArray ini = run.readIni();
    // Defaults saved at the stop, and the waypoint file created even with no settings file to
    // start from.
    EXPECT_EQ(iniValue(ini, "FormState"), "2") << ini.constData();
    EXPECT_EQ(iniValue(ini, "FormWidth"), "11000");
    EXPECT_EQ(iniValue(ini, "Port"), "4004");
    EXPECT_TRUE(QFileInfo::exists(run.home() + "/waypoint.dat"));
}

TEST(Program, TheMapWindowStartsWithoutLibrariesItDoesNotYetNeed)
{
    SerialUnit unit;
    ProgramRun run;
    // The map window is enabled, and start-up must still load none of the listed libraries.
    run.writeIni("[MAPS]\nUseMapPoint=True\n" + unit.ini());
    run.start();
    ASSERT_FALSE(run.waitForLine(Ready).isEmpty()) << run.allOutput().toStdString();
    expectNothingLoadedEarly(run);
    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
}

int modeOf(const QString &path)
{
    struct stat st {};
    // Permission bits, including the set-id and sticky bits, or -1 when stat fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The folder holds the encoded pass phrase and the crew's messages: a folder and settings an
// older copy left open to every user are narrowed, and what the program makes is 0600.
TEST(Program, PerUserFolderIsTheOwnersAlone)
{
    SerialUnit unit;
    ProgramRun run;
    run.writeIni("[MAPS]\nUseMapPoint=True\n[IP]\nPassphrase=crew secret 42\n" + unit.ini());
    // The folder and settings are widened before the start, so the program must narrow them.
    ASSERT_EQ(::chmod(QFile::encodeName(run.home()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(run.iniPath()).constData(), 0644), 0);
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run.allOutput().toStdString();
    EXPECT_EQ(modeOf(run.home()), 0700);
    // A received text message, so the message history gets written.
    ASSERT_TRUE(unit.sim.command(QStringLiteral("text Base|Only the crew reads this")));
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<Receive> Text Message")).isEmpty()) << run.allOutput().toStdString();
    run.signal(SIGTERM);
    ASSERT_TRUE(run.waitForExit());

    const QStringList files = QDir(run.home()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Exactly these files, sorted by name, each 0600.
    EXPECT_EQ(files, (QStringList{"Kavrel R72.ini", "Kavrel R72.ptm", "kavrel_messages.txt", "waypoint.dat"}));
    for (const QString &name : files)
        EXPECT_EQ(modeOf(run.home() + "/" + name), 0600) << name.toStdString();
    EXPECT_EQ(modeOf(run.home()), 0700);
}

// With the sound file written and no sound card, canberra's "File or data not found" means
// the output device.
TEST(Program, MessageSoundFailureSaysWhy)
{
    if (QFileInfo::exists(QStringLiteral("/dev/snd")))
        GTEST_SKIP() << "this machine has a sound device";
    SerialUnit unit;
    ProgramRun run;
    run.writeIni(unit.ini());
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run.allOutput().toStdString();
    ASSERT_TRUE(unit.sim.command(QStringLiteral("text Base|Can you hear this?")));
    // The parenthesis is escaped because the pattern is a regular expression.
    const QString line = run.waitForLine(QStringLiteral("<ERROR> playSounds \\("));
    EXPECT_TRUE(line.endsWith(QStringLiteral("<ERROR> playSounds (No sound device)"))) << line.toStdString();
    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
}

// The platform plugin named here does not exist: a run that got past the command line would
// abort in Qt before any window or socket, so no row can start the program (as long as no
// row names a -platform).
TEST(Program, CommandLineIsDecidedBeforeAnythingStarts)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    // Every usage error ends its message with this text.
    const QString usage = "\nUsage: kavrel [--help] [--version] [--panic]\n";
    struct Row {
        QStringList args;
        int status;
        QStringList out; // each in stdout; none means stdout stays empty
        QString err;     // stderr starts with it
    };
    // Each needle must appear in the help text, the folder given by KAVREL_HOME among them.
    const QStringList help{"Usage: kavrel", "~/.local/share/Kavrel R72/", home + "/", "Kavrel R72.ini",
                           "waypoint.dat", "kavrel_messages.txt", "unsent_message.json", "Kavrel R72.ptm",
                           "R72/Device", "/dev/serial/by-id/", "Serial Device on the R72 tab",
                           "A fresh start is in IP (Wi-Fi) mode", "announces itself",
                           "View > Options... > R72 > Serial Port", "UseCOM=True", "Documents folder",
                           "home folder"};
    // Usage errors exit 2, help and version exit 0, and --panic with no program running exits 1.
    // An unknown option wins over --help, Qt options such as -style and -display are accepted with
    // their values, and -platform without a value is an error.
    const Row rows[] = {
        {{"-v"}, 2, {}, "kavrel: unrecognized option '-v'" + usage},
        {{"--bogus"}, 2, {}, "kavrel: unrecognized option '--bogus'" + usage},
        {{"stray"}, 2, {}, "kavrel: unexpected argument 'stray'" + usage},
        {{"--bogus", "--help"}, 2, {}, "kavrel: unrecognized option '--bogus'" + usage},
        {{"-style", "fusion", "stray"}, 2, {}, "kavrel: unexpected argument 'stray'" + usage},
        {{"-platform"}, 2, {}, "kavrel: option '-platform' requires an argument" + usage},
        {{"--help"}, 0, help, ""},
        {{"-h"}, 0, help, ""},
        {{"-display", ":7", "--version"}, 0, {"kavrel 1."}, ""},
        {{"--panic"}, 1, {}, "kavrel: Kavrel R72 is not running; the alarm was not raised\n"},
        {{"--panic", "stray"}, 2, {}, "kavrel: unexpected argument 'stray'" + usage},
    };
    for (const Row &r : rows) {
        const std::string name = r.args.join(' ').toStdString();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KAVREL_HOME", home);
        // Any row that got past the command line would fail on this platform before opening a
        // window or socket.
        env.insert("QT_QPA_PLATFORM", "kavrel-no-such-platform");
        for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "KAVREL_LOG"})
            env.remove(var);
        p.setProcessEnvironment(env);
        // KAVREL_BIN names the program under test.
        p.start(QStringLiteral(KAVREL_BIN), r.args);
        ASSERT_TRUE(p.waitForFinished(10000)) << name;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(p.exitCode(), r.status) << name << err.toStdString();
        EXPECT_TRUE(r.err.isEmpty() ? err.isEmpty() : err.startsWith(r.err)) << name << err.toStdString();
        EXPECT_EQ(out.isEmpty(), r.out.isEmpty()) << name << out.toStdString();
        for (const QString &needle : r.out)
            EXPECT_TRUE(out.contains(needle)) << name << " lacks " << needle.toStdString() << "\n" << out.toStdString();
        // No row creates the per-user folder.
        EXPECT_FALSE(QFileInfo::exists(home)) << name;
    }
}

} // namespace
