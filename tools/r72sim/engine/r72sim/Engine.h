#pragma once

#include "r72sim/FileReceiver.h"
#include "r72sim/GpsTrack.h"
#include "r72sim/LinkFaults.h"
#include "r72sim/Messaging.h"
#include "r72sim/UnitStatus.h"
#include "r72sim/Wire.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace kavrel::sim {

class CommandInterpreter;

// The simulated R72: takes the program's bytes, answers as the unit does, and runs its
// own clock-driven behaviour (GPS motion, delayed results, repeated incoming texts).
// No I/O and no wall clock: bytes come through feed(), time through advance().
class Engine {
public:
    // `write` receives every byte chunk the unit sends; `trace` one line per packet
    // received from the program, and notices.
    Engine(std::function<void(const QByteArray &)> write, std::function<void(const QString &)> trace);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void feed(const QByteArray &bytes);
    // The first call sets the time origin; later calls run what has come due.
    void advance(const QDateTime &now);
    // One command line (see `help`); false for an unknown command or bad arguments.
    bool execute(const QString &commandLine, QString *reply);

    UnitStatus &status() { return m_status; }
    GpsTrack &gps() { return m_gps; }
    MessageReplies &replies() { return m_replies; }
    IncomingTexts &incoming() { return m_incoming; }
    LinkFaults &link() { return m_link; }
    FileReceiver &files() { return m_files; }
    const FileReceiver &files() const { return m_files; }

    // Where completed files are written (as DIR/<name>); empty: kept in memory only.
    void setReceiveDir(const QString &dir) { m_files.setReceiveDir(dir); }

    // Packets received from the program, by type field ("N", "T", ...).
    int received(const QByteArray &type) const { return m_received.value(type); }
    int escBursts() const { return m_escBursts; }
    int framesReceived() const { return m_frames; }

    // Binary frames from the program ("F") go to files(); `handler` also sees each one,
    // whole, after it.
    void setFrameHandler(std::function<void(const QByteArray &frame)> handler);
    // Sends a binary frame ("f") or a text packet made of `fields`, through the link faults.
    void sendFrame(const QByteArray &payload);
    void sendPacket(const QByteArrayList &fields);

    // Every poll on its own trace line (default), or a summary every 10 s.
    void setTracePolls(bool on) { m_tracePolls = on; }
    bool tracePolls() const { return m_tracePolls; }

    qint64 elapsedMs() const { return m_elapsedMs; } // since the first advance()
    QDateTime now() const { return m_now; }          // invalid before the first advance()
    QString describe() const;                        // state, several lines

    void trace(const QString &line) const;

private:
    void onPacket(const QByteArrayList &fields);
    void onFrame(const QByteArray &frame);
    void onEscBurst(int count);
    void tracePoll(const QByteArray &type);
    void flushPollSummary();

    std::function<void(const QString &)> m_trace;
    LinkFaults m_link;
    UnitStatus m_status;
    GpsTrack m_gps;
    MessageReplies m_replies;
    IncomingTexts m_incoming;
    FileReceiver m_files;
    wire::StreamReader m_reader;
    std::unique_ptr<CommandInterpreter> m_commands;
    std::function<void(const QByteArray &)> m_frameHandler;

    QDateTime m_origin;
    QDateTime m_now;
    qint64 m_elapsedMs = 0;
    qint64 m_lastFeedMs = 0;
    qint64 m_nextPollSummaryMs = 0;
    bool m_tracePolls = true;
    QHash<QByteArray, int> m_received;
    QHash<QByteArray, int> m_pollsSinceSummary;
    int m_escBursts = 0;
    int m_frames = 0;
};

} // namespace kavrel::sim
