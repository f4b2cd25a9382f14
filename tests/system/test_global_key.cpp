// The panic key as a user presses it: real key presses from xdotool on a private Xvfb,
// with another window holding the focus.
#include "PrivateBus.h"
#include "OtherProgram.h"
#include "OwnXDisplay.h"
#include "PrivateX.h"
#include "XDisplay.h"
#include "XcbGlobalKey.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {

class GlobalKeyX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateX::available())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        // A short repeat delay lets a held key repeat within a few hundred milliseconds.
        x = std::make_unique<PrivateX>(QStringList{QStringLiteral("-ardelay"), QStringLiteral("50"),
                                                   QStringLiteral("-arinterval"), QStringLiteral("20")});
        ASSERT_FALSE(x->display.isEmpty());
        qputenv("DISPLAY", x->display.toLatin1());
        display = std::make_unique<OwnXDisplay>(x->display);
        other = std::make_unique<OtherProgram>(x->display);
        ASSERT_EQ(xcb_connection_has_error(other->conn), 0);
        x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other->window)});
    }

    void key(const QString &name) { x->xdotool({QStringLiteral("key"), name}); }

    // A key that nobody grabbed reaches the focused window after everything pressed before
    // it has been delivered; then a count of presses can be read as final.
    void settle()
    {
        key(QStringLiteral("a"));
        ASSERT_TRUE(other->waitForPress(XK_a));
        QCoreApplication::processEvents();
        other->forget();
    }

    std::unique_ptr<PrivateX> x;
    std::unique_ptr<OwnXDisplay> display; // the program's connection
    std::unique_ptr<OtherProgram> other;
};

TEST_F(GlobalKeyX, F7PressedInAnotherProgramIsReportedOnce)
{
    XcbGlobalKey panic(display.get());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();

    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() >= 1; }, 3000));
    settle();
    EXPECT_EQ(presses.size(), 1);
    EXPECT_FALSE(other->presses().contains(other->keycode(XK_F7))) << "the focused window saw F7 too";
}

// The key is grabbed over the connection the program's windows use: with one of them in
// focus the press still comes as the panic key, never as an ordinary key to that window.
TEST_F(GlobalKeyX, APressWhileTheProgramsOwnWindowHasTheFocusIsThePanicKey)
{
    xcb_connection_t *conn = display->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t own = xcb_generate_id(conn);
    const uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, mask);
    xcb_map_window(conn, own);
    xcb_flush(conn);
    int ownKeys = 0;
    QObject::connect(display.get(), &XDisplay::serverEvent, [&](const xcb_generic_event_t *e) {
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS && reinterpret_cast<const xcb_key_press_event_t *>(e)->event == own)
            ++ownKeys;
    });
    x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(own)});

    XcbGlobalKey panic(display.get());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 1; }, 3000));
    key(QStringLiteral("b")); // not grabbed: the focused window gets it, after F7
    ASSERT_TRUE(QTest::qWaitFor([&] { return ownKeys == 1; }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(presses.size(), 1);
    EXPECT_EQ(ownKeys, 1);
}

TEST_F(GlobalKeyX, NumLockAndCapsLockDoNotHideTheKey)
{
    XcbGlobalKey panic(display.get());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();

    key(QStringLiteral("Num_Lock"));
    ASSERT_TRUE(other->modifiers() & XCB_MOD_MASK_2);
    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 1; }, 3000));

    key(QStringLiteral("Caps_Lock"));
    ASSERT_EQ(other->modifiers() & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 2; }, 3000));

    key(QStringLiteral("Num_Lock"));
    ASSERT_EQ(other->modifiers() & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), XCB_MOD_MASK_LOCK);
    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 3; }, 3000));
    key(QStringLiteral("Caps_Lock"));
    settle();
    EXPECT_EQ(presses.size(), 3);
}

