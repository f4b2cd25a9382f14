#pragma once

#include "TextSearch.h"

#include <QFrame>
#include <QTextCursor>

class QAction;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

namespace kavrel {

// The find bar over the history view: opened by Ctrl+F, searches as the crew types,
// F3 / Shift+F3 (or Enter / Shift+Enter) step through the matches, Escape closes it.
// It lies over the view's top right corner, so the window's layout is untouched.
class HistoryFindBar : public QFrame {
    Q_OBJECT
public:
    // Installs Ctrl+F, F3 and Shift+F3 on `view`'s window.
    explicit HistoryFindBar(QTextEdit *view);

    void open();
    void close();
    void findNext();
    void findPrevious();

    // Ctrl+F, for a menu to show.
    QAction *findAction() const { return m_findAction; }
    QLineEdit *field() const { return m_field; }
    QString countText() const;
    const TextSearch &search() const { return m_search; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queryChanged();
    void documentChanged();
    void show(bool scroll);
    void place();
    qsizetype topVisiblePosition() const;

    QTextEdit *m_view;
    QLineEdit *m_field;
    QLabel *m_count;
    QAction *m_findAction = nullptr;
    TextSearch m_search;
    // Follows the text as entries arrive and old lines are cut.
    QTextCursor m_at;
    bool m_textStale = true;
};

} // namespace kavrel
