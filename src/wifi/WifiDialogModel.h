#pragma once

#include "WifiClient.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace kavrel {

struct LabelColour {
    int r = 0, g = 0, b = 0;
    bool operator==(const LabelColour &) const = default;
};

// One network row of the "Select Wi-Fi Network" list as the user sees it.
struct WifiRow {
    QString ssid;
    QString text;       // ssid, or ssid + " (Connected)"
    QString signalText; // "57%"
    int grey = 0;       // each colour component: 200 - 2 x signal
    bool bold = false;
    QString tag;        // "OK", "Connected", or empty while a refresh marks stale rows
};

// What the dialog asks of the rest of the program.
struct WifiDialogHooks {
    std::function<void(const QString &)> log;
    std::function<void(const QString &)> notice; // modal over the dialog
    std::function<void()> hide;
    std::function<void(int ms)> restartAnnounceTimer;
    std::function<void(int ms)> restartWifiOfferTimer;
    std::function<void()> dropTcp;               // close the R72's TCP link; contact lost
    std::function<int()> otherUserConnected;
};

// `WifiDialog`'s state and actions without the widgets: the adapter's state line, the R72
// networks in reach, Connect / Disconnect / Close and the 500 ms refresh while the adapter
// is on its way somewhere.
class WifiDialogModel : public QObject {
    Q_OBJECT
public:
    static inline const LabelColour StartGreen{0x40, 0xB0, 0x40};
    static inline const LabelColour OkGreen{0x20, 0xB0, 0x20};
    static inline const LabelColour ProblemRed{0xE0, 0x40, 0x40};

    WifiDialogModel(WifiClient &wifi, WifiDialogHooks hooks, QObject *parent = nullptr);

    void Update();
    void rowClicked(int row);
    void connectSelected();
    void disconnectClicked(); // the Disconnect button
    void closeClicked();      // Close, Escape and the close box
    void refreshTick();
    // The rules for showing the dialog by itself at `IpLink::wifiOfferTimer`.
    bool shouldOffer(bool mainWindowActiveOrNone, bool dialogVisible) const;

    // What the window shows.
    QString stateText;
    bool disconnectEnabled = false;
    QString messageText = QStringLiteral("Could not find adapter");
    LabelColour messageColour = StartGreen;
    QList<WifiRow> rows;
    int selected = -1;
    bool connectEnabled = false;
    QString connectCaption = QStringLiteral("Connect");

    QString connectingTo;
    bool userClosed = false;
    bool listValid = false;
    QTimer refreshTimer;

signals:
    void changed();

private:
    void log(const QString &line);
    void restartRefresh();

    WifiClient &m_wifi;
    WifiDialogHooks m_hooks;
};

} // namespace kavrel
