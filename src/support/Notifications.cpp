/*
 * Shows desktop notifications by calling the freedesktop Notifications service on the given D-Bus
 * connection. A notification with a tag replaces the last one shown under that tag by passing its
 * id to Notify. That id arrives asynchronously, so each tag's Place records whether a call is
 * still out, the newest notification waiting behind it, and whether a withdraw is waiting;
 * answered() acts on these once the reply comes. The first usable call subscribes to the service's
 * ActionInvoked and NotificationClosed signals: a click on any notification id this object
 * received emits activated(), and a closed id is forgotten.
 */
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
    // Only the first failure reaches the report callback; later ones are dropped silently.
    if (m_failureReported)
        return;
    m_failureReported = true;
    if (m_report)
        m_report(QStringLiteral("<WARNING> Desktop notifications unavailable: %1").arg(why));
}

bool DBusNotifications::ready()
{
    QDBusConnection &bus = m_bus;
    if (!bus.isConnected()) {
        failed(QStringLiteral("no session bus"));
        return false;
    }
    // m_listening records only whether the ActionInvoked connection succeeded; when it failed,
    // both connections are tried again on the next call.
    if (!m_listening) {
        m_listening = bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString)));
        bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
    return true;
}

void DBusNotifications::notify(const Notification &n)
{
    if (!ready())
        return;
    // With replaces 0 the server creates a new notification every time, and no Place is kept for
    // it.
    if (n.tag.isEmpty()) {
        send(n, 0);
        return;
    }
    Place &place = m_places[n.tag];
    if (place.asking) {
        // The id of the one to replace is still on its way: this one takes its place then.
        place.next = n;
        place.closeNext = false;
        return;
    }
    place.asking = true;
    send(n, place.id);
}

void DBusNotifications::send(const Notification &n, uint replaces)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(n.critical ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("io.kavrel.R72"));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The "default" action is a click on the notification itself.
    call << QStringLiteral("Kavrel R72") << replaces << QStringLiteral("kavrel") << n.summary << n.body
         << QStringList{DefaultAction, QStringLiteral("Show")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tag = n.tag](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<uint> reply = *w;
        // deleteLater, because the watcher is still emitting this signal.
        w->deleteLater();
        std::optional<uint> id;
        if (reply.isError())
            failed(reply.error().message().isEmpty() ? reply.error().name() : reply.error().message());
        else
            id = reply.value();
        // Every id the server returns is kept, so a click on any of them can be recognised.
        if (id)
            m_ids << *id;
        if (!tag.isEmpty())
            answered(tag, id);
    });
}

void DBusNotifications::answered(const QString &tag, std::optional<uint> id)
{
    Place &place = m_places[tag];
    place.asking = false;
    if (id)
        place.id = *id; // a refused replacement leaves the earlier one where it was
    // A waiting withdraw wins; withdraw() has already dropped any queued notification.
    if (place.closeNext) {
        place.closeNext = false;
        withdraw(tag);
    } else if (place.next) {
        const Notification n = *std::exchange(place.next, std::nullopt);
        // notify() sets asking again and sends with the id just learned, so the queued
        // notification replaces the one now shown.
        notify(n);
    }
}

void DBusNotifications::withdraw(const QString &tag)
{
    const auto it = m_places.find(tag);
    if (it == m_places.end())
        return;
    // The id is not known yet, so the close waits for answered().
    if (it->asking) {
        it->next.reset();
        it->closeNext = true;
        return;
    }
    // Setting the id to 0 makes the tag's next notification a new one rather than a replacement.
    if (it->id != 0)
        close(std::exchange(it->id, 0));
}

void DBusNotifications::close(uint id)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << id;
    // Gone already (the crew closed it, or it expired): nothing to tell anyone.
    m_bus.asyncCall(call);
}

void DBusNotifications::actionInvoked(uint id, const QString &action)
{
    if (action == DefaultAction && m_ids.contains(id))
        emit activated();
}

void DBusNotifications::notificationClosed(uint id, uint)
{
    // Any tag still holding this id drops it, so its next notify does not try to replace a
    // notification that is gone.
    for (Place &place : m_places) {
        if (place.id == id)
            place.id = 0; // the next one of its tag is a new notification
    }
    m_ids.removeAll(id);
}

} // namespace kavrel
