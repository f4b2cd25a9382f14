#pragma once

#include "Settings.h"
#include "TextMessaging.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace kavrel {

// The crew's preset texts, one slot per key Alt+1 to Alt+9: which one goes into the compose
// box, whether to ask before it replaces typing, and what the box then holds. The window
// renders the presets as the Quick drop-down and forwards the keys.
class QuickTexts : public QObject {
    Q_OBJECT
public:
    static constexpr int Slots = 9;
    static constexpr int MaxLength = TextMessaging::MaxLength;
    // Longer captions are cut in the drop-down; the box gets the whole text.
    static constexpr int CaptionLength = 60;

    // The presets, slot 1 first. A missing key reads as its default; a key that is there but
    // empty stays empty, so a default the crew emptied does not come back at the next start.
    static QStringList read(Settings &settings);
    // A preset as the settings file gives it back: one line, trimmed, at most as long as a
    // typed text.
    static QString stored(const QString &text);
    // The keys of the slots whose text changed: only these are written, so a slot never
    // edited keeps following its default.
    static QList<Settings::Entry> changedEntries(const QStringList &before, const QStringList &after);
    // What the compose box would say of the preset's characters that the R72 cannot receive.
    static QString note(const QString &text);

    // `presets` gives the program's presets as they are now; `ask` puts a yes/no question to
    // the crew, true for Yes.
    QuickTexts(TextMessaging &text, std::function<QStringList()> presets, std::function<bool(const QString &)> ask,
               QObject *parent = nullptr);

    struct Entry {
        int slot;
        QString caption; // "&1  All well, ...": the number is the access key
    };
    // The drop-down: the non-empty presets in slot order.
    QList<Entry> entries() const;
    // The preset of slot 1-9 as the box would take it; empty for an empty or unknown slot.
    QString preset(int slot) const;
    // The compose box takes a preset now (it does not while a text or file is being sent).
    bool available() const;

    enum class Result { Filled, Declined, EmptySlot, Busy };
    // Alt+N and the drop-down: the preset of `slot` becomes the box's whole text, so that
    // Send (Enter) sends it. Unsent typing is replaced only after a Yes; an empty box, or one
    // holding this very preset, is filled without asking. An empty slot says so in the compose
    // note and changes nothing.
    Result use(int slot);

signals:
    // Whether the presets are available may have changed.
    void viewChanged();

private:
    TextMessaging &m_text;
    std::function<QStringList()> m_presets;
    std::function<bool(const QString &)> m_ask;
};

} // namespace kavrel
