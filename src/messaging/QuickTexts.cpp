/*
 * Reads, normalises and writes back the nine preset texts, and fills the compose box with one on
 * request. The static helpers work on settings alone: read gives one text per slot key, stored
 * shapes a text as the file keeps it, and changedEntries compares through stored so that only
 * edited slots are written. An instance takes the presets and a yes/no prompt as callbacks, cuts
 * captions for the drop-down, and in use checks that the box is available both before and after it
 * asks.
 */
#include "QuickTexts.h"

#include "SettingsSchema.h"
#include "TextMessaging.h"

#include <iterator>
#include <utility>

namespace kavrel {

// The key table and Slots must agree in count, since changedEntries indexes keys::QuickTextSlots
// by slot number.
static_assert(std::size(keys::QuickTextSlots) == QuickTexts::Slots);

QStringList QuickTexts::read(Settings &settings)
{
    QStringList texts;
    for (const SettingKey *key : keys::QuickTextSlots) {
        // The profile rules read an empty value as the default: here an empty value is the
        // crew's choice.
        const bool present = settings.hasKey(settingSection(*key), settingName(*key));
        texts << readText(settings, *key, present ? QString() : settingDefault(*key));
    }
    return texts;
}

QString QuickTexts::stored(const QString &text)
{
    QString line = text;
    // Line breaks become spaces so the preset stays on one line; the second trim drops a space the
    // cut may leave at the end.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line.trimmed().left(MaxLength).trimmed();
}

QList<Settings::Entry> QuickTexts::changedEntries(const QStringList &before, const QStringList &after)
{
    QList<Settings::Entry> entries;
    for (int i = 0; i < Slots; ++i) {
        // Only the new text is normalised before the comparison, so a text that differs from the
        // stored one only by surrounding spaces or a line break writes nothing.
        const QString text = stored(after.value(i));
        if (text != before.value(i))
            entries << settingEntry(*keys::QuickTextSlots[i], text);
    }
    return entries;
}

QString QuickTexts::note(const QString &text)
{
    return TextMessaging::unsendableNote(text);
}

QuickTexts::QuickTexts(TextMessaging &text, std::function<QStringList()> presets,
                       std::function<bool(const QString &)> ask, QObject *parent)
    : QObject(parent), m_text(text), m_presets(std::move(presets)), m_ask(std::move(ask))
{
    connect(&m_text, &TextMessaging::viewChanged, this, &QuickTexts::viewChanged);
}

QString QuickTexts::preset(int slot) const
{
    // Slots are numbered 1 to 9, one below their list index; an absent presets callback gives
    // every slot an empty text.
    if (slot < 1 || slot > Slots || !m_presets)
        return QString();
    // Cut as a pasted text is; the options dialog never stores a longer one.
    return m_presets().value(slot - 1).trimmed().left(MaxLength);
}

QList<QuickTexts::Entry> QuickTexts::entries() const
{
    QList<Entry> list;
    for (int slot = 1; slot <= Slots; ++slot) {
        QString text = preset(slot);
        if (text.isEmpty())
            continue;
        // A 75-character preset shows as its first 59 characters, trimmed, plus an ellipsis: 60 in
        // all.
        if (text.size() > CaptionLength)
            text = text.left(CaptionLength - 1).trimmed() + QChar(0x2026);
        // Ampersands in the text are doubled so they show as themselves; only the leading &N marks
        // an access key.
        list << Entry{slot, QStringLiteral("&%1  ").arg(slot) + text.replace(u'&', QStringLiteral("&&"))};
    }
    return list;
}

bool QuickTexts::available() const
{
    return m_text.composeEnabled();
}

QuickTexts::Result QuickTexts::use(int slot)
{
    if (!available())
        return Result::Busy;
    const QString text = preset(slot);
    if (text.isEmpty()) {
        m_text.showNote(QStringLiteral("Quick text %1 is empty (View > Options > Quick Texts)").arg(slot));
        return Result::EmptySlot;
    }
    const QString typed = m_text.composeText();
    // A box holding only whitespace, or already this preset, is replaced without asking.
    if (!typed.trimmed().isEmpty() && typed != text) {
        const QString question = QStringLiteral("Replace the unsent text in the message box with quick text %1?\n\n%2")
                                     .arg(slot)
                                     .arg(text);
        if (!m_ask || !m_ask(question))
            return Result::Declined;
        // The prompt let the program run on: a text may have gone out meanwhile.
        if (!available())
            return Result::Busy;
    }
    // The length is read after the prompt, so the whole current text is replaced; an insert that
    // fails counts as Busy.
    const int size = int(m_text.composeText().size());
    return m_text.insertText(0, size, text) ? Result::Filled : Result::Busy;
}

} // namespace kavrel
