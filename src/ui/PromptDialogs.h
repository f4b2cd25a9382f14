#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavrel {

class Sounds;

// A yes/no question over its owner. Loaded for one question and deleted after the answer.
class YesNoDialog : public QDialog {
    Q_OBJECT
public:
    explicit YesNoDialog(QWidget *owner);

    QLabel *questionLabel;
    QPushButton *yesButton;
    QPushButton *noButton;
    bool responseYes = false;
    bool defaultYes = true;
    bool cancelYes = false;

    // Fits the height to the question and picks the default and cancel answers.
    void Update();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void answer(bool yes);
    bool handleKey(QKeyEvent *event);
};

// A message with an "Ok" button: the blocking notice waits for the user, the other one
// (another user holds the unit) does not. Each is one window for the whole program and hides
// when dismissed, so a second message reuses it.
class NoticeDialog : public QDialog {
    Q_OBJECT
public:
    NoticeDialog(QWidget *owner, Sounds &sounds, bool blocking);
    ~NoticeDialog() override;

    QLabel *messageLabel;
    QPushButton *okButton;

    void Update(bool beep);
    // Sets the text and shows the window, modal or not as this window is made.
    void showMessage(const QString &text, bool update, bool beep = false);

private:
    void fitWidthToWords();

    Sounds &m_sounds;
    bool m_blocking;
    Qt::CursorShape m_savedPointer;
};

} // namespace kavrel
