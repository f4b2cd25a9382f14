// A received text reaches a crew member looking at another program: the whole program under
// Xvfb with openbox, dbusmock's notification daemon on a private session bus, the simulated
// unit on a pty. Clicking the notification brings the main window back.
#include "OtherProgram.h"
#include "PrivateBus.h"
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QTest>
#include <X11/keysym.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace kavrel::test;

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// Qt on X11 holds back a focus-out for 400 ms (another of its windows may take the focus);
// until then the program rightly counts itself in front. Nothing outside the program shows
// when that time is up: a bounded wait just past it, from the moment the focus has moved.
void waitOutQtsFocusOut()
{
    QTest::qWait(600);
}

QStringList notifyCalls(PrivateBus &bus)
{
    QStringList out;
    for (const QString &c : bus.calls(Service, Path))
        if (c.startsWith(QStringLiteral("Notify(")))
            out << c;
    return out;
}

// The test's look at the main window's properties, and the changes made to them.
class WindowWatch {
public:
    WindowWatch(const QString &display, xcb_window_t window)
        : m_conn(xcb_connect(display.toLatin1().constData(), nullptr)), m_window(window)
    {
        const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, mask);
        m_state = atom("_NET_WM_STATE");
        m_attention = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        m_name = atom("_NET_WM_NAME");
        xcb_flush(m_conn);
    }
    ~WindowWatch() { xcb_disconnect(m_conn); }

    bool urgent()
    {
        auto *r = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
        const bool on = r && xcb_get_property_value_length(r) >= 4
                        && (static_cast<const uint32_t *>(xcb_get_property_value(r))[0] & (1u << 8));
        std::free(r);
        return on;
    }
    bool demandsAttention()
    {
        auto *r = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_window, m_state, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool on = false;
        if (r) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                on = on || atoms[i] == m_attention;
        }
        std::free(r);
        return on;
    }
    // Changes of WM_HINTS and of _NET_WM_STATE since the last call.
    std::pair<int, int> changes()
    {
        pump();
        return {std::exchange(m_hints, 0), std::exchange(m_states, 0)};
    }
    // Changes of the title since the watch began.
    int titleChanges()
    {
        pump();
        return m_titles;
    }

private:
    void pump()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                m_hints += p->atom == XCB_ATOM_WM_HINTS;
                m_states += p->atom == m_state;
                m_titles += p->atom == m_name;
            }
            std::free(e);
        }
    }
    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t *m_conn;
    xcb_window_t m_window;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_attention = XCB_ATOM_NONE;
    xcb_atom_t m_name = XCB_ATOM_NONE;
    int m_hints = 0;
    int m_states = 0;
    int m_titles = 0;
};

TEST(NotificationsSystem, OnePerNewTextWhileAnotherWindowIsActiveAndAClickRaisesTheWindow)
{
    if (!PrivateX::available() || !PrivateBus::available()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "needs Xvfb, xdotool, openbox, dbus-daemon and python3-dbusmock";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), Service));
    ASSERT_TRUE(x.startWindowManager()) << "openbox did not start";

    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
    ASSERT_TRUE(sim.waitForPty());
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[WINDOW]\nFormState=0\n");
    run.setDisplay(x.display);
    run.setSessionBus(bus.address);
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run.allOutput().toStdString();
    const QString main = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), QStringLiteral("Kavrel R72$")})
                             .section(u'\n', 0, 0);
    ASSERT_FALSE(main.isEmpty());
    const auto activeWindow = [&] { return x.xdotool({QStringLiteral("getactivewindow")}).trimmed(); };
    const auto title = [&] { return x.xdotool({QStringLiteral("getwindowname"), main}).trimmed(); };

    // The main window is the active one: the window itself tells, no notification.
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == main; }, 3000));
    WindowWatch watch(x.display, main.toUInt());
    ASSERT_TRUE(sim.command(QStringLiteral("text Base|While you look")));
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<Receive> Text Message")).isEmpty());
    // Seen at the next flash tick: only then may another program come in front. The title
    // counts the text and, at that tick, drops the count again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.titleChanges() >= 2; }, 3000)) << title().toStdString();
    ASSERT_EQ(title(), QStringLiteral("Kavrel R72"));

    // Another program in front, the main window minimised.
    OtherProgram other(x.display);
    x.xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.window)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == QString::number(other.window); }, 3000));
    ASSERT_TRUE(x.waitForFocus(QString::number(other.window)));
    waitOutQtsFocusOut();

    ASSERT_TRUE(sim.command(QStringLiteral("text Base|Fuel <low> & \"now\"")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifyCalls(bus).size() >= 1; }, 5000)) << run.allOutput().toStdString();
    // A new text, then the same packet again: the repeat brings no second notification.
    ASSERT_TRUE(sim.command(QStringLiteral("raw R|900|777||Base|Same again")));
    ASSERT_TRUE(sim.command(QStringLiteral("raw R|900|777||Base|Same again")));
    ASSERT_TRUE(sim.command(QStringLiteral("text Team 2|Last")));
    // The notifications go out in the order the texts came: once the last text's is in, a
    // second one for the repeat would be in too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifyCalls(bus).join(u'\n').contains(QStringLiteral("Message from Team 2")); },
                                5000));
    const QStringList calls = notifyCalls(bus);
    ASSERT_EQ(calls.size(), 3) << calls.join(u'\n').toStdString();
    EXPECT_TRUE(calls[0].startsWith(
        QStringLiteral("Notify(Kavrel R72, 0, kavrel, Message from Base, Fuel &lt;low&gt; &amp; &quot;now&quot;, ")))
        << calls[0].toStdString();
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("Notify(Kavrel R72, 0, kavrel, Message from Base, Same again, ")));
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("Notify(Kavrel R72, 0, kavrel, Message from Team 2, Last, ")));
    // The title counts the three waiting unseen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() == QStringLiteral("(3) Kavrel R72"); }, 3000)) << title().toStdString();

    // A click on the notification: the daemon reports the default action.
    QDBusMessage click = QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("EmitSignal"));
    click << Service << QStringLiteral("ActionInvoked") << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1)))),
                         QVariant::fromValue(QDBusVariant(QStringLiteral("default")))};
    const QDBusMessage reply = bus.connection().call(click);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == main; }, 5000));
    // Seen: the count goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() == QStringLiteral("Kavrel R72"); }, 3000)) << title().toStdString();
    EXPECT_EQ(run.countLines(QStringLiteral("<WARNING>")), 0);

    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
}

