/*
 * Tests WifiClient against RecordingWifi, a recording fake of the NetworkManager service. Each
 * test sets the adapter state and access points the backend will report, then calls findWifi,
 * connectSSID or the service hooks. It checks the networks listed, the message shown, the reads,
 * scans and connects issued, and the R72 link fields shared through DeviceStatus and LinkView.
 * Reads and requests can be held and answered later, so the tests can show that only answers to
 * reads sent after a request are used. WifiSupervision adds a Poller on a fake clock, which leaves
 * and rejoins the network after a minute of silence.
 */
#include "FakeTransport.h"
#include "Fakes.h"
#include "Lamps.h"
#include "Poller.h"
#include "Settings.h"
#include "WifiClient.h"
#include "WifiDialogModel.h"
#include "WifiFakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {

// Raw device states passed to backend.adapter; the first test shows which adapter state each one
// maps to.
constexpr quint32 Disconnected = 30, Prepare = 40, NeedAuth = 60, Activated = 100;

TEST(WifiStates, NetworkManagerDeviceStatesMapOntoTheAdapterStates)
{
    const struct {
        quint32 nm, mode;
        RadioState radio;
    } rows[] = {
        {0, 2, RadioState::NotReady},        {10, 2, RadioState::NotReady},      {20, 2, RadioState::NotReady},
        {30, 2, RadioState::Disconnected},   {40, 2, RadioState::Associating},   {50, 2, RadioState::Associating},
        {60, 2, RadioState::Authenticating}, {70, 2, RadioState::Authenticating}, {80, 2, RadioState::Authenticating},
        {90, 2, RadioState::Authenticating}, {100, 2, RadioState::Connected},     {100, 1, RadioState::AdHoc},
        {110, 2, RadioState::Disconnecting}, {120, 2, RadioState::Disconnected},
    };
    for (const auto &r : rows)
        EXPECT_EQ(radioStateFor(r.nm, r.mode), r.radio) << r.nm << " mode " << r.mode;
}

TEST(WifiFilter, OnlyWpa2PersonalInfrastructureNetworksAreListed)
{
    // The rows show which networks are listed: those in mode 2 with the privacy bit set and
    // WPA2-Personal support, including mixed WPA/WPA2 and WPA2/WPA3 transition networks. Open,
    // WEP, WPA1-only, enterprise, SAE-only and ad-hoc networks are dropped.
    const struct {
        const char *name;
        quint32 mode, flags, wpa, rsn;
        bool listed;
    } rows[] = {
        {"open", 2, 0, 0, 0, false},
        {"WEP", 2, 1, 0, 0, false},
        {"WPA1-Personal", 2, 1, 0x144, 0, false},
        {"WPA2-Personal", 2, 1, 0, 0x188, true},
        {"WPA/WPA2-Personal mixed", 2, 1, 0x144, 0x18c, true},
        {"WPA2-Enterprise", 2, 1, 0, 0x288, false},
        {"WPA3-Enterprise", 2, 1, 0, 0x1288, false},
        {"WPA2-Personal and Enterprise", 2, 1, 0, 0x388, false},
        {"WPA3-Personal only (SAE)", 2, 1, 0, 0x488, false},
        {"WPA2/WPA3-Personal transition", 2, 1, 0, 0x588, true},
        {"WPA2-Personal ad-hoc", 1, 1, 0, 0x188, false},
        {"WPA2-Personal without privacy bit", 2, 0, 0, 0x188, false},
    };
    for (const auto &r : rows) {
        AccessPointInfo ap;
        ap.mode = r.mode;
        ap.flags = r.flags;
        ap.wpaFlags = r.wpa;
        ap.rsnFlags = r.rsn;
        EXPECT_EQ(looksLikeR72(ap), r.listed) << r.name;
    }
}

