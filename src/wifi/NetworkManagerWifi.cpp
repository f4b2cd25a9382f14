/*
 * Talks to NetworkManager over D-Bus, on the system bus unless another connection is given. open
 * checks the bus and whether the service name has an owner, and starts watching it come and go.
 * read fetches all managed objects in one GetManagedObjects call, turns them into a WifiReading
 * and remembers the first Wi-Fi device's path. requestScan, connectNetwork and disconnectAdapter
 * act on that remembered device, so a read must have found one first; otherwise they report at
 * once. Every call except the NameHasOwner check is asynchronous and reports through the callback
 * it is given.
 */
#include "NetworkManagerWifi.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

using NmObjects = QMap<QDBusObjectPath, QMap<QString, QVariantMap>>;
using NmSettings = QMap<QString, QVariantMap>;
// Declared, and registered below, so QDBusPendingReply and QVariant can carry the nested object
// and settings maps.
Q_DECLARE_METATYPE(NmObjects)
Q_DECLARE_METATYPE(NmSettings)

namespace kavrel {

namespace {

const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString ManagerIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString WirelessIface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString ApIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr uint DeviceTypeWifi = 2;

void registerTypes()
{
    // The static initialiser runs the registration once per process, however many instances are
    // built.
    static const bool done = [] {
        qDBusRegisterMetaType<NmObjects>();
        qDBusRegisterMetaType<NmSettings>();
        return true;
    }();
    Q_UNUSED(done);
}

QList<QDBusObjectPath> paths(const QVariant &v)
{
    // Property values may arrive still marshalled as a QDBusArgument or already as a list; both
    // forms are handled.
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
    return v.value<QList<QDBusObjectPath>>();
}

QString path(const QVariant &v)
{
    // A value that is not an object path gives an empty string.
    return v.value<QDBusObjectPath>().path();
}

// Calls `done` with the reply once it comes; the watcher goes with it.
template <typename Done>
void whenAnswered(QObject *context, const QDBusPendingCall &call, Done done)
{
    // Parented to context, so the watcher and its callback go away if context is destroyed before
    // the reply.
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        // deleteLater rather than delete, because the watcher is still emitting finished when this
        // runs.
        watcher->deleteLater();
        done(*watcher);
    });
}

