// The whole program in IP mode, in a network namespace of its own, with dbusmock's
// NetworkManager as its system bus: it finds the unit's network, asks for a scan, and
// offers nothing once the adapter is connected.
#include "PrivateBus.h"
#include "ProgramRun.h"

#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>

using namespace kavrel::test;

namespace {

const QString Nm = QStringLiteral("org.freedesktop.NetworkManager");

TEST(WifiProgram, ReadsNetworkManagerAndAsksForAScanAtStart)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
    if (!ProgramRun::canIsolateNetwork())
        GTEST_SKIP() << "cannot make a network namespace for the program";
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("networkmanager"), Nm));
    QDBusMessage add = QDBusMessage::createMethodCall(Nm, QStringLiteral("/org/freedesktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddWiFiDevice"));
    add << QStringLiteral("wlan0") << QStringLiteral("wlan0") << 30;
    const QString dev = bus.connection().call(add).arguments().value(0).toString();
    ASSERT_FALSE(dev.isEmpty());

    ProgramRun program;
    program.writeIni("[R72]\nUseCOM=False\n");
    program.setSystemBus(bus.address);
    program.start(true);
    ASSERT_FALSE(program.waitForLine(QStringLiteral("Using local UDP port")).isEmpty()) << program.allOutput().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bus.calls(Nm, dev).filter(QStringLiteral("RequestScan")).isEmpty(); }, 15000));
    EXPECT_EQ(program.countLines(QStringLiteral("Could not connect to Wi-Fi adapter")), 0);
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit());
}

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
    EXPECT_FALSE(program.waitForLine(QStringLiteral(
                     "<INFO> Could not connect to Wi-Fi adapter \\(org.freedesktop.DBus.Error.ServiceUnknown\\)"))
                     .isEmpty());
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit());
    EXPECT_EQ(program.countLines(QStringLiteral("Could not connect to Wi-Fi adapter")), 1);
}

} // namespace
