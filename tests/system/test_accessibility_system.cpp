// The program as a screen reader hears it: the accessibility bus runs on a private session
// bus beside a private X server, the program starts with its accessibility bridge on, and the
// test reads every window's tree over D-Bus as an assistive tool does. Windows open by real
// key presses only, so every dialog checked here is also one the keyboard reaches.
#include "PrivateBus.h"
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

const QString Launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString AccessibleIface = QStringLiteral("org.a11y.atspi.Accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The AT-SPI numbers this test reads.
enum Role : uint {
    RoleComboBox = 11,
    RoleDialog = 16,
    RoleFrame = 23,
    RoleLabel = 29,
    RoleList = 31,
    RoleMenu = 33,
    RolePageTabList = 38,
    RoleTable = 55,
    RoleText = 61,
    RoleToolBar = 63,
    RoleTree = 65,
    RoleTreeTable = 66,
};
enum State : int { StateFocusable = 11, StateFocused = 12, StateShowing = 25, StateVisible = 30 };
enum Relation : uint { LabelFor = 1, LabelledBy = 2 };

struct Ref {
    QString service;
    QString path;
    bool operator==(const Ref &) const = default;
};

struct Node {
    Ref ref;
    QString name;
    QString description;
    uint role = 0;
    quint64 states = 0;
    QList<QPair<uint, QList<Ref>>> relations;
    QString trail; // the names from the window down, for the failure message
    bool has(State s) const { return states & (quint64(1) << s); }
};

QList<Ref> refs(const QDBusArgument &arg)
{
    QList<Ref> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        Ref r;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> r.service >> path;
        arg.endStructure();
        r.path = path.path();
        out << r;
    }
    arg.endArray();
    return out;
}

// The accessibility bus, launched as a desktop session launches it, on `sessionBus`.
class AccessibilityBus {
public:
    AccessibilityBus(const QString &sessionBus, const QString &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        env.insert(QStringLiteral("DISPLAY"), display);
        m_launcher.setProcessEnvironment(env);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.start(Launcher, {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
        QDBusConnection session = QDBusConnection::connectToBus(sessionBus, QStringLiteral("a11y-session"));
        (void)QTest::qWaitFor([&] {
            const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                QStringLiteral("GetAddress")));
            if (reply.type() == QDBusMessage::ReplyMessage)
                address = reply.arguments().value(0).toString();
            return !address.isEmpty() || m_launcher.state() == QProcess::NotRunning;
        }, 10000);
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y-session"));
        if (!address.isEmpty())
            m_bus = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
    }
    ~AccessibilityBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(3000))
            m_launcher.kill();
    }

    static bool available() { return QFile::exists(Launcher); }
    QString address;

    // The program's root object, once its bridge has joined the registry.
    Ref application(qint64 pid, int timeoutMs = 15000)
    {
        Ref found;
        (void)QTest::qWaitFor([&] {
            for (const Ref &app : children({QStringLiteral("org.a11y.atspi.Registry"), RootPath})) {
                const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
                                                      << app.service);
                if (reply.arguments().value(0).toLongLong() == pid)
                    found = app;
            }
            return !found.service.isEmpty();
        }, timeoutMs);
        return found;
    }

    QList<Ref> children(const Ref &r)
    {
        const QDBusMessage reply = call(r, AccessibleIface, QStringLiteral("GetChildren"));
        return reply.arguments().isEmpty() ? QList<Ref>() : refs(reply.arguments().constFirst().value<QDBusArgument>());
    }

    Node read(const Ref &r)
    {
        Node n;
        n.ref = r;
        n.name = property(r, QStringLiteral("Name"));
        n.description = property(r, QStringLiteral("Description"));
        n.role = call(r, AccessibleIface, QStringLiteral("GetRole")).arguments().value(0).toUInt();
        const QDBusMessage state = call(r, AccessibleIface, QStringLiteral("GetState"));
        if (!state.arguments().isEmpty()) {
            const QList<uint> words = qdbus_cast<QList<uint>>(state.arguments().constFirst());
            n.states = quint64(words.value(0)) | (quint64(words.value(1)) << 32);
        }
        const QDBusMessage relations = call(r, AccessibleIface, QStringLiteral("GetRelationSet"));
        if (!relations.arguments().isEmpty()) {
            const QDBusArgument arg = relations.arguments().constFirst().value<QDBusArgument>();
            arg.beginArray();
            while (!arg.atEnd()) {
                uint type = 0;
                arg.beginStructure();
                arg >> type;
                n.relations.append({type, refs(arg)});
                arg.endStructure();
            }
            arg.endArray();
        }
        return n;
    }

    // Every object under `r`; the rows and cells of lists and tables are the crew's data,
    // not controls, and are left out.
    // A combo box's list and line are its own parts, read through the combo box.
    void walk(const Ref &r, const QString &trail, QList<Node> &out, int depth = 0)
    {
        Node n = read(r);
        n.trail = trail + QStringLiteral(" > ") + n.name + QStringLiteral(" [") + QString::number(n.role) + u']';
        out << n;
        if (depth > 30 || n.role == RoleList || n.role == RoleTable || n.role == RoleTree || n.role == RoleTreeTable
            || n.role == RoleComboBox)
            return;
        for (const Ref &c : children(r))
            walk(c, n.trail, out, depth + 1);
    }

    // The program's showing top-level windows, with everything in them.
    QList<Node> windows(const Ref &app)
    {
        QList<Node> out;
        for (const Ref &w : children(app)) {
            const Node top = read(w);
            if (top.has(StateShowing) || top.has(StateVisible))
                walk(w, QString(), out);
        }
        return out;
    }

    // Waits for a showing top-level window whose name starts with `name`, in this role.
    bool waitForWindow(const Ref &app, const QString &name, uint role, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] {
            for (const Ref &w : children(app)) {
                const Node top = read(w);
                if (top.name.startsWith(name) && top.role == role && top.has(StateShowing))
                    return true;
            }
            return false;
        }, timeoutMs);
    }
    bool waitForGone(const Ref &app, const QString &name, uint role, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] {
            for (const Ref &w : children(app)) {
                const Node top = read(w);
                if (top.name.startsWith(name) && top.role == role && top.has(StateShowing))
                    return false;
            }
            return true;
        }, timeoutMs);
    }

