// The Wi-Fi client against python3-dbusmock's NetworkManager on a private bus: what the
// crew would see with each kind of network, radio switch and service failure.
#include "NetworkManagerWifi.h"
#include "PrivateBus.h"
#include "WifiClient.h"
#include "WifiDialogModel.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kavrel;
using namespace kavrel::test;

namespace {

const QString Nm = QStringLiteral("org.freedesktop.NetworkManager");
// The mock's root object, where devices and access points are added and where SetProperty is
// called for any path.
const QString Main = QStringLiteral("/org/freedesktop");
const QString Manager = QStringLiteral("/org/freedesktop/NetworkManager");
// The control interface the mock adds to its objects; mockCall sends every request through it.
const QString Mock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString DeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString WirelessIface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString ApIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
// A property interface that AddAndActivate2 fills with what it received and reads Refuse and Join
// from. recorded and setRecorded reach it on the manager object.
const QString Recorded = QStringLiteral("org.kavrel.Recorded");

// What NetworkManager's mock lacks: the volatile add-and-activate, which records what it got
// and moves the device on (or refuses, or leaves it disconnected), and Disconnect.
const QString AddAndActivate2 = QStringLiteral(R"(
t = self.props.setdefault('org.kavrel.Recorded', {})
sec = args[0]['802-11-wireless-security']
ssid = bytes(args[0]['802-11-wireless']['ssid'])
t['Psk'] = sec['psk']
t['Ssid'] = dbus.ByteArray(ssid)
t['Persist'] = args[3].get('persist', '')
t['Security'] = '%s %s %s' % (sec['key-mgmt'], ','.join(sec['proto']), ','.join(sec['pairwise']))
t['Group'] = ','.join(sec.get('group', ['(none)']))
t['Device'] = args[1]
if t.get('Refuse', ''):
    raise dbus.exceptions.DBusException('refused', name=t['Refuse'])
dev = objects[args[1]]
if t.get('Join', True):
    dev.Set('org.freedesktop.NetworkManager.Device', 'State', dbus.UInt32(40))
    for ap in dev.access_points:
        if bytes(objects[ap].Get('org.freedesktop.NetworkManager.AccessPoint', 'Ssid')) == ssid:
            dev.Set('org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint', dbus.ObjectPath(ap))
ret = (dbus.ObjectPath('/org/freedesktop/NetworkManager/Settings/99'), dbus.ObjectPath('/org/freedesktop/NetworkManager/ActiveConnection/99'), dbus.Dictionary({}, signature='sv'))
)");

// NetworkManager answers a join or leave request, and changes the device, only after asking for
// authorisation, and answers reads meanwhile. This makes one of the mock's methods do the same:
// its code runs, and its answer goes, `args[2]` ms after the call; reads are served meanwhile.
const QString AnswerLate = QStringLiteral(R"(
iface, name, delay = str(args[0]), str(args[1]), int(args[2])
in_sig, out_sig, code, now = self.methods[iface][name]
def late(obj, *a, _ok=None, _err=None, _now=now, _out=out_sig, _delay=delay):
    from gi.repository import GLib
    def answer():
        try:
            r = _now(obj, *a)
            if not _out:
                _ok()
            elif len(list(dbus.Signature(_out))) > 1:
                _ok(*r)
            else:
                _ok(r)
        except Exception as e:
            _err(e)
        return False
    GLib.timeout_add(_delay, answer)
m = dbus.service.method(iface, out_signature=out_sig)(late)
m.__name__ = name
m._dbus_in_signature = in_sig
m._dbus_args = now._dbus_args
m._dbus_async_callbacks = ('_ok', '_err')
self.methods[iface][name] = (in_sig, out_sig, code, m)
)");

// Each test starts a private bus, builds wlan0 and its access points through the mock, then wires
// a WifiClient over a NetworkManagerWifi. updates counts the runs of the client's update hook,
// which is how find knows that a read has been acted on.
class NetworkManagerMock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateBus::available())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->address.isEmpty());
    }

    // parameters go to the template unchanged, as the JSON text the radio test passes.
    // AddAndActivateConnection2 is then added with the AddAndActivate2 body, and && returns false
    // at the first step that fails.
    bool startNm(const QString &parameters = {})
    {
        return bus->startTemplate(QStringLiteral("networkmanager"), Nm, parameters)
               && bus->addMethod(Nm, Manager, QStringLiteral("org.freedesktop.NetworkManager"),
                                 QStringLiteral("AddAndActivateConnection2"), QStringLiteral("a{sa{sv}}ooa{sv}"),
                                 QStringLiteral("ooa{sv}"), AddAndActivate2);
    }

    QDBusMessage mockCall(const QString &path, const QString &method, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Nm, path, Mock, method);
        m.setArguments(args);
        // The mock logs each call on its stdout: let it be read, or a full pipe stalls it.
        QCoreApplication::processEvents();
        return bus->connection().call(m);
    }

    QString addDevice(quint32 state)
    {
        // AddWiFiDevice returns the new device path as its first argument, and state is the device
        // state it starts in.
        const QDBusMessage r = mockCall(Main, QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0"), QStringLiteral("wlan0"), int(state)});
        const QString dev = r.arguments().value(0).toString();
        // ActiveAccessPoint starts at "/", the same value Disconnect writes back.
        mockCall(dev, QStringLiteral("AddProperty"),
                 {WirelessIface, QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath("/"))});
        // Disconnect puts the device back in state 30 with no access point, the state most tests
        // create it in. The result of addMethod is not checked here.
        bus->addMethod(Nm, dev, DeviceIface, QStringLiteral("Disconnect"), QString(), QString(),
                       QStringLiteral("self.Set('%1', 'State', dbus.UInt32(30))\n"
                                      "self.Set('%2', 'ActiveAccessPoint', dbus.ObjectPath('/'))")
                           .arg(DeviceIface, WirelessIface));
        return dev;
    }

    // An access point with its flags as NetworkManager reports them.
    QString addAp(const QString &dev, const QString &name, const QByteArray &ssid, int strength, quint32 flags,
                  quint32 wpa, quint32 rsn, quint32 mode = 2)
    {
        // The SSID goes in as a placeholder string and is replaced below with raw bytes, which
        // lets tests give names with zero or high bytes.
        const QDBusMessage r = mockCall(Main, QStringLiteral("AddAccessPoint"),
                                        {dev, name, QStringLiteral("placeholder"), QStringLiteral("00:11:22:33:44:55"),
                                         mode, 2412u, 54000u, QVariant::fromValue(uchar(strength)), rsn});
        const QString ap = r.arguments().value(0).toString();
        set(ap, ApIface, QStringLiteral("Ssid"), ssid);
        set(ap, ApIface, QStringLiteral("Flags"), flags);
        set(ap, ApIface, QStringLiteral("WpaFlags"), wpa);
        set(ap, ApIface, QStringLiteral("RsnFlags"), rsn);
        return ap;
    }
    QString addR72(const QString &dev, const QString &name, const QByteArray &ssid, int strength)
    {
        // These are the flags of the "wpa2" row in the listing test, so an R72 with a visible name
        // is listed.
        return addAp(dev, name, ssid, strength, 1, 0, 0x188);
    }

    void set(const QString &path, const QString &iface, const QString &name, const QVariant &value)
    {
        // The value travels inside a QDBusVariant and keeps its own type, so a QByteArray arrives
        // as bytes and a quint32 as an unsigned integer.
        mockCall(Main, QStringLiteral("SetProperty"), {path, iface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    // `method` of `path` answers `ms` late, changing the device only then.
    void answerLate(const QString &path, const QString &iface, const QString &method, int ms)
    {
        // AnswerLate is added to the object's Mock interface and called at once. A reply, rather
        // than an error, shows the method was replaced.
        ASSERT_TRUE(bus->addMethod(Nm, path, Mock, QStringLiteral("AnswerLate"), QStringLiteral("ssi"), QString(), AnswerLate));
        ASSERT_EQ(mockCall(path, QStringLiteral("AnswerLate"), {iface, method, ms}).type(), QDBusMessage::ReplyMessage);
    }
    // Counts recorded calls whose text holds the name followed by "(", so "Disconnect" does not
    // also count a longer name that begins with it.
    int callsOf(const QString &path, const QString &method) { return int(bus->calls(Nm, path).filter(method + "(").size()); }

    QVariant recorded(const QString &name)
    {
        // A property not yet recorded makes the Get fail, and value(0) of the empty argument list
        // then gives an invalid QVariant.
        QDBusMessage m = QDBusMessage::createMethodCall(Nm, Manager, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m << Recorded << name;
        return bus->connection().call(m).arguments().value(0).value<QDBusVariant>().variant();
    }
    void setRecorded(const QString &name, const QVariant &value)
    {
        // AddProperty on the manager puts the value in the same dictionary that AddAndActivate2
        // reads Refuse and Join from.
        mockCall(Manager, QStringLiteral("AddProperty"), {Recorded, name, QVariant::fromValue(QDBusVariant(value))});
    }

    void makeClient()
    {
        // wifi keeps a reference to backend, so backend is built first and, being declared before
        // wifi, is destroyed after it. The loops reset them in that order too.
        backend = std::make_unique<NetworkManagerWifi>(bus->connection());
        // The pass lambda reads the member on each call, so a test may change pass between joins.
        // The second WifiHooks entry bumps updates and refreshes the dialog when there is one.
        wifi = std::make_unique<WifiClient>(*backend, status, link, [this](const QString &l) { log << l; },
                                            [this] { return pass; },
                                            WifiHooks{{}, [this] { ++updates; if (dialog) dialog->Update(); }});
        wifi->open();
    }
    // One whole findWifi: sent, answered, acted on.
    void find(bool scan = false)
    {
        // A read counts as done once the update hook has run since the call, whatever the read
        // found.
        const int before = updates;
        wifi->findWifi(scan);
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates > before; }, 5000));
    }
    QStringList names() const
    {
        QStringList out;
        // Each line is "ssid signal", plus " connected" for the joined network, for example
        // "R72-0001 70".
        for (const WifiNetwork &n : wifi->wifiNetworks)
            out << n.ssid + QStringLiteral(" %1%2").arg(n.signal).arg(n.isConnected ? " connected" : "");
        return out;
    }

    std::unique_ptr<PrivateBus> bus;
    DeviceStatus status;
    LinkView link;
    QStringList log;
    QString pass = QStringLiteral("pass");
    int updates = 0;
    std::unique_ptr<NetworkManagerWifi> backend;
    std::unique_ptr<WifiClient> wifi;
    // Declared last, so it is destroyed before the client it shows.
    std::unique_ptr<WifiDialogModel> dialog;
};

