// The notification service as the program uses it, against a private D-Bus daemon: a
// missing service costs one warning per run and never holds the caller up.
#include "Notifications.h"
#include "PrivateBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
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
        service.notify({QStringLiteral("Message from Base"), QStringLiteral("Hello"), false, QString()});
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
    service.notify({QStringLiteral("Message from Base"), QStringLiteral("Hello"), false, QString()});
    service.notify({QStringLiteral("Emergency Trigger On"), QString(), true, QString()});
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
    service.notify({QStringLiteral("Message from Base"), QStringLiteral("a &amp; b"), false, QString()});
    service.notify({QStringLiteral("Emergency Trigger On"), QString(), true, QString()});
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

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// The notification daemon's calls, without the trailing actions and hints.
QStringList heads(PrivateBus &bus)
{
    QStringList out;
    for (const QString &c : bus.calls(Service, Path))
        out << c.section(QStringLiteral(", "), 0, c.startsWith(QStringLiteral("Notify(")) ? 3 : 0);
    return out;
}

// Tagged notifications take each other's place through replaces_id, also when the second is
// asked before the daemon has told the first one's id; a withdrawn one is closed, and once
// the daemon has closed one, the next of its tag is a new notification.
TEST(NotificationService, ATaggedNotificationReplacesTheOneBeforeAndIsClosedWhenWithdrawn)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), Service));
    QStringList log;
    DBusNotifications service(bus.connection(), [&](const QString &l) { log << l; });
    const Notification on{QStringLiteral("Emergency Trigger On"), QString(), true, QStringLiteral("emergency")};
    const Notification off{QStringLiteral("Emergency Trigger Off"), QString(), true, QStringLiteral("emergency")};
    const auto waitFor = [&](int n) {
        return QTest::qWaitFor([&] { return bus.calls(Service, Path).size() >= n; }, 5000);
    };

    service.notify({QStringLiteral("Message from Base"), QStringLiteral("Hello"), false, QString()}); // id 1
    service.notify(on);  // id 2
    service.notify(off); // asked at once, before the daemon has answered the "On"
    ASSERT_TRUE(waitFor(3));
    service.withdraw(QStringLiteral("emergency"));
    ASSERT_TRUE(waitFor(4));
    service.notify(on); // the "On" was closed: a new one
    ASSERT_TRUE(waitFor(5));
    service.notify(off);
    ASSERT_TRUE(waitFor(6));
    // The crew closes it on the desktop: the next alarm is a notification of its own.
    QDBusMessage closed = QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                        QStringLiteral("EmitSignal"));
    closed << Service << QStringLiteral("NotificationClosed") << QStringLiteral("uu")
           << QVariantList{QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(3)))),
                           QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(2))))};
    ASSERT_NE(bus.connection().call(closed).type(), QDBusMessage::ErrorMessage);
    QTest::qWait(200);
    service.notify(on);
    ASSERT_TRUE(waitFor(7));
    QTest::qWait(200); // a late extra call would show here
    EXPECT_EQ(heads(bus), (QStringList{"Notify(Kavrel R72, 0, kavrel, Message from Base",
                                       "Notify(Kavrel R72, 0, kavrel, Emergency Trigger On",
                                       "Notify(Kavrel R72, 2, kavrel, Emergency Trigger Off",
                                       "CloseNotification(2)",
                                       "Notify(Kavrel R72, 0, kavrel, Emergency Trigger On",
                                       "Notify(Kavrel R72, 3, kavrel, Emergency Trigger Off",
                                       "Notify(Kavrel R72, 0, kavrel, Emergency Trigger On"}))
        << bus.calls(Service, Path).join(u'\n').toStdString();
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
}

// Withdrawn while the daemon had not yet told its id: closed as soon as it does.
TEST(NotificationService, AWithdrawalBeforeTheIdIsKnownClosesItWhenItComes)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    PrivateBus bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), Service));
    DBusNotifications service(bus.connection(), {});
    service.notify({QStringLiteral("Emergency Trigger On"), QString(), true, QStringLiteral("emergency")});
    service.notify({QStringLiteral("Emergency Trigger Off"), QString(), true, QStringLiteral("emergency")});
    service.withdraw(QStringLiteral("emergency"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.calls(Service, Path).size() >= 2; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(heads(bus), (QStringList{"Notify(Kavrel R72, 0, kavrel, Emergency Trigger On", "CloseNotification(1)"}));
}

} // namespace
