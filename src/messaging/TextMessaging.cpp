#include "TextMessaging.h"

#include "Clock.h"
#include "Desktop.h"
#include "Messages.h"
#include "Sounds.h"
#include "protocol/Transport.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace kavrel {

namespace {

constexpr qint32 MessageIdCycle = 16777215; // numbers run 1 .. 2^24 - 1, then 1 again

// The later of two message numbers, counting on across the wrap to 1: of 16777215 and 1,
// 1 is the later. A number outside the range is no candidate.
qint32 laterMessageId(qint32 a, qint32 b)
{
    const auto inRange = [](qint32 n) { return n >= 1 && n <= MessageIdCycle; };
    if (!inRange(a))
        return b;
    if (!inRange(b))
        return a;
    const qint32 ahead = ((b - a) % MessageIdCycle + MessageIdCycle) % MessageIdCycle;
    return ahead != 0 && ahead < MessageIdCycle / 2 ? b : a;
}

} // namespace

TextMessaging::TextMessaging(MessagingState &messaging, Transport &transport, const Clock &clock,
                             std::function<void(const QString &)> report, Sounds &sounds, Desktop &desktop,
                             QObject *parent)
    : QObject(parent), m_msg(messaging), m_transport(transport), m_clock(clock), m_report(std::move(report)),
      m_sounds(sounds), m_desktop(desktop)
{
}

void TextMessaging::textEdited(const QString &text)
{
    if (!composeEnabled())
        return;
    const QString capped = text.left(MaxLength);
    const bool wasEnabled = buttonEnabled();
    const QString oldNote = composeNote();
    if (capped != m_text)
        m_commandNote.clear();
    m_text = capped;
    if (capped != text || wasEnabled != buttonEnabled() || oldNote != composeNote())
        emit viewChanged();
}

