/*
 * Simulates the unit on top of a LinkFaults object that every part shares for output: bytes from
 * feed() go to the stream reader, which calls back onPacket, onEscBurst or onFrame. Polls (N, I,
 * G) are answered at once from the status and GPS parts. Texts, cancels, receipts and emergency
 * commands go to their handlers, and unknown types get "?|0". advance() is the only source of
 * time: it moves the GPS and the message queues forward, closes idle ESC runs and flushes the poll
 * summary. Bytes fed before the first advance() are stamped at 0 ms.
 */
#include "r72sim/Engine.h"

#include "r72sim/Commands.h"

#include <algorithm>

namespace kavrel::sim {

namespace {

// An ESC run is closed once this much simulated time has passed since the last feed(); the close
// happens only at the next advance().
constexpr qint64 EscRunIdleMs = 250;
// Interval between poll summaries when per-poll tracing is off.
constexpr qint64 PollSummaryMs = 10000;

} // namespace

Engine::Engine(std::function<void(const QByteArray &)> write,
               std::function<void(const QString &)> trace)
    : m_trace(std::move(trace))
    , m_link(std::move(write))
    , m_replies(m_link, [this](const QString &l) { this->trace(l); })
    , m_incoming(m_link, [this](const QString &l) { this->trace(l); })
    , m_files(m_link, [this](const QString &l) { this->trace(l); })
    , m_reader({[this](const QByteArrayList &f) { onPacket(f); },
                [this](int n) { onEscBurst(n); },
                [this](const QByteArray &f) { onFrame(f); },
                [this](const QString &l) { this->trace(QStringLiteral("<- ") + l); }})
    , m_commands(std::make_unique<CommandInterpreter>(*this))
{
}

Engine::~Engine() = default;

void Engine::trace(const QString &line) const
{
    if (m_trace)
        m_trace(line);
}

void Engine::feed(const QByteArray &bytes)
{
    // Stamps input with simulated time, so the ESC idle check in advance() measures from here.
    m_lastFeedMs = m_elapsedMs;
    m_reader.feed(bytes);
}

void Engine::advance(const QDateTime &now)
{
    if (!m_origin.isValid()) {
        m_origin = now;
        // The first summary falls due 10 s after the origin.
        m_nextPollSummaryMs = PollSummaryMs;
    }
    m_now = now;
    // Time never runs backwards inside the unit: a clock step back just pauses it.
    m_elapsedMs = std::max(m_elapsedMs, m_origin.msecsTo(now));

    m_gps.advanceTo(m_elapsedMs);
    m_replies.tick(m_elapsedMs);
    m_incoming.tick(m_elapsedMs);
    // Example: bytes fed at 1000 ms leave the run open at an advance to 1200 ms (200 < 250) and
    // close it at 1250 ms.
    if (m_reader.escRunPending() && m_elapsedMs - m_lastFeedMs >= EscRunIdleMs)
        m_reader.endEscRun();
    if (m_elapsedMs >= m_nextPollSummaryMs) {
        flushPollSummary();
        // The next slot counts from this flush, not from a fixed grid, so a late advance() pushes
        // every later summary back.
        m_nextPollSummaryMs = m_elapsedMs + PollSummaryMs;
    }
}

bool Engine::execute(const QString &commandLine, QString *reply)
{
    return m_commands->execute(commandLine, reply);
}

void Engine::setFrameHandler(std::function<void(const QByteArray &)> handler)
{
    m_frameHandler = std::move(handler);
}

void Engine::sendFrame(const QByteArray &payload)
{
    m_link.send(wire::binaryFrame('f', payload));
}

void Engine::sendPacket(const QByteArrayList &fields)
{
    m_link.send(wire::textPacket(fields));
}

void Engine::tracePoll(const QByteArray &type)
{
    // With tracing off, polls are only counted per type until flushPollSummary() reports them.
    if (m_tracePolls)
        trace(QStringLiteral("<- ") + QString::fromLatin1(type));
    else
        ++m_pollsSinceSummary[type];
}

void Engine::flushPollSummary()
{
    if (m_pollsSinceSummary.isEmpty())
        return;
    QStringList parts;
    // Only these three types reach tracePoll(); they are listed in a fixed order and zero counts
    // are left out.
    for (const char *t : {"N", "I", "G"})
        if (const int n = m_pollsSinceSummary.value(t))
            parts << QStringLiteral("%1 x%2").arg(QLatin1String(t)).arg(n);
    m_pollsSinceSummary.clear();
    trace(QStringLiteral("<- polls in the last %1 s: %2").arg(PollSummaryMs / 1000).arg(parts.join(", ")));
}

void Engine::onEscBurst(int count)
{
    ++m_escBursts;
    trace(QStringLiteral("<- ESC x%1").arg(count));
}

void Engine::onFrame(const QByteArray &frame)
{
    ++m_frames;
    // The payload starts at byte 4, after the frame's first four bytes; a 4-byte frame shows len 0
    // and type "-".
    const qsizetype len = frame.size() - 4;
    const QString type = len > 0 ? QString::number(uchar(frame.at(4))) : QStringLiteral("-");
    trace(QStringLiteral("<- F frame type %1 len %2").arg(type).arg(len));
    // The file receiver sees the frame before the optional handler.
    m_files.onFrame(frame);
    if (m_frameHandler)
        m_frameHandler(frame);
}

void Engine::onPacket(const QByteArrayList &fields)
{
    if (fields.isEmpty()) {
        trace(QStringLiteral("<- empty packet"));
        return;
    }
    const QByteArray &type = fields.first();
    // Counted before dispatch, so unknown types are tallied too.
    ++m_received[type];
    const QString shown = wire::printable(fields.join(wire::Sub));

    if (type == "N") {
        tracePoll(type);
        // The two flags tell the status report whether any incoming text still awaits a receipt
        // and whether any reply is queued.
        m_link.send(m_status.statusReport(m_incoming.awaitingReceipt() > 0,
                                          m_replies.queuedCount() > 0));
    } else if (type == "I") {
        tracePoll(type);
        m_link.send(m_status.inputReport());
    } else if (type == "G") {
        tracePoll(type);
        m_link.send(m_gps.positionReport(m_now));
    } else if (type == "T") {
        trace(QStringLiteral("<- T %1 \"%2\"")
                  .arg(wire::printable(fields.value(1)), wire::printable(fields.value(5))));
        m_replies.onText(fields, m_elapsedMs);
    } else if (type == "C") {
        trace(QStringLiteral("<- ") + shown);
        m_replies.onCancel(fields);
    } else if (type == "r") {
        trace(QStringLiteral("<- ") + shown);
        m_incoming.onReceipt(fields);
    } else if (type == "A") {
        trace(QStringLiteral("<- ") + shown);
        // A rejected value gets the same "?|0" answer as an unknown packet, sent through the link
        // faults.
        if (m_status.applyEmergencyCommand(fields.value(1))) {
            trace(QStringLiteral("   alarm state now %1").arg(m_status.alarmState()));
        } else {
            trace(QStringLiteral("-> ?|0 (emergency value not 0 or 6)"));
            sendPacket({"?", "0"});
        }
    } else {
        trace(QStringLiteral("<- unknown packet '%1' -> ?|0").arg(shown));
        sendPacket({"?", "0"});
    }
}

QString Engine::describe() const
{
    const UnitStatus &s = m_status;
    // The detail is read at indexes 0 to 2, so viaDetail() must hold at least three values.
    const auto d = s.viaDetail();
    QStringList l;
    l << QStringLiteral("network ") + QString::number(s.networkType()) + QStringLiteral(" via \"") + s.viaText()
             + QStringLiteral("\" (%1.%2.%3), buffer %4, battery %5 V")
                   .arg(d[0]).arg(d[1]).arg(d[2])
                   .arg(s.bufferCount())
                   .arg(s.batteryHundredths() / 100.0, 0, 'f', 2);
    l << QStringLiteral("alarm state %1, acknowledged %2")
             .arg(s.alarmState())
             .arg(s.alarmAcknowledged() ? "yes" : "no");
    l << QStringLiteral("gps %1, %2, lat %3 lon %4, heading %5, speed %6 kn, alt %7 m, %8 sats")
             .arg(m_gps.isOn() ? "on" : "off", m_gps.followsTrack() ? "track" : "manual")
             .arg(m_gps.latitude(), 0, 'f', 5)
             .arg(m_gps.longitude(), 0, 'f', 5)
             .arg(m_gps.heading())
             .arg(m_gps.speedKnots(), 0, 'f', 1)
             .arg(m_gps.altitude())
             .arg(m_gps.satellites());
    l << QStringLiteral("replies %1 after %2 s, %3 queued; incoming texts repeat every %4 s, %5 waiting")
             .arg(MessageReplies::modeName(m_replies.mode()))
             .arg(m_replies.delayMs() / 1000.0)
             .arg(m_replies.queuedCount())
             .arg(m_incoming.repeatMs() / 1000.0)
             .arg(m_incoming.awaitingReceipt());
    l << QStringLiteral("link: silent %1, drop %2%, chunk %3, seed %4; sent %5, lost %6")
             .arg(m_link.silent() ? "on" : "off")
             .arg(m_link.dropPercent())
             .arg(m_link.chunking() ? "on" : "off")
             .arg(m_link.seed())
             .arg(m_link.packetsSent())
             .arg(m_link.packetsLost());
    l << QStringLiteral("received: N %1, I %2, G %3, T %4, C %5, r %6, A %7, ESC bursts %8, F frames %9")
             .arg(received("N")).arg(received("I")).arg(received("G"))
             .arg(received("T")).arg(received("C")).arg(received("r")).arg(received("A"))
             .arg(m_escBursts).arg(m_frames);
    l << m_files.describe();
    return l.join(QLatin1Char('\n'));
}

} // namespace kavrel::sim