TEST_F(GlobalKeyX, AHeldKeyIsOnePress)
{
    // First make sure this server repeats a held key at all, with a key the test grabs.
    ASSERT_TRUE(other->grab(XK_F8));
    QElapsedTimer held;
    held.start();
    x->xdotool({QStringLiteral("keydown"), QStringLiteral("F8")});
    const int f8 = other->keycode(XK_F8);
    const bool repeats = QTest::qWaitFor([&] { return other->presses().count(f8) >= 4; }, 2000);
    const qint64 enough = held.elapsed();
    x->xdotool({QStringLiteral("keyup"), QStringLiteral("F8")});
    if (!repeats)
        GTEST_SKIP() << "this X server does not repeat held keys; KeyRepeatFilter's unit test covers the rule";

    XcbGlobalKey panic(display.get());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    x->xdotool({QStringLiteral("keydown"), QStringLiteral("F7")});
    // Held as long as F8 needed for three repeats, twice over.
    QTest::qWait(static_cast<int>(2 * enough));
    x->xdotool({QStringLiteral("keyup"), QStringLiteral("F7")});
    settle();
    EXPECT_EQ(presses.size(), 1);

    key(QStringLiteral("F7"));
    settle();
    EXPECT_EQ(presses.size(), 2);
}

TEST_F(GlobalKeyX, AKeyHeldByAnotherProgramIsRefusedWithTheReason)
{
    XcbGlobalKey first(display.get());
    QSignalSpy firstPresses(&first, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(first.grab(7, &why)) << why.toStdString();

    OwnXDisplay secondProgram(x->display);
    XcbGlobalKey second(&secondProgram);
    QSignalSpy secondPresses(&second, &GlobalKey::pressed);
    EXPECT_FALSE(second.grab(7, &why));
    EXPECT_EQ(why, QStringLiteral("F7 is already taken by another program"));

    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstPresses.size() == 1; }, 3000));
    settle();
    EXPECT_EQ(firstPresses.size(), 1);
    EXPECT_EQ(secondPresses.size(), 0);

    // Once the holder lets go, the refused one can have it.
    first.release();
    ASSERT_TRUE(second.grab(7, &why)) << why.toStdString();
    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondPresses.size() == 1; }, 3000));
}

TEST_F(GlobalKeyX, OnlyTheChosenKeyIsTaken)
{
    XcbGlobalKey panic(display.get());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(panic.grab(3, &why)) << why.toStdString();

    key(QStringLiteral("F7"));
    EXPECT_TRUE(other->waitForPress(XK_F7)) << "F7 was not given back";
    key(QStringLiteral("F3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 1; }, 3000));
    settle();
    EXPECT_EQ(presses.size(), 1);
    EXPECT_FALSE(other->presses().contains(other->keycode(XK_F3)));
}

TEST_F(GlobalKeyX, AReleasedKeyIsNoLongerReported)
{
    XcbGlobalKey panic(display.get());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    panic.release();
    panic.release();

    // The key is free for anyone: another program takes it and gets the press.
    ASSERT_TRUE(other->grab(XK_F7));
    key(QStringLiteral("F7"));
    ASSERT_TRUE(other->waitForPress(XK_F7));
    QCoreApplication::processEvents();
    EXPECT_EQ(presses.size(), 0);
}

TEST(GlobalKey, WithoutAnXDisplayTheGrabIsRefused)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "");
    // $DISPLAY alone is not the program's display: only the one its windows are on is.
    for (const char *env : {"", ":0"}) {
        qputenv("DISPLAY", env);
        XcbGlobalKey panic(nullptr);
        QString why;
        EXPECT_FALSE(panic.grab(7, &why)) << env;
        EXPECT_EQ(why, QStringLiteral("no X display")) << env;
        panic.release();
    }
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
}