private:
    QDBusMessage call(const Ref &r, const QString &iface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(r.service, r.path, iface, method);
        m.setArguments(args);
        return m_bus.call(m, QDBus::Block, 3000);
    }
    QString property(const Ref &r, const QString &name)
    {
        const QDBusMessage reply = call(r, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {AccessibleIface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    QProcess m_launcher;
    QDBusConnection m_bus{QString()};
};

// A name made for the code, not for people: "historyBox", "Button3", "txtPlace", "qt_…".
bool looksInternal(const QString &name)
{
    static const QRegularExpression internal(
        QStringLiteral("^(qt_\\w*|[a-z]+[A-Z]\\w*|[A-Z][a-z]+[A-Z]\\w*|[A-Za-z]*[a-z]\\d+)$"));
    return internal.match(name).hasMatch();
}

// What a label says, as a field named after it should be called.
QString spoken(QString text)
{
    text.remove(u'&');
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// Every fault in `nodes`, one line each. A label's relations are checked; a group box also
// "labels" its members, which is grouping, not naming. On this platform a combo box's name is
// its current choice and its label reaches the screen reader through the relation alone, so a
// combo box needs a label, not a name that equals it.
QStringList faults(const QList<Node> &nodes)
{
    QStringList out;
    const auto byRef = [&](const Ref &r) -> const Node * {
        for (const Node &n : nodes)
            if (n.ref == r)
                return &n;
        return nullptr;
    };
    for (const Node &n : nodes) {
        if (n.has(StateFocusable) && n.name.trimmed().isEmpty() && n.role != RoleComboBox)
            out << QStringLiteral("focusable without a name: ") + n.trail;
        if (n.role == RoleComboBox && n.has(StateFocusable)) {
            bool labelled = false;
            for (const auto &[type, targets] : n.relations)
                for (const Ref &t : targets)
                    if (const Node *label = type == LabelledBy ? byRef(t) : nullptr)
                        labelled = labelled || (label->role == RoleLabel && !spoken(label->name).isEmpty());
            if (!labelled)
                out << QStringLiteral("combo box without a label: ") + n.trail;
        }
        if (looksInternal(n.name))
            out << QStringLiteral("internal name: ") + n.trail;
        for (const auto &[type, targets] : n.relations) {
            if (type != LabelFor && type != LabelledBy)
                continue;
            for (const Ref &t : targets) {
                const Node *other = byRef(t);
                if (!other)
                    continue;
                const Node &label = type == LabelFor ? n : *other;
                const Node &field = type == LabelFor ? *other : n;
                if (label.role != RoleLabel || field.role == RoleComboBox)
                    continue;
                if (spoken(label.name) != spoken(field.name))
                    out << QStringLiteral("label \"%1\" names a field read as \"%2\": %3")
                               .arg(label.name, field.name, field.trail);
            }
        }
    }
    out.removeDuplicates();
    return out;
}

// The first object of that name and role (any role for 0).
const Node *find(const QList<Node> &nodes, const QString &name, uint role = 0)
{
    for (const Node &n : nodes)
        if (n.name == name && (role == 0 || n.role == role))
            return &n;
    return nullptr;
}

class AccessibilitySystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateX::available() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
        if (!AccessibilityBus::available() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "needs at-spi2-core and dbus-daemon";
        x = std::make_unique<PrivateX>(QStringList{});
        ASSERT_FALSE(x->display.isEmpty());
        ASSERT_TRUE(x->startWindowManager()) << "openbox did not start";
        session = std::make_unique<PrivateBus>();
        ASSERT_FALSE(session->address.isEmpty());
        a11y = std::make_unique<AccessibilityBus>(session->address, x->display);
        ASSERT_FALSE(a11y->address.isEmpty()) << "the accessibility bus did not start";
    }
    void TearDown() override
    {
        if (run.process().state() != QProcess::NotRunning) {
            run.signal(SIGTERM);
            run.waitForExit();
        }
        a11y.reset();
        session.reset();
        x.reset();
    }

    void startProgram(const QByteArray &ini, bool isolate = false)
    {
        run.writeIni(ini);
        run.setDisplay(x->display);
        run.setSessionBus(session->address);
        run.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        run.start(isolate);
    }
    void findApp()
    {
        app = a11y->application(run.process().processId());
        ASSERT_FALSE(app.service.isEmpty()) << "the program never joined the accessibility bus\n"
                                            << run.allOutput().toStdString();
        ASSERT_TRUE(a11y->waitForWindow(app, QStringLiteral("Kavrel R72"), RoleFrame));
        const QString main = x->xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral("^Kavrel R72$")})
                                 .section(u'\n', 0, 0);
        ASSERT_FALSE(main.isEmpty());
        x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    }
    void key(const QString &keys) { x->xdotool({QStringLiteral("key"), keys}); }
    // Waits until the window of this title has the keyboard again, so typed keys reach it.
    void backTo(const QString &title)
    {
        const QString id = x->xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
                               .section(u'\n', 0, 0);
        ASSERT_TRUE(x->waitForFocus(id)) << title.toStdString() << " never took the keyboard back";
    }
    // Opens a menu by its key and waits until it shows.
    void openMenu(const QString &keys)
    {
        const qint64 pid = run.process().processId();
        const QStringList shown = x->visibleWindows(pid);
        key(keys);
        ASSERT_FALSE(x->waitForNewWindow(pid, shown).isEmpty()) << keys.toStdString() << " opened no menu";
    }
    void type(const QString &text)
    {
        x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
    }
    // Reads every showing window and reports what a screen reader would miss.
    QList<Node> check(const char *where)
    {
        const QList<Node> nodes = a11y->windows(app);
        const QStringList bad = faults(nodes);
        EXPECT_TRUE(bad.isEmpty()) << where << ":\n  " << bad.join(QStringLiteral("\n  ")).toStdString();
        return nodes;
    }
    // Opens a window by keys, checks it, and closes it by keys.
    void dialog(const QString &keys, const QString &title, uint role, const QString &closeKeys, const char *where)
    {
        key(keys);
        ASSERT_TRUE(a11y->waitForWindow(app, title, role)) << where << " did not open";
        check(where);
        if (!closeKeys.isEmpty()) {
            key(closeKeys);
            ASSERT_TRUE(a11y->waitForGone(app, title, role)) << where << " did not close";
        }
    }

    std::unique_ptr<PrivateX> x;
    std::unique_ptr<PrivateBus> session;
    std::unique_ptr<AccessibilityBus> a11y;
    ProgramRun run;
    Ref app;
};