TEST_F(NetworkManagerMock, NoServiceThenAServiceThatAppearsLater)
{
    // The client is made before any service exists, so its first read fails with ServiceUnknown
    // and says so exactly once.
    makeClient();
    EXPECT_EQ(log, QStringList{"<INFO> Could not connect to Wi-Fi adapter (org.freedesktop.DBus.Error.ServiceUnknown)"});
    EXPECT_EQ(wifi->wifiMessage, "Could not open Wi-Fi");
    ASSERT_TRUE(startNm());
    // Found again without being asked: the template has no device yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wifi->wifiMessage == "No Wi-Fi adapters"; }, 5000));
    const QString dev = addDevice(30);
    addR72(dev, "ap1", "R72-0001", 70);
    find();
    EXPECT_EQ(wifi->wifiMessage, "");
    EXPECT_EQ(names(), QStringList{"R72-0001 70"});
    EXPECT_EQ(link.radioState, RadioState::Disconnected);
}

TEST_F(NetworkManagerMock, RadioSwitchedOffBySoftwareOrHardware)
{
    // Each round uses a fresh bus whose template starts with one radio switch off. The previous
    // round's client and backend were reset at the end of the loop, so they never outlive their
    // bus.
    for (const char *property : {"WirelessEnabled", "WirelessHardwareEnabled"}) {
        SCOPED_TRACE(property);
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(startNm(QStringLiteral("{\"%1\": false}").arg(property)));
        const QString dev = addDevice(20);
        addR72(dev, "ap1", "R72-0001", 70);
        makeClient();
        // Marked connected first, so that the disabled radio is seen to clear it.
        status.connected = true;
        find(true);
        EXPECT_EQ(wifi->wifiMessage, "Wi-Fi adapter disabled");
        EXPECT_TRUE(wifi->wifiNetworks.isEmpty());
        EXPECT_EQ(link.radioState, RadioState::NotReady);
        EXPECT_FALSE(status.connected);
        // find(true) asks for a scan, but with the radio off none may be sent.
        EXPECT_TRUE(bus->calls(Nm, dev).filter("RequestScan").isEmpty());
        wifi.reset();
        backend.reset();
    }
}

