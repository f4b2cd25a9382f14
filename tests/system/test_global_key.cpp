// The panic key as a user presses it: real key presses from xdotool on a private Xvfb,
// with another window holding the focus.
#include "PrivateBus.h"
#include "OtherProgram.h"
#include "PrivateX.h"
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
    std::unique_ptr<OtherProgram> other;
};

TEST_F(GlobalKeyX, F7PressedInAnotherProgramIsReportedOnce)
{
    XcbGlobalKey panic;
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();

    key(QStringLiteral("F7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() >= 1; }, 3000));
    settle();
    EXPECT_EQ(presses.size(), 1);
    EXPECT_FALSE(other->presses().contains(other->keycode(XK_F7))) << "the focused window saw F7 too";
}

TEST_F(GlobalKeyX, NumLockAndCapsLockDoNotHideTheKey)
{
    XcbGlobalKey panic;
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

    XcbGlobalKey panic;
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
    XcbGlobalKey first;
    QSignalSpy firstPresses(&first, &GlobalKey::pressed);
    QString why;
    ASSERT_TRUE(first.grab(7, &why)) << why.toStdString();

    XcbGlobalKey second;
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
    XcbGlobalKey panic;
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
    XcbGlobalKey panic;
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
    qputenv("DISPLAY", "");
    XcbGlobalKey panic;
    QString why;
    EXPECT_FALSE(panic.grab(7, &why));
    EXPECT_EQ(why, QStringLiteral("no X display"));
    panic.release();
    qputenv("DISPLAY", display);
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
    XcbGlobalKey panic(bus->connection());
    QSignalSpy presses(&panic, &GlobalKey::pressed);
    QSignalSpy lost(&panic, &GlobalKey::lost);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound(); }, 5000));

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
    XcbGlobalKey panic(bus->connection());
    QSignalSpy lost(&panic, &GlobalKey::lost);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, 5000));
    EXPECT_EQ(lost.at(0).at(0).toString(), QStringLiteral("the global shortcut was cancelled on the desktop"));
}

TEST_F(GlobalKeyPortal, WithoutAPortalTheKeyIsLost)
{
    XcbGlobalKey panic(bus->connection());
    QSignalSpy lost(&panic, &GlobalKey::lost);
    QString why;
    ASSERT_TRUE(panic.grab(7, &why)) << why.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, 5000));
    EXPECT_EQ(lost.at(0).at(0).toString(), QStringLiteral("no global shortcuts on this desktop"));
}

} // namespace
