#pragma once

#include "Theme.h"

#include <QObject>

class QKeyEvent;
class QPlainTextEdit;
class QTextEdit;

namespace kavrel {

class MessageHistory;

// Renders MessageHistory entries into the history view (`historyBox`) and hands typing in
// the view over to the compose box (`composeBox`). The view refuses editing: it only shows.
class HistoryView : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLines = 1000;
    static constexpr int BodyIndentTwips = 200;
    static constexpr int DefaultFontSize = 10;

    HistoryView(MessageHistory &history, QTextEdit *view, QPlainTextEdit *compose,
                QObject *parent = nullptr);

    // GENERAL/FontSize: the size of all text inserted from now on.
    void setFontSize(int points) { m_fontSize = points; }
    int fontSize() const { return m_fontSize; }
    // Gives the text already shown the current size (options dialog confirmed).
    void applyFontSizeToAll();

    // A plain line (not bold, black) ended by a line break, e.g. the start-up line.
    void addLine(const QString &text);

    // The caret to the end of the text, scrolled into view.
    void moveCaretToEnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEntry(const QString &heading, const QString &body, bool received);
    void keepLastLines();
    void recolour(ThemeMode mode);
    bool forwardKey(const QKeyEvent &key);

    QTextEdit *m_view;
    QPlainTextEdit *m_compose;
    int m_fontSize = DefaultFontSize;
};

} // namespace kavrel