TEST_F(NetworkManagerMock, OnlyWpa2PersonalNetworksAreListedWithTheirBytesAsCharacters)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(30);
    addAp(dev, "open", "Open", 90, 0, 0, 0);
    addAp(dev, "wep", "Wep", 90, 1, 0, 0);
    addAp(dev, "wpa1", "Wpa1", 90, 1, 0x144, 0);
    addAp(dev, "wpa2", "Wpa2", 40, 1, 0, 0x188);
    addAp(dev, "ent", "Enterprise", 90, 1, 0, 0x288);
    addAp(dev, "ent3", "Enterprise3", 90, 1, 0, 0x1288);
    addAp(dev, "mixed", "Mixed", 50, 1, 0x144, 0x18c);
    addAp(dev, "adhoc", "AdHoc", 90, 1, 0, 0x188, 1);
    addAp(dev, "wpa2b", "Wpa2", 60, 1, 0, 0x188); // the same network from a second access point
    addR72(dev, "long", QByteArray(32, 'L'), 10);
    addR72(dev, "zero", QByteArray("R72\0hidden", 10), 11);
    addR72(dev, "high", QByteArray("R72-\xe9\xff", 6), 12);
    addR72(dev, "hidden", QByteArray(), 95);
    addR72(dev, "hidden0", QByteArray(6, '\0'), 94);
    // Fourteen access points give five names. The rows named open, wep, wpa1, ent, ent3, adhoc,
    // hidden and hidden0 are left out, and the two Wpa2 points make one entry showing the stronger
    // signal, 60.
    makeClient();
    find();
    // The order is checked as given. The zero byte cuts "R72\0hidden" to "R72", and bytes 0xe9 and
    // 0xff come out as the Latin-1 characters of the same value.
    EXPECT_EQ(names(), (QStringList{"Wpa2 60", "Mixed 50", QString(32, 'L') + " 10", "R72 11",
                                    QString::fromLatin1("R72-\xe9\xff 12")}));
    // The first read asks for a scan; scanResultsTimer picks its results up 4 s later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wifi->scanResultsTimer.isActive(); }, 5000));
    EXPECT_EQ(bus->calls(Nm, dev).filter("RequestScan").size(), 1);
}