// On Wayland the key comes from the desktop portal; a mock portal on a private bus plays
// the desktop, and "pressing" is the portal's Activated signal.
class GlobalKeyPortal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateBus::available())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
        m_display = qgetenv("DISPLAY");
        m_wayland = qgetenv("WAYLAND_DISPLAY");
        qputenv("DISPLAY", "");
        qputenv("WAYLAND_DISPLAY", "wayland-kavrel-test");
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->address.isEmpty());
    }
    void TearDown() override
    {
        qputenv("DISPLAY", m_display);
        qputenv("WAYLAND_DISPLAY", m_wayland);
    }

    bool startPortal(const QString &parameters = {})
    {
        return bus->startTemplate(QStringLiteral(KAVREL_TEST_SYSTEM_DIR "/portal_global_shortcuts.py"), kPortal,
                                  parameters);
    }
    QDBusMessage portalCall(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           method);
        call.setArguments(arguments);
        return bus->connection().call(call);
    }
    void press(const QString &trigger) { portalCall(QStringLiteral("PressShortcut"), {trigger}); }
    // Signals the portal sent before answering a later call have arrived when it returns.
    void settle()
    {
        portalCall(QStringLiteral("ClosedSessions"));
        QCoreApplication::processEvents();
    }
    bool bound() { return bus->calls(kPortal, kPortalPath).filter(QStringLiteral("BindShortcuts")).size() == 1; }

    const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    std::unique_ptr<PrivateBus> bus;

private:
    QByteArray m_display;
    QByteArray m_wayland;
};

TEST_F(GlobalKeyPortal, TheKeyIsAskedOfThePortalAndItsActivationsReported)
{
    ASSERT_TRUE(startPortal());
    XcbGlobalKey panic(nullptr, bus->connection());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QSignalSpy lost(&panic, &GlobalKey::lost);
    QSignalSpy held(&panic, &GlobalKey::held);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 3000));
    EXPECT_EQ(held.at(0).at(0).toString(), QStringLiteral("the desktop portal"));

    press(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 1; }, 3000));
    press(QStringLiteral("F8"));
    settle();
    EXPECT_EQ(presses.size(), 1);

    panic.release();
    const auto closed = [&] {
        return QDBusReply<QStringList>(portalCall(QStringLiteral("ClosedSessions"))).value();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed().size() == 1; }, 3000));
    press(QStringLiteral("F7")); // already on its way when the session closed
    settle();
    EXPECT_EQ(presses.size(), 1);
    EXPECT_EQ(lost.size(), 0);
}

TEST_F(GlobalKeyPortal, ACancelledShortcutIsReportedAsLost)
{
    ASSERT_TRUE(startPortal(QStringLiteral(R"({"bind_response": 1})")));
    XcbGlobalKey panic(nullptr, bus->connection());
    QSignalSpy lost(&panic, &GlobalKey::lost);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, 5000));
    EXPECT_EQ(lost.at(0).at(0).toString(), QStringLiteral("the global shortcut was cancelled on the desktop"));
}

TEST_F(GlobalKeyPortal, WithoutAPortalTheKeyIsLost)
{
    XcbGlobalKey panic(nullptr, bus->connection());
    QSignalSpy lost(&panic, &GlobalKey::lost);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, 5000));
    EXPECT_EQ(lost.at(0).at(0).toString(), QStringLiteral("no global shortcuts on this desktop"));
}

// Under XWayland the program has an X display, but a grab there misses every key pressed
// while a Wayland program is in front: the key is asked of the portal instead.
TEST_F(GlobalKeyPortal, UnderXWaylandTheKeyIsAskedOfThePortalNotOfTheXServer)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());
    OwnXDisplay display(x.display);
    OtherProgram other(x.display);
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.window)});
    ASSERT_TRUE(startPortal());
    XcbGlobalKey panic(&display, bus->connection());
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound(); }, 5000));
    // Not grabbed on the X server: F7 reaches the focused X program.
    x.xdotool({QStringLiteral("key"), QStringLiteral("F7")});
    EXPECT_TRUE(other.waitForPress(XK_F7));
}

} // namespace
