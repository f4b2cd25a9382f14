// The panic key in a real Wayland session (weston, headless), where no program may hold a key
// and no desktop portal answers: on GNOME the key goes to the desktop's own shortcut settings
// (GSettings' keyfile backend in a private folder, with GNOME's real schemas), and the command
// kept there, `kavrel --panic`, raises the alarm. With no keyboard to press, the windows are
// read, and the prompt's buttons pressed, over the accessibility bus as a screen reader would.
#include "PrivateBus.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kavrel::test;

namespace {

const QString MediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString Entry = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString Entries = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
// Both entry paths end in a slash, because entryPaths compares them as exact strings against the
// printed custom-keybindings list.
const QString Ours = Entries + QStringLiteral("kavrel-r72-panic/");
const QString Theirs = Entries + QStringLiteral("custom0/");

// The user's starting settings: one listed custom shortcut, custom0. writeUsersKeyfile writes them
// again before each run, so every run starts with the user's entry and none of ours.
const QByteArray UsersKeyfile = "[org/gnome/settings-daemon/plugins/media-keys]\n"
                                "custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']\n"
                                "\n"
                                "[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]\n"
                                "binding='<Super>t'\n"
                                "command='xterm -e top'\n"
                                "name='Terminal'\n";

// The log line the program writes once the desktop's settings hold the key.
const QString HeldByDesktop = QStringLiteral("<INFO> Panic key: F7 held by the desktop's shortcut settings");
// Matches either countdown title, and only at the start of the window name.
const QRegularExpression CountdownTitle(QStringLiteral("^(Triggering in|Emergency Trigger)"));
const QString OfferText = QStringLiteral("Add F7 to the desktop's keyboard shortcuts");

void makePrivate(const QString &dir)
{
    // Owner-only permissions. The runtime folder is used as XDG_RUNTIME_DIR, as a user's session
    // keeps it. The result of setPermissions is ignored.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A headless weston with its own runtime folder, as a user's session has.
class Weston {
public:
    // Both weston and Qt's Wayland platform plugin file must be found; SetUp skips the tests
    // otherwise.
    static bool available()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            return false;
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
        return !platforms.entryList({QStringLiteral("libqwayland-*.so")}).isEmpty();
    }
    Weston()
    {
        makePrivate(runtime.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The caller's display variables are dropped, so this weston carries none of them.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        // --no-config keeps any weston.ini out, and --idle-time=0 keeps the headless output from
        // going idle during a test.
        m_proc.start(QStringLiteral("weston"),
                     {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                      QStringLiteral("--idle-time=0"), QStringLiteral("--no-config")});
    }
    ~Weston()
    {
        // Weston is asked to stop, and killed if it is still running after 3 s.
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
    }
    bool waitForSocket()
    {
        // True once the socket file exists in the runtime folder while weston runs. A weston that
        // exits early makes this wait the full 10 s and then return false.
        return QTest::qWaitFor(
            [&] { return m_proc.state() != QProcess::NotRunning && QFile::exists(runtime.filePath(socket)); }, 10000);
    }
    // Stdout and stderr are merged, so this text serves as the failure message when the socket
    // never appears.
    QString output() { return QString::fromLocal8Bit(m_proc.readAll()); }

    QTemporaryDir runtime;
    const QString socket = QStringLiteral("kavrel-test-wayland");

private:
    QProcess m_proc;
};

// One accessible object of the program, as the accessibility bus shows it.
struct Accessible {
    QString service;
    QString path;
};

// The program's accessible objects on a private accessibility bus. The session bus's
// org.a11y.Bus (a mock) hands the program that bus's address, as at-spi-bus-launcher does.
class AccessibilityBus {
public:
    // Registers on the session bus an org.a11y.Bus object whose GetAddress returns this private
    // bus's address as a string. Returns false when either bus has no address.
    bool start(PrivateBus &session)
    {
        if (bus.address.isEmpty() || session.address.isEmpty())
            return false;
        const QString service = QStringLiteral("org.a11y.Bus");
        const QString path = QStringLiteral("/org/a11y/bus");
        return session.startMock(service, path, service)
               && session.addMethod(service, path, service, QStringLiteral("GetAddress"), QString(),
                                    QStringLiteral("s"), QStringLiteral("ret = '%1'").arg(bus.address));
    }

    // The program's top-level windows that show, once it has joined the bus.
    QList<Accessible> windows(qint64 pid)
    {
        // An empty service means the program has not joined the bus yet, so the list is empty and
        // callers poll until it fills.
        const QString service = serviceOf(pid);
        if (service.isEmpty())
            return {};
        QList<Accessible> shown;
        // The children of the application's root are its top-level windows; hidden ones are
        // dropped.
        for (const Accessible &w : children({service, QStringLiteral("/org/a11y/atspi/accessible/root")}))
            if (showing(w))
                shown << w;
        return shown;
    }
    QList<Accessible> windowsNamed(qint64 pid, const QRegularExpression &name)
    {
        QList<Accessible> found;
        for (const Accessible &w : windows(pid))
            if (name.match(this->name(w)).hasMatch())
                found << w;
        return found;
    }
    // The dialogs whose text holds `text`.
    QList<Accessible> dialogsSaying(qint64 pid, const QString &text)
    {
        QList<Accessible> found;
        for (const Accessible &w : windows(pid)) {
            // Only dialogs count. A dialog is added once for each child whose name holds the text.
            if (role(w) != RoleDialog)
                continue;
            for (const Accessible &c : children(w))
                if (name(c).contains(text))
                    found << w;
        }
        return found;
    }
    // Presses the button named `label` in `window`, as a screen reader's user does.
    bool press(const Accessible &window, const QString &label)
    {
        for (const Accessible &c : children(window)) {
            if (role(c) != RolePushButton || name(c) != label)
                continue;
            // Action index 0 on the first button with this role and label. The reply's boolean
            // reports success. Only the first matching button is tried, and false means no such
            // button or a failed call.
            const QDBusMessage reply = call(c, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
            return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        }
        return false;
    }

    // Read through the Properties interface. A failed call gives an empty string, because the
    // missing argument converts to nothing.
    QString name(const Accessible &a)
    {
        const QDBusMessage reply = call(a, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    PrivateBus bus;

private:
    // Role and state numbers as the accessibility bus reports them; role() and showing() compare
    // against these.
    static constexpr uint RoleDialog = 16;
    static constexpr uint RolePushButton = 43;
    static constexpr uint StateShowing = 25;

    QDBusMessage call(const Accessible &a, const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(a.service, a.path, interface, method);
        m.setArguments(args);
        // Each call blocks for at most 3 s, so a hung program slows a poll but never stops it.
        return bus.connection().call(m, QDBus::Block, 3000);
    }
    QString serviceOf(qint64 pid)
    {
        const QDBusConnection c = bus.connection();
        // Only unique names (starting with ':') are checked, and the bus daemon's servicePid ties
        // each one to a process. The first name owned by pid wins.
        for (const QString &name : c.interface()->registeredServiceNames().value())
            if (name.startsWith(u':') && c.interface()->servicePid(name).value() == pid)
                return name;
        return QString();
    }
    QList<Accessible> children(const Accessible &a)
    {
        QList<Accessible> out;
        const QDBusMessage reply = call(a, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
        // The reply is an array of (bus name, object path) structures, one per child, read in
        // order.
        const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            Accessible child;
            QDBusObjectPath path;
            arg.beginStructure();
            arg >> child.service >> path;
            arg.endStructure();
            child.path = path.path();
            out << child;
        }
        arg.endArray();
        return out;
    }
    uint role(const Accessible &a)
    {
        // A failed call gives role 0, which matches neither constant, so such objects are skipped.
        return call(a, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole")).arguments().value(0).toUInt();
    }
    bool showing(const Accessible &a)
    {
        const QDBusMessage reply = call(a, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
        QList<uint> words;
        // The state set is an array of 32-bit words. Showing is bit 25 of the first word, mask 1u
        // << 25 = 0x2000000. An empty or failed reply counts as hidden.
        arg >> words;
        return !words.isEmpty() && (words.first() & (1u << StateShowing));
    }
};

// A GVariant string as gsettings prints it: 'text', or "text" when it holds a single quote.
QString gvariantString(const QString &printed)
{
    // Backslash escapes are undone by keeping the character after the backslash. 'it\'s' gives
    // it's, while a backslash just before the closing quote stays as it is. Anything not quoted
    // comes back as a marker text, so a comparison against it fails and shows what gsettings
    // printed.
    const QString s = printed.trimmed();
    if (s.size() < 2 || (s.front() != u'\'' && s.front() != u'"') || s.back() != s.front())
        return QStringLiteral("<not a string: %1>").arg(s);
    QString out;
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        if (s.at(i) == u'\\' && i + 2 < s.size())
            ++i;
        out += s.at(i);
    }
    return out;
}

// Members are destroyed in reverse order, so the program run goes first, then the simulator,
// folders, accessibility bus, session bus and weston last. The program therefore never outlives
// the buses and the display it uses.
class PanicWayland : public ::testing::Test {
protected:
    std::unique_ptr<Weston> weston;
    std::unique_ptr<PrivateBus> session;
    std::unique_ptr<AccessibilityBus> a11y;
    QTemporaryDir config;
    QTemporaryDir home;
    SimRun sim;
    std::unique_ptr<ProgramRun> prog;

    void SetUp() override
    {
        if (!Weston::available())
            GTEST_SKIP() << "needs weston and Qt's Wayland platform plugin (qt6-wayland)";
        if (!PrivateBus::available())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
        // Both the media-keys schema and the relocatable entry schema must be installed, or
        // nothing can be read back.
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()
            || !gsettings({QStringLiteral("list-schemas")}).split(u'\n').contains(MediaKeys)
            || !gsettings({QStringLiteral("list-relocatable-schemas")}).split(u'\n').contains(Entry))
            GTEST_SKIP() << "needs gsettings and GNOME's media-keys schemas (gnome-settings-daemon-common)";
        weston = std::make_unique<Weston>();
        ASSERT_TRUE(weston->waitForSocket()) << weston->output().toStdString();
        session = std::make_unique<PrivateBus>();
        a11y = std::make_unique<AccessibilityBus>();
        ASSERT_TRUE(a11y->start(*session)) << "no accessibility bus";
        // The keyfile backend reads glib-2.0/settings/keyfile under XDG_CONFIG_HOME, which
        // settingsEnvironment points at this folder.
        ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("glib-2.0/settings"))));
        ASSERT_TRUE(writeUsersKeyfile());
        // The simulated unit listens on a pty, which startProgram names as the serial device.
        ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
        ASSERT_TRUE(sim.waitForPty());
    }
    void TearDown() override { stopProgram(); }

    QString keyfilePath() const { return config.filePath(QStringLiteral("glib-2.0/settings/keyfile")); }
    // The user's own shortcuts, and none of ours.
    bool writeUsersKeyfile() const
    {
        QFile f(keyfilePath());
        // True only when the whole text was written.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(UsersKeyfile) == UsersKeyfile.size();
    }
    QProcessEnvironment settingsEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // Removing the schema folder override makes gsettings use the installed GNOME schemas.
        env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
        return env;
    }
    // What GNOME's own settings tools read from the same keyfile.
    QString gsettings(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(settingsEnvironment());
        p.start(QStringLiteral("gsettings"), args);
        // Output is trimmed. A gsettings that fails or takes longer than 5 s gives empty text, and
        // the comparisons then fail.
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString entryKey(const QString &path, const QString &key) const
    {
        // Entry:path selects the relocatable schema at one entry's path.
        return gvariantString(gsettings({QStringLiteral("get"), Entry + u':' + path, key}));
    }
    QStringList entryPaths() const
    {
        QStringList paths;
        // Takes every single-quoted item of the printed list, in order. ['a/', 'b/'] gives a/ and
        // b/, and an empty list gives nothing.
        const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
        const QString list = gsettings({QStringLiteral("get"), MediaKeys, QStringLiteral("custom-keybindings")});
        for (const auto &m : quoted.globalMatch(list))
            paths << m.captured(1);
        return paths;
    }
    QByteArray keyfile() const
    {
        QFile f(keyfilePath());
        // An empty array when the keyfile cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void expectUsersEntryIntact()
    {
        EXPECT_EQ(entryKey(Theirs, QStringLiteral("name")), QStringLiteral("Terminal"));
        EXPECT_EQ(entryKey(Theirs, QStringLiteral("binding")), QStringLiteral("<Super>t"));
        EXPECT_EQ(entryKey(Theirs, QStringLiteral("command")), QStringLiteral("xterm -e top"));
        EXPECT_TRUE(entryPaths().contains(Theirs)) << entryPaths().join(u' ').toStdString();
    }

    ProgramRun &run() { return *prog; }
    qint64 pid() { return prog->process().processId(); }
    // A fresh run with the settings given, or with those the last run left when `ini` is empty.
    void startProgram(const QByteArray &ini)
    {
        // Any earlier run is stopped before its ProgramRun is replaced. Every run uses the same
        // home folder, so the next run sees the settings the last one saved.
        stopProgram();
        prog = std::make_unique<ProgramRun>(home.path());
        // Points the program at the simulator's pty and sets a 2 s emergency delay, then appends
        // the test's own settings.
        if (!ini.isEmpty())
            run().writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[EMERGENCY]\nDelay=2\n" + ini);
        run().setSessionBus(session->address);
        run().setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        run().setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), weston->socket);
        run().setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), weston->runtime.path());
        run().setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        // Turns on Qt's accessibility so the windows reach the bus with no screen reader running.
        run().setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        const QProcessEnvironment settings = settingsEnvironment();
        // The program gets the same backend and config folder as gsettings, so both sides see one
        // keyfile.
        for (const QString &name : {QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("XDG_CONFIG_HOME")})
            run().setEnvironment(name, settings.value(name));
        run().start();
        ASSERT_FALSE(run().waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
            << run().allOutput().toStdString();
        // The main window shows: from here on a prompt would be up as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a11y->windowsNamed(pid(), QRegularExpression(QStringLiteral("^Kavrel R72$"))).isEmpty(); },
                                    10000))
            << "the main window is not on the accessibility bus";
    }
    void stopProgram()
    {
        if (prog && prog->process().state() != QProcess::NotRunning) {
            // Stopped by SIGTERM, so the program saves its settings, and a clean exit is expected.
            prog->signal(SIGTERM);
            EXPECT_TRUE(prog->waitForExit());
        }
    }
    bool countdownShowing() { return !a11y->windowsNamed(pid(), CountdownTitle).isEmpty(); }
    // Whether the log has (or gets within `waitMs`) a line matching `pattern`, wherever it is.
    bool logged(const QString &pattern, int waitMs)
    {
        // Polls the run's log until a matching line appears or waitMs passes.
        return QTest::qWaitFor([&] { return run().countLines(pattern) > 0; }, waitMs);
    }
    // The offer to bind the key, given a moment to come up after the main window.
    int offersShown(int waitMs)
    {
        int n = 0;
        (void)QTest::qWaitFor([&] { return (n = a11y->dialogsSaying(pid(), OfferText).size()) > 0; }, waitMs);
        return n;
    }
};

