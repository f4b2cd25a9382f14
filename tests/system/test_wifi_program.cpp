// The whole program in IP mode, in a network namespace of its own, with dbusmock's
// NetworkManager as its system bus: it finds the unit's network, asks for a scan, and
// offers nothing once the adapter is connected.
#include "PrivateBus.h"
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>

using namespace kavrel::test;

namespace {

// The well-known bus name of NetworkManager. It is used as the mock's service name and, in the
// dialog test, also as the interface of the manager object.
const QString Nm = QStringLiteral("org.freedesktop.NetworkManager");

// IP mode with one Wi-Fi device on the mock. The program must reach NetworkManager without the
// "Could not connect" message and call RequestScan on that device.
TEST(WifiProgram, ReadsNetworkManagerAndAsksForAScanAtStart)
{
    // Both skips mean the machine lacks the tools, not that the program failed. Without a private
    // bus the mock cannot run, and without a namespace start(true) cannot isolate the program.
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
    if (!ProgramRun::canIsolateNetwork())
        GTEST_SKIP() << "cannot make a network namespace for the program";
    PrivateBus bus;
    // startTemplate loads dbusmock's networkmanager template under the name Nm. If it fails,
    // nothing below has a service to talk to, so the test stops here.
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("networkmanager"), Nm));
    // AddWiFiDevice is a method of the mock's control interface at /org/freedesktop. It replies
    // with the new device's object path, and bus.calls later uses that path to find the calls made
    // on the device.
    QDBusMessage add = QDBusMessage::createMethodCall(Nm, QStringLiteral("/org/freedesktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddWiFiDevice"));
    add << QStringLiteral("wlan0") << QStringLiteral("wlan0") << 30;
    // On an error reply arguments() is empty, so value(0) is invalid and dev comes out empty,
    // which the next assertion catches.
    const QString dev = bus.connection().call(add).arguments().value(0).toString();
    ASSERT_FALSE(dev.isEmpty());

    ProgramRun program;
    // UseCOM=False selects IP mode, the mode in which the program looks for the unit's Wi-Fi
    // network.
    program.writeIni("[R72]\nUseCOM=False\n");
    program.setSystemBus(bus.address);
    // true runs the program in a network namespace of its own, which is why canIsolateNetwork was
    // checked first.
    program.start(true);
    // This line means start-up reached the UDP side. If it never comes, the program's whole output
    // is printed with the failure.
    ASSERT_FALSE(program.waitForLine(QStringLiteral("Using local UDP port")).isEmpty()) << program.allOutput().toStdString();
    // Polls for up to 15 s until the calls the mock recorded on the device include RequestScan.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bus.calls(Nm, dev).filter(QStringLiteral("RequestScan")).isEmpty(); }, 15000));
    // This is checked after the scan was seen, so by then the program has already talked to
    // NetworkManager.
    EXPECT_EQ(program.countLines(QStringLiteral("Could not connect to Wi-Fi adapter")), 0);
    // The program must exit on SIGTERM. waitForExit fails the test if it hangs.
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit());
}

// No template is started here, so nothing owns the NetworkManager name on the private bus and
// every call to it fails with ServiceUnknown.
TEST(WifiProgram, WithoutNetworkManagerTheStartSaysSoOnce)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
    if (!ProgramRun::canIsolateNetwork())
        GTEST_SKIP() << "cannot make a network namespace for the program";
    PrivateBus bus;
    ProgramRun program;
    program.writeIni("[R72]\nUseCOM=False\n");
    program.setSystemBus(bus.address);
    program.start(true);
    // The parentheses are escaped because the pattern is matched as a regular expression and must
    // match them literally.
    EXPECT_FALSE(program.waitForLine(QStringLiteral(
                     "<INFO> Could not connect to Wi-Fi adapter \\(org.freedesktop.DBus.Error.ServiceUnknown\\)"))
                     .isEmpty());
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit());
    // Counted after exit, so a repeat of the message at any point of the run, shutdown included,
    // would make this 2 or more.
    EXPECT_EQ(program.countLines(QStringLiteral("Could not connect to Wi-Fi adapter")), 1);
}