TEST_F(AccessibilitySystem, EveryWindowIsNamedAsTheCrewReadsIt)
{
    // Serial mode against the simulated unit: nothing is broadcast.
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
    ASSERT_TRUE(sim.waitForPty());
    ASSERT_TRUE(sim.command(QStringLiteral("gps on")));
    ASSERT_TRUE(sim.command(QStringLiteral("speed 0")));
    ASSERT_TRUE(sim.command(QStringLiteral("pos 48.85 2.35")));
    startProgram("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8()
                 + "\n[MAPS]\nUseMapPoint=True\n[WINDOW]\nFormState=2\n[EMERGENCY]\nDelay=30\n");
    ASSERT_FALSE(run.waitForLine(QStringLiteral("Map loaded")).isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(findApp());

    // The main window: every region by the name its caption or face shows.
    // The map's description follows the unit once its position is in.
    QString mapDescription;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<Node> now = a11y->windows(app);
        const Node *map = find(now, QStringLiteral("Map"));
        mapDescription = map ? map->description : QStringLiteral("(no map)");
        return mapDescription.contains(QStringLiteral("48.85"));
    }, 15000)) << "the map's description never gave the unit's position: " << mapDescription.toStdString();
    QList<Node> main;
    main = check("main window");
    const struct {
        const char *name;
        uint role;
    } regions[] = {
        {"Messages", RoleText}, {"Message to send", RoleText}, {"Status", 0}, {"Event log", 0}, {"Toolbar", RoleToolBar},
    };
    for (const auto &r : regions)
        EXPECT_NE(find(main, QLatin1String(r.name), r.role), nullptr) << r.name;
    for (const char *lamp : {"Receive", "Transmit"}) {
        const auto it = std::find_if(main.begin(), main.end(), [&](const Node &n) { return n.name == QLatin1String(lamp); });
        ASSERT_NE(it, main.end()) << lamp;
        EXPECT_FALSE(it->description.isEmpty()) << lamp << " lamp without its state";
    }

    // Tab goes round the regions in reading order: the left column from the top, the map
    // beside it, the event log across the foot. Quick stands before Send; Send waits for
    // typing and is passed over.
    const auto focused = [&] {
        QString name;
        for (const Node &n : a11y->windows(app))
            if (n.has(StateFocused) && n.has(StateFocusable))
                name = n.name;
        return name;
    };
    const auto tabTo = [&](const QString &name) {
        key(QStringLiteral("Tab"));
        return QTest::qWaitFor([&] { return focused() == name; }, 3000);
    };
    for (int i = 0; i < 8 && focused() != QStringLiteral("Messages"); ++i)
        (void)tabTo(QStringLiteral("Messages"));
    ASSERT_EQ(focused(), QStringLiteral("Messages"));
    for (const char *next : {"Message to send", "Quick", "Status", "Map", "Event log", "Messages"})
        ASSERT_TRUE(tabTo(QLatin1String(next))) << "Tab went to " << focused().toStdString() << ", not " << next;
    // On the map, the menu key offers its commands at the view's centre.
    key(QStringLiteral("shift+Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("Event log"); }, 3000));
    key(QStringLiteral("shift+Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("Map"); }, 3000));
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("Menu")));
    key(QStringLiteral("Escape"));

    // The find bar, by its key, inside the main window.
    key(QStringLiteral("ctrl+f"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<Node> now = a11y->windows(app);
        const Node *field = find(now, QStringLiteral("Find in history"), RoleText);
        return field && field->has(StateShowing);
    }, 5000)) << "no find field";
    check("find bar");
    key(QStringLiteral("Escape"));

    // Exit question, answered No.
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("alt+f")));
    ASSERT_NO_FATAL_FAILURE(
        dialog(QStringLiteral("x"), QStringLiteral("Kavrel R72"), RoleDialog, QStringLiteral("n"), "exit prompt"));
    ASSERT_NO_FATAL_FAILURE(backTo(QStringLiteral("Kavrel R72")));

    // Options: every tab's fields are in its tree, shown or not.
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("alt+v")));
    ASSERT_NO_FATAL_FAILURE(dialog(QStringLiteral("o"), QStringLiteral("Options"), RoleDialog, QString(), "options"));
    // A settings password set by keys, from the options.
    ASSERT_NO_FATAL_FAILURE(
        dialog(QStringLiteral("alt+p"), QStringLiteral("Change Password"), RoleDialog, QString(), "change password"));
    key(QStringLiteral("Tab"));
    type(QStringLiteral("crew"));
    key(QStringLiteral("Tab"));
    type(QStringLiteral("crew"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(a11y->waitForGone(app, QStringLiteral("Change Password"), RoleDialog));
    ASSERT_NO_FATAL_FAILURE(backTo(QStringLiteral("Options")));
    // A refused COM port: the password is asked first, then the notice says why.
    key(QStringLiteral("ctrl+Tab"));
    key(QStringLiteral("alt+p"));
    type(QStringLiteral("x"));
    ASSERT_NO_FATAL_FAILURE(dialog(QStringLiteral("Return"), QStringLiteral("Password"), RoleDialog, QString(), "password"));
    type(QStringLiteral("crew"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(a11y->waitForWindow(app, QStringLiteral("Kavrel R72"), RoleDialog)) << "no notice";
    check("notice");
    key(QStringLiteral("Return"));
    ASSERT_TRUE(a11y->waitForGone(app, QStringLiteral("Kavrel R72"), RoleDialog));
    ASSERT_NO_FATAL_FAILURE(backTo(QStringLiteral("Options")));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(a11y->waitForGone(app, QStringLiteral("Options"), RoleDialog));
    ASSERT_NO_FATAL_FAILURE(backTo(QStringLiteral("Kavrel R72")));

    // The emergency countdown, closed at once (closing cancels).
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("alt+r")));
    ASSERT_NO_FATAL_FAILURE(
        dialog(QStringLiteral("a"), QStringLiteral("Triggering in"), RoleDialog, QStringLiteral("Escape"), "countdown"));
    ASSERT_NO_FATAL_FAILURE(backTo(QStringLiteral("Kavrel R72")));

    // About, from the Help menu.
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("alt+h")));
    ASSERT_NO_FATAL_FAILURE(dialog(QStringLiteral("a"), QStringLiteral("About"), RoleDialog, QStringLiteral("Return"), "about"));
    ASSERT_NO_FATAL_FAILURE(backTo(QStringLiteral("Kavrel R72")));

    // Find Place over the map, when the build has the place names it finds.
    if (QFile::exists(QFileInfo(QStringLiteral(KAVREL_BIN)).absolutePath() + QStringLiteral("/../data/map/places.kgaz"))) {
        ASSERT_NO_FATAL_FAILURE(dialog(QStringLiteral("ctrl+g"), QStringLiteral("Find Place"), RoleDialog,
                                       QStringLiteral("Escape"), "find place"));
    }
}