TEST_F(PanicWayland, TheDesktopsShortcutSettingsHoldTheKeyAndTheirCommandRaisesTheAlarm)
{
    // DesktopShortcut=True is an answer already given, so the program should bind the key without
    // asking.
    startProgram("DesktopShortcut=True\n");
    ASSERT_TRUE(logged(HeldByDesktop, 5000)) << run().allOutput().toStdString();
    // The hotkey and portal attempts each fail once, and no more, before the desktop settings are
    // used.
    EXPECT_EQ(run().countLines(QStringLiteral("^<WARNING> Could not register Hotkey$")), 1);
    EXPECT_EQ(run().countLines(QStringLiteral("^<INFO> Panic key: no global shortcuts on this desktop$")), 1);
    // 1.5 s is long enough for a prompt to appear after the main window.
    EXPECT_EQ(offersShown(1500), 0) << "asked again although the answer was yes";

    // Our entry beside the user's, which is left as it was.
    EXPECT_EQ(entryPaths(), (QStringList{Theirs, Ours}));
    EXPECT_EQ(entryKey(Ours, QStringLiteral("name")), QStringLiteral("Kavrel R72 panic key"));
    EXPECT_EQ(entryKey(Ours, QStringLiteral("binding")), QStringLiteral("F7"));
    const QString command = entryKey(Ours, QStringLiteral("command"));
    // The program path in the command is not checked; only that it asks for --panic.
    EXPECT_TRUE(command.endsWith(QStringLiteral(" --panic"))) << command.toStdString();
    expectUsersEntryIntact();
    EXPECT_TRUE(keyfile().contains("[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kavrel-r72-panic]"))
        << keyfile().toStdString();

    // The settings daemon runs the command through a shell, in the session's environment: the
    // per-user folder comes from the command itself.
    QProcess shortcut;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KAVREL_HOME is removed, so the command must name the folder by itself.
    env.remove(QStringLiteral("KAVREL_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), weston->runtime.path());
    shortcut.setProcessEnvironment(env);
    shortcut.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shortcut.waitForFinished(10000));
    EXPECT_EQ(shortcut.exitCode(), 0) << shortcut.readAllStandardError().toStdString();
    // Reads stdout, the default channel: a successful --panic prints nothing there.
    EXPECT_EQ(shortcut.readAll(), QByteArray());

    // The countdown shows, then after the 2 s delay the alarm goes on, the unit reports it, and
    // the countdown closes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return countdownShowing(); }, 5000)) << run().allOutput().toStdString();
    EXPECT_FALSE(run().waitForLine(QStringLiteral("<ALERT> Emergency Trigger On"), 6000).isEmpty());
    EXPECT_FALSE(sim.waitForLine(QStringLiteral("alarm state now 6"), 5000).isEmpty()) << sim.allOutput().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !countdownShowing(); }, 3000));
}