// Serial mode with NetworkManager on the system bus: it restarting (its name gone and back)
// is no business of the serial link's.
TEST(WifiProgram, InSerialModeANetworkManagerRestartLeavesTheUnitFound)
{
    // There is no namespace check here: start() is called without true, since the serial link
    // needs no network isolation.
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("networkmanager"), Nm));
    // The mock's control object. Both AddWiFiDevice and the Restart method added below live on it.
    const QString main = QStringLiteral("/org/freedesktop");
    QDBusMessage add = QDBusMessage::createMethodCall(Nm, main, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddWiFiDevice"));
    add << QStringLiteral("wlan0") << QStringLiteral("wlan0") << 30;
    const QString dev = bus.connection().call(add).arguments().value(0).toString();
    ASSERT_FALSE(dev.isEmpty());
    // The service leaves the bus and is back half a second later, as a restart looks.
    ASSERT_TRUE(bus.addMethod(Nm, main, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("Restart"),
                              QString(), QString(),
                              QStringLiteral("from gi.repository import GLib\n"
                                             "c = self.connection\n"
                                             "c.release_name('%1')\n"
                                             "GLib.timeout_add(500, lambda c=c: c.request_name('%1') and False)")
                                  .arg(Nm)));

    // SimRun plays the unit on a pseudo-terminal, and the program gets that terminal's path as its
    // serial device.
    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
    // The program opens the device as soon as it starts, so the pty must exist before the ini file
    // names it.
    ASSERT_TRUE(sim.waitForPty()) << sim.allOutput().toStdString();
    ProgramRun program;
    // ptyPath is turned into UTF-8 so it can be appended to the byte string written as the ini
    // file.
    program.writeIni("[R72]\nUseCOM=True\nPort=7\nDevice=" + sim.ptyPath().toUtf8() + "\n");
    program.setSystemBus(bus.address);
    program.start();
    // The unit has to be found once before the restart, so the later count of exactly 1 means it
    // was not searched for anew.
    ASSERT_FALSE(program.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << program.allOutput().toStdString();

    // Restart releases the name and requests it back from a GLib timeout after 500 ms. The lambda
    // returns False, so the timeout runs only once.
    QDBusMessage restart = QDBusMessage::createMethodCall(Nm, main, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("Restart"));
    // A ReplyMessage means the method ran; a failure would come back as an ErrorMessage.
    ASSERT_EQ(bus.connection().call(restart).type(), QDBusMessage::ReplyMessage);
    // Waits until the name is owned again, so the three seconds below are counted from the
    // service's return.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return bus.connection().interface()->isServiceRegistered(Nm).value();
    }, 5000));
    QTest::qWait(3000); // long enough for a read, a scan and the unit's next Status report
    // Exactly one "Found" line: the service's restart must not make the program look for the unit
    // again or report losing it.
    EXPECT_EQ(program.countLines(QStringLiteral("Found R72 attached to COM port")), 1) << program.allOutput().toStdString();
    EXPECT_EQ(program.countLines(QStringLiteral("Lost contact")), 0);
    // In serial mode nothing may ask the Wi-Fi device to scan, even after the service comes back.
    EXPECT_TRUE(bus.calls(Nm, dev).filter(QStringLiteral("RequestScan")).isEmpty());
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit());
}

