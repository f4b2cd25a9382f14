/*
 * Joins the Wi-Fi client, its dialog state and its dialog window to the core, the IP link and the
 * main window. The constructor hands the core two callbacks into the client, and the destructor
 * clears them, since both capture this. load connects the View menu item and opens the client;
 * unload stops the refresh timer and closes it. The IP link reaches the client through the hooks
 * fillHooks sets, and switches it between passive and active through controlsEnabled.
 */
#include "WifiWiring.h"

#include "MainWindow.h"
#include "ProgramCore.h"
#include "PromptDialogs.h"
#include "WifiDialog.h"

#include <QAction>
#include <QApplication>

namespace kavrel {

WifiWiring::WifiWiring(ProgramCore &core, Sounds &sounds, Reporter report, std::function<QString()> passphrase,
                       Reporter mirror, QObject *parent)
    : QObject(parent), client(backend, core.status, core.link, report, std::move(passphrase)),
      dialog(client, dialogHooks()), m_core(core), m_sounds(sounds), m_report(std::move(report)),
      m_mirror(std::move(mirror))
{
    // Status changes refresh the status list and the dialog state.
    client.setHooks({[this] { m_core.statusList.updateStatus(false); }, [this] { dialog.Update(); }});
    // Until the IP link starts, the adapter is none of the R72 link's business.
    client.setPassive(true);
    m_core.joinWantedNetwork = [this] { return client.joinWantedNetwork(); };
    m_core.reconnectWifi = [this] { client.rejoinAfterSilence(dialog.connectingTo); };
}

WifiWiring::~WifiWiring()
{
    m_core.joinWantedNetwork = nullptr;
    m_core.reconnectWifi = nullptr;
}

WifiDialogHooks WifiWiring::dialogHooks()
{
    WifiDialogHooks h;
    h.log = [this](const QString &l) { m_report(l); };
    h.notice = [this](const QString &text) {
        if (m_mirror)
            m_mirror(QStringLiteral("[notice] ") + text);
        // A notice sits over the Wi-Fi dialog while that is shown, otherwise over the main window,
        // which is null before load.
        QWidget *owner = m_dialogWindow && m_dialogWindow->isVisible() ? static_cast<QWidget *>(m_dialogWindow) : m_window;
        NoticeDialog info(owner, m_sounds, true);
        info.showMessage(text, false);
    };
    h.hide = [this] {
        if (m_dialogWindow)
            m_dialogWindow->hide();
    };
    h.restartAnnounceTimer = [this](int ms) {
        if (m_ip)
            m_ip->announceTimer.start(ms);
    };
    h.restartWifiOfferTimer = [this](int ms) {
        if (m_ip)
            m_ip->wifiOfferTimer.start(ms);
    };
    // Marks the link down even when no IP link is attached.
    h.dropTcp = [this] {
        if (m_ip)
            m_ip->closeTcp();
        m_core.status.connected = false;
    };
    // Reports 0 when no IP link is attached.
    h.otherUserConnected = [this] { return m_ip ? int(m_ip->otherUserConnected) : 0; };
    return h;
}

void WifiWiring::fillHooks(IpLinkHooks &hooks)
{
    hooks.findWifi = [this](bool scan) { client.findWifi(scan); };
    hooks.wifiDialogUpdate = [this] { dialog.Update(); };
    hooks.offerWifiDialog = [this] { offer(); };
    hooks.wifiControlsEnabled = [this](bool enabled) { controlsEnabled(enabled); };
}

void WifiWiring::load(MainWindow &window)
{
    m_window = &window;
    connect(window.menuItem(QStringLiteral("mnuViewWifi")), &QAction::triggered, this, [this] {
        dialog.Update();
        showDialog();
    });
    client.open();
}

void WifiWiring::unload()
{
    dialog.refreshTimer.stop();
    client.close();
}

void WifiWiring::controlsEnabled(bool enabled)
{
    // The IP link turns these on when it starts and off when serial mode takes over.
    client.setPassive(!enabled);
    if (!enabled)
        dialog.refreshTimer.stop();
    if (!m_window)
        return;
    // Requires that the window has this item and at least two toolbar buttons.
    m_window->menuItem(QStringLiteral("mnuViewWifi"))->setEnabled(enabled);
    m_window->toolbarButtons[1]->setEnabled(enabled);
}

void WifiWiring::showDialog()
{
    if (!m_window)
        return;
    // Made on first use and parented to the main window. A visible dialog is not run again, so
    // exec does not nest.
    if (!m_dialogWindow)
        m_dialogWindow = new WifiDialog(dialog, m_window);
    if (m_dialogWindow->isVisible())
        return;
    m_dialogWindow->exec();
}

void WifiWiring::offer()
{
    // Not over another of the program's windows; with none active (the crew is elsewhere)
    // the offer still comes.
    QWidget *active = QApplication::activeWindow();
    const bool mainOrNone = !active || active == m_window;
    // shouldOffer also gets whether the dialog is already showing.
    if (!dialog.shouldOffer(mainOrNone, m_dialogWindow && m_dialogWindow->isVisible()))
        return;
    dialog.Update();
    showDialog();
}

} // namespace kavrel