// The whole program on a private X server with a window manager and a notification daemon,
// the simulated unit on a pty, and the crew looking at another program.
class CrewElsewhere : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateX::available() || !PrivateBus::available()
            || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "needs Xvfb, xdotool, openbox, dbus-daemon and python3-dbusmock";
        x = std::make_unique<PrivateX>();
        ASSERT_FALSE(x->display.isEmpty());
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->address.isEmpty());
        ASSERT_TRUE(bus->startTemplate(QStringLiteral("notification_daemon"), Service));
        ASSERT_TRUE(x->startWindowManager()) << "openbox did not start";
        ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
        ASSERT_TRUE(sim.waitForPty());
        run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8()
                     + "\n[WINDOW]\nFormState=0\n[EMERGENCY]\nDelay=30\n");
        run.setDisplay(x->display);
        run.setSessionBus(bus->address);
        run.start();
        ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
            << run.allOutput().toStdString();
        main = x->xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("Kavrel R72$")})
                   .section(u'\n', 0, 0);
        ASSERT_FALSE(main.isEmpty());
        other = std::make_unique<OtherProgram>(x->display);
        x->xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
        x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other->window)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == QString::number(other->window); }, 3000));
        ASSERT_TRUE(x->waitForFocus(QString::number(other->window)));
        waitOutQtsFocusOut();
    }
    void TearDown() override
    {
        if (run.process().state() != QProcess::NotRunning) {
            run.signal(SIGTERM);
            EXPECT_TRUE(run.waitForExit());
        }
    }
    QString activeWindow() const { return x->xdotool({QStringLiteral("getactivewindow")}).trimmed(); }

    std::unique_ptr<PrivateX> x;
    std::unique_ptr<PrivateBus> bus;
    SimRun sim;
    ProgramRun run;
    QString main;
    std::unique_ptr<OtherProgram> other;
};

// A waiting text sets the urgency hint (for window managers that read only that) and the
// demands-attention state, once: no change at every flash tick. Looking clears both.
TEST_F(CrewElsewhere, AWaitingTextAsksTheWindowManagerForAttentionOnce)
{
    WindowWatch watch(x->display, main.toUInt());
    ASSERT_FALSE(watch.urgent());
    ASSERT_TRUE(sim.command(QStringLiteral("text Base|Look here")));
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<Receive> Text Message")).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.urgent(); }, 3000)) << "no urgency hint";
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.demandsAttention(); }, 3000));
    // The flash ticks twice a second. Nothing marks a tick from outside, so a bounded wait:
    // two ticks at least, which would each have asked the window manager again.
    QTest::qWait(1200);
    const auto [hints, states] = watch.changes();
    EXPECT_LE(hints, 1);
    EXPECT_LE(states, 2) << "the window manager was asked again and again";
    EXPECT_TRUE(watch.urgent());

    x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watch.urgent() && !watch.demandsAttention(); }, 3000));
}

// The alarm's notification: "Off" takes the place of "On"; when the crew turns the alarm off
// here, the notification of it goes.
TEST_F(CrewElsewhere, TheAlarmsNotificationIsReplacedAndNeverOutlivesTheAlarm)
{
    const auto calls = [&] {
        QStringList out;
        for (const QString &c : bus->calls(Service, Path))
            out << c.section(QStringLiteral(", "), 0, c.startsWith(QStringLiteral("Notify(")) ? 3 : 0);
        return out;
    };
    ASSERT_TRUE(sim.command(QStringLiteral("polls on"))); // the unit's output shows each poll
    ASSERT_TRUE(sim.command(QStringLiteral("alarm raise")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 1; }, 5000)) << run.allOutput().toStdString();
    ASSERT_TRUE(sim.command(QStringLiteral("alarm end")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 2; }, 5000));
    ASSERT_TRUE(sim.command(QStringLiteral("alarm raise")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 3; }, 5000));
    // The crew presses the panic key: the alarm goes off here.
    x->xdotool({QStringLiteral("key"), QStringLiteral("F7")});
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<ALERT> Emergency Trigger Off"), 5000).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 4; }, 5000));
    // The unit takes the alarm off and reports it so: a notification of that report would
    // have gone out before the program asked for the status after it.
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("alarm state now [03]$"), 5000).isEmpty()) << sim.allOutput().toStdString();
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(sim.waitForLine(QStringLiteral("<- N$"), 5000).isEmpty()) << sim.allOutput().toStdString();
    EXPECT_EQ(calls(), (QStringList{"Notify(Kavrel R72, 0, kavrel, Emergency Trigger On",
                                    "Notify(Kavrel R72, 1, kavrel, Emergency Trigger Off",
                                    "Notify(Kavrel R72, 1, kavrel, Emergency Trigger On",
                                    "CloseNotification(1)"}))
        << bus->calls(Service, Path).join(u'\n').toStdString();
}

} // namespace
