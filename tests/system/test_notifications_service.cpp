// The notification service as the program uses it, against a private D-Bus daemon: a
// missing service costs one warning per run and never holds the caller up.
#include "Notifications.h"
#include "PrivateBus.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {

TEST(NotificationService, MissingServiceIsOneWarningAndNoDelay)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QStringList log;
    DBusNotifications service(bus.connection(), [&](const QString &l) { log << l; });
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i)
        service.notify({QStringLiteral("Message from Base"), QStringLiteral("Hello"), false});
    EXPECT_LT(t.elapsed(), 100); // the calls do not wait for an answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 5000));
    QTest::qWait(200); // the other two answers come in too
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("<WARNING> Desktop notifications unavailable: "))) << log[0].toStdString();
}

TEST(NotificationService, NoBusIsOneWarning)
{
    QStringList log;
    DBusNotifications service(QDBusConnection(QStringLiteral("kavrel-no-such-connection")),
                              [&](const QString &l) { log << l; });
    service.notify({QStringLiteral("Message from Base"), QStringLiteral("Hello"), false});
    service.notify({QStringLiteral("Emergency Trigger On"), QString(), true});
    EXPECT_EQ(log, QStringList{QStringLiteral("<WARNING> Desktop notifications unavailable: no session bus")});
}

TEST(NotificationService, SummaryAndBodyReachTheDaemon)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications")));
    QStringList log;
    DBusNotifications service(bus.connection(), [&](const QString &l) { log << l; });
    service.notify({QStringLiteral("Message from Base"), QStringLiteral("a &amp; b"), false});
    service.notify({QStringLiteral("Emergency Trigger On"), QString(), true});
    QStringList calls;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            calls = bus.calls(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"));
            return calls.size() >= 2;
        },
        5000));
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("Notify(Kavrel R72, 0, kavrel, Message from Base, a &amp; b, ")))
        << calls[0].toStdString();
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("Notify(Kavrel R72, 0, kavrel, Emergency Trigger On, , ")))
        << calls[1].toStdString();
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
