/*
 * Keeps the Wi-Fi dialog's visible state in plain fields and recomputes it from the client. Update
 * reads the radio state, the connected name and the scan list, rebuilds the rows in place, fixes
 * the selection and the button states, then emits changed so the view can redraw. The user actions
 * change those fields and emit changed; Connect and Disconnect also ask the client to act and
 * start the 500 ms refresh timer, whose ticks ask the client to look for networks. Update stops
 * that timer once the radio settles in Connected, AdHoc or Disconnected. Every hook is checked
 * before it is called, so any of them may be left empty.
 */
#include "WifiDialogModel.h"

namespace kavrel {

namespace {

// Caption for each state except Connected, which Update words itself with the network name;
// NotReady and Connected both fall out of the switch to the "not ready" text.
QString radioStateText(RadioState state)
{
    switch (state) {
    case RadioState::AdHoc: return QStringLiteral("Ad-hoc mode...");
    case RadioState::Disconnecting: return QStringLiteral("Disconnecting...");
    case RadioState::Disconnected: return QStringLiteral("Disconnected");
    case RadioState::Associating: return QStringLiteral("Associating...");
    case RadioState::Discovering: return QStringLiteral("Discovering...");
    case RadioState::Authenticating: return QStringLiteral("Authenticating...");
    case RadioState::NotReady:
    case RadioState::Connected: break;
    }
    return QStringLiteral("Wi-Fi Not ready");
}

// Suffix on the row of the network the scan marks as connected; Update matches rows against the
// bare name and the name plus this suffix, so a row keeps its place when its connected flag flips.
const QString Connected = QStringLiteral(" (Connected)");

} // namespace

WifiDialogModel::WifiDialogModel(WifiClient &wifi, WifiDialogHooks hooks, QObject *parent)
    : QObject(parent), m_wifi(wifi), m_hooks(std::move(hooks))
{
    refreshTimer.setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer.setInterval(500);
    // Each timeout asks the client for a new search through refreshTick.
    connect(&refreshTimer, &QTimer::timeout, this, &WifiDialogModel::refreshTick);
}

void WifiDialogModel::log(const QString &line)
{
    if (m_hooks.log)
        m_hooks.log(line);
}

void WifiDialogModel::restartRefresh()
{
    // Starting a running timer restarts its countdown, so each Connect or Disconnect pushes the
    // next tick a full 500 ms away.
    refreshTimer.start(500);
}

void WifiDialogModel::Update()
{
    const RadioState radio = m_wifi.radioState();
    const QString &ssid = m_wifi.connectedSSID();
    // hideNow and failedTo put off the hide and notice hooks until after changed, so the view
    // already shows the new state when a modal notice opens or the dialog hides.
    bool hideNow = false;
    QString failedTo;
    if (radio == RadioState::Connected) {
        disconnectEnabled = true;
        stateText = QStringLiteral("Connected");
        if (!ssid.isEmpty()) {
            stateText = QStringLiteral("Connected to ") + ssid;
            // The connection this dialog asked for has arrived: forget it, clear userClosed so
            // shouldOffer may offer the dialog again, and hide the dialog.
            if (ssid == connectingTo) {
                connectingTo.clear();
                log(QStringLiteral("Connected to ") + ssid);
                userClosed = false;
                hideNow = true;
            } else if (ssid == m_wifi.connectTo) {
                m_wifi.connectTo.clear();
                log(QStringLiteral("Connected to ") + ssid);
            }
        }
    } else {
        disconnectEnabled = false;
        stateText = radioStateText(radio);
        // A fall back to Disconnected while a dialog request is pending counts as a failure.
        // Example: connectingTo "Field", the radio goes Associating then Disconnected, and "Could
        // not connect to Field" is logged and noticed once, because connectingTo is cleared here.
        if (radio == RadioState::Disconnected && !connectingTo.isEmpty()) {
            failedTo = connectingTo;
            connectingTo.clear();
            log(QStringLiteral("Could not connect to ") + failedTo);
        }
    }

    if (m_wifi.wifiMessage.isEmpty()) {
        messageText = QStringLiteral("Wi-Fi OK");
        messageColour = OkGreen;
        listValid = true;
        // Mark and sweep: all tags are cleared, each scanned network tags its row (a new one goes
        // on the end), and rows left untagged are removed below, so surviving rows keep their
        // order.
        for (WifiRow &row : rows)
            row.tag.clear();
        for (const WifiNetwork &n : std::as_const(m_wifi.wifiNetworks)) {
            auto it = std::find_if(rows.begin(), rows.end(), [&](const WifiRow &row) {
                return row.text == n.ssid || row.text == n.ssid + Connected;
            });
            if (it == rows.end()) {
                rows.append(WifiRow{n.ssid, n.ssid, QString(), 0, false, QString()});
                it = rows.end() - 1;
            }
            it->signalText = QString::number(n.signal) + QLatin1Char('%');
            // Example: signal 57 gives 200 - 114 = 86; a signal of 100 or more gives 0, and 0 or
            // less gives 200.
            it->grey = qBound(0, 200 - 2 * n.signal, 200);
            it->ssid = n.ssid;
            it->tag = n.isConnected ? QStringLiteral("Connected") : QStringLiteral("OK");
            it->bold = n.isConnected;
            it->text = n.isConnected ? n.ssid + Connected : n.ssid;
        }
        // Walks backwards so removeAt never shifts a row still to be visited, and keeps selected
        // on the same row. Example: selected 3 and row 1 removed gives 2; if row 3 itself goes,
        // nothing is selected.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (!rows.at(i).tag.isEmpty())
                continue;
            if (selected == i)
                selected = -1;
            else if (selected > i)
                --selected;
            rows.removeAt(i);
        }
        // Shown beside the list rather than lost under "Wi-Fi OK".
        if (radio == RadioState::Connected && !ssid.isEmpty() && m_hooks.otherUserConnected
            && m_hooks.otherUserConnected() > 0) {
            messageText = QStringLiteral("Another user is connected");
            messageColour = ProblemRed;
        }
    } else {
        // A client message means the scan cannot be used: the list empties and the message shows
        // in red.
        listValid = false;
        rows.clear();
        selected = -1;
        messageText = m_wifi.wifiMessage;
        messageColour = ProblemRed;
    }

