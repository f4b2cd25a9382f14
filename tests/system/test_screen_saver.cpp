// The screen saver is cancelled the way a desktop would see it: calls to a mock
// org.freedesktop.ScreenSaver on a private bus, and the X server's own saver and display
// power under a private Xvfb.
#include "Fakes.h"
#include "OwnXDisplay.h"
#include "PrivateBus.h"
#include "PrivateX.h"
#include "SystemScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <tuple>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Every test here gets its own private bus from SetUp and a LogLines sink, and hands
// SystemScreenSaver a null display. The log must stay empty unless the mock refuses.
class ScreenSaverBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here ends the test before its body runs, so bus stays null and is never used.
        if (!PrivateBus::available())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
        bus = std::make_unique<PrivateBus>();
        // An empty address means the private daemon did not come up, and the assertion stops the
        // test inside SetUp.
        ASSERT_FALSE(bus->address.isEmpty());
        // Only the D-Bus half is under test here.
        qputenv("DISPLAY", "");
    }

    // The two methods are added only if the mock started, because && stops at the first failure
    // and the whole call returns false. SetActive takes and returns a boolean and runs
    // setActiveCode as its Python body, for example "ret = True" or a raise. SimulateUserActivity
    // takes and returns nothing.
    bool startScreenSaver(const QString &setActiveCode)
    {
        return bus->startMock(kService, kPath, kService)
               && bus->addMethod(kService, kPath, kService, QStringLiteral("SetActive"), QStringLiteral("b"),
                                 QStringLiteral("b"), setActiveCode)
               && bus->addMethod(kService, kPath, kService, QStringLiteral("SimulateUserActivity"), QString(),
                                 QString(), QString());
    }

    // Answers to calls sent before a later round trip on the same connection (to the mock,
    // or to the daemon when there is none) have arrived once it returns; the watchers see
    // them at the next turns of the event loop.
    void settle()
    {
        // The call list is fetched only for its round trip on the shared connection, and its
        // contents are thrown away.
        bus->calls(kService, kPath);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<PrivateBus> bus;
    LogLines log;
};

TEST_F(ScreenSaverBus, OneCancelAsksTheScreenSaverOnceInOrder)
{
    ASSERT_TRUE(startScreenSaver(QStringLiteral("ret = True")));
    SystemScreenSaver saver(log.fn(), nullptr, bus->connection());
    saver.CancelScreenSaver();
    // The calls are not assumed to have reached the mock when CancelScreenSaver returns, so the
    // test waits up to 5 s for both to be recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus->calls(kService, kPath).size() >= 2; }, 5000));
    settle();
    // QStringList equality checks order and count: SetActive(false) must come first, and neither
    // call may be sent twice.
    EXPECT_EQ(bus->calls(kService, kPath), (QStringList{"SetActive(false)", "SimulateUserActivity()"}));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(ScreenSaverBus, NoScreenSaverOnTheBusIsNotAnError)
{
    // No mock is started, so the screen saver name has no owner on this bus and every call to it
    // fails.
    SystemScreenSaver saver(log.fn(), nullptr, bus->connection());
    QElapsedTimer t;
    t.start();
    saver.CancelScreenSaver();
    // Cancelling must return within 500 ms instead of blocking on an answer from the absent
    // service.
    EXPECT_LT(t.elapsed(), 500);
    settle();
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(ScreenSaverBus, AServiceWithoutTheMethodsIsNotAnError)
{
    // The service exists but answers both calls with an error, and that error must not reach the
    // log either.
    ASSERT_TRUE(bus->startMock(kService, kPath, kService));
    SystemScreenSaver saver(log.fn(), nullptr, bus->connection());
    saver.CancelScreenSaver();
    settle();
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(ScreenSaverBus, NoBusAtAllIsNotAnError)
{
    // Connecting to a socket path that does not exist leaves the connection unconnected, which the
    // assertion below pins down.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/kavrel-bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    SystemScreenSaver saver(log.fn(), nullptr, none);
    saver.CancelScreenSaver();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    // Qt keeps named connections by name, and dropping "none" lets a later test open a fresh one
    // under the same name.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST_F(ScreenSaverBus, ARefusalIsReportedOnceAndTheNextStepStillRuns)
{
    // The mock's SetActive raises an AccessDenied error whose text the expected log line repeats.
    ASSERT_TRUE(startScreenSaver(QStringLiteral(
        "raise dbus.exceptions.DBusException('locked by policy', name='org.freedesktop.DBus.Error.AccessDenied')")));
    SystemScreenSaver saver(log.fn(), nullptr, bus->connection());
    saver.CancelScreenSaver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines.isEmpty(); }, 5000));
    settle();
    EXPECT_EQ(log.lines, QStringList{"<ERROR> CancelScreenSaver (locked by policy)"});
    // The refused SetActive does not stop SimulateUserActivity from being sent after it.
    EXPECT_EQ(bus->calls(kService, kPath), (QStringList{"SetActive(false)", "SimulateUserActivity()"}));
}

// The X half, against a server the test can read back.
class ScreenSaverX : public ::testing::Test {
protected:
    // The fixture holds its own xcb connection to the private server, separate from the one the
    // code under test opens, so state is read back as another client sees it.
    void SetUp() override
    {
        if (!PrivateX::available())
            GTEST_SKIP() << "needs Xvfb";
        x = std::make_unique<PrivateX>();
        ASSERT_FALSE(x->display.isEmpty());
        // xcb_connect hands back a connection object even when it fails, so success is judged by
        // xcb_connection_has_error.
        conn = xcb_connect(x->display.toLatin1().constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn), 0);
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    }
    void TearDown() override
    {
        if (conn)
            xcb_disconnect(conn);
    }

    int saverState()
    {
        // A missing reply gives -1, which matches neither the on nor the off state, so a failed
        // query fails the expectations. free on a null reply does nothing.
        auto *r = xcb_screensaver_query_info_reply(conn, xcb_screensaver_query_info(conn, root), nullptr);
        const int state = r ? r->state : -1;
        std::free(r);
        return state;
    }

    // DPMS as the server offers it: {capable, enabled, level}, or nothing without the extension.
    std::optional<std::tuple<bool, bool, int>> dpms()
    {
        // DPMS requests are sent only when the server reports the extension present, so a server
        // without it yields nullopt rather than failed requests.
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_dpms_id);
        if (!ext || !ext->present)
            return std::nullopt;
        auto *c = xcb_dpms_capable_reply(conn, xcb_dpms_capable(conn), nullptr);
        auto *i = xcb_dpms_info_reply(conn, xcb_dpms_info(conn), nullptr);
        // A missing reply counts as not capable, not enabled and level -1.
        std::tuple<bool, bool, int> out{c && c->capable, i && i->state, i ? i->power_level : -1};
        std::free(c);
        std::free(i);
        return out;
    }

    std::unique_ptr<PrivateX> x;
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
};