// The Wi-Fi dialog under a private Xvfb display, driven by xdotool keys. Picking the unit's
// network must end in an AddAndActivateConnection2 call on the manager.
TEST(WifiProgram, TheDialogJoinsTheUnitsNetworkByKeys)
{
    if (!PrivateBus::available() || !PrivateX::available())
        GTEST_SKIP() << "needs dbus-daemon, python3-dbusmock, Xvfb and xdotool";
    if (!ProgramRun::canIsolateNetwork())
        GTEST_SKIP() << "cannot make a network namespace for the program";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());
    PrivateBus bus;
    const QString manager = QStringLiteral("/org/freedesktop/NetworkManager");
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("networkmanager"), Nm));
    // The method is added with the signature it has in NetworkManager. Its reply of two "/" paths
    // and an empty dictionary is enough for the call to succeed and be recorded.
    ASSERT_TRUE(bus.addMethod(Nm, manager, Nm, QStringLiteral("AddAndActivateConnection2"),
                              QStringLiteral("a{sa{sv}}ooa{sv}"), QStringLiteral("ooa{sv}"),
                              QStringLiteral("ret = (dbus.ObjectPath('/'), dbus.ObjectPath('/'), {})")));
    // Calls a method of the mock's control interface and returns the first reply argument as a
    // string, or an empty string on error.
    const auto mock = [&](const QString &method, const QVariantList &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(Nm, QStringLiteral("/org/freedesktop"),
                                                        QStringLiteral("org.freedesktop.DBus.Mock"), method);
        m.setArguments(args);
        return bus.connection().call(m).arguments().value(0).toString();
    };
    const QString dev = mock(QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0"), QStringLiteral("wlan0"), 30});
    ASSERT_FALSE(dev.isEmpty());
    // ActiveAccessPoint set to "/", the path NetworkManager uses for no access point, so the
    // adapter is not connected to any network.
    QDBusMessage prop = QDBusMessage::createMethodCall(Nm, dev, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("AddProperty"));
    prop << QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless") << QStringLiteral("ActiveAccessPoint")
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath("/"))));
    bus.connection().call(prop);
    // A WPA2-Personal network: privacy, and the RSN element offering pre-shared keys with CCMP.
    const QString ap = mock(QStringLiteral("AddAccessPoint"),
                            {dev, QStringLiteral("ap1"), QStringLiteral("R72-0417"), QStringLiteral("00:11:22:33:44:55"), 2u,
                             2412u, 54000u, QVariant::fromValue(uchar(80)), 0x188u});
    ASSERT_FALSE(ap.isEmpty());
    // Flags and RsnFlags are set as unsigned integers inside variants, the type NetworkManager
    // gives these properties.
    mock(QStringLiteral("SetProperty"), {ap, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"),
                                         QStringLiteral("Flags"), QVariant::fromValue(QDBusVariant(1u))});
    mock(QStringLiteral("SetProperty"), {ap, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"),
                                         QStringLiteral("RsnFlags"), QVariant::fromValue(QDBusVariant(0x188u))});

    ProgramRun program;
    // The passphrase holds &, <, > and double quotes; the last check makes sure none of it shows
    // in the program's output.
    program.writeIni("[R72]\nUseCOM=False\n[WINDOW]\nFormState=0\n[IP]\nPassphrase=field & <unit> \"key\"\n");
    program.setSystemBus(bus.address);
    // The program's windows open on the private display, where xdotool can find them.
    program.setDisplay(x.display);
    program.start(true);
    ASSERT_FALSE(program.waitForLine(QStringLiteral("Using local UDP port")).isEmpty()) << program.allOutput().toStdString();
    QString main;
    // Searches for a visible window titled exactly "Kavrel R72". xdotool prints one window id per
    // line and nothing when none matches.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        main = x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Kavrel R72$")});
        return !main.isEmpty();
    }, 10000));
    // The offer may already have opened the dialog; otherwise View > Select Wi-Fi Network.
    const auto dialog = [&] {
        return x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Select Wi-Fi Network")});
    };
    if (dialog().isEmpty()) {
        // Only the first id is used: section(u'\n', 0, 0) takes the first line of the search
        // output.
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main.section(u'\n', 0, 0)});
        x.xdotool({QStringLiteral("key"), QStringLiteral("alt+v")});
        // The pause lets the View menu open before "s" picks its entry.
        QTest::qWait(300);
        x.xdotool({QStringLiteral("key"), QStringLiteral("s")});
    }
    QString dialogWindow;
    // dialogWindow is assigned inside the predicate so the id that was found survives the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(dialogWindow = dialog()).isEmpty(); }, 10000)) << program.allOutput().toStdString();
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogWindow.section(u'\n', 0, 0)});
    // Into the list, onto the unit's network, Enter connects.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Home selects the first entry, here the only access point, and Return connects. Both keys
        // are sent again on every poll until the call is recorded, so an early press that lands
        // before the list is ready does no harm.
        x.xdotool({QStringLiteral("key"), QStringLiteral("Home"), QStringLiteral("Return")});
        return !bus.calls(Nm, manager).filter(QStringLiteral("AddAndActivateConnection2")).isEmpty();
    }, 10000)) << program.allOutput().toStdString();
    // What the connection holds (volatile, the pass phrase byte-exact) is NetworkManagerMock's to check.
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit());
    // The passphrase must never appear in the log or on the console.
    EXPECT_FALSE(program.allOutput().contains(QStringLiteral("field & <unit>")));
}

} // namespace
