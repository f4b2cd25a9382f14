#include "Notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace kavrel {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, std::function<void(const QString &)> report, QObject *parent)
    : Notifications(parent), m_bus(std::move(bus)), m_report(std::move(report))
{
}

void DBusNotifications::failed(const QString &why)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    if (m_report)
        m_report(QStringLiteral("<WARNING> Desktop notifications unavailable: %1").arg(why));
}

void DBusNotifications::notify(const Notification &n)
{
    QDBusConnection &bus = m_bus;
    if (!bus.isConnected()) {
        failed(QStringLiteral("no session bus"));
        return;
    }
    if (!m_listening) {
        m_listening = bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString)));
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(n.critical ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("io.kavrel.R72"));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The "default" action is a click on the notification itself.
    call << QStringLiteral("Kavrel R72") << uint(0) << QStringLiteral("kavrel") << n.summary << n.body
         << QStringList{DefaultAction, QStringLiteral("Show")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            failed(reply.error().message().isEmpty() ? reply.error().name() : reply.error().message());
        else
            m_ids << reply.value();
        w->deleteLater();
    });
}

void DBusNotifications::actionInvoked(uint id, const QString &action)
{
    if (action == DefaultAction && m_ids.contains(id))
        emit activated();
}

} // namespace kavrel