    // Judged on the list just rebuilt: the selected row may have gone.
    connectEnabled = false;
    // Only a settled state stops the refresh and brings back the Connect caption; while the radio
    // is on its way, "Connecting..." and the timer stay. Only an "OK" row enables Connect, never
    // the connected one.
    if (radio == RadioState::Connected || radio == RadioState::AdHoc || radio == RadioState::Disconnected) {
        connectCaption = QStringLiteral("Connect");
        refreshTimer.stop();
        if (selected >= 0 && rows.at(selected).tag == QLatin1String("OK"))
            connectEnabled = true;
    }
    emit changed();
    if (!failedTo.isEmpty() && m_hooks.notice)
        m_hooks.notice(QStringLiteral("Could not connect to ") + failedTo);
    if (hideNow && m_hooks.hide)
        m_hooks.hide();
}

void WifiDialogModel::rowClicked(int row)
{
    // An index outside the rows, -1 included, clears the selection.
    selected = (row >= 0 && row < rows.size()) ? row : -1;
    connectEnabled = false;
    const RadioState radio = m_wifi.radioState();
    // The rule Update applies, except that while Disconnected the list must also be valid.
    if (selected >= 0 && rows.at(selected).tag == QLatin1String("OK")
        && (radio == RadioState::Connected || radio == RadioState::AdHoc
            || (radio == RadioState::Disconnected && listValid)))
        connectEnabled = true;
    emit changed();
}

void WifiDialogModel::connectSelected()
{
    // Without a valid selection on a valid list the press does nothing.
    if (selected < 0 || selected >= rows.size() || !listValid)
        return;
    connectEnabled = false;
    connectCaption = QStringLiteral("Connecting...");
    disconnectEnabled = false;
    if (m_hooks.restartAnnounceTimer)
        m_hooks.restartAnnounceTimer(4000);
    m_wifi.scanResultsTimer.stop();
    // The network's name, not the row's text: Enter on the connected row must not ask
    // for a network called "... (Connected)".
    connectingTo = rows.at(selected).ssid;
    // Only connectingTo names the pending request, so Update's branch on the client's connectTo
    // cannot claim the result.
    m_wifi.connectTo.clear();
    log(QStringLiteral("Connecting to ") + connectingTo + QStringLiteral("..."));
    // Emitted before the client is asked, so the view already shows "Connecting..." and disabled
    // buttons while connectSSID runs.
    emit changed();
    m_wifi.connectSSID(connectingTo);
    restartRefresh();
}

void WifiDialogModel::disconnectClicked()
{
    disconnectEnabled = false;
    connectEnabled = false;
    if (m_hooks.restartAnnounceTimer)
        m_hooks.restartAnnounceTimer(4000);
    m_wifi.scanResultsTimer.stop();
    // Both pending names go, so the Disconnected state that follows is not reported by Update as a
    // failed connect.
    connectingTo.clear();
    m_wifi.connectTo.clear();
    if (m_hooks.dropTcp)
        m_hooks.dropTcp();
    log(QStringLiteral("Disconnecting Wi-Fi"));
    emit changed();
    m_wifi.disconnectWifi();
    restartRefresh();
}

void WifiDialogModel::closeClicked()
{
    // Blocks shouldOffer until a connection made from this dialog succeeds and Update clears it.
    userClosed = true;
    if (m_hooks.restartWifiOfferTimer)
        m_hooks.restartWifiOfferTimer(10000);
    selected = -1;
    emit changed();
    if (m_hooks.hide)
        m_hooks.hide();
}

void WifiDialogModel::refreshTick()
{
    m_wifi.findWifi(false);
}

bool WifiDialogModel::shouldOffer(bool mainWindowActiveOrNone, bool dialogVisible) const
{
    // All five must hold; for example, an empty scan list or a Close pressed earlier stops the
    // offer.
    return mainWindowActiveOrNone && !m_wifi.wifiNetworks.isEmpty() && m_wifi.radioState() == RadioState::Disconnected
           && !dialogVisible && !userClosed;
}

} // namespace kavrel