WifiReading interpret(const NmObjects &objects, QString *device)
{
    WifiReading r;
    // Set whenever a reply was parsed, even when no device turns up.
    r.enumerated = true;
    const auto find = [&](const QString &p) -> const QMap<QString, QVariantMap> * {
        auto it = objects.constFind(QDBusObjectPath(p));
        return it == objects.cend() ? nullptr : &it.value();
    };
    QStringList devices;
    if (const auto *manager = find(ManagerPath); manager && manager->contains(ManagerIface)) {
        const QVariantMap &m = manager->value(ManagerIface);
        for (const QDBusObjectPath &d : paths(m.value(QStringLiteral("Devices"))))
            devices << d.path();
        // radioQueried is set only when both switches are present, so a half-read radio state is
        // never reported.
        if (m.contains(QStringLiteral("WirelessEnabled")) && m.contains(QStringLiteral("WirelessHardwareEnabled"))) {
            r.radioQueried = true;
            r.softwareEnabled = m.value(QStringLiteral("WirelessEnabled")).toBool();
            r.hardwareEnabled = m.value(QStringLiteral("WirelessHardwareEnabled")).toBool();
        }
    }
    const QMap<QString, QVariantMap> *first = nullptr;
    // Every Wi-Fi adapter is counted, but only the first in the manager's Devices order is read
    // and written to *device.
    for (const QString &d : std::as_const(devices)) {
        const auto *obj = find(d);
        // A device counts only with both the wireless interface and a DeviceType of
        // DeviceTypeWifi.
        if (obj && obj->contains(WirelessIface)
            && obj->value(DeviceIface).value(QStringLiteral("DeviceType")).toUInt() == DeviceTypeWifi) {
            ++r.adapterCount;
            if (!first) {
                first = obj;
                *device = d;
            }
        }
    }
    if (!first) {
        // With no Wi-Fi adapter the remembered device is cleared, so later requests report at
        // once.
        device->clear();
        return r;
    }
    r.deviceState = first->value(DeviceIface).value(QStringLiteral("State")).toUInt();
    const QVariantMap &wireless = first->value(WirelessIface);
    r.deviceMode = wireless.value(QStringLiteral("Mode"), 2u).toUInt();
    // Without an AccessPoints property, listed stays unset and no access points are added.
    if (!wireless.contains(QStringLiteral("AccessPoints")))
        return r;
    r.listed = true;
    const QString active = path(wireless.value(QStringLiteral("ActiveAccessPoint")));
    for (const QDBusObjectPath &p : paths(wireless.value(QStringLiteral("AccessPoints")))) {
        const auto *obj = find(p.path());
        if (!obj || !obj->contains(ApIface))
            continue; // gone between the list and its objects
        const QVariantMap &a = obj->value(ApIface);
        AccessPointInfo ap;
        ap.ssid = a.value(QStringLiteral("Ssid")).toByteArray();
        ap.strength = a.value(QStringLiteral("Strength")).toInt();
        ap.mode = a.value(QStringLiteral("Mode")).toUInt();
        ap.flags = a.value(QStringLiteral("Flags")).toUInt();
        ap.wpaFlags = a.value(QStringLiteral("WpaFlags")).toUInt();
        ap.rsnFlags = a.value(QStringLiteral("RsnFlags")).toUInt();
        // Compared by path; an absent active access point gives an empty path that matches none.
        ap.active = p.path() == active;
        r.accessPoints << ap;
    }
    return r;
}

} // namespace

NetworkManagerWifi::NetworkManagerWifi(QObject *parent) : NetworkManagerWifi(QDBusConnection::systemBus(), parent) {}

NetworkManagerWifi::NetworkManagerWifi(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    registerTypes();
}

NetworkManagerWifi::~NetworkManagerWifi() = default;

bool NetworkManagerWifi::open(QString *code)
{
    // With no bus, the bus's own error name is reported, or a NoServer name when it has none.
    if (!m_bus.isConnected()) {
        *code = m_bus.lastError().isValid() ? m_bus.lastError().name()
                                            : QStringLiteral("org.freedesktop.DBus.Error.NoServer");
        return false;
    }
    // Watching starts before the ownership check, so registration changes from this point on reach
    // present.
    m_watcher = new QDBusServiceWatcher(Service, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration
                                            | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { present(true); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { present(false); });
    // The bus daemon itself answers this, never NetworkManager; still, not for long.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("NameHasOwner"));
    ask << Service;
    // Blocks for up to 500 ms waiting for the bus daemon's answer.
    const QDBusMessage reply = m_bus.call(ask, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *code = reply.errorName();
        return false;
    }
    // An empty argument list counts as no owner.
    m_present = !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
    if (!m_present)
        *code = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    return m_present;
}

void NetworkManagerWifi::close()
{
    // Deleting the watcher stops further present calls; m_present is reset for a later open.
    delete m_watcher;
    m_watcher = nullptr;
    m_present = false;
}

void NetworkManagerWifi::present(bool yes)
{
    // Repeats of the current state are dropped, so serviceChanged fires only on a real change.
    if (yes == m_present)
        return;
    m_present = yes;
    // When the service leaves, the device path is forgotten, and the next read must find it again.
    if (!yes)
        m_device.clear();
    // serviceChanged is an optional callback; when it is unset the change is only recorded.
    if (serviceChanged)
        serviceChanged(yes);
}

void NetworkManagerWifi::read(std::function<void(const WifiReading &)> done)
{
    // The object manager at /org/freedesktop returns the manager, its devices and their access
    // points in one reply, which interpret then walks.
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop"),
                                                             QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                             QStringLiteral("GetManagedObjects"));
    whenAnswered(this, m_bus.asyncCall(call, ReadTimeoutMs), [this, done](QDBusPendingCallWatcher &w) {
        // Converting the watcher to a typed reply demarshals the nested maps registered above.
        const QDBusPendingReply<NmObjects> reply = w;
        if (reply.isError()) {
            WifiReading r;
            // On error the reading carries only the error name; done still runs exactly once.
            r.enumerateError = reply.error().name();
            done(r);
            return;
        }
        // interpret also rewrites m_device, so each read chooses the device that later calls use.
        done(interpret(reply.value(), &m_device));
    });
}

