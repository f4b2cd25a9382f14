#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kavrel {

class Settings;
class Sounds;

// Selects the whole text of `box` whenever the focus comes into it from the keyboard or the
// program (Tab, a shortcut, setFocus), but not from a mouse press, which places the caret.
void selectTextOnFocus(QLineEdit *box);

// Asks for the settings password before the options open. Hides when answered, so `Pass` can
// be read; shown again it starts empty.
class FrmPass : public QDialog {
    Q_OBJECT
public:
    FrmPass(const QString &storedPassword, Sounds &sounds, QWidget *owner);

    // True when the right password was entered; true at once when none is set.
    static bool ask(const QString &storedPassword, Sounds &sounds, QWidget *owner);

    QLabel *Label1;       // "Enter Password"
    QLabel *Label2;       // "Invalid Password"
    QLineEdit *Text1;
    QPushButton *Command1; // OK
    QPushButton *Command2; // Cancel
    QString Pass;          // the accepted entry; empty when cancelled

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ok();

    QString m_stored;
    Sounds &m_sounds;
};

// Changes the settings password: the old one first, then the new one twice. Only the hashed
// form is written, under GENERAL/Settings; `settingsPassword` (the program's copy of that
// value, hashed or old plain text) follows only what the file really holds.
class FrmNewPass : public QDialog {
    Q_OBJECT
public:
    FrmNewPass(Settings &settings, QString &settingsPassword, Sounds &sounds,
               std::function<void(const QString &)> report, QWidget *owner);

    QLabel *Label1;        // "Old Password"
    QLabel *Label2;        // "New Password"
    QLabel *Label3;        // "Repeat New Password"
    QLabel *Label4;        // "Invalid Old Password"
    QLabel *Label5;        // "Password Incorrect"
    QLabel *Label6;        // why the new password could not be stored
    QLineEdit *Text1;      // old
    QLineEdit *Text2;      // new
    QLineEdit *Text3;      // new again
    QPushButton *Command1; // OK
    QPushButton *Command2; // Cancel

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ok();
    void refuse(QLabel *error, QLineEdit *box);
    void showFailure(const QString &reason);

    Settings &m_settings;
    QString &m_settingsPassword;
    Sounds &m_sounds;
    std::function<void(const QString &)> m_report;
    int m_designHeight;
};

} // namespace kavrel
