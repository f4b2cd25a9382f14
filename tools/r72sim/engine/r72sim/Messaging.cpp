/*
 * Plays both directions of text messaging over the shared LinkFaults, so link faults also hit
 * answers and repeats. MessageReplies checks the number of each "T" or "C", then answers according
 * to its mode; normal mode queues an "s" that tick releases once it is due. IncomingTexts sends
 * "R" packets and keeps each in a pending list until onReceipt sees a matching number and
 * reference; tick resends any that are overdue. Each class cycles its own reference counter.
 */
#include "r72sim/Messaging.h"

#include "r72sim/LinkFaults.h"
#include "r72sim/Wire.h"

#include <algorithm>

namespace kavrel::sim {

namespace {

// Largest value of the 24-bit number field.
constexpr int MaxMessageNumber = 0xFFFFFF;
// Command error codes the unit gives for a bad number field.
constexpr const char *NoId = "1";
constexpr const char *InvalidId = "2";

} // namespace

MessageReplies::MessageReplies(LinkFaults &link, std::function<void(const QString &)> trace)
    : m_link(link)
    , m_trace(std::move(trace))
{
}

std::optional<MessageReplies::Mode> MessageReplies::modeFromName(const QString &name)
{
    for (Mode m : {Mode::Normal, Mode::Reject, Mode::Retry, Mode::Silent})
        if (modeName(m) == name)
            return m;
    return std::nullopt;
}

QString MessageReplies::modeName(Mode m)
{
    switch (m) {
    case Mode::Normal: return QStringLiteral("normal");
    case Mode::Reject: return QStringLiteral("reject");
    case Mode::Retry: return QStringLiteral("retry");
    case Mode::Silent: return QStringLiteral("silent");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QByteArray MessageReplies::nextRef()
{
    // Starting from 100, references run 101 to 999, then wrap to 100; for example 998, 999, 100,
    // 101.
    m_ref = m_ref >= 999 ? 100 : m_ref + 1;
    return QByteArray::number(m_ref);
}

void MessageReplies::answer(char type, const QByteArray &number, const QByteArray &ref)
{
    const QByteArray packet = wire::textPacket({QByteArray(1, type), number, ref});
    // chopped(1) leaves the trailing ETX out of the trace.
    m_trace(QStringLiteral("-> %1").arg(wire::printable(packet.chopped(1))));
    m_link.send(packet);
}

bool MessageReplies::checkNumber(const QByteArrayList &fields)
{
    // value(1) gives an empty array when the field is absent, which leads to NoId; blanks around
    // the number are allowed.
    const QByteArray number = fields.value(1).trimmed();
    const char *error = nullptr;
    if (number.isEmpty())
        error = NoId;
    else if (const auto n = wire::number(number); !n || *n < 1 || *n > MaxMessageNumber)
        error = InvalidId;
    if (!error)
        return true;
    const QByteArray packet = wire::textPacket({"?", error});
    m_trace(QStringLiteral("-> %1 (bad message number)").arg(wire::printable(packet.chopped(1))));
    m_link.send(packet);
    return false;
}

void MessageReplies::onText(const QByteArrayList &fields, qint64 nowMs)
{
    if (!checkNumber(fields))
        return;
    // Index 1 exists because checkNumber found it non-empty; the untrimmed field is what gets
    // echoed.
    const QByteArray number = fields.at(1);
    switch (m_mode) {
    case Mode::Normal: {
        const auto it = std::find_if(m_queued.begin(), m_queued.end(),
                                     [&](const Queued &q) { return q.number == number; });
        // A repeat of a queued message gets its "t" again but no second "s".
        const QByteArray ref = it != m_queued.end() ? it->ref : nextRef();
        answer('t', number, ref);
        if (it == m_queued.end())
            m_queued.push_back({nowMs + m_delayMs, number, ref});
        break;
    }
    // Reject and retry answers queue nothing, so no "s" follows them.
    case Mode::Reject: answer('x', number, nextRef()); break;
    case Mode::Retry: answer('e', number, nextRef()); break;
    case Mode::Silent: m_trace(QStringLiteral("   (reply mode silent: no answer)")); break;
    }
}

void MessageReplies::onCancel(const QByteArrayList &fields)
{
    if (!checkNumber(fields))
        return;
    const QByteArray number = fields.at(1);
    // Any queued copy is removed so its "s" never comes; "x" is sent even when nothing was queued.
    std::erase_if(m_queued, [&](const Queued &q) { return q.number == number; });
    answer('x', number, nextRef());
}

void MessageReplies::tick(qint64 nowMs)
{
    // Earliest first: the delay may have changed between two messages.
    std::stable_sort(m_queued.begin(), m_queued.end(),
                     [](const Queued &a, const Queued &b) { return a.due < b.due; });
    // Every entry that is due goes out in one tick; entries due at 3000 and 3500 both go out, in
    // that order, at tick 4000.
    while (!m_queued.empty() && m_queued.front().due <= nowMs) {
        const Queued q = m_queued.front();
        m_queued.erase(m_queued.begin());
        answer('s', q.number, q.ref);
    }
}

IncomingTexts::IncomingTexts(LinkFaults &link, std::function<void(const QString &)> trace)
    : m_link(link)
    , m_trace(std::move(trace))
{
}

int IncomingTexts::send(const QString &sender, const QString &firstLine, const QString &body,
                        qint64 nowMs)
{
    const int number = m_nextNumber;
    // The number wraps from 2^24 - 1 back to 1, so 0 is never used.
    m_nextNumber = number >= MaxMessageNumber ? 1 : number + 1;
    // References run 501 to 999, then wrap to 500.
    m_ref = m_ref >= 999 ? 500 : m_ref + 1;
    const QByteArray ref = QByteArray::number(m_ref);
    const QByteArray packet = wire::textPacket({"R", QByteArray::number(number), ref,
                                                wire::fieldText(firstLine),
                                                wire::fieldText(sender), wire::fieldText(body)});
    // The exact bytes are kept, so every repeat carries the same number and reference.
    m_pending.push_back({number, ref, packet, nowMs + m_repeatMs});
    m_trace(QStringLiteral("-> %1").arg(wire::printable(packet.chopped(1))));
    m_link.send(packet);
    return number;
}

void IncomingTexts::onReceipt(const QByteArrayList &fields)
{
    // A missing or non-numeric field gives nullopt, which never equals a pending number.
    const auto number = wire::number(fields.value(1));
    const QByteArray ref = fields.value(2);
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Pending &p) { return number == p.number; });
    if (it == m_pending.end()) {
        m_trace(QStringLiteral("   receipt for a text that is not waiting (already confirmed?)"));
        return;
    }
    // The reference is compared byte for byte, so "0501" does not confirm reference 501.
    if (it->ref != ref) {
        m_trace(QStringLiteral("   receipt for text %1 with reference '%2', expected %3: still repeating")
                    .arg(it->number)
                    .arg(wire::printable(ref), QString::fromLatin1(it->ref)));
        return;
    }
    m_trace(QStringLiteral("   text %1 confirmed").arg(it->number));
    m_pending.erase(it);
}

void IncomingTexts::tick(qint64 nowMs)
{
    for (Pending &p : m_pending) {
        if (p.due > nowMs)
            continue;
        // The next due time counts from now, not from the old due time, so a late tick sends one
        // repeat rather than a burst.
        p.due = nowMs + m_repeatMs;
        m_trace(QStringLiteral("-> %1 (repeat)").arg(wire::printable(p.packet.chopped(1))));
        m_link.send(p.packet);
    }
}

} // namespace kavrel::sim