TEST_F(ScreenSaverX, ARunningSaverEndsAndASleepingDisplayWakes)
{
    xcb_force_screen_saver(conn, XCB_SCREEN_SAVER_ACTIVE);
    ASSERT_EQ(saverState(), XCB_SCREENSAVER_STATE_ON);
    const auto before = dpms();
    // Only a server whose DPMS reports capable has its display put to sleep; otherwise only the
    // saver is checked.
    const bool canSleep = before && std::get<0>(*before);
    if (canSleep) {
        xcb_dpms_enable(conn);
        xcb_dpms_force_level(conn, XCB_DPMS_DPMS_MODE_OFF);
        // Dereferencing dpms() is sound here because canSleep already required the extension.
        ASSERT_EQ(std::get<2>(*dpms()), XCB_DPMS_DPMS_MODE_OFF);
    }

    // wakeXDisplay gets a connection of its own, opened and closed around the call. An empty
    // string means it reported no error.
    xcb_connection_t *own = xcb_connect(x->display.toLatin1().constData(), nullptr);
    EXPECT_EQ(wakeXDisplay(own), QString());
    xcb_disconnect(own);

    EXPECT_EQ(saverState(), XCB_SCREENSAVER_STATE_OFF);
    if (canSleep)
        EXPECT_EQ(std::get<2>(*dpms()), XCB_DPMS_DPMS_MODE_ON);
    else
        std::cout << "note: this X server has no display that can sleep; only the saver was checked\n";
}

TEST_F(ScreenSaverX, DpmsSwitchedOffIsNotAnError)
{
    // With DPMS present but disabled, the wake must still end the saver and report nothing.
    if (dpms())
        xcb_dpms_disable(conn);
    xcb_force_screen_saver(conn, XCB_SCREEN_SAVER_ACTIVE);
    ASSERT_EQ(saverState(), XCB_SCREENSAVER_STATE_ON);
    xcb_connection_t *own = xcb_connect(x->display.toLatin1().constData(), nullptr);
    EXPECT_EQ(wakeXDisplay(own), QString());
    xcb_disconnect(own);
    EXPECT_EQ(saverState(), XCB_SCREENSAVER_STATE_OFF);
}

TEST_F(ScreenSaverX, CancelReachesTheXServerFromItsThread)
{
    xcb_force_screen_saver(conn, XCB_SCREEN_SAVER_ACTIVE);
    ASSERT_EQ(saverState(), XCB_SCREENSAVER_STATE_ON);
    // SystemScreenSaver gets a display and a bus connection that never connects, so only the X
    // path can end the saver.
    OwnXDisplay display(x->display);
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/kavrel-bus"), QStringLiteral("none"));
    LogLines log;
    {
        SystemScreenSaver saver(log.fn(), &display, none);
        saver.CancelScreenSaver();
        // EXPECT rather than ASSERT, so a time-out still reaches the log check and the removal of
        // the named connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return saverState() == XCB_SCREENSAVER_STATE_OFF; }, 5000));
    }
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
