#pragma once

#include "Records.h"

#include <QByteArray>
#include <QObject>
#include <functional>

namespace kavrel {

class Clock;
class Desktop;
class Sounds;
class Transport;

// The compose box, the Send/Cancel button and the life of one outgoing text until the R72
// answers. Only one text is in progress at a time. The widgets render the view state here
// and forward the user's actions.
class TextMessaging : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, SendingText, SendingFile };
    static constexpr int MaxLength = 255;
    // The note counts down from here, so the cut at the limit never comes as a surprise.
    static constexpr int CountdownFrom = 40;

    TextMessaging(MessagingState &messaging, Transport &transport, const Clock &clock,
                  std::function<void(const QString &)> report, Sounds &sounds, Desktop &desktop,
                  QObject *parent = nullptr);

    // View state.
    State state() const { return m_state; }
    bool composeEnabled() const { return m_state == State::Idle; }
    const QString &composeText() const { return m_text; }
    QString buttonCaption() const { return composeEnabled() ? QStringLiteral("&Send") : QStringLiteral("&Cancel"); }
    bool buttonEnabled() const { return !composeEnabled() || !m_text.trimmed().isEmpty(); }
    bool sendFileEnabled() const { return composeEnabled(); }
    // One line beside the box while typing: characters the R72 cannot receive as typed, and
    // how many characters are left as the limit nears. Empty when there is nothing to say.
    QString composeNote() const;

    void setTouchKeyboard(bool on) { m_touchKeyboard = on; }
    void setMessageSound(const QByteArray &wav) { m_sound = wav; }

    // The user's actions.
    void textEdited(const QString &text);
    void SendClick();
    void composeClicked();

    // The R72's answers, from packet handling.
    void textRejected();
    void textSent(const QString &text);
    void playSounds();

    // File transfer enters and leaves its own sending state through these; Cancel ends it.
    // What the user had typed is kept and comes back when the transfer ends.
    void beginFileSending(const QString &prefix, const QString &suffix);
    void setFileProgress(const QString &text);
    std::function<void()> endFileTransfer;

    // A text is in the R72's hands from Send (the text as typed and its number) until it is
    // reported sent or the crew withdraws it: the journal follows these.
    std::function<void(const QString &text, qint32 messageID)> textPending;
    std::function<void()> textSettled;
    // A text the last run could not send goes back into the compose box; it is not sent.
    void restoreUnsent(const QString &text, qint32 messageID);

signals:
    void viewChanged();
    // Focus to the compose box; `selectAll` selects its whole text.
    void focusCompose(bool selectAll);
    // Focus to the compose box only if the Send/Cancel button holds it.
    void releaseButtonFocus();

private:
    void send();
    void cancel();

    MessagingState &m_msg;
    Transport &m_transport;
    const Clock &m_clock;
    std::function<void(const QString &)> m_report;
    Sounds &m_sounds;
    Desktop &m_desktop;
    State m_state = State::Idle;
    QString m_text;
    QString m_tag;
    bool m_touchKeyboard = false;
    QByteArray m_sound;
    bool m_soundFailureReported = false;
};

} // namespace kavrel