std::optional<int> TextMessaging::insertText(int from, int to, const QString &text)
{
    if (!composeEnabled())
        return std::nullopt;
    if (from > to)
        std::swap(from, to);
    const int size = int(m_text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    if (text.size() > room(from, to))
        return std::nullopt;
    m_commandNote.clear();
    m_text.replace(from, to - from, text);
    emit viewChanged();
    return from + int(text.size());
}

int TextMessaging::room(int from, int to) const
{
    if (from > to)
        std::swap(from, to);
    const int size = int(m_text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    return MaxLength - (size - (to - from));
}

void TextMessaging::showNote(const QString &note)
{
    if (!composeEnabled() || note == m_commandNote)
        return;
    m_commandNote = note;
    emit viewChanged();
}

void TextMessaging::SendClick()
{
    if (composeEnabled())
        send();
    else
        cancel();
}

void TextMessaging::send()
{
    m_commandNote.clear();
    m_text = m_text.trimmed();
    if (m_text.isEmpty()) {
        emit viewChanged();
        emit focusCompose(false);
        return;
    }
    if (m_report)
        m_report(QStringLiteral("<Send> Text Message"));
    // What the R72 receives is what the crew sees from now on, in the box and the history;
    // the text as typed is what a Cancel hands back.
    m_msg.pendingText = msg::asSent(m_text);
    m_msg.withdrawn = false;
    m_msg.nextSendTime = m_clock.now();
    m_msg.messageID = msg::nextMessageId(m_msg.messageID);
    m_tag = m_text;
    m_state = State::SendingText;
    m_restored = false;
    m_queuedSince = QDateTime();
    m_text = sendingCaption();
    keepPending();
    emit viewChanged();
}

QString TextMessaging::sendingCaption() const
{
    return QStringLiteral("Sending: ") + m_msg.pendingText;
}

void TextMessaging::keepPending()
{
    if (textPending)
        textPending({m_tag, m_msg.messageID, m_queuedSince});
}

void TextMessaging::settled()
{
    if (textSettled)
        textSettled();
    m_restored = false;
    m_queuedSince = QDateTime();
    m_queuedCheckAtMs.reset();
}

void TextMessaging::cancel()
{
    if (m_transport.usable())
        m_transport.send(msg::cancelMessage(m_msg.messageID));
    // A withdrawn text must not go out later when the link comes back; it stays pending so
    // that a late "sent" from the R72 is still recorded truthfully.
    m_msg.nextSendTime = QDateTime();
    if (m_state == State::SendingText) {
        m_msg.withdrawn = true;
        settled();
    }
    m_state = State::Idle;
    m_text = m_tag;
    emit viewChanged();
    emit focusCompose(true);
    if (endFileTransfer)
        endFileTransfer();
}

QString TextMessaging::composeNote() const
{
    // The log line alone would go unseen among the polls.
    if (m_state == State::SendingText && m_restored)
        return QStringLiteral("Restored after a restart: not yet reported sent");
    if (!composeEnabled())
        return QString();
    QStringList parts;
    if (!m_commandNote.isEmpty())
        parts << m_commandNote;
    const QString lost = unsendableNote(m_text);
    if (!lost.isEmpty())
        parts << lost;
    const qsizetype left = MaxLength - m_text.size();
    if (left <= CountdownFrom)
        parts << (left == 1 ? QStringLiteral("1 character left") : QString::number(left) + QStringLiteral(" characters left"));
    return parts.join(QStringLiteral("   "));
}

QString TextMessaging::unsendableNote(const QString &text)
{
    const QStringList lost = msg::unsendable(text);
    return lost.isEmpty() ? QString() : QStringLiteral("The R72 receives \"?\" for: ") + lost.join(u' ');
}

void TextMessaging::composeClicked()
{
    if (!m_touchKeyboard)
        return;
    // The first on-screen keyboard that is installed; without one the click does nothing.
    for (const char *program : {"onboard", "florence", "squeekboard", "matchbox-keyboard"}) {
        const QString name = QLatin1String(program);
        if (m_desktop.programInstalled(name)) {
            m_desktop.startProgram(name, {});
            return;
        }
    }
}

void TextMessaging::textRejected()
{
    // A rejection answers a text; a file being sent is not ended by it.
    if (m_state == State::SendingText)
        cancel();
}

void TextMessaging::textSent(const QString &text)
{
    if (text.isEmpty() || text != msg::asSent(m_tag))
        return;
    if (m_state == State::SendingText)
        settled();
    // After a Cancel the text is back in the box: empty it only if the user has not
    // changed it since, and never touch a file being sent.
    if (m_state == State::SendingFile || (m_state == State::Idle && m_text != m_tag))
        return;
    m_state = State::Idle;
    m_text.clear();
    emit releaseButtonFocus();
    emit viewChanged();
}

void TextMessaging::textQueued()
{
    // Only the text being sent; a withdrawn one has already left the journal.
    if (m_state != State::SendingText || m_msg.withdrawn || m_queuedSince.isValid())
        return;
    m_queuedSince = m_clock.now();
    m_queuedCheckAtMs.reset();
    keepPending();
}

void TextMessaging::textRenumbered()
{
    if (m_state != State::SendingText || m_msg.withdrawn)
        return;
    // Sent again under the new number: no longer queued, and a restart must go on from it.
    m_queuedSince = QDateTime();
    m_queuedCheckAtMs.reset();
    keepPending();
    if (m_text != sendingCaption()) {
        m_text = sendingCaption();
        emit viewChanged();
    }
}

void TextMessaging::tick()
{
    if (m_state != State::SendingText || !m_queuedSince.isValid())
        return;
    const qint64 steady = m_clock.steadyMs();
    if (m_queuedCheckAtMs && steady < *m_queuedCheckAtMs)
        return;
    const QDateTime now = m_clock.now();
    const qint64 waited = m_queuedSince.msecsTo(now);
    if (waited < QueuedNoticeMs) {
        m_queuedCheckAtMs = steady + (QueuedNoticeMs - waited);
        return;
    }
    // Looked at again once a minute: past midnight the day is named too.
    m_queuedCheckAtMs = steady + 60 * 1000;
    const QDateTime since = m_queuedSince.toLocalTime();
    const QLocale locale;
    QString when = locale.toString(since.time(), QLocale::ShortFormat);
    if (since.date() != now.toLocalTime().date())
        when = locale.toString(since.date(), QLocale::ShortFormat) + u' ' + when;
    const QString shown = QStringLiteral("Queued at the R72 since ") + when + QStringLiteral(": ") + m_msg.pendingText;
    if (shown != m_text) {
        m_text = shown;
        emit viewChanged();
    }
}

void TextMessaging::restoreUnsent(const UnsentJournal::Entry &entry)
{
    if (!composeEnabled() || entry.text.trimmed().isEmpty())
        return;
    // Numbers never go back: MSG/ID may know a later number than the journal (a renumbering
    // the journal missed), and the text goes on under the later of the two.
    m_msg.messageID = laterMessageId(m_msg.messageID, entry.messageID);
    m_tag = entry.text.left(MaxLength);
    m_msg.pendingText = msg::asSent(m_tag);
    m_msg.withdrawn = false;
    m_queuedSince = entry.queuedSince.isValid() ? entry.queuedSince.toLocalTime() : QDateTime();
    m_queuedCheckAtMs.reset();
    // Queued: the unit has it and only its "s" or "x" is awaited. Otherwise it may never
    // have reached the unit, and goes out again under the same number.
    m_msg.nextSendTime = m_queuedSince.isValid() ? QDateTime() : m_clock.now();
    m_state = State::SendingText;
    m_restored = true;
    m_text = sendingCaption();
    if (m_report)
        m_report(QStringLiteral("<INFO> Unsent message restored"));
    if (m_msg.messageID != entry.messageID)
        keepPending();
    tick();
    emit viewChanged();
}

void TextMessaging::playSounds()
{
    if (m_sound.isEmpty())
        return;
    const QPointer<TextMessaging> self(this);
    m_sounds.playWav(m_sound, [self](const QString &reason) {
        // Once a run: a laptop without a sound card would otherwise fill the log.
        if (!self || self->m_soundFailureReported)
            return;
        self->m_soundFailureReported = true;
        if (self->m_report)
            self->m_report(QStringLiteral("<ERROR> playSounds (") + reason + u')');
    });
}

void TextMessaging::beginFileSending(const QString &prefix, const QString &suffix)
{
    m_restored = false;
    m_tag = m_text;
    m_state = State::SendingFile;
    m_text = prefix + m_text + suffix;
    emit viewChanged();
}

void TextMessaging::setFileProgress(const QString &text)
{
    if (m_state != State::SendingFile)
        return;
    m_text = text;
    emit viewChanged();
}

} // namespace kavrel
