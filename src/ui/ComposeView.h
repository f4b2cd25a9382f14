#pragma once

#include <QObject>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kavrel {

class PositionInsert;
class TextMessaging;

// Renders the compose state into the compose box, the Send/Cancel button and the Send File
// menu item, and forwards typing, Enter, clicks and the button to the messaging logic.
class ComposeView : public QObject {
    Q_OBJECT
public:
    // `sendFile` are the commands that start a file transfer: enabled only while idle.
    // `note` shows the compose note beside the box.
    ComposeView(TextMessaging &messaging, QPlainTextEdit *compose, QPushButton *button, QLabel *note,
                QList<QAction *> sendFile, QObject *parent = nullptr);

    void setFontSize(int points);
    void render();
    // `action` (Reporting › Insert My Position) puts the unit's position into the box at the
    // caret, in place of a selection, and leaves the caret after it.
    void insertPositionOn(QAction *action, PositionInsert &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TextMessaging &m_messaging;
    QPlainTextEdit *m_compose;
    QPushButton *m_button;
    QLabel *m_note;
    QList<QAction *> m_sendFile;
    bool m_rendering = false;
};

} // namespace kavrel
