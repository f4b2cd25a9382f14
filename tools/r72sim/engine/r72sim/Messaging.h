#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace kavrel::sim {

class LinkFaults;

// How the unit answers the program's text messages ("T") and cancels ("C").
// normal: "t" at once, then "s" after the reply delay; reject: "x"; retry: "e";
// silent: no answer. Every answer echoes the message number as received.
class MessageReplies {
public:
    enum class Mode { Normal, Reject, Retry, Silent };
    static constexpr qint64 DefaultDelayMs = 3000;

    MessageReplies(LinkFaults &link, std::function<void(const QString &)> trace);

    void onText(const QByteArrayList &fields, qint64 nowMs);
    void onCancel(const QByteArrayList &fields);
    void tick(qint64 nowMs); // sends the "s" results that are due

    Mode mode() const { return m_mode; }
    void setMode(Mode m) { m_mode = m; }
    qint64 delayMs() const { return m_delayMs; }
    void setDelayMs(qint64 ms) { m_delayMs = std::max<qint64>(0, ms); }
    // Messages queued in the unit and not yet sent ("t" given, "s" still to come).
    int queuedCount() const { return int(m_queued.size()); }

    static std::optional<Mode> modeFromName(const QString &name);
    static QString modeName(Mode m);

private:
    struct Queued {
        qint64 due;
        QByteArray number;
        QByteArray ref;
    };
    // The number field as the unit checks it; sends "?" and returns false when unusable.
    bool checkNumber(const QByteArrayList &fields);
    void answer(char type, const QByteArray &number, const QByteArray &ref);
    QByteArray nextRef();

    LinkFaults &m_link;
    std::function<void(const QString &)> m_trace;
    Mode m_mode = Mode::Normal;
    qint64 m_delayMs = DefaultDelayMs;
    std::vector<Queued> m_queued;
    int m_ref = 100;
};

// Texts from the server that the unit hands to the program ("R"). Each is sent again
// every repeat interval until the program's receipt ("r") with its number and reference.
class IncomingTexts {
public:
    static constexpr qint64 DefaultRepeatMs = 10000;

    IncomingTexts(LinkFaults &link, std::function<void(const QString &)> trace);

    // Sends a new text at once; returns its number (1, 2, ... up to 2^24 - 1, then 1).
    int send(const QString &sender, const QString &firstLine, const QString &body, qint64 nowMs);
    void onReceipt(const QByteArrayList &fields);
    void tick(qint64 nowMs); // repeats what is due

    qint64 repeatMs() const { return m_repeatMs; }
    void setRepeatMs(qint64 ms) { m_repeatMs = std::max<qint64>(100, ms); }
    int awaitingReceipt() const { return int(m_pending.size()); }

private:
    struct Pending {
        int number;
        QByteArray ref;
        QByteArray packet;
        qint64 due;
    };

    LinkFaults &m_link;
    std::function<void(const QString &)> m_trace;
    qint64 m_repeatMs = DefaultRepeatMs;
    std::vector<Pending> m_pending;
    int m_nextNumber = 1;
    int m_ref = 500;
};

} // namespace kavrel::sim
