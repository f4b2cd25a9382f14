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

// Asks for the settings password before the options open. Hides when answered, so
// `acceptedPassword` can be read; shown again it starts empty.
class SettingsPasswordDialog : public QDialog {
    Q_OBJECT
public:
    SettingsPasswordDialog(const QString &storedPassword, Sounds &sounds, QWidget *owner);

    // True when the right password was entered; true at once when none is set.
    static bool ask(const QString &storedPassword, Sounds &sounds, QWidget *owner);

    QLabel *promptLabel;        // "Enter Password"
    QLabel *wrongPasswordLabel; // "Invalid Password"
    QLineEdit *passwordBox;
    QPushButton *okButton;
    QPushButton *cancelButton;
    QString acceptedPassword;   // empty when cancelled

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
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    ChangePasswordDialog(Settings &settings, QString &settingsPassword, Sounds &sounds,
                         std::function<void(const QString &)> report, QWidget *owner);

    QLabel *oldPasswordLabel;      // "Old Password"
    QLabel *newPasswordLabel;      // "New Password"
    QLabel *repeatPasswordLabel;   // "Repeat New Password"
    QLabel *wrongOldPasswordLabel; // "Invalid Old Password"
    QLabel *mismatchLabel;         // "Password Incorrect"
    QLabel *failureLabel;          // why the new password could not be stored
    QLineEdit *oldPasswordBox;
    QLineEdit *newPasswordBox;
    QLineEdit *repeatPasswordBox;
    QPushButton *okButton;
    QPushButton *cancelButton;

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
