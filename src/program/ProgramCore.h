#pragma once

#include "FileTransfer.h"
#include "Framing.h"
#include "Gazetteer.h"
#include "Lamps.h"
#include "MessageHistory.h"
#include "PacketHandler.h"
#include "Poller.h"
#include "PositionInsert.h"
#include "Records.h"
#include "StatusList.h"
#include "TextMessaging.h"

#include <QObject>
#include <functional>

namespace kavrel {

class Clock;
class Desktop;
class Settings;
class Sounds;
class Transport;

// Everything the program knows and does about the R72 and its messages, without a
// window: the records, reassembly and packet handling, polling, the compose logic, the
// history and the status list, wired together. The main window renders it; tests drive it
// with a fake clock and a simulated unit.
class ProgramCore : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    // `info` shows a message to the user and waits for Ok. `placesFile` is the place-name
    // file (Gazetteer::defaultFilePath() for the installed one); empty: no place names.
    ProgramCore(const Clock &clock, Settings &settings, Transport &transport, Sounds &sounds, Desktop &desktop,
                Reporter report, std::function<void(const QString &)> info, const QString &placesFile = QString(),
                QObject *parent = nullptr);

    // Bytes from the open link.
    void ProcessData(const QByteArray &data)
    {
        const bool alerted = messaging.messageAlert;
        assembler.ProcessData(data);
        if (messaging.messageAlert && !alerted)
            emit alertRaised();
    }
    // The 200 ms heartbeat.
    void tick()
    {
        poller.tick();
        text.tick();
    }

    // The program's one gazetteer, mapped at first use: the status list's Near line and the
    // position for a message ask it, and so does anything else that names places.
    const Gazetteer gazetteer;
    DeviceStatus status;
    GpsFix fix;
    MessagingState messaging;
    EmergencyState emergency;
    LinkView link;
    Lamps lamps;
    MessageHistory history;
    TextMessaging text;
    StatusList statusList;
    PacketHandler handler;
    PacketAssembler assembler;
    Poller poller;
    FileTransfer fileTransfer;
    PositionInsert position;

    // Contact with the R72: another user's hold on it is over (the IP link resets it).
    std::function<void()> contactMade;
    // A received text that is new: a running screen saver must not hide it.
    std::function<void()> cancelScreenSaver;
    // The once-a-second move of the map to the latest position.
    std::function<void()> updateMap;
    // Link supervision's Wi-Fi calls (see PollerHooks).
    std::function<bool()> joinWantedNetwork;
    std::function<void()> reconnectWifi;

signals:
    // The emergency trigger switched by following the R72.
    void emergencyShown(bool on);
    // A new received text (a repeat does not count).
    void textArrived(const QString &sender, const QString &text);
    // `messageAlert` has just been set (a text, new or repeated, arrived).
    void alertRaised();

private:
    PacketHooks packetHooks();
    PollerHooks pollerHooks();
};

} // namespace kavrel
