/*
 * Builds the find bar that floats over the history view's top right corner and drives a TextSearch
 * from it. Typing in the field reaches queryChanged, which gives the search the view's plain text
 * and the query. show then paints the hits as extra selections and scrolls the current one into
 * view. Any change to the view's document marks the text stale; while the bar is open with a
 * query, documentChanged searches again at once. m_at is a cursor on the current hit, so its
 * position follows edits and serves as the anchor for the next search.
 */
#include "HistoryFindBar.h"

#include "Theme.h"

#include <QApplication>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

namespace kavrel {

namespace {

// Highlighting every hit of a one-letter query in a full view would cost more than a
// keystroke may; the count stays exact.
constexpr int MostHighlighted = 400;

// A flat button that never takes focus, so clicking it leaves the caret in the find field.
QToolButton *toolButton(QWidget *parent, Qt::ArrowType arrow, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

HistoryFindBar::HistoryFindBar(QTextEdit *view) : QFrame(view), m_view(view)
{
    setObjectName(QStringLiteral("HistoryFindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    // Tight margins keep the bar low, since it covers the top of the history text.
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(2);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("FindText"));
    m_field->setPlaceholderText(QStringLiteral("Find in history"));
    m_field->setClearButtonEnabled(true);
    m_field->setAccessibleName(m_field->placeholderText());
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_count->setTextFormat(Qt::PlainText);
    // At least as wide as "No matches" plus 8 pixels, so that message fits without squeezing the
    // field.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("No matches")) + 8);
    QToolButton *up = toolButton(this, Qt::UpArrow, QStringLiteral("Previous (Shift+F3)"));
    QToolButton *down = toolButton(this, Qt::DownArrow, QStringLiteral("Next (F3)"));
    // Arrows and a cross: named for screen readers as their tips name them.
    up->setAccessibleName(QStringLiteral("Previous"));
    down->setAccessibleName(QStringLiteral("Next"));
    auto *shut = new QToolButton(this);
    shut->setText(QStringLiteral("\u2715"));
    shut->setToolTip(QStringLiteral("Close (Esc)"));
    shut->setAutoRaise(true);
    shut->setFocusPolicy(Qt::NoFocus);
    shut->setAccessibleName(QStringLiteral("Close"));
    m_count->setAccessibleDescription(QStringLiteral("Matches"));
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(up);
    row->addWidget(down);
    row->addWidget(shut);
    // Starts hidden; open shows and places it.
    hide();

    // textEdited reports only the user's own edits, not text set from code.
    connect(m_field, &QLineEdit::textEdited, this, &HistoryFindBar::queryChanged);
    // A theme change repaints the highlights and the no-match colour in the new theme, without
    // scrolling.
    connect(&Theme::instance(), &Theme::changed, this, [this] { show(false); });
    // Also catches changes textEdited does not report, such as the clear button. A change whose
    // text already equals the search's query is skipped, so the same query is not searched twice.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t != m_search.query()) // the clear button
            queryChanged();
    });
    connect(up, &QToolButton::clicked, this, &HistoryFindBar::findPrevious);
    connect(down, &QToolButton::clicked, this, &HistoryFindBar::findNext);
    connect(shut, &QToolButton::clicked, this, &HistoryFindBar::close);
    // Every edit to the history, including new entries and trimmed old lines, reaches
    // documentChanged.
    connect(m_view->document(), &QTextDocument::contentsChanged, this, &HistoryFindBar::documentChanged);
    // The field's filter handles Escape and Enter; the view's filter handles Escape and keeps the
    // bar placed when the view is resized.
    m_field->installEventFilter(this);
    m_view->installEventFilter(this);

    // The actions live on the top-level window with a window-wide context, so Ctrl+F and F3 work
    // wherever focus is in that window, even while the bar is hidden.
    QWidget *window = m_view->window();
    const auto shortcut = [&](const char *name, const QString &caption, const QKeySequence &keys,
                              void (HistoryFindBar::*slot)()) {
        auto *a = new QAction(caption, window);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        window->addAction(a);
        return a;
    };
    // Only the Find action is kept, so that a menu can show it.
    m_findAction = shortcut("findInHistory", QStringLiteral("&Find in History..."), QKeySequence::Find, &HistoryFindBar::open);
    shortcut("findNext", QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3), &HistoryFindBar::findNext);
    shortcut("findPrevious", QStringLiteral("Find Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3), &HistoryFindBar::findPrevious);
}

void HistoryFindBar::open()
{
    // Read before showing: only a bar that was hidden re-runs its old query.
    const bool opening = isHidden();
    place();
    QFrame::show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    // Reopening with the previous query searches again from the top visible line and marks the
    // text stale, so the next keystroke reloads it.
    if (opening && !m_search.query().isEmpty()) {
        m_textStale = true;
        m_search.setQuery(m_search.query(), topVisiblePosition());
        show(true);
    }
}

void HistoryFindBar::close()
{
    if (isHidden())
        return;
    hide();
    // Without this, the hits would stay highlighted after the bar is gone.
    m_view->setExtraSelections({});
    m_view->setFocus(Qt::ShortcutFocusReason);
}

void HistoryFindBar::findNext()
{
    // While hidden, F3 only opens the bar with its previous hits and does not step.
    if (isHidden()) {
        open();
        return;
    }
    m_search.next();
    show(true);
}

void HistoryFindBar::findPrevious()
{
    if (isHidden()) {
        open();
        return;
    }
    m_search.previous();
    show(true);
}

QString HistoryFindBar::countText() const
{
    return m_count->text();
}

void HistoryFindBar::queryChanged()
{
    // Typing on keeps the current match where it is when it still matches.
    const qsizetype anchor = m_search.current() >= 0 ? m_at.selectionStart() : topVisiblePosition();
    // The whole document is copied only when it has changed, not on every keystroke.
    if (m_textStale) {
        m_search.setText(m_view->document()->toPlainText(), anchor);
        m_textStale = false;
    }
    m_search.setQuery(m_field->text(), anchor);
    show(true);
}

void HistoryFindBar::documentChanged()
{
    // Set first, so that a hidden bar or an empty query still reloads the text at the next search.
    m_textStale = true;
    if (isHidden() || m_search.query().isEmpty())
        return;
    // A new entry neither moves the crew's place nor scrolls away from it.
    m_search.setText(m_view->document()->toPlainText(), m_at.isNull() ? 0 : m_at.selectionStart());
    m_textStale = false;
    show(false);
}

void HistoryFindBar::show(bool scroll)
{
    // The search's count text is shown as it stands. The no-match colour depends on it being
    // exactly "No matches".
    m_count->setText(m_search.countText());
    QPalette p = m_field->palette();
    const bool none = m_search.countText() == QLatin1String("No matches");
    p.setColor(QPalette::Base, none ? Theme::current().findNoMatch : QApplication::palette().color(QPalette::Base));
    m_field->setPalette(p);

    QList<QTextEdit::ExtraSelection> marks;
    const QList<TextSearch::Match> &matches = m_search.matches();
    const int current = m_search.current();
    // Reset so that m_at is null whenever there is no current hit; the scroll below is then
    // skipped, and documentChanged anchors at 0.
    m_at = QTextCursor();
    if (current >= 0) {
        // The hits around the current one, which is what the crew sees.
        const int first = qMax(0, current - MostHighlighted / 2);
        const int last = qMin(int(matches.size()), first + MostHighlighted);
        QTextDocument *doc = m_view->document();
        for (int i = first; i < last; ++i) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(doc);
            mark.cursor.setPosition(int(matches[i].start));
            mark.cursor.setPosition(int(matches[i].start + matches[i].length), QTextCursor::KeepAnchor);
            mark.format.setBackground(i == current ? Theme::current().findCurrent : Theme::current().findMatch);
            mark.format.setForeground(Theme::current().findMatchText);
            if (i == current)
                m_at = mark.cursor;
            marks.append(mark);
        }
    }
    m_view->setExtraSelections(marks);
    if (scroll && !m_at.isNull()) {
        // Into view without moving the caret, which the history keeps at its end.
        const QRect r = m_view->cursorRect(m_at);
        const QRect visible = m_view->viewport()->rect();
        // The visible area is cut at the top by the bar's own height, so a hit hidden under the
        // bar still counts as out of view. The scroll puts the hit's centre at the middle: with
        // the centre at y 600 and a viewport 400 high, the bar moves 400 pixels down.
        if (!visible.adjusted(0, height(), 0, 0).contains(r)) {
            QScrollBar *bar = m_view->verticalScrollBar();
            bar->setValue(bar->value() + r.center().y() - visible.height() / 2);
        }
    }
}

void HistoryFindBar::place()
{
    // The bar's parent is the view, so the viewport's geometry is in the bar's own coordinate
    // system.
    const QRect area = m_view->viewport()->geometry();
    // At least 320 pixels or the bar's size hint, whichever is larger, but never wider than the
    // viewport less 8. A viewport 200 wide gives 192.
    const int width = qMin(area.width() - 8, qMax(sizeHint().width(), 320));
    setGeometry(area.right() - width - 3, area.top() + 3, width, sizeHint().height());
}

qsizetype HistoryFindBar::topVisiblePosition() const
{
    // The position of the character at the viewport's top left corner.
    return m_view->cursorForPosition(QPoint(0, 0)).position();
}

bool HistoryFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the bar in the corner as the view changes size; a hidden bar is placed when it opens.
    if (watched == m_view && event->type() == QEvent::Resize && !isHidden())
        place();
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Consumed, so the view and the field never see it.
    if (key->key() == Qt::Key_Escape && !isHidden() && (watched == m_field || watched == m_view)) {
        close();
        return true;
    }
    // Consumed as well, so Enter never reaches the line edit.
    if (watched == m_field && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (key->modifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return true;
    }
    return false;
}

} // namespace kavrel
