#include "WifiDialogModel.h"

namespace kavrel {

namespace {

QString stateText(qint16 radioState)
{
    switch (radioState) {
    case 2: return QStringLiteral("Ad-hoc mode...");
    case 3: return QStringLiteral("Disconnecting...");
    case 4: return QStringLiteral("Disconnected");
    case 5: return QStringLiteral("Associating...");
    case 6: return QStringLiteral("Discovering...");
    case 7: return QStringLiteral("Authenticating...");
    default: return QStringLiteral("Wi-Fi Not ready");
    }
}

const QString Connected = QStringLiteral(" (Connected)");

} // namespace

WifiDialogModel::WifiDialogModel(WifiClient &wifi, WifiDialogHooks hooks, QObject *parent)
    : QObject(parent), m_wifi(wifi), m_hooks(std::move(hooks))
{
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &WifiDialogModel::timer1Tick);
}

void WifiDialogModel::log(const QString &line)
{
    if (m_hooks.log)
        m_hooks.log(line);
}

void WifiDialogModel::restartTimer1()
{
    Timer1.start(500);
}

void WifiDialogModel::Update()
{
    const qint16 radio = m_wifi.radioState();
    const QString &ssid = m_wifi.connectedSSID();
    bool hideNow = false;
    QString failedTo;
    // 1.
    if (radio == 1) {
        command2Enabled = true;
        label2 = QStringLiteral("Connected");
        if (!ssid.isEmpty()) {
            label2 = QStringLiteral("Connected to ") + ssid;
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
        // 2.
        command2Enabled = false;
        label2 = stateText(radio);
        if (radio == 4 && !connectingTo.isEmpty()) {
            failedTo = connectingTo;
            connectingTo.clear();
            log(QStringLiteral("Could not connect to ") + failedTo);
        }
    }

    if (m_wifi.wifiMessage.isEmpty()) {
        // 3.
        label3 = QStringLiteral("Wi-Fi OK");
        label3Colour = OkGreen;
        listValid = true;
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
            it->grey = qBound(0, 200 - 2 * n.signal, 200);
            it->ssid = n.ssid;
            it->tag = n.isConnected ? QStringLiteral("Connected") : QStringLiteral("OK");
            it->bold = n.isConnected;
            it->text = n.isConnected ? n.ssid + Connected : n.ssid;
        }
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
        if (radio == 1 && !ssid.isEmpty() && m_hooks.otherUserConnected && m_hooks.otherUserConnected() > 0) {
            label3 = QStringLiteral("Another user is connected");
            label3Colour = ProblemRed;
        }
    } else {
        // 4.
        listValid = false;
        rows.clear();
        selected = -1;
        label3 = m_wifi.wifiMessage;
        label3Colour = ProblemRed;
    }

    // 5.
    command1Enabled = false;
    if (radio == 1 || radio == 2 || radio == 4) {
        command1Caption = QStringLiteral("Connect");
        Timer1.stop();
        if (selected >= 0 && rows.at(selected).tag == QLatin1String("OK"))
            command1Enabled = true;
    }
    emit changed();
    if (!failedTo.isEmpty() && m_hooks.notice)
        m_hooks.notice(QStringLiteral("Could not connect to ") + failedTo);
    if (hideNow && m_hooks.hide)
        m_hooks.hide();
}

void WifiDialogModel::rowClicked(int row)
{
    selected = (row >= 0 && row < rows.size()) ? row : -1;
    command1Enabled = false;
    const qint16 radio = m_wifi.radioState();
    if (selected >= 0 && rows.at(selected).tag == QLatin1String("OK")
        && (radio == 1 || radio == 2 || (radio == 4 && listValid)))
        command1Enabled = true;
    emit changed();
}

void WifiDialogModel::connectSelected()
{
    if (selected < 0 || selected >= rows.size() || !listValid)
        return;
    command1Enabled = false;
    command1Caption = QStringLiteral("Connecting...");
    command2Enabled = false;
    if (m_hooks.restartTimer4)
        m_hooks.restartTimer4(4000);
    m_wifi.Timer8.stop();
    // The network's name, not the row's text: Enter on the connected row must not ask
    // for a network called "... (Connected)".
    connectingTo = rows.at(selected).ssid;
    m_wifi.connectTo.clear();
    log(QStringLiteral("Connecting to ") + connectingTo + QStringLiteral("..."));
    emit changed();
    m_wifi.connectSSID(connectingTo);
    restartTimer1();
}

void WifiDialogModel::disconnectClicked()
{
    command2Enabled = false;
    command1Enabled = false;
    if (m_hooks.restartTimer4)
        m_hooks.restartTimer4(4000);
    m_wifi.Timer8.stop();
    connectingTo.clear();
    m_wifi.connectTo.clear();
    if (m_hooks.dropTcp)
        m_hooks.dropTcp();
    log(QStringLiteral("Disconnecting Wi-Fi"));
    emit changed();
    m_wifi.disconnectWifi();
    restartTimer1();
}

void WifiDialogModel::closeClicked()
{
    userClosed = true;
    if (m_hooks.restartTimer6)
        m_hooks.restartTimer6(10000);
    selected = -1;
    emit changed();
    if (m_hooks.hide)
        m_hooks.hide();
}

void WifiDialogModel::timer1Tick()
{
    m_wifi.findWifi(false);
}

bool WifiDialogModel::shouldOffer(bool mainWindowActiveOrNone, bool dialogVisible) const
{
    return mainWindowActiveOrNone && !m_wifi.wifiNetworks.isEmpty() && m_wifi.radioState() == 4 && !dialogVisible
           && !userClosed;
}

} // namespace kavrel
