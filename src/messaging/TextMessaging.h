#pragma once

#include "Records.h"
#include "UnsentJournal.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <optional>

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
    // A text queued this long at the unit says since when, instead of "Sending: ".
    static constexpr qint64 QueuedNoticeMs = 5 * 60 * 1000;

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
    // how many characters are left as the limit nears; while a text restored at start is
    // being sent, that it was restored. Empty when there is nothing to say.
    QString composeNote() const;
    // The part of the note that names the characters of `text` the R72 cannot receive as
    // typed; empty when there are none.
    static QString unsendableNote(const QString &text);

    void setTouchKeyboard(bool on) { m_touchKeyboard = on; }
    void setMessageSound(const QByteArray &wav) { m_sound = wav; }

    // The user's actions.
    void textEdited(const QString &text);
    void SendClick();
    void composeClicked();
    // Puts `text` in place of the box's characters from..to (the caret when they are equal)
    // while the box is editable. The caret after it; nothing when the box is not editable or
    // the text would take it past MaxLength (then nothing changes).
    std::optional<int> insertText(int from, int to, const QString &text);
    // How many characters the box could take in place of from..to.
    int room(int from, int to) const;
    // A word for the note about a command that did nothing ("No GPS fix"), shown until the
    // next edit, Send or insert.
    void showNote(const QString &note);

    // The R72's answers, from packet handling.
    void textRejected();
    void textSent(const QString &text);
    void textQueued();
    void textRenumbered();
    void playSounds();

    // The 200 ms heartbeat: a text queued for long comes to say since when.
    void tick();

    // File transfer enters and leaves its own sending state through these; Cancel ends it.
    // What the user had typed is kept and comes back when the transfer ends.
    void beginFileSending(const QString &prefix, const QString &suffix);
    void setFileProgress(const QString &text);
    std::function<void()> endFileTransfer;

    // A text is in the R72's hands from Send (the text as typed, its number, since when the
    // unit has it queued) until it is reported sent or the crew withdraws it: the journal
    // follows these. `textPending` comes again whenever the number or the queued time changes.
    std::function<void(const UnsentJournal::Entry &)> textPending;
    std::function<void()> textSettled;
    // A text the last run left unsettled is pending again under its own number (or a later
    // one the settings know), so a late answer for it is recognised. One the unit had queued
    // is not sent again; any other goes out at the next polling tick.
    void restoreUnsent(const UnsentJournal::Entry &entry);

signals:
    void viewChanged();
    // Focus to the compose box; `selectAll` selects its whole text.
    void focusCompose(bool selectAll);
    // Focus to the compose box only if the Send/Cancel button holds it.
    void releaseButtonFocus();

private:
    void send();
    void cancel();
    void keepPending();
    void settled();
    QString sendingCaption() const;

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
    bool m_restored = false;        // the text being sent came from the journal at start
    QString m_commandNote;          // see showNote()
    QDateTime m_queuedSince;        // the unit reported the text being sent queued
    std::optional<qint64> m_queuedCheckAtMs; // steady clock: when tick() looks again
};

} // namespace kavrel