TEST_F(NetworkManagerMock, ThePassPhraseReachesNetworkManagerByteExactInAVolatileConnection)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(30);
    // The SSID holds one byte above 0x7f, which must reach NetworkManager unchanged.
    addR72(dev, "ap1", QByteArray("R72-\xe9", 5), 70);
    makeClient();
    find();
    // The phrases are characters special in XML, a 63-character phrase and text that looks like
    // markup. Each differs from the others, so the wait below cannot be met by the previous
    // round's value.
    const QString phrases[] = {QStringLiteral("a&b<c>d\"e'f"), QString(63, 'x') + "", QStringLiteral("&amp;<![CDATA[")};
    for (const QString &phrase : phrases) {
        pass = phrase;
        set(dev, DeviceIface, QStringLiteral("State"), 30u);
        wifi->connectSSID(QString::fromLatin1("R72-\xe9"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("Psk").toString() == phrase; }, 5000));
        EXPECT_EQ(recorded("Ssid").toByteArray(), QByteArray("R72-\xe9"));
        EXPECT_EQ(recorded("Persist").toString(), "volatile");
        EXPECT_EQ(recorded("Security").toString(), "wpa-psk rsn ccmp");
        // No group cipher: an explicit list would keep out a unit whose group cipher is another.
        EXPECT_EQ(recorded("Group").toString(), "(none)");
        EXPECT_EQ(recorded("Device").value<QDBusObjectPath>().path(), dev);
    }
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(NetworkManagerMock, ARefusedConnectIsLoggedWithTheErrorName)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(30);
    addR72(dev, "ap1", "R72-1", 70);
    // AddAndActivate2 records the request first, then raises with this error name.
    setRecorded("Refuse", QStringLiteral("org.freedesktop.NetworkManager.PermissionDenied"));
    makeClient();
    find();
    // The pass phrase is set to a value the log must not contain, and the exact log check below
    // shows it was left out.
    pass = QStringLiteral("never-shown");
    wifi->connectSSID("R72-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 5000));
    EXPECT_EQ(log, QStringList{"<INFO> Failed to connect to Wi-Fi (org.freedesktop.NetworkManager.PermissionDenied)"});
}