// The Wi-Fi window lives in IP mode only: the program runs in a network namespace of its own,
// with dbusmock's NetworkManager as its system bus.
TEST_F(AccessibilitySystem, TheWifiWindowIsNamed)
{
    if (!ProgramRun::canIsolateNetwork())
        GTEST_SKIP() << "cannot make a network namespace for the program";
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs python3-dbusmock (/usr/bin/python3)";
    PrivateBus system;
    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    ASSERT_TRUE(system.startTemplate(QStringLiteral("networkmanager"), nm));
    QDBusMessage add = QDBusMessage::createMethodCall(nm, QStringLiteral("/org/freedesktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddWiFiDevice"));
    add << QStringLiteral("wlan0") << QStringLiteral("wlan0") << 30;
    ASSERT_FALSE(system.connection().call(add).arguments().value(0).toString().isEmpty());
    run.setSystemBus(system.address);
    startProgram("[R72]\nUseCOM=False\n[WINDOW]\nFormState=2\n", true);
    ASSERT_FALSE(run.waitForLine(QStringLiteral("Using local UDP port")).isEmpty()) << run.allOutput().toStdString();
    ASSERT_NO_FATAL_FAILURE(findApp());
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("alt+v")));
    ASSERT_NO_FATAL_FAILURE(
        dialog(QStringLiteral("s"), QStringLiteral("Select Wi-Fi Network"), RoleDialog, QString(), "Wi-Fi"));
    const QList<Node> wifi = a11y->windows(app);
    EXPECT_NE(find(wifi, QStringLiteral("Wi-Fi networks")), nullptr);
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(a11y->waitForGone(app, QStringLiteral("Select Wi-Fi Network"), RoleDialog));
}

} // namespace
