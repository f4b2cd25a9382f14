/*
 * Builds the serial port, the serial link, the Wi-Fi wiring and the IP link, joins them into one
 * transport, and sends what either link receives to the core's ProcessData. Once the constructor
 * sets the forwarder's target, the core's sends reach that transport. The core, the notices and
 * the other objects in Needs are captured by reference in callbacks, so they must outlive this
 * object. Nothing is drawn until attachWindow gives a window. After that, showPanel and showLamps
 * draw link text and lamp pictures into it.
 */
#include "LinkWiring.h"

#include "IpLink.h"
#include "Lamp.h"
#include "LinkTransport.h"
#include "MainWindow.h"
#include "Notices.h"
#include "ProgramCore.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "WifiWiring.h"

#include <QLabel>

namespace kavrel {

LinkWiring::LinkWiring(ProgramCore &core, ForwardingTransport &forwarder, Needs needs, QObject *parent)
    : QObject(parent)
{
    // Both links get this same callback, so bytes from serial or IP reach one ProcessData.
    const auto processData = [&core](const QByteArray &data) { core.ProcessData(data); };
    Notices &notices = needs.notices;
    // The port comes first because SerialLink is built on it.
    port = std::make_unique<SerialPort>();
    serial = std::make_unique<SerialLink>(
        *port, needs.settings, needs.clock, processData, [&core] { core.assembler.clear(); }, needs.report,
        [&notices](const QString &text) { notices.info(text, true); });

    // The hooks are complete only after fillHooks adds the Wi-Fi ones, so that call must come
    // before IpLink is made with them.
    IpLinkHooks hooks;
    hooks.notice = [&notices](const QString &text) { notices.info(text, true); };
    hooks.showOther = [&notices](const QString &text) { notices.showOther(text); };
    hooks.hideOther = [&notices] { notices.hideOther(); };
    hooks.otherVisible = [&notices] { return notices.otherVisible(); };
    hooks.updateStatus = [&core] { core.statusList.updateStatus(false); };
    hooks.newStream = [&core] { core.assembler.clear(); };
    wifi = std::make_unique<WifiWiring>(core, needs.sounds, needs.report, needs.passphrase, needs.mirror);
    wifi->fillHooks(hooks);
    ip = std::make_unique<IpLink>(needs.settings, core.status, core.link, processData, needs.report, hooks);
    // The Wi-Fi wiring can attach only once the IP link exists.
    wifi->attachLink(*ip);
    // The transport comes last because it needs the port and both links.
    m_transport = std::make_unique<LinkTransport>(needs.settings, *port, *serial, *ip);
    // Until this line the forwarder answers false, 0 or an empty address.
    forwarder.target = m_transport.get();

    connect(ip.get(), &IpLink::tcpConnectedToR72, this, [&core] { core.poller.superviseAtNextTick(); });
    connect(serial.get(), &SerialLink::panelChanged, this, [this](const QString &t) { showPanel(QStringLiteral("COM"), t); });
    connect(ip.get(), &IpLink::panelChanged, this, [this](const QString &t) { showPanel(QStringLiteral("IP"), t); });
    connect(&core.lamps, &Lamps::changed, this, &LinkWiring::showLamps);
    // The dialog is updated only when the count was above zero, so repeated contact does nothing.
    core.contactMade = [this] {
        if (ip->otherUserConnected > 0) {
            ip->otherUserConnected = 0;
            wifi->dialog.Update();
        }
    };
}

// Members go in reverse order: the transport first, then the IP link, Wi-Fi, the serial link and
// last the port they use.
LinkWiring::~LinkWiring() = default;

void LinkWiring::attachWindow(MainWindow &window)
{
    m_window = &window;
    // Starts with both lamps off and both panels empty, and so hidden.
    showLamps(false, false);
    showPanel(QStringLiteral("COM"), QString());
    showPanel(QStringLiteral("IP"), QString());
}

void LinkWiring::showPanel(const QString &name, const QString &text)
{
    // Changes that come before attachWindow are dropped; attachWindow draws the current start
    // state.
    if (!m_window)
        return;
    QLabel *panel = m_window->panel(name);
    panel->setText(text);
    // Empty text hides the panel, and any other text shows it.
    panel->setVisible(!text.isEmpty());
}

void LinkWiring::showLamps(bool rxOn, bool txOn)
{
    if (!m_window)
        return;
    QLabel *rx = m_window->panel(QStringLiteral("rx"));
    QLabel *tx = m_window->panel(QStringLiteral("tx"));
    rx->setPixmap(lampPixmap(rxOn ? LampPicture::Receive : LampPicture::Off));
    tx->setPixmap(lampPixmap(txOn ? LampPicture::Transmit : LampPicture::Off));
    // Said only when it changes: the lamps blink with every packet.
    for (const auto &[lamp, on] : {std::pair{rx, rxOn}, std::pair{tx, txOn}})
        if (lamp->accessibleDescription() != lampState(on))
            lamp->setAccessibleDescription(lampState(on));
}

} // namespace kavrel