TEST(WifiSsid, BytesBecomeOneCharacterEachAndAZeroByteEndsTheName)
{
    const QByteArray thirtyTwo(32, 'A');
    const struct {
        QByteArray bytes;
        QString text;
    } rows[] = {
        {"R72-0042", "R72-0042"},
        {thirtyTwo, QString(32, 'A')},
        {QByteArray("R72\0tail", 8), "R72"},
        {QByteArray("\xe9t\xe9", 3), QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
        {QByteArray("\xc3\xa9", 2), QString::fromLatin1("\xc3\xa9")}, // UTF-8 is not decoded
        {QByteArray(), QString()},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ssidText(r.bytes), r.text) << r.bytes.toHex().constData();
}

class Wifi : public ::testing::Test {
protected:
    RecordingWifi backend;
    DeviceStatus status;
    LinkView link;
    LogLines log;
    int statusRedraws = 0;
    int dialogUpdates = 0;
    // The pass phrase holds quoting and markup characters, so the connect test can see it reach
    // the backend unchanged; the two hooks count status redraws and dialog updates.
    QString pass = QStringLiteral("s3cret&<\"'>");
    WifiClient wifi{backend, status, link, log.fn(), [this] { return pass; },
                    WifiHooks{[this] { ++statusRedraws; }, [this] { ++dialogUpdates; }}};

    void contact()
    {
        // Marks the R72 link as up with a sighting countdown of 6, so a test can tell whether the
        // client dropped it.
        status.connected = true;
        link.sightedCountdown = 6;
    }
};

TEST_F(Wifi, StartsInitializingAndAnAbsentServiceIsToldOnce)
{
    EXPECT_EQ(wifi.wifiMessage, "Initializing...");
    // An absent service is logged once with the D-Bus error name. After that, findWifi issues no
    // read or scan, updates the dialog once and leaves the link as it was.
    backend.present = false;
    wifi.open();
    EXPECT_EQ(log.lines, QStringList{"<INFO> Could not connect to Wi-Fi adapter (org.freedesktop.DBus.Error.ServiceUnknown)"});
    EXPECT_EQ(wifi.wifiMessage, "Could not open Wi-Fi");
    contact();
    wifi.findWifi(true);
    EXPECT_EQ(backend.reads, 0);
    EXPECT_EQ(backend.scans, 0);
    EXPECT_EQ(dialogUpdates, 1);
    EXPECT_TRUE(status.connected) << "no handle: the link is left alone";
}

TEST_F(Wifi, EachStepThatFailsIsWordedAsTheAdapterWouldSayIt)
{
    // Each row breaks one step of a read. Failures up to finding the adapter leave the link and
    // the old list alone, while from the switch query on, the R72 link is dropped.
    const struct {
        const char *name;
        std::function<void(WifiReading &)> change;
        QString message;
        bool listRebuilt;
        bool scanned;
        bool linkLost;
    } rows[] = {
        {"all read", [](WifiReading &) {}, "", true, true, false},
        {"devices not read", [](WifiReading &r) { r.enumerated = false; }, "Could not find Wi-Fi", false, false, false},
        {"no adapter", [](WifiReading &r) { r.adapterCount = 0; }, "No Wi-Fi adapters", false, false, false},
        {"switches not read", [](WifiReading &r) { r.radioQueried = false; }, "Could not query Wi-Fi", false, false, true},
        {"software switch off", [](WifiReading &r) { r.softwareEnabled = false; r.deviceState = 20; },
         "Wi-Fi adapter disabled", false, false, true},
        {"hardware switch off", [](WifiReading &r) { r.hardwareEnabled = false; r.deviceState = 20; },
         "Wi-Fi adapter disabled", false, false, true},
        {"access points not read", [](WifiReading &r) { r.listed = false; }, "Could not search Wi-Fi", true, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        RecordingWifi b;
        DeviceStatus s;
        LinkView l;
        LogLines lines;
        WifiClient w{b, s, l, lines.fn(), [] { return QString(); }};
        // First a good read, connected to the unit's network.
        b.adapter(Activated, {r72Ap("R72-1", 80, true), r72Ap("R72-2", 40)});
        w.findWifi(false);
        ASSERT_EQ(w.wifiNetworks.size(), 2);
        ASSERT_EQ(w.connectedSSID(), "R72-1");
        s.connected = true;
        const int scans = b.scans;
        r.change(b.reading);
        // Removing R72-2 makes a rebuilt list show: one row when the read succeeds, none when the
        // access points could not be read, and the old two rows when no rebuild happened.
        b.reading.accessPoints.removeLast();
        w.findWifi(true);
        EXPECT_EQ(w.wifiMessage, r.message);
        EXPECT_EQ(w.wifiNetworks.size(), r.listRebuilt ? (r.message.isEmpty() ? 1 : 0) : 2);
        EXPECT_EQ(b.scans - scans, r.scanned ? 1 : 0);
        EXPECT_EQ(s.connected, !r.linkLost);
    }
}

TEST_F(Wifi, DuplicateNamesGiveOneRowWithTheLaterSignalConnectedIfEitherIs)
{
    // R72-7 appears twice and gives one row at its first position, with the later signal 70,
    // marked connected because the first copy is; the open network fails the filter and is not
    // listed.
    backend.adapter(Activated, {r72Ap("R72-7", 30, true), r72Ap("Other", 90), r72Ap("R72-7", 70)});
    AccessPointInfo open = r72Ap("Open", 99);
    open.flags = 0;
    open.rsnFlags = 0;
    backend.reading.accessPoints << open;
    wifi.findWifi(false);
    ASSERT_EQ(wifi.wifiNetworks.size(), 2);
    EXPECT_EQ(wifi.wifiNetworks[0].ssid, "R72-7");
    EXPECT_EQ(wifi.wifiNetworks[0].signal, 70);
    EXPECT_TRUE(wifi.wifiNetworks[0].isConnected);
    EXPECT_EQ(wifi.wifiNetworks[1].ssid, "Other");
    EXPECT_FALSE(wifi.wifiNetworks[1].isConnected);
    EXPECT_EQ(link.connectedSSID, "R72-7");
    EXPECT_EQ(link.radioState, RadioState::Connected);
}

TEST_F(Wifi, AnAccessPointOnTheWayIsNotYetConnected)
{
    // State 60 is still authenticating, so the access point marked active is not shown as
    // connected and no SSID is recorded for the link.
    backend.adapter(NeedAuth, {r72Ap("R72-7", 30, true)});
    wifi.findWifi(false);
    EXPECT_FALSE(wifi.wifiNetworks[0].isConnected);
    EXPECT_EQ(link.connectedSSID, "");
    EXPECT_EQ(link.radioState, RadioState::Authenticating);
}

TEST_F(Wifi, ScanOnTheFirstCallAndWhenAskedAndTheResultsAreReadOnlyAfterAnAcceptedRequest)
{
    backend.adapter(Disconnected);
    // The first findWifi scans even when not asked and starts a 4-second timer. The timer's tick
    // makes the second read and stops the timer. A scan the backend refuses starts no timer.
    wifi.findWifi(false);
    EXPECT_EQ(backend.scans, 1);
    EXPECT_TRUE(wifi.firstScanDone);
    EXPECT_TRUE(wifi.scanResultsTimer.isActive());
    EXPECT_EQ(wifi.scanResultsTimer.interval(), 4000);
    wifi.scanResultsTick();
    EXPECT_FALSE(wifi.scanResultsTimer.isActive());
    EXPECT_EQ(backend.scans, 1) << "findWifi(False) after the first scan does not scan";
    EXPECT_EQ(backend.reads, 2);
    backend.scanAccepted = false;
    wifi.findWifi(true);
    EXPECT_EQ(backend.scans, 2);
    EXPECT_FALSE(wifi.scanResultsTimer.isActive());
}

TEST_F(Wifi, CallsDuringOneReadShareItsAnswerAndAScanWishIsKept)
{
    backend.adapter(Disconnected);
    wifi.findWifi(false); // first scan done
    // With reads held, the next three calls start no further read (2 in all: the first call's read
    // and the held one), but the scan wished by findWifi(true) is kept and sent once the held read
    // is answered.
    backend.holdReads = true;
    wifi.findWifi(false);
    wifi.findWifi(true);
    wifi.findWifi(false);
    EXPECT_EQ(backend.reads, 2);
    const int scans = backend.scans;
    backend.answerRead();
    EXPECT_EQ(backend.scans, scans + 1);
    EXPECT_FALSE(wifi.reading());
}

TEST_F(Wifi, TheLinkIsLostWhenTheNetworkChangesOrTheAdapterIsNotConnected)
{
    const struct {
        const char *name;
        quint32 state;
        QByteArray ssid;
        bool lost;
    } rows[] = {
        {"same network", Activated, "R72-1", false},
        {"another network", Activated, "R72-2", true},
        {"disconnected", Disconnected, "R72-1", true},
        {"associating", Prepare, "R72-1", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from R72-1 connected with the link marked up, then reads the row's state
        // and network.
        backend.adapter(Activated, {r72Ap("R72-1", 50, true)});
        wifi.findWifi(false);
        contact();
        statusRedraws = 0;
        backend.adapter(r.state, {r72Ap(r.ssid, 50, true)});
        wifi.findWifi(false);
        // A lost link means the status is disconnected, the countdown is zeroed and there is one
        // redraw; previousSSID still names R72-1 in every row.
        EXPECT_EQ(!status.connected, r.lost);
        EXPECT_EQ(link.sightedCountdown == 0, r.lost);
        EXPECT_EQ(statusRedraws, r.lost ? 1 : 0);
        EXPECT_EQ(wifi.previousSSID, "R72-1");
    }
}

TEST_F(Wifi, ConnectCarriesThePassPhraseAndARefusalIsLoggedByItsErrorNameOnly)
{
    backend.adapter(Disconnected);
    wifi.findWifi(false);
    // A Latin-1 name goes to the backend as its single bytes, the same mapping ssidText uses to
    // read names back.
    wifi.connectSSID(QString::fromLatin1("R72-\xe9"));
    EXPECT_EQ(backend.connects, QList<QByteArray>{QByteArray("R72-\xe9")});
    EXPECT_EQ(backend.passphrases, QStringList{pass});
    EXPECT_TRUE(log.lines.isEmpty());
    // A refused connect is logged by its error name, and the loop checks that no log line contains
    // the pass phrase.
    backend.connectError = "org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty";
    wifi.connectSSID("R72-1");
    EXPECT_EQ(log.lines, QStringList{"<INFO> Failed to connect to Wi-Fi "
                                     "(org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty)"});
    for (const QString &l : log.lines)
        EXPECT_FALSE(l.contains(pass));
}

TEST_F(Wifi, AReadSentBeforeAConnectIsNotUsedToJudgeIt)
{
    backend.adapter(Disconnected, {r72Ap("R72-1", 50)});
    wifi.findWifi(false);
    backend.holdReads = true;
    // The held read was sent before the connect, so its answer, showing the old adapter, must not
    // update the dialog; the connect causes a fresh read, and only that one counts.
    wifi.findWifi(false);
    wifi.connectSSID("R72-1");
    const int updates = dialogUpdates;
    backend.answerRead(); // the adapter as it was before the request
    EXPECT_EQ(dialogUpdates, updates);
    ASSERT_EQ(backend.heldReads.size(), 1u);
    backend.adapter(Prepare, {r72Ap("R72-1", 50, true)});
    backend.answerRead();
    EXPECT_EQ(link.radioState, RadioState::Associating);
    EXPECT_EQ(dialogUpdates, updates + 1);
}

TEST_F(Wifi, HiddenNetworksAreNeitherListedNorOfferedNorAskedFor)
{
    // An empty SSID and one of eight zero bytes both read as empty names, since a zero byte ends
    // the name.
    const QByteArray hidden[] = {QByteArray(), QByteArray(8, '\0')};
    backend.adapter(Disconnected, {r72Ap(hidden[0], 90), r72Ap("R72-1", 50), r72Ap(hidden[1], 80)});
    wifi.findWifi(false);
    ASSERT_EQ(wifi.wifiNetworks.size(), 1);
    EXPECT_EQ(wifi.wifiNetworks[0].ssid, "R72-1");
    // Only hidden networks in reach: nothing to offer.
    WifiDialogModel dialog(wifi, {});
    backend.adapter(Disconnected, {r72Ap(hidden[0], 90), r72Ap(hidden[1], 80)});
    wifi.findWifi(false);
    EXPECT_TRUE(wifi.wifiNetworks.isEmpty());
    EXPECT_FALSE(dialog.shouldOffer(true, false));
    // An empty name issues no connect, and with connectTo empty, joinWantedNetwork returns false.
    wifi.connectSSID(QString());
    wifi.connectTo.clear();
    EXPECT_FALSE(wifi.joinWantedNetwork());
    EXPECT_TRUE(backend.connects.isEmpty());
}

// Serial mode: the Wi-Fi service restarting (or anything it does) must not touch the R72 link.
TEST_F(Wifi, APassiveClientLeavesTheLinkAloneWhenTheServiceComesBack)
{
    backend.adapter(Disconnected, {r72Ap("R72-1", 50)});
    wifi.open();
    // While passive, the service leaving and returning and a late findWifi(true) cause no read,
    // scan, link change, redraw or log line. joinWantedNetwork also refuses, even with a wanted
    // network and a free adapter.
    wifi.setPassive(true);
    contact();
    backend.serviceChanged(false);
    backend.serviceChanged(true);
    wifi.findWifi(true); // a late scanResultsTimer or dialog tick
    EXPECT_EQ(backend.reads, 0);
    EXPECT_EQ(backend.scans, 0);
    EXPECT_TRUE(status.connected);
    EXPECT_EQ(link.sightedCountdown, 6);
    EXPECT_EQ(statusRedraws, 0);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('|').toStdString();
    link.radioState = RadioState::Disconnected;
    wifi.connectTo = "R72-1";
    EXPECT_FALSE(wifi.joinWantedNetwork());
    EXPECT_TRUE(backend.connects.isEmpty());
    // The IP link in use again: read and scan as before.
    wifi.setPassive(false);
    // No scan has happened yet, so leaving passive mode makes this call both read and scan.
    wifi.findWifi(true);
    EXPECT_EQ(backend.reads, 1);
    EXPECT_EQ(backend.scans, 1);
    EXPECT_EQ(wifi.wifiMessage, "");
}

TEST_F(Wifi, DisconnectOnlyWhenAnAdapterWasFound)
{
    // No adapter has been read yet, so disconnectWifi sends nothing.
    wifi.disconnectWifi();
    EXPECT_EQ(backend.disconnects, 0);
    backend.adapter(Activated);
    wifi.findWifi(false);
    wifi.disconnectWifi();
    EXPECT_EQ(backend.disconnects, 1);
}

TEST_F(Wifi, AServiceThatGoesAndComesBackIsReadAgain)
{
    wifi.open();
    backend.adapter(Activated, {r72Ap("R72-1", 50, true)});
    // Losing the service sets the failure message, and findWifi reads nothing while the service is
    // absent. Its return triggers one read, which clears the message and restores the connected
    // network.
    backend.serviceChanged(false);
    EXPECT_EQ(wifi.wifiMessage, "Could not open Wi-Fi");
    backend.present = false;
    wifi.findWifi(true);
    EXPECT_EQ(backend.reads, 0);
    backend.present = true;
    backend.serviceChanged(true);
    EXPECT_EQ(backend.reads, 1);
    EXPECT_EQ(wifi.wifiMessage, "");
    EXPECT_EQ(wifi.connectedSSID(), "R72-1");
}

// A minute of silence on Wi-Fi: the network is left and joined again once the adapter is
// free, all on the fake clock through link supervision.
class WifiSupervision : public Wifi {
protected:
    QTemporaryDir dir;
    Settings settings{dir.path() + "/Kavrel R72.ini", log.fn()};
    MessagingState messaging;
    FakeTransport transport;
    Lamps lamps;
    FakeClock clock;
    QString dialogConnectingTo;
    // The third hook lets the poller join the wanted network; the fourth starts a rejoin after
    // silence and passes the network the dialog is joining, if any.
    Poller poller{status, messaging, link, transport, lamps, settings, clock, log.fn(),
                  PollerHooks{{}, {}, [this] { return wifi.joinWantedNetwork(); },
                              [this] { wifi.rejoinAfterSilence(dialogConnectingTo); }}};

    void seconds(int n)
    {
        // Five 200 ms ticks per second of fake time.
        for (int i = 0; i < n * 5; ++i) {
            clock.t = clock.t.addMSecs(200);
            poller.tick();
        }
    }
};

TEST_F(WifiSupervision, AMinuteOfSilenceLeavesTheNetworkAndJoinsItAgain)
{
    // With a non-serial transport, 59 silent seconds disconnect nothing. Two more give one UDP
    // re-initialization, one re-connect line and one disconnect, and the network is kept in
    // connectTo.
    transport.serial = false;
    backend.adapter(Activated, {r72Ap("R72-9", 60, true)});
    wifi.findWifi(false);
    seconds(59);
    EXPECT_EQ(backend.disconnects, 0);
    seconds(2);
    EXPECT_EQ(log.lines.filter("Re-initializing UDP port").size(), 1);
    EXPECT_EQ(log.lines.filter("<INFO> Re-connecting to Wi-Fi").size(), 1);
    EXPECT_EQ(backend.disconnects, 1);
    EXPECT_EQ(wifi.connectTo, "R72-9");
    EXPECT_TRUE(backend.connects.isEmpty()) << "still connected: nothing to join yet";
    // Only after a read shows the adapter disconnected does the next second of ticks join, and the
    // poll count starts again from 0.
    backend.adapter(Disconnected, {r72Ap("R72-9", 60)});
    wifi.findWifi(false);
    seconds(1);
    EXPECT_EQ(backend.connects, QList<QByteArray>{"R72-9"});
    EXPECT_EQ(status.pollCount, 0) << "the join starts the count again";
    // Joined: the dialog's Update ends the wish.
    WifiDialogModel dialog(wifi, {log.fn(), {}, {}, {}, {}, {}, {}});
    backend.adapter(Activated, {r72Ap("R72-9", 60, true)});
    wifi.findWifi(false);
    // Once a read shows the network active, the dialog's Update clears connectTo and logs the
    // connection.
    dialog.Update();
    EXPECT_EQ(wifi.connectTo, "");
    EXPECT_EQ(log.lines.last(), "Connected to R72-9");
}

// NetworkManager changes the adapter only once it answers a request (it may first ask for
// authorisation), and answers reads meanwhile with the adapter as it was.
TEST_F(WifiSupervision, ARejoinIsJudgedOnlyByReadsSentAfterTheRequestsWereAnswered)
{
    transport.serial = false;
    WifiDialogModel dialog(wifi, {log.fn(), {}, {}, {}, {}, {}, {}});
    wifi.setHooks({{}, [&] { dialog.Update(); }});
    backend.adapter(Activated, {r72Ap("R72-A", 60, true)});
    wifi.findWifi(false);
    // Requests and reads are held, and a poll count of 59 puts the silence limit inside the next
    // second of ticks.
    backend.holdRequests = true;
    backend.holdReads = true;
    status.pollCount = 59;
    seconds(1);
    ASSERT_EQ(backend.disconnects, 1);
    // This read was answered before the disconnect request, so it still shows the network active.
    // The dialog shows Disconnecting with its button disabled, and no join may start.
    wifi.findWifi(true); // the announce timer's read, answered before the Disconnect
    backend.answerRead();
    dialog.Update();
    EXPECT_EQ(wifi.connectTo, "R72-A");
    EXPECT_EQ(dialog.stateText, "Disconnecting...");
    EXPECT_FALSE(dialog.disconnectEnabled);
    seconds(3);
    EXPECT_TRUE(backend.connects.isEmpty());

    backend.adapter(Disconnected, {r72Ap("R72-A", 60)});
    // Answering the disconnect sends a fresh read; its answer shows the adapter free, and the join
    // goes out a second later.
    backend.answerRequest();
    ASSERT_EQ(backend.heldReads.size(), 1u) << "read again once answered";
    backend.answerRead();
    EXPECT_EQ(dialog.stateText, "Disconnected");
    seconds(1);
    EXPECT_EQ(backend.connects, QList<QByteArray>{"R72-A"});
    // The join waits for authorisation: a read meanwhile still shows the adapter free.
    wifi.findWifi(true);
    backend.answerRead();
    seconds(5);
    EXPECT_EQ(backend.connects.size(), 1);
    EXPECT_EQ(dialog.stateText, "Associating...");

    backend.adapter(Activated, {r72Ap("R72-A", 60, true)});
    // Answering the join and then the read shows the connection, clears connectTo and logs
    // Connected once.
    backend.answerRequest();
    backend.answerRead();
    EXPECT_EQ(dialog.stateText, "Connected to R72-A");
    EXPECT_EQ(wifi.connectTo, "");
    EXPECT_EQ(log.lines.filter("Connected to").size(), 1);
    EXPECT_EQ(log.lines.last(), "Connected to R72-A");
}

TEST_F(WifiSupervision, OneJoinRequestThenAFreshReadBeforeAnother)
{
    transport.serial = false;
    backend.adapter(Disconnected, {r72Ap("R72-A", 60)});
    wifi.findWifi(false);
    // The adapter is free and a network is wanted, so within the announce timer's 10 seconds one
    // join goes out; the radio shows Associating until a read says otherwise.
    wifi.connectTo = "R72-A";
    seconds(10); // the announce timer reads every 10 seconds
    EXPECT_EQ(backend.connects, QList<QByteArray>{"R72-A"});
    EXPECT_EQ(link.radioState, RadioState::Associating) << "joining until a read says otherwise";
    // The attempt failed: the adapter is free again, and one more request goes out.
    wifi.findWifi(true);
    seconds(3);
    EXPECT_EQ(backend.connects.size(), 2);
}

TEST_F(WifiSupervision, NoRejoinWhileTheDialogIsJoiningOrTheAdapterIsNotConnected)
{
    transport.serial = false;
    // Two cases that must not rejoin: the adapter connected while the dialog joins another
    // network, and the adapter disconnected with the dialog idle. In both, the silence limit
    // passes with no disconnect and no wanted network.
    for (const auto &[state, connecting] : {std::pair{Activated, QString("R72-1")}, std::pair{Disconnected, QString()}}) {
        backend.adapter(state, {r72Ap("R72-9", 60, state == Activated)});
        wifi.findWifi(false);
        dialogConnectingTo = connecting;
        status.pollCount = 59;
        seconds(1);
        EXPECT_EQ(backend.disconnects, 0);
        EXPECT_EQ(wifi.connectTo, "");
    }
}

} // namespace