TEST_F(NetworkManagerMock, ConnectSuccessAndFailureAsTheDialogSeesThem)
{
    // Each round has its own bus. With Join false, AddAndActivate2 records the request but leaves
    // the device in state 30 with no access point.
    for (const bool joins : {true, false}) {
        SCOPED_TRACE(joins ? "joins" : "stays disconnected");
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(startNm());
        const QString dev = addDevice(30);
        addR72(dev, "ap1", "R72-1", 70);
        const QString ap2 = addR72(dev, "ap2", "R72-2", 40);
        setRecorded("Join", joins);
        log.clear();
        makeClient();
        QStringList notices;
        int hides = 0;
        dialog = std::make_unique<WifiDialogModel>(
            *wifi, WifiDialogHooks{[this](const QString &l) { log << l; }, [&](const QString &t) { notices << t; },
                                   [&] { ++hides; }, {}, {}, {}, {}});
        find();
        ASSERT_EQ(dialog->rows.size(), 2);
        // Row 1 is the second access point, R72-2, the one the messages below name.
        dialog->rowClicked(1);
        ASSERT_TRUE(dialog->connectEnabled);
        dialog->connectSelected();
        if (joins) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stateText == "Associating..."; }, 5000));
            EXPECT_EQ(dialog->connectCaption, "Connecting...");
            set(dev, DeviceIface, QStringLiteral("State"), 100u);
            ASSERT_TRUE(QTest::qWaitFor([&] { return hides == 1; }, 5000));
            EXPECT_EQ(dialog->stateText, "Connected to R72-2");
            EXPECT_EQ(log, (QStringList{"Connecting to R72-2...", "Connected to R72-2"}));
            EXPECT_TRUE(notices.isEmpty());
            EXPECT_EQ(dialog->rows[1].text, "R72-2 (Connected)");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 5000));
            EXPECT_EQ(notices, QStringList{"Could not connect to R72-2"});
            EXPECT_EQ(log, (QStringList{"Connecting to R72-2...", "Could not connect to R72-2"}));
            EXPECT_EQ(hides, 0);
        }
        EXPECT_FALSE(dialog->refreshTimer.isActive());
        Q_UNUSED(ap2);
        dialog.reset();
        wifi.reset();
        backend.reset();
    }
}

