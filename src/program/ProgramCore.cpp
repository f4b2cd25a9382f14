/*
 * Builds the windowless core and wires its parts together. Assembled packets go to
 * handler.parseMsg, and the handler and poller reach the rest of the program only through the hook
 * sets built here. Each hook forwards to a member, emits a signal, or calls one of the public
 * std::function members, skipping that call while the member is unset.
 */
#include "ProgramCore.h"

namespace kavrel {

ProgramCore::ProgramCore(const Clock &clock, Settings &settings, Transport &transport, Sounds &sounds,
                         Desktop &desktop, Reporter report, std::function<void(const QString &)> info,
                         const QString &placesFile, QObject *parent)
    : QObject(parent),
      gazetteer(placesFile),
      history(clock, report, QString()),
      text(messaging, transport, clock, report, sounds, desktop),
      statusList(status, fix, link, report, &gazetteer),
      handler(status, fix, messaging, emergency, transport, lamps, clock, report, packetHooks()),
      assembler([this](QByteArrayView p) { handler.parseMsg(p); }, report),
      poller(status, messaging, link, transport, lamps, settings, clock, report, pollerHooks()),
      fileTransfer(status, text, history, transport, clock, report, std::move(info)),
      position(text, status, fix, &gazetteer, clock, [this] { return statusList.unitsKM(); })
{
    // File data passes from the assembler to fileTransfer, which is declared and built after the
    // assembler, so the link is made here instead of in the initialiser list.
    assembler.setFileReceiver(&fileTransfer);
}

PacketHooks ProgramCore::packetHooks()
{
    PacketHooks h;
    // Every text goes into the history, including our own.
    h.addRichText = [this](const QString &sender, const QString &body) {
        history.addRichText(sender, body);
        // No sender: our own text that the R72 has sent.
        if (!sender.isEmpty())
            emit textArrived(sender, body);
    };
    h.playSound = [this] { text.playSounds(); };
    h.emergencyShown = [this](bool on) { emit emergencyShown(on); };
    h.textRejected = [this] { text.textRejected(); };
    h.textSent = [this](const QString &t) { text.textSent(t); };
    h.textQueued = [this] { text.textQueued(); };
    h.textRenumbered = [this] { text.textRenumbered(); };
    h.cancelScreenSaver = [this] {
        if (cancelScreenSaver)
            cancelScreenSaver();
    };
    h.contactMade = [this] {
        if (contactMade)
            contactMade();
    };
    return h;
}

PollerHooks ProgramCore::pollerHooks()
{
    PollerHooks h;
    h.updateMap = [this] {
        if (updateMap)
            updateMap();
    };
    h.updateStatus = [this] { statusList.updateStatus(false); };
    // With no joinWantedNetwork set, the poller is told false.
    h.joinWantedNetwork = [this] { return joinWantedNetwork && joinWantedNetwork(); };
    h.reconnectWifi = [this] {
        if (reconnectWifi)
            reconnectWifi();
    };
    return h;
}

} // namespace kavrel