// Never asked: one prompt, whose answer is kept and followed at the next start without
// asking again.
TEST_F(PanicWayland, NeverAskedTheProgramOffersTheShortcutOnceAndKeepsTheAnswer)
{
    struct Row {
        const char *button;
        const char *kept;
        bool bound;
    };
    // The Yes row ends with our entry bound and the No row without it. Each checks the saved
    // answer and the next start.
    for (const Row &r : {Row{"Yes", "DesktopShortcut=True", true}, Row{"No", "DesktopShortcut=False", false}}) {
        SCOPED_TRACE(r.button);
        // The Yes row leaves our entry in the keyfile, so the user's file is written again before
        // each row.
        ASSERT_TRUE(writeUsersKeyfile());
        startProgram("UsePanicKey=True\n");
        EXPECT_TRUE(logged(QStringLiteral("^<INFO> Panic key: no global shortcuts on this desktop$"), 5000));
        ASSERT_EQ(offersShown(5000), 1) << run().allOutput().toStdString();
        // Nothing is kept or bound before the answer.
        EXPECT_FALSE(run().readIni().contains("DesktopShortcut"));
        EXPECT_FALSE(entryPaths().contains(Ours));

        const QList<Accessible> offer = a11y->dialogsSaying(pid(), OfferText);
        ASSERT_EQ(offer.size(), 1);
        ASSERT_TRUE(a11y->press(offer.first(), QLatin1String(r.button)));
        // The answer is saved as soon as the button is pressed, before the program stops.
        EXPECT_TRUE(QTest::qWaitFor([&] { return run().readIni().contains(r.kept); }, 5000)) << run().readIni().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return offersShown(0) == 0; }, 3000));
        EXPECT_EQ(entryPaths().contains(Ours), r.bound);
        // When nothing should be bound, a short wait is enough to show that no line comes.
        EXPECT_EQ(logged(HeldByDesktop, r.bound ? 5000 : 500), r.bound);
        expectUsersEntryIntact();

        // The next start follows the answer and does not ask again.
        startProgram(QByteArray());
        EXPECT_EQ(offersShown(1500), 0) << run().allOutput().toStdString();
        EXPECT_EQ(run().countLines(HeldByDesktop), r.bound ? 1 : 0) << run().allOutput().toStdString();
        EXPECT_EQ(entryPaths().contains(Ours), r.bound);
        stopProgram();
        // After the stop the saved settings still hold the answer.
        EXPECT_TRUE(run().readIni().contains(r.kept)) << run().readIni().toStdString();
    }
}

} // namespace
