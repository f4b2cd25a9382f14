/*
 * Binds a compose box, its send button, an optional note label and the send-file actions to
 * TextMessaging, which owns the text and every enabled state. Edits go to textEdited; the view is
 * redrawn from the model only by render(), on viewChanged and on theme changes. m_rendering marks
 * render's own writes, so textChanged does not hand them back to the model. The event filter turns
 * Enter into a send and reports clicks on the text area.
 */
#include "ComposeView.h"

#include "PositionInsert.h"
#include "TextMessaging.h"
#include "Theme.h"

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>

namespace kavrel {

ComposeView::ComposeView(TextMessaging &messaging, QPlainTextEdit *compose, QPushButton *button, QLabel *note,
                         QList<QAction *> sendFile, QObject *parent)
    : QObject(parent), m_messaging(messaging), m_compose(compose), m_button(button), m_note(note),
      m_sendFile(sendFile)
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPointSize(10);
    m_compose->setFont(f);
    m_compose->setTabChangesFocus(true);
    m_compose->installEventFilter(this);
    // Key presses arrive at the editor itself, mouse presses at its viewport, so both are
    // filtered.
    m_compose->viewport()->installEventFilter(this);

    connect(m_compose, &QPlainTextEdit::textChanged, this, [this] {
        // render's own setPlainText fires textChanged; this stops it from returning to the model
        // as an edit.
        if (m_rendering)
            return;
        const QString text = m_compose->toPlainText();
        m_messaging.textEdited(text);
        // Over the limit: keep the first 255 characters, caret at the end.
        if (text.size() > TextMessaging::MaxLength) {
            render();
            // render's setPlainText leaves the caret at the start, so it is moved to the end
            // afterwards.
            m_compose->moveCursor(QTextCursor::End);
        }
        // No render ran for an ordinary edit, so the button state is updated here.
        m_button->setEnabled(m_messaging.buttonEnabled());
    });
    connect(m_button, &QPushButton::clicked, &m_messaging, &TextMessaging::SendClick);
    connect(&m_messaging, &TextMessaging::viewChanged, this, &ComposeView::render);
    connect(&Theme::instance(), &Theme::changed, this, &ComposeView::render);
    connect(&m_messaging, &TextMessaging::focusCompose, this, [this](bool selectAll) {
        m_compose->setFocus();
        if (selectAll)
            m_compose->selectAll();
    });
    connect(&m_messaging, &TextMessaging::releaseButtonFocus, this, [this] {
        if (m_button->hasFocus())
            m_compose->setFocus();
    });
    render();
}

void ComposeView::setFontSize(int points)
{
    QFont f = m_compose->font();
    // Zero or negative points keep the current size.
    if (points > 0)
        f.setPointSize(points);
    m_compose->setFont(f);
}

void ComposeView::insertPositionOn(QAction *action, PositionInsert &position)
{
    if (!action)
        return;
    action->setEnabled(true);
    // `position` is captured by reference and must outlive this view's action connection.
    connect(action, &QAction::triggered, this, [this, &position] {
        const QTextCursor selection = m_compose->textCursor();
        const std::optional<int> caret = position.insertMyPosition(selection.selectionStart(), selection.selectionEnd());
        // With no caret returned, the cursor and selection stay as they were.
        if (caret) {
            QTextCursor after = m_compose->textCursor();
            after.setPosition(*caret);
            m_compose->setTextCursor(after);
        }
        // Back to typing, the position in view; or beside the note that says why not.
        if (m_messaging.composeEnabled())
            m_compose->setFocus();
    });
}

void ComposeView::render()
{
    m_rendering = true;
    // The text is replaced only when it differs, so a redraw does not move the caret or clear
    // undo.
    if (m_compose->toPlainText() != m_messaging.composeText())
        m_compose->setPlainText(m_messaging.composeText());
    const bool editable = m_messaging.composeEnabled();
    // True only on the change from read-only to editable.
    const bool regained = editable && m_compose->isReadOnly();
    // Read-only, never disabled: "Sending: ..." must read in full contrast in a vehicle, and
    // the box keeps the focus, so letters typed meanwhile cannot land in another control.
    m_compose->setReadOnly(!editable);
    QPalette pal = m_compose->palette();
    // A read-only box takes the window colour, so it looks unlike an editable one.
    pal.setBrush(QPalette::Base, editable ? QApplication::palette().brush(QPalette::Base)
                                          : QApplication::palette().brush(QPalette::Window));
    m_compose->setPalette(pal);
    // Focus returns only if the window is active, so another window is never raised or robbed of
    // focus.
    if (regained && m_compose->window()->isActiveWindow())
        m_compose->setFocus();
    if (m_note) {
        m_note->setText(m_messaging.composeNote());
        // An empty note is hidden, so it takes no space.
        m_note->setVisible(!m_note->text().isEmpty());
    }
    m_button->setText(m_messaging.buttonCaption());
    m_button->setEnabled(m_messaging.buttonEnabled());
    for (QAction *a : std::as_const(m_sendFile))
        if (a)
            a->setEnabled(m_messaging.sendFileEnabled());
    m_rendering = false;
}

bool ComposeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_compose && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter sends; it never puts a line break into the message. While a text or file is
        // being sent it does nothing: only the button cancels.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_messaging.composeEnabled())
                m_messaging.SendClick();
            // The key is consumed whether or not it sent, so it never reaches the editor.
            return true;
        }
    }
    // Only presses on the viewport count; the event still goes on to the editor.
    if (watched == m_compose->viewport() && event->type() == QEvent::MouseButtonPress)
        m_messaging.composeClicked();
    return QObject::eventFilter(watched, event);
}

} // namespace kavrel
