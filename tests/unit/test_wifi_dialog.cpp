/*
 * Tests WifiDialogModel through a real WifiClient over a RecordingWifi backend, with every dialog
 * hook writing into a field of the fixture. SetUp gives the client a refresh hook that calls
 * dialog.Update. Changing the backend's adapter reading and then calling findWifi therefore
 * updates the dialog's rows, labels and buttons in one synchronous step. Connection attempts are
 * advanced by hand through refreshTick and, when the backend holds requests, through
 * answerRequest, so each test decides when the adapter changes and when the join is answered.
 */
#include "Fakes.h"
#include "WifiDialogModel.h"
#include "WifiFakes.h"

#include <gtest/gtest.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {

// Adapter state codes fed to the fake backend; StateLineFollowsTheAdapter pins the label each one
// produces.
constexpr quint32 Disconnected = 30, Prepare = 40, NeedAuth = 60, Activated = 100, Deactivating = 110;

// Each test gets a fresh fixture, so recorded lists and counters start empty and the dialog has
// seen no findWifi call.
class WifiDialog : public ::testing::Test {
protected:
    RecordingWifi backend;
    DeviceStatus status;
    LinkView link;
    LogLines log;
    QStringList notices;
    int hides = 0;
    // One entry per hook call, holding the millisecond interval passed, so a test checks both the
    // call and its value.
    QList<int> announceRestarts, offerRestarts;
    int drops = 0;
    int others = 0;
    // Declared before dialog, which takes it in its initialiser; members are built in declaration
    // order, so moving this below dialog would hand the dialog an unbuilt client.
    WifiClient wifi{backend, status, link, log.fn(), [] { return QStringLiteral("pass"); }};
    // Hooks in order: log, notice, hide, announce restart, offer restart, drop, and a count of
    // others; each lambda only records the call.
    WifiDialogModel dialog{wifi,
                           {log.fn(), [this](const QString &t) { notices << t; }, [this] { ++hides; },
                            [this](int ms) { announceRestarts << ms; }, [this](int ms) { offerRestarts << ms; },
                            [this] { ++drops; }, [this] { return others; }}};

    // The second slot is the client's refresh callback; without it findWifi would change the
    // client but leave the dialog's rows and labels stale.
    void SetUp() override { wifi.setHooks({{}, [this] { dialog.Update(); }}); }

    // Replaces the backend's adapter state and access points, then calls findWifi so the SetUp
    // hook updates the dialog before the helper returns.
    void adapter(quint32 state, QList<AccessPointInfo> aps = {})
    {
        backend.adapter(state, std::move(aps));
        wifi.findWifi(false);
    }
    // Flattens each row to one comparable string of text, signal, tag and a trailing bold marker,
    // e.g. "R72-1 (Connected) 100% Connected bold".
    QStringList texts() const
    {
        QStringList out;
        for (const WifiRow &r : dialog.rows)
            out << r.text + " " + r.signalText + " " + r.tag + (r.bold ? " bold" : "");
        return out;
    }
};

TEST_F(WifiDialog, StartsAsTheDesignSays)
{
    EXPECT_EQ(dialog.messageText, "Could not find adapter");
    EXPECT_EQ(dialog.messageColour, (LabelColour{0x40, 0xB0, 0x40}));
    EXPECT_FALSE(dialog.connectEnabled);
    EXPECT_FALSE(dialog.disconnectEnabled);
    EXPECT_FALSE(dialog.refreshTimer.isActive());
    EXPECT_EQ(dialog.refreshTimer.interval(), 500);
}

