#pragma once

#include <QList>
#include <QObject>

class QAction;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace kavrel {

class QuickTexts;

// Renders the quick texts as the Quick drop-down beside Send and as Alt+1 to Alt+9 on the
// main window, and forwards their use. A preset that went in leaves the caret at its end
// in the compose box, so Enter sends it.
class QuickTextsView : public QObject {
    Q_OBJECT
public:
    QuickTextsView(QuickTexts &quick, QToolButton *button, QPlainTextEdit *compose, QWidget *window,
                   QObject *parent = nullptr);

    // Slot 1 first; each carries its Alt+N key, window-wide.
    QList<QAction *> actions;

    // The drop-down's items as the presets are now.
    void fillMenu();
    void render();

private:
    void use(int slot);

    QuickTexts &m_quick;
    QToolButton *m_button;
    QPlainTextEdit *m_compose;
};

} // namespace kavrel
