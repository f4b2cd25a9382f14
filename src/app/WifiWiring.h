#pragma once

#include "IpLink.h"
#include "NetworkManagerWifi.h"
#include "WifiClient.h"
#include "WifiDialogModel.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace kavrel {

class MainWindow;
class ProgramCore;
class Sounds;
class WifiDialog;

// Joins the Wi-Fi client and its dialog to the rest of the program: the IP link's and link
// supervision's Wi-Fi calls, View > Select Wi-Fi Network and its toolbar button, the
// automatic offer, and the open at load and close at unload.
class WifiWiring : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    // `passphrase` gives IP/Pass in plain text when a connection is made; `mirror` follows
    // the notices the dialog shows.
    WifiWiring(ProgramCore &core, Sounds &sounds, Reporter report, std::function<QString()> passphrase,
               Reporter mirror, QObject *parent = nullptr);
    ~WifiWiring() override;

    // Before the IP link is made: its Wi-Fi seams.
    void fillHooks(IpLinkHooks &hooks);
    void attachLink(IpLink &ip) { m_ip = &ip; }
    // The main window's load: the client handle opens, the menu command is connected.
    void load(MainWindow &window);
    void unload();

    NetworkManagerWifi backend;
    WifiClient client;
    WifiDialogModel dialog;

private:
    WifiDialogHooks dialogHooks();
    void showDialog();
    void offer();
    void controlsEnabled(bool enabled);

    ProgramCore &m_core;
    Sounds &m_sounds;
    Reporter m_report;
    Reporter m_mirror;
    IpLink *m_ip = nullptr;
    MainWindow *m_window = nullptr;
    QPointer<WifiDialog> m_dialogWindow;
};

} // namespace kavrel