// Only Activated in mode 2 enables Disconnect; Activated in mode 1 reads as ad-hoc, and 20, which
// is none of the named states, falls to the not-ready label.
TEST_F(WifiDialog, StateLineFollowsTheAdapter)
{
    const struct {
        quint32 state;
        quint32 mode;
        const char *label;
        bool disconnect;
    } rows[] = {
        {Activated, 2, "Connected to R72-1", true}, {Activated, 1, "Ad-hoc mode...", false},
        {Deactivating, 2, "Disconnecting...", false}, {Disconnected, 2, "Disconnected", false},
        {Prepare, 2, "Associating...", false},      {NeedAuth, 2, "Authenticating...", false},
        {20, 2, "Wi-Fi Not ready", false},
    };
    for (const auto &r : rows) {
        backend.adapter(r.state, {r72Ap("R72-1", 50, true)});
        // Set between backend.adapter and findWifi so this row's rescan reads this row's mode.
        backend.reading.deviceMode = r.mode;
        wifi.findWifi(false);
        EXPECT_EQ(dialog.stateText, r.label) << r.state;
        EXPECT_EQ(dialog.disconnectEnabled, r.disconnect) << r.state;
    }
}

// Grey falls as signal rises: the expected values fit 2 × (100 − signal), so 100% gives 0, 0%
// gives 200 and 57% gives 86.
TEST_F(WifiDialog, RowsShowSignalGreyAndTheConnectedNetworkInBold)
{
    adapter(Activated, {r72Ap("R72-1", 100, true), r72Ap("R72-2", 0), r72Ap("R72-3", 57)});
    EXPECT_EQ(texts(), (QStringList{"R72-1 (Connected) 100% Connected bold", "R72-2 0% OK", "R72-3 57% OK"}));
    EXPECT_EQ(dialog.rows[0].grey, 0);
    EXPECT_EQ(dialog.rows[1].grey, 200);
    EXPECT_EQ(dialog.rows[2].grey, 86);
    EXPECT_EQ(dialog.messageText, "Wi-Fi OK");
    EXPECT_EQ(dialog.messageColour, (LabelColour{0x20, 0xB0, 0x20}));
    // The connected row cannot be chosen for Connect.
    dialog.rowClicked(0);
    EXPECT_FALSE(dialog.connectEnabled);
    dialog.rowClicked(2);
    EXPECT_TRUE(dialog.connectEnabled);
}

// Selection follows the network, not the index: R72-2 at index 1 vanishes, so selected becomes -1;
// later R72-3 is chosen at index 1 and moves with its row to index 0 when R72-1 drops out.
TEST_F(WifiDialog, ANetworkThatDropsOutLosesItsRowAndTheSelection)
{
    adapter(Disconnected, {r72Ap("R72-1", 50), r72Ap("R72-2", 60), r72Ap("R72-3", 70)});
    dialog.rowClicked(1);
    ASSERT_TRUE(dialog.connectEnabled);
    adapter(Disconnected, {r72Ap("R72-1", 50), r72Ap("R72-3", 70)});
    EXPECT_EQ(texts(), (QStringList{"R72-1 50% OK", "R72-3 70% OK"}));
    EXPECT_EQ(dialog.selected, -1);
    EXPECT_FALSE(dialog.connectEnabled);
    dialog.rowClicked(1);
    adapter(Disconnected, {r72Ap("R72-3", 70)});
    EXPECT_EQ(dialog.selected, 0) << "the selection stays on its network";
}

// Disabling the adapter in software with a network still in range empties the list, shows the red
// message and marks the list invalid.
TEST_F(WifiDialog, AProblemEmptiesTheListInRed)
{
    adapter(Disconnected, {r72Ap("R72-1", 50)});
    backend.reading.softwareEnabled = false;
    wifi.findWifi(false);
    EXPECT_TRUE(dialog.rows.isEmpty());
    EXPECT_EQ(dialog.messageText, "Wi-Fi adapter disabled");
    EXPECT_EQ(dialog.messageColour, (LabelColour{0xE0, 0x40, 0x40}));
    EXPECT_FALSE(dialog.listValid);
}

