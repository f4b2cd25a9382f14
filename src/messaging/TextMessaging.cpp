#include "TextMessaging.h"

#include "Clock.h"
#include "Desktop.h"
#include "Messages.h"
#include "Sounds.h"
#include "Transport.h"

#include <QPointer>

namespace kavrel {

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
    m_text = capped;
    if (capped != text || wasEnabled != buttonEnabled() || oldNote != composeNote())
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
    m_text = QStringLiteral("Sending: ") + m_msg.pendingText;
    if (textPending)
        textPending(m_tag, m_msg.messageID);
    emit viewChanged();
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
        if (textSettled)
            textSettled();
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
    if (!composeEnabled())
        return QString();
    QStringList parts;
    const QStringList lost = msg::unsendable(m_text);
    if (!lost.isEmpty())
        parts << QStringLiteral("The R72 receives \"?\" for: ") + lost.join(u' ');
    const qsizetype left = MaxLength - m_text.size();
    if (left <= CountdownFrom)
        parts << (left == 1 ? QStringLiteral("1 character left") : QString::number(left) + QStringLiteral(" characters left"));
    return parts.join(QStringLiteral("   "));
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
    if (m_state == State::SendingText && textSettled)
        textSettled();
    // After a Cancel the text is back in the box: empty it only if the user has not
    // changed it since, and never touch a file being sent.
    if (m_state == State::SendingFile || (m_state == State::Idle && m_text != m_tag))
        return;
    m_state = State::Idle;
    m_text.clear();
    emit releaseButtonFocus();
    emit viewChanged();
}

void TextMessaging::restoreUnsent(const QString &text, qint32 messageID)
{
    if (!composeEnabled())
        return;
    // Numbering goes on from the kept text, so a new text never reuses a number the R72
    // may already have seen.
    m_msg.messageID = messageID;
    m_text = text.left(MaxLength);
    if (m_report)
        m_report(QStringLiteral("<INFO> Unsent message restored"));
    emit viewChanged();
    emit focusCompose(false);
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