TEST_F(NetworkManagerMock, ASlowJoinRequestIsWaitedForBeforeTheAttemptIsJudged)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(30);
    addR72(dev, "ap1", "R72-1", 70);
    addR72(dev, "ap2", "R72-2", 40);
    // The join request is answered 1.8 s after it is sent, and only then does it move the device
    // on.
    answerLate(Manager, QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("AddAndActivateConnection2"), 1800);
    makeClient();
    QStringList notices;
    int hides = 0;
    dialog = std::make_unique<WifiDialogModel>(
        *wifi, WifiDialogHooks{[this](const QString &l) { log << l; }, [&](const QString &t) { notices << t; },
                               [&] { ++hides; }, {}, {}, {}, {}});
    find();
    dialog->rowClicked(1);
    dialog->connectSelected();
    // The 500 ms polls read a disconnected adapter while the request waits.
    QTest::qWait(1300);
    // After 1.3 s, less than the 1.8 s delay, no failure may have been shown, even though every
    // read so far saw a disconnected adapter.
    EXPECT_TRUE(notices.isEmpty()) << notices.join('|').toStdString();
    EXPECT_EQ(dialog->connectingTo, "R72-2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return callsOf(Manager, "AddAndActivateConnection2") == 1; }, 5000));
    // The late answer runs AddAndActivate2, which moves the device to state 40, shown as
    // Associating.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return link.radioState == RadioState::Associating && dialog->stateText == "Associating..."; }, 5000));
    set(dev, DeviceIface, QStringLiteral("State"), 100u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hides == 1; }, 5000));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(log, (QStringList{"Connecting to R72-2...", "Connected to R72-2"}));
}

// Link supervision's re-join after a silent minute, with NetworkManager slow to answer both
// the Disconnect and the join.
TEST_F(NetworkManagerMock, ARejoinLeavesJoinsOnceAndSaysConnectedOnlyWhenItIs)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(100);
    const QString ap = addR72(dev, "ap1", "R72-A", 70);
    set(dev, WirelessIface, QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(ap)));
    // Both the leave and the join answer 1.5 s late, so each can be seen while it is still
    // pending.
    answerLate(dev, DeviceIface, QStringLiteral("Disconnect"), 1500);
    answerLate(Manager, QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("AddAndActivateConnection2"), 1500);
    makeClient();
    dialog = std::make_unique<WifiDialogModel>(
        *wifi, WifiDialogHooks{[this](const QString &l) { log << l; }, {}, {}, {}, {}, {}, {}});
    find();
    ASSERT_EQ(wifi->connectedSSID(), "R72-A");
    wifi->rejoinAfterSilence(QString());
    // The announce timer's read while the Disconnect waits: the adapter is still on R72-A.
    wifi->findWifi(true);
    QTest::qWait(800);
    dialog->Update();
    EXPECT_EQ(wifi->connectTo, "R72-A");
    EXPECT_TRUE(log.filter("Connected to").isEmpty()) << log.join('|').toStdString();
    // No join may start while the adapter is still on R72-A and the Disconnect has not been
    // answered.
    EXPECT_FALSE(wifi->joinWantedNetwork());
    // Answered: read again, found free, joined once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.radioState == RadioState::Disconnected; }, 5000));
    EXPECT_EQ(callsOf(dev, "Disconnect"), 1);
    // Once the adapter is free, the wanted network is joined once. The four reads over the next
    // 1.2 s, well inside the join's 1.5 s delay, must not start another.
    EXPECT_TRUE(wifi->joinWantedNetwork());
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(300);
        wifi->findWifi(false);
        EXPECT_FALSE(wifi->joinWantedNetwork()) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return callsOf(Manager, "AddAndActivateConnection2") == 1; }, 5000));
    set(dev, DeviceIface, QStringLiteral("State"), 100u);
    set(dev, WirelessIface, QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(ap)));
    // Each try sends a new read, because nothing else reads the adapter here.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        wifi->findWifi(false);
        return wifi->connectTo.isEmpty();
    }, 5000));
    // Exactly one Connected line, and it is the last log line, with one join request sent in all.
    EXPECT_EQ(log.filter("Connected to").size(), 1);
    EXPECT_EQ(log.last(), "Connected to R72-A");
    EXPECT_EQ(callsOf(Manager, "AddAndActivateConnection2"), 1);
}

