/*
 * Creates one QAction per quick-text slot with an Alt+digit shortcut on the given window, and
 * reuses those same actions as the items of the button's drop-down menu. The menu is rebuilt each
 * time it opens, and the button's enabled state follows the model's viewChanged signal. A
 * triggered action goes to the model's use; only a Filled result moves the caret to the end of the
 * compose box and focuses it.
 */
#include "QuickTextsView.h"

#include "QuickTexts.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

namespace kavrel {

QuickTextsView::QuickTextsView(QuickTexts &quick, QToolButton *button, QPlainTextEdit *compose, QWidget *window,
                               QObject *parent)
    : QObject(parent), m_quick(quick), m_button(button), m_compose(compose)
{
    for (int slot = 1; slot <= QuickTexts::Slots; ++slot) {
        auto *action = new QAction(window);
        action->setObjectName(QStringLiteral("mnuQuickText%1").arg(slot));
        // Digit key codes run in order, so Qt::Key_0 + slot gives Key_1 for slot 1, Key_2 for slot
        // 2, and so on.
        action->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + slot)));
        action->setShortcutContext(Qt::WindowShortcut);
        // On the window itself, so an empty slot's key still answers in the compose note.
        window->addAction(action);
        connect(action, &QAction::triggered, this, [this, slot] { use(slot); });
        actions << action;
    }
    m_button->setToolTip(QStringLiteral("Put a quick text into the message box (Alt+1 to Alt+9)"));
    // Filled as it opens: the options dialog may have changed the presets since.
    connect(m_button->menu(), &QMenu::aboutToShow, this, &QuickTextsView::fillMenu);
    connect(&m_quick, &QuickTexts::viewChanged, this, &QuickTextsView::render);
    fillMenu();
    render();
}

void QuickTextsView::fillMenu()
{
    QMenu *menu = m_button->menu();
    // clear() drops the entries, but the slot actions are parented to the window, not the menu, so
    // they survive it and are added back below with their shortcuts.
    menu->clear();
    const QList<QuickTexts::Entry> entries = m_quick.entries();
    for (const QuickTexts::Entry &entry : entries) {
        // Slots are counted from 1, so slot 3 takes actions[2].
        QAction *action = actions.value(entry.slot - 1);
        action->setText(entry.caption);
        menu->addAction(action);
    }
    if (entries.isEmpty())
        menu->addAction(QStringLiteral("No quick texts: set them in View > Options > Quick Texts"))->setEnabled(false);
}

void QuickTextsView::render()
{
    m_button->setEnabled(m_quick.available());
}

void QuickTextsView::use(int slot)
{
    // Any result other than Filled leaves the compose box's caret and focus where they were.
    if (m_quick.use(slot) != QuickTexts::Result::Filled)
        return;
    m_compose->moveCursor(QTextCursor::End);
    m_compose->setFocus(Qt::ShortcutFocusReason);
}

} // namespace kavrel