// userClosed starts true to show that a successful join clears it. Connect asks the backend for
// the SSID, restarts the announce timer at 4000 ms, stops the client's scan timer and starts the
// refresh timer; Prepare keeps waiting, and Activated logs, hides once and resets button and
// timer.
TEST_F(WifiDialog, ConnectThatSucceedsIsLoggedAndHidesTheDialog)
{
    adapter(Disconnected, {r72Ap("R72-1", 50), r72Ap("R72-2", 60)});
    dialog.userClosed = true;
    dialog.rowClicked(1);
    dialog.connectSelected();
    EXPECT_EQ(dialog.connectCaption, "Connecting...");
    EXPECT_FALSE(dialog.connectEnabled);
    EXPECT_EQ(dialog.connectingTo, "R72-2");
    EXPECT_EQ(backend.connects, QList<QByteArray>{"R72-2"});
    EXPECT_EQ(announceRestarts, QList<int>{4000});
    EXPECT_FALSE(wifi.scanResultsTimer.isActive());
    EXPECT_TRUE(dialog.refreshTimer.isActive());
    // The adapter on its way: the button waits, the timer polls.
    backend.adapter(Prepare, {r72Ap("R72-1", 50), r72Ap("R72-2", 60, true)});
    dialog.refreshTick();
    EXPECT_EQ(dialog.stateText, "Associating...");
    EXPECT_EQ(dialog.connectCaption, "Connecting...");
    EXPECT_TRUE(dialog.refreshTimer.isActive());
    backend.adapter(Activated, {r72Ap("R72-1", 50), r72Ap("R72-2", 60, true)});
    dialog.refreshTick();
    EXPECT_EQ(log.lines, (QStringList{"Connecting to R72-2...", "Connected to R72-2"}));
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(dialog.userClosed);
    EXPECT_EQ(dialog.connectingTo, "");
    EXPECT_FALSE(dialog.refreshTimer.isActive());
    EXPECT_EQ(dialog.connectCaption, "Connect");
}

// The first refreshTick that still finds the adapter Disconnected ends the attempt with one notice
// and one log line; the second tick must not repeat them.
TEST_F(WifiDialog, AnAdapterStillDisconnectedAtTheFirstPollIsAFailedAttemptToldOnce)
{
    adapter(Disconnected, {r72Ap("R72-1", 50)});
    dialog.rowClicked(0);
    dialog.connectSelected();
    dialog.refreshTick();
    dialog.refreshTick();
    EXPECT_EQ(notices, QStringList{"Could not connect to R72-1"});
    EXPECT_EQ(log.lines.filter("Could not connect to R72-1").size(), 1);
    EXPECT_EQ(dialog.connectingTo, "");
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(dialog.connectEnabled) << "the row is still selected";
}

// NetworkManager may take seconds to answer AddAndActivateConnection2 (it asks for
// authorisation first); the adapter stays disconnected until then.
TEST_F(WifiDialog, AnAttemptIsJudgedOnlyAfterTheJoinRequestWasAnswered)
{
    // holdRequests keeps the join pending: two ticks over a Disconnected adapter raise no failure
    // and the line reads Associating; answering alone changes nothing, and the next tick over
    // Activated completes the join.
    adapter(Disconnected, {r72Ap("R72-1", 50), r72Ap("R72-2", 60)});
    backend.holdRequests = true;
    dialog.rowClicked(1);
    dialog.connectSelected();
    dialog.refreshTick();
    dialog.refreshTick();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(dialog.connectingTo, "R72-2");
    EXPECT_EQ(dialog.stateText, "Associating...");
    EXPECT_EQ(dialog.connectCaption, "Connecting...");
    EXPECT_TRUE(dialog.refreshTimer.isActive());

    backend.adapter(Prepare, {r72Ap("R72-1", 50), r72Ap("R72-2", 60, true)});
    backend.answerRequest();
    EXPECT_EQ(dialog.stateText, "Associating...");
    backend.adapter(Activated, {r72Ap("R72-1", 50), r72Ap("R72-2", 60, true)});
    dialog.refreshTick();
    EXPECT_EQ(log.lines, (QStringList{"Connecting to R72-2...", "Connected to R72-2"}));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(dialog.stateText, "Connected to R72-2");
}

