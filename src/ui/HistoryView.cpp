#include "HistoryView.h"

#include "MessageHistory.h"
#include "Theme.h"
#include "Twips.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace kavrel {

namespace {

QTextCharFormat textFormat(int points, bool bold, const QColor &colour)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setForeground(colour);
    return f;
}

QTextBlockFormat indented(qreal pixels)
{
    QTextBlockFormat f;
    f.setLeftMargin(pixels);
    return f;
}

// Qt starts a new paragraph at both CR and LF; a CR LF pair is one line break.
QString paragraphs(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

HistoryView::HistoryView(MessageHistory &history, QTextEdit *view, QPlainTextEdit *compose,
                         QObject *parent)
    : QObject(parent), m_view(view), m_compose(compose)
{
    m_view->setReadOnly(true);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long run must not grow an undo stack of everything ever shown.
    m_view->document()->setUndoRedoEnabled(false);
    m_view->installEventFilter(this);
    connect(&history, &MessageHistory::entryAdded, this, &HistoryView::showEntry);
    connect(&Theme::instance(), &Theme::changed, this, &HistoryView::recolour);
}

void HistoryView::recolour(ThemeMode mode)
{
    // Each run of text keeps its meaning: the other set's colour for it becomes this set's.
    const ThemeColours &from = themeColours(mode == ThemeMode::Night ? ThemeMode::Day : ThemeMode::Night);
    const ThemeColours &to = themeColours(mode);
    QTextDocument *doc = m_view->document();
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor colour = fragment.charFormat().foreground().color();
            const QColor wanted = colour == from.historyReceived ? to.historyReceived
                : colour == from.historyText                     ? to.historyText
                                                                 : colour;
            if (wanted == colour)
                continue;
            edit.setPosition(fragment.position());
            edit.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setForeground(wanted);
            edit.mergeCharFormat(f);
        }
    }
    edit.endEditBlock();
}

void HistoryView::applyFontSizeToAll()
{
    QTextCursor all(m_view->document());
    all.select(QTextCursor::Document);
    QTextCharFormat size;
    size.setFontPointSize(m_fontSize);
    all.mergeCharFormat(size);
}

void HistoryView::addLine(const QString &text)
{
    const QTextCharFormat plain = textFormat(m_fontSize, false, Theme::current().historyText);
    QTextCursor cursor = m_view->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(paragraphs(text), plain);
    cursor.insertBlock(indented(0), plain);
    keepLastLines();
    moveCaretToEnd();
}

void HistoryView::moveCaretToEnd()
{
    m_view->moveCursor(QTextCursor::End);
}

void HistoryView::showEntry(const QString &heading, const QString &body, bool received)
{
    const ThemeColours &colours = Theme::current();
    const QTextCharFormat headingFormat = textFormat(m_fontSize, false, colours.historyText);
    const QTextCharFormat bodyFormat =
        textFormat(m_fontSize, true, received ? colours.historyReceived : colours.historyText);

    QTextCursor cursor = m_view->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(indented(0), headingFormat);
    cursor.insertText(heading, headingFormat);
    // The body is set off from its heading by the indent; its own line breaks keep it.
    cursor.insertBlock(indented(BodyIndentTwips / twipsPerPixelX(m_view)), bodyFormat);
    cursor.insertText(paragraphs(body), bodyFormat);

    keepLastLines();
    moveCaretToEnd();
}

void HistoryView::keepLastLines()
{
    QTextDocument *doc = m_view->document();
    const int count = doc->blockCount();
    if (count <= MaxLines)
        return;
    QTextCursor cut(doc);
    cut.setPosition(doc->findBlockByNumber(count - MaxLines).position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

bool HistoryView::forwardKey(const QKeyEvent &key)
{
    // Commands (Ctrl+C, Alt+letter), Tab and keys without a character stay with the view.
    const QString text = key.text();
    if (text.isEmpty() || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab
        || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (!m_compose->isEnabled())
        return false;

    m_compose->setFocus(Qt::OtherFocusReason);
    m_compose->moveCursor(QTextCursor::End);
    const char16_t code = text.at(0).unicode();
    if (text.size() == 1 && code >= 32 && code <= 255)
        m_compose->insertPlainText(text);
    return true;
}

bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return forwardKey(*static_cast<QKeyEvent *>(event));
    case QEvent::FocusOut: {
        // A context menu or a switch to another program is not leaving the view; moving the
        // caret then would drop the selection the user is about to copy.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            moveCaretToEnd();
        return false;
    }
    default:
        return false;
    }
}

} // namespace kavrel
