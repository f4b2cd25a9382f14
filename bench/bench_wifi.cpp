// The Wi-Fi client against dbusmock's NetworkManager on a private bus: the time the window
// spends on one findWifi with 50 access points (it runs every 10 s and at each 500 ms refresh
// of the dialog) and its round trip; then, with a NetworkManager that does not answer, the
// longest any Wi-Fi call holds the window and the longest gap in the event loop.
#include "NetworkManagerWifi.h"
#include "PrivateBus.h"
#include "Records.h"
#include "WifiClient.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace kavrel;
using namespace kavrel::test;

namespace {

const QString Nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString Main = QStringLiteral("/org/freedesktop");
const QString Mock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString ApIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");

// Sends a call on the mock's control interface at the given object path of the NetworkManager
// service and blocks for the reply. It returns the reply's first argument as text, such as the
// object path of a new device or access point, or an empty string when there is none.
QString mockCall(PrivateBus &bus, const QString &path, const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(Nm, path, Mock, method);
    m.setArguments(args);
    QCoreApplication::processEvents();
    return bus.connection().call(m).arguments().value(0).toString();
}

// Sets one AccessPoint property through the mock's SetProperty on the main object. The value is
// wrapped in a QDBusVariant so that it travels as a D-Bus variant.
void set(PrivateBus &bus, const QString &path, const QString &name, const QVariant &value)
{
    mockCall(bus, Main, QStringLiteral("SetProperty"), {path, ApIface, name, QVariant::fromValue(QDBusVariant(value))});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!PrivateBus::available()) {
        std::fprintf(stderr, "needs dbus-daemon and python3-dbusmock\n");
        return 1;
    }
    PrivateBus bus;
    if (!bus.startTemplate(QStringLiteral("networkmanager"), Nm))
        return 1;
    const QString dev = mockCall(bus, Main, QStringLiteral("AddWiFiDevice"),
                                 {QStringLiteral("wlan0"), QStringLiteral("wlan0"), 30});
    // The device is given an ActiveAccessPoint set to the root path "/", which NetworkManager uses
    // for no object.
    QDBusMessage prop = QDBusMessage::createMethodCall(Nm, dev, Mock, QStringLiteral("AddProperty"));
    prop << QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless") << QStringLiteral("ActiveAccessPoint")
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath("/"))));
    bus.connection().call(prop);
    for (int i = 0; i < 50; ++i) {
        // Every fifth access point (0, 5, 10…) gets 0x288 and the rest get 0x188. The same value
        // is passed at creation and set again as RsnFlags below.
        const quint32 rsn = i % 5 ? 0x188 : 0x288;
        const QString ap = mockCall(bus, Main, QStringLiteral("AddAccessPoint"),
                                    {dev, QStringLiteral("ap%1").arg(i), QStringLiteral("placeholder"),
                                     QStringLiteral("00:11:22:33:44:55"), 2u, 2412u, 54000u,
                                     QVariant::fromValue(uchar(i * 2)), rsn});
        set(bus, ap, QStringLiteral("Ssid"), QStringLiteral("R72-%1").arg(i % 40).toLatin1());
        set(bus, ap, QStringLiteral("Flags"), 1u);
        set(bus, ap, QStringLiteral("RsnFlags"), rsn);
    }

    DeviceStatus status;
    LinkView link;
    int updates = 0;
    NetworkManagerWifi backend(bus.connection());
    // The first callback does nothing and the password callback always returns the same text. The
    // hook's second function counts updates, which findOnce uses to see that an answer arrived.
    WifiClient wifi(backend, status, link, [](const QString &) {}, [] { return QStringLiteral("pass"); },
                    WifiHooks{{}, [&] { ++updates; }});
    wifi.open();
    // Two times are taken from one start. The first stops when findWifi returns: the time the
    // window's thread is held. The second stops when the update count rises: the round trip. {-1,
    // -1} means no update came within 5 s.
    const auto findOnce = [&] {
        const int before = updates;
        QElapsedTimer t;
        t.start();
        wifi.findWifi(false);
        const qint64 sending = t.nsecsElapsed();
        if (!QTest::qWaitFor([&] { return updates > before; }, 5000))
            return std::pair<qint64, qint64>{-1, -1};
        return std::pair<qint64, qint64>{sending, t.nsecsElapsed()};
    };
    // A first call whose times are thrown away.
    findOnce();
    QList<qint64> sends, trips;
    for (int i = 0; i < 30; ++i) {
        const auto [s, r] = findOnce();
        if (s < 0) {
            std::fprintf(stderr, "findWifi got no answer\n");
            return 1;
        }
        sends << s;
        trips << r;
    }
    // With 30 samples sorted, size() / 2 picks index 15 as the median and last() is the slowest.
    std::sort(sends.begin(), sends.end());
    std::sort(trips.begin(), trips.end());
    std::printf("findWifi, 50 access points (%lld networks listed): window busy median %.3f ms, max %.3f ms; "
                "round trip median %.1f ms (the Python mock included)\n",
                static_cast<long long>(wifi.wifiNetworks.size()), sends.at(sends.size() / 2) / 1e6, sends.last() / 1e6,
                trips.at(trips.size() / 2) / 1e6);

    // NetworkManager stops answering.
    bus.addMethod(Nm, Main, QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"),
                  QString(), QStringLiteral("a{oa{sa{sv}}}"), QStringLiteral("import time\ntime.sleep(4)\nret = {}"));
    QElapsedTimer clock;
    qint64 last = 0, gap = 0, longestCall = 0;
    // A 5 ms timer keeps the largest interval seen between its timeouts. Any call that blocks the
    // event loop shows up as a gap well above 5 ms.
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        gap = std::max(gap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    beat.start();
    // Only the synchronous part of each call is timed, and the longest one is kept.
    const auto held = [&](const std::function<void()> &call) {
        QElapsedTimer t;
        t.start();
        call();
        longestCall = std::max(longestCall, t.nsecsElapsed());
    };
    held([&] { wifi.findWifi(true); });
    held([&] { wifi.connectSSID(QStringLiteral("R72-1")); });
    held([&] { wifi.disconnectWifi(); });
    for (int i = 0; i < 5; ++i)
        held([&] { wifi.findWifi(false); });
    // The silent GetManagedObjects sleeps 4 s, so a 6 s wait leaves room for findWifi to give up
    // and set its failure message.
    if (!QTest::qWaitFor([&] { return wifi.wifiMessage == QStringLiteral("Could not find Wi-Fi"); }, 6000)) {
        std::fprintf(stderr, "findWifi never gave up on the silent NetworkManager\n");
        return 1;
    }
    std::printf("NetworkManager not answering: longest Wi-Fi call on the window's thread %.3f ms, longest event-loop "
                "gap %lld ms (goal below 50 ms)\n",
                longestCall / 1e6, static_cast<long long>(gap));
    return 0;
}