TEST_F(WifiDialog, ARefusedJoinIsAFailedAttemptOnceAnswered)
{
    // The refusal stays pending through a tick; answerRequest then delivers the error, which the
    // INFO line names, followed by one notice and a stopped refresh timer.
    adapter(Disconnected, {r72Ap("R72-1", 50)});
    backend.holdRequests = true;
    backend.connectError = "org.freedesktop.NetworkManager.PermissionDenied";
    dialog.rowClicked(0);
    dialog.connectSelected();
    dialog.refreshTick();
    EXPECT_TRUE(notices.isEmpty());
    backend.answerRequest();
    EXPECT_EQ(notices, QStringList{"Could not connect to R72-1"});
    EXPECT_EQ(log.lines, (QStringList{"Connecting to R72-1...",
                                      "<INFO> Failed to connect to Wi-Fi (org.freedesktop.NetworkManager.PermissionDenied)",
                                      "Could not connect to R72-1"}));
    EXPECT_FALSE(dialog.refreshTimer.isActive());
}

TEST_F(WifiDialog, DisconnectDropsTheLinkAndLeavesTheNetwork)
{
    // connectingTo is preset to "x" and wifi.connectTo to the network so the test sees both
    // cleared by the disconnect.
    adapter(Activated, {r72Ap("R72-1", 50, true)});
    wifi.connectTo = "R72-1";
    dialog.connectingTo = "x";
    dialog.disconnectClicked();
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(backend.disconnects, 1);
    EXPECT_EQ(wifi.connectTo, "");
    EXPECT_EQ(dialog.connectingTo, "");
    EXPECT_EQ(log.lines.last(), "Disconnecting Wi-Fi");
    EXPECT_TRUE(dialog.refreshTimer.isActive());
    EXPECT_FALSE(dialog.disconnectEnabled);
}

TEST_F(WifiDialog, EnterOnTheConnectedRowAsksForTheNetworkNotTheRowText)
{
    // The connected row's text carries the "(Connected)" suffix, yet the backend must receive the
    // bare SSID.
    adapter(Activated, {r72Ap("R72-1", 50, true)});
    dialog.rowClicked(0);
    dialog.connectSelected();
    EXPECT_EQ(backend.connects, QList<QByteArray>{"R72-1"});
}

TEST_F(WifiDialog, CloseStopsTheOfferUntilAJoinFromTheDialogSucceeds)
{
    // shouldOffer is true only with active set and visible clear. closeClicked sets userClosed,
    // clears the selection and restarts the offer timer at 10000 ms; a join from the dialog that
    // reaches Activated clears userClosed, so the offer returns once the adapter is Disconnected
    // again.
    adapter(Disconnected, {r72Ap("R72-1", 50)});
    const struct {
        bool active, visible;
        bool offer;
    } rows[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto &r : rows)
        EXPECT_EQ(dialog.shouldOffer(r.active, r.visible), r.offer);
    dialog.rowClicked(0);
    dialog.closeClicked();
    EXPECT_TRUE(dialog.userClosed);
    EXPECT_EQ(dialog.selected, -1);
    EXPECT_EQ(offerRestarts, QList<int>{10000});
    EXPECT_FALSE(dialog.shouldOffer(true, false));
    dialog.rowClicked(0);
    dialog.connectSelected();
    adapter(Activated, {r72Ap("R72-1", 50, true)});
    EXPECT_FALSE(dialog.userClosed);
    adapter(Disconnected, {r72Ap("R72-1", 50)});
    EXPECT_TRUE(dialog.shouldOffer(true, false));
    // No network in reach, or the adapter busy: no offer.
    adapter(Disconnected, {});
    EXPECT_FALSE(dialog.shouldOffer(true, false));
    adapter(Prepare, {r72Ap("R72-1", 50)});
    EXPECT_FALSE(dialog.shouldOffer(true, false));
}

} // namespace