void NetworkManagerWifi::requestScan(std::function<void(bool accepted)> done)
{
    // No remembered device means no scan, and done(false) runs before this returns.
    if (m_device.isEmpty()) {
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, m_device, WirelessIface, QStringLiteral("RequestScan"));
    // RequestScan takes an options dictionary; an empty one adds no options.
    call << QVariantMap();
    // accepted means only that NetworkManager answered without error, not that results are ready;
    // a later read shows them.
    whenAnswered(this, m_bus.asyncCall(call, RequestTimeoutMs),
                 [done](QDBusPendingCallWatcher &w) { done(!w.isError()); });
}

void NetworkManagerWifi::connectNetwork(const QByteArray &ssid, const QString &passphrase,
                                        std::function<void(const QString &error)> done)
{
    if (m_device.isEmpty()) {
        done(QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"));
        return;
    }
    // A temporary WPA2-Personal/AES connection: "volatile" keeps it, and the pass phrase,
    // out of the system's stored connections, and it goes when it is deactivated. No group
    // cipher: a list there would refuse a unit whose broadcast traffic uses another one.
    NmSettings settings;
    // The connection id is the SSID bytes read as Latin-1; each byte maps to one character, so any
    // SSID converts.
    settings[QStringLiteral("connection")] = QVariantMap{
        {QStringLiteral("id"), QString::fromLatin1(ssid)},
        {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
    };
    // The SSID itself goes as raw bytes, not text.
    settings[QStringLiteral("802-11-wireless")] = QVariantMap{
        {QStringLiteral("ssid"), ssid},
        {QStringLiteral("mode"), QStringLiteral("infrastructure")},
    };
    settings[QStringLiteral("802-11-wireless-security")] = QVariantMap{
        {QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
        {QStringLiteral("proto"), QStringList{QStringLiteral("rsn")}},
        {QStringLiteral("pairwise"), QStringList{QStringLiteral("ccmp")}},
        {QStringLiteral("psk"), passphrase},
    };
    // Arguments are the settings, the device path, the "/" path as no specific object, and an
    // options map carrying persist=volatile.
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerIface, QStringLiteral("AddAndActivateConnection2"));
    call << QVariant::fromValue(settings) << QVariant::fromValue(QDBusObjectPath(m_device))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
         << QVariantMap{{QStringLiteral("persist"), QStringLiteral("volatile")}};
    whenAnswered(this, m_bus.asyncCall(call, RequestTimeoutMs), [done](QDBusPendingCallWatcher &w) {
        // An empty string reports success; otherwise the D-Bus error name is passed on.
        done(w.isError() ? w.error().name() : QString());
    });
}

void NetworkManagerWifi::disconnectAdapter(std::function<void()> done)
{
    // With no device, done runs at once, as if the adapter were already disconnected.
    if (m_device.isEmpty()) {
        done();
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, m_device, DeviceIface, QStringLiteral("Disconnect"));
    // Errors ignored: an adapter that is already free has nothing to leave.
    whenAnswered(this, m_bus.asyncCall(call, RequestTimeoutMs), [done](QDBusPendingCallWatcher &) { done(); });
}

} // namespace kavrel
