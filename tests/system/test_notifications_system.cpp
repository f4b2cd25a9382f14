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
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

QStringList notifyCalls(PrivateBus &bus)
{
    QStringList out;
    for (const QString &c : bus.calls(Service, Path))
        if (c.startsWith(QStringLiteral("Notify(")))
            out << c;
    return out;
}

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
    ASSERT_TRUE(sim.command(QStringLiteral("text Base|While you look")));
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<Receive> Text Message")).isEmpty());
    // Seen at the next flash tick: only then may another program come in front. The title may
    // not yet show the count when the line is logged, so a plain title proves nothing until a
    // tick (every 500 ms) has certainly passed.
    QTest::qWait(1200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == QStringLiteral("Kavrel R72"); }, 3000)) << title().toStdString();

    // Another program in front, the main window minimised.
    OtherProgram other(x.display);
    x.xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.window)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == QString::number(other.window); }, 3000));
    // Qt on X11 holds back a focus-out for 400 ms (another of its windows may take the focus);
    // until then the program rightly counts itself in front.
    QTest::qWait(600);

    ASSERT_TRUE(sim.command(QStringLiteral("text Base|Fuel <low> & \"now\"")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifyCalls(bus).size() >= 1; }, 5000)) << run.allOutput().toStdString();
    // A new text, then the same packet again: the repeat brings no second notification.
    ASSERT_TRUE(sim.command(QStringLiteral("raw R|900|777||Base|Same again")));
    ASSERT_TRUE(sim.command(QStringLiteral("raw R|900|777||Base|Same again")));
    ASSERT_TRUE(sim.command(QStringLiteral("text Team 2|Last")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifyCalls(bus).size() >= 3; }, 5000));
    QTest::qWait(300); // a late fourth would show here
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

} // namespace