TEST_F(NetworkManagerMock, DisconnectLeavesTheNetwork)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(100);
    const QString ap = addR72(dev, "ap1", "R72-1", 70);
    set(dev, WirelessIface, QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(ap)));
    makeClient();
    find();
    EXPECT_EQ(wifi->connectedSSID(), "R72-1");
    wifi->disconnectWifi();
    // The Disconnect must have reached the mock before the next read, which then finds state 30
    // and no access point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus->calls(Nm, dev).filter("Disconnect").isEmpty(); }, 5000));
    find();
    EXPECT_EQ(link.radioState, RadioState::Disconnected);
    EXPECT_EQ(wifi->connectedSSID(), "");
}

// A NetworkManager that never answers: the event loop keeps turning, and the read ends as
// "Could not find Wi-Fi" after its timeout.
TEST_F(NetworkManagerMock, AServiceThatHangsNeverHoldsTheWindow)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(30);
    addR72(dev, "ap1", "R72-1", 70);
    makeClient();
    find();
    // Added after the first read so that one succeeds; from now on the object list is answered
    // only after 4 s.
    ASSERT_TRUE(bus->addMethod(Nm, Main, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                               QStringLiteral("GetManagedObjects"), QString(), QStringLiteral("a{oa{sa{sv}}}"),
                               QStringLiteral("import time\ntime.sleep(4)\nret = {}")));
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    // A 5 ms timer notes the longest gap between its ticks, which is the longest time the event
    // loop was held.
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    beat.start();
    // held times a single call from its start to its return.
    const auto held = [&](const std::function<void()> &call) {
        const qint64 t0 = clock.elapsed();
        call();
        return clock.elapsed() - t0;
    };
    qint64 longestCall = 0;
    longestCall = std::max(longestCall, held([&] { wifi->findWifi(true); }));
    longestCall = std::max(longestCall, held([&] { wifi->connectSSID("R72-1"); }));
    longestCall = std::max(longestCall, held([&] { wifi->disconnectWifi(); }));
    for (int i = 0; i < 5; ++i)
        longestCall = std::max(longestCall, held([&] { wifi->findWifi(false); }));
    // The 6 s wait leaves room beyond the mock's 4 s delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wifi->wifiMessage == "Could not find Wi-Fi"; }, 6000));
    // Far from the bus's 25 s or our 2 s time-outs: no call waits on the service (the figures are
    // bench/kavrel_bench_wifi's).
    EXPECT_LT(longestCall, 1000);
    EXPECT_LT(longest, 1000);
}

} // namespace

namespace {

// With 50 access points every read is answered and acted on; how long it takes is
// bench/kavrel_bench_wifi's to measure.
TEST_F(NetworkManagerMock, FindWifiWithFiftyAccessPoints)
{
    ASSERT_TRUE(startNm());
    const QString dev = addDevice(30);
    // The names run from R72-0 to R72-39. Each name below 10 comes from two points, i and i+40,
    // which share i % 5 because 40 is a multiple of 5. So a name drops out exactly when its number
    // is a multiple of 5: 8 of 40, leaving 32.
    for (int i = 0; i < 50; ++i)
        addAp(dev, QStringLiteral("ap%1").arg(i), QStringLiteral("R72-%1").arg(i % 40).toLatin1(), i * 2,
              1, 0, i % 5 ? 0x188 : 0x288);
    makeClient();
    // Five reads in a row, each of which must be answered and acted on within find's 5 s.
    for (int i = 0; i < 5; ++i)
        find();
    EXPECT_EQ(wifi->wifiNetworks.size(), 32); // 40 names, the 802.1X ones left out
}

} // namespace
