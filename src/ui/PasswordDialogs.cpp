/*
 * Builds the two settings-password dialogs from fixed design coordinates and wires their checks.
 * SettingsPasswordDialog tests one entry against the stored value with verifySettingsPassword. A
 * wrong entry shows a red label, and a check that cannot be made at all shows a message box.
 * ChangePasswordDialog checks the old password, then requires the new one twice, hashes it and
 * writes it through Settings::writeRaw. Only after that write succeeds does it update the caller's
 * password string. In both dialogs each error label hides as soon as its box is edited, and every
 * programmatic show clears boxes and labels.
 */
#include "PasswordDialogs.h"

#include "Settings.h"
#include "SettingsSchema.h"
#include "SettingsPassword.h"
#include "Sounds.h"
#include "Theme.h"
#include "Twips.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace kavrel {

namespace {

// Every widget in both dialogs uses this face; only the error labels ask for bold.
QFont arial(bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

// Plain-text label at design coordinates, given a fixed single-line height of 240 design units
// whatever its text.
QLabel *label(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw, int widthTw)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText); // a refusal may quote a system error
    l->setText(text);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(toPixelsX(leftTw, parent), toPixelsY(topTw, parent), toPixelsX(widthTw, parent),
                   toPixelsY(240, parent));
    return l;
}

// Red, bold, against the right edge; shown only while its complaint stands.
QLabel *errorLabel(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw, int widthTw)
{
    QLabel *l = label(parent, text, name, leftTw, topTw, widthTw);
    l->setFont(arial(true));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Theme::current().warningText);
    l->setPalette(p);
    l->hide();
    return l;
}

// Masked box 315 design units high that selects its whole text on keyboard or program focus, so
// retyping after a refusal replaces the old entry.
QLineEdit *passwordEdit(QWidget *parent, const char *name, int leftTw, int topTw, int widthTw)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    box->setGeometry(toPixelsX(leftTw, parent), toPixelsY(topTw, parent), toPixelsX(widthTw, parent),
                     toPixelsY(315, parent));
    selectTextOnFocus(box);
    return box;
}

// All buttons in this file share one size, 1215 by 435 design units.
QPushButton *button(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw)
{
    return placedButton(parent, text, name, leftTw, topTw, 1215, 435);
}

// Only a title bar and close box, so no minimise or maximise; the Windows hint stops resizing.
constexpr Qt::WindowFlags DialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Qt gives the focus before it delivers the mouse press, so the press cannot mark the box in
// time; the focus event's reason tells the same thing. Coming back from another window or a
// context menu leaves the caret where the user put it.
class SelectOnFocus final : public QObject {
public:
    // The box is the parent, so the filter is deleted with the box.
    explicit SelectOnFocus(QLineEdit *box)
        : QObject(box), m_box(box)
    {
    }

    // Always returns false: the box still gets its focus event, and selecting happens alongside
    // it; mouse, popup and window-activation reasons fall to the default case.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::FocusIn) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
            case Qt::OtherFocusReason:
                m_box->selectAll();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QLineEdit *m_box;
};

} // namespace

// Each call installs one more filter; nothing checks whether the box already has one.
void selectTextOnFocus(QLineEdit *box)
{
    box->installEventFilter(new SelectOnFocus(box));
}

// m_stored holds the value the entry is checked against for the whole life of the dialog.
SettingsPasswordDialog::SettingsPasswordDialog(const QString &storedPassword, Sounds &sounds, QWidget *owner)
    : QDialog(owner, DialogFlags), m_stored(storedPassword), m_sounds(sounds)
{
    setObjectName(QStringLiteral("SettingsPasswordDialog"));
    setFont(arial());
    setWindowTitle(QStringLiteral("Password"));
    setFixedSize(toPixelsX(4245, this), toPixelsY(1455, this));
    promptLabel = label(this, QStringLiteral("Enter Password"), "promptLabel", 120, 135, 1800);
    wrongPasswordLabel =
        errorLabel(this, QStringLiteral("Invalid Password"), "wrongPasswordLabel", 1920, 135, 2205);
    passwordBox = passwordEdit(this, "passwordBox", 120, 405, 4005);
    promptLabel->setBuddy(passwordBox);
    okButton = button(this, QStringLiteral("OK"), "okButton", 1575, 870);
    cancelButton = button(this, QStringLiteral("Cancel"), "cancelButton", 2910, 870);
    // Enter in the password box clicks OK.
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &SettingsPasswordDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &SettingsPasswordDialog::reject);
    // Any edit withdraws the "Invalid Password" complaint, so it stands only until the user
    // retypes.
    connect(passwordBox, &QLineEdit::textChanged, wrongPasswordLabel, &QLabel::hide);
}

bool SettingsPasswordDialog::ask(const QString &storedPassword, Sounds &sounds, QWidget *owner)
{
    // An empty stored value means no password is set: e.g. ask("", …) returns true without showing
    // anything.
    if (storedPassword.isEmpty())
        return true;
    SettingsPasswordDialog dlg(storedPassword, sounds, owner);
    // Accepted comes only from ok() after a successful check; Cancel, Escape and the close box
    // give Rejected.
    return dlg.exec() == QDialog::Accepted;
}

void SettingsPasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; those
    // keep what was typed, and only the program's own show resets the dialog.
    if (event->spontaneous())
        return;
    acceptedPassword.clear();
    passwordBox->clear();
    wrongPasswordLabel->hide();
    passwordBox->setFocus();
}

void SettingsPasswordDialog::ok()
{
    const QString entry = passwordBox->text();
    QString error;
    // Three outcomes: verified, not verified with an error text (check failed), or not verified
    // with no error (wrong password).
    if (verifySettingsPassword(m_stored, entry, &error)) {
        // Set before accept() so the caller can read it once exec() returns.
        acceptedPassword = entry;
        accept();
        return;
    }
    if (!error.isEmpty()) {
        // Not a wrong password: the check itself could not be made.
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The password cannot be checked: %1").arg(error));
        return;
    }
    // The dialog stays open for another try; the beep and the selected text mark the refusal.
    wrongPasswordLabel->show();
    m_sounds.beepInformation();
    passwordBox->setFocus();
    passwordBox->selectAll();
}

void SettingsPasswordDialog::reject()
{
    // The close box and Escape come here as well.
    acceptedPassword.clear();
    // Clears acceptedPassword first, so a cancelled dialog never leaves an earlier entry readable.
    QDialog::reject();
}

ChangePasswordDialog::ChangePasswordDialog(Settings &settings, QString &settingsPassword, Sounds &sounds,
                                           std::function<void(const QString &)> report, QWidget *owner)
    : QDialog(owner, DialogFlags),
      m_settings(settings),
      m_settingsPassword(settingsPassword),
      m_sounds(sounds),
      m_report(std::move(report))
{
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    setFont(arial());
    setWindowTitle(QStringLiteral("Change Password"));
    // Kept so showFailure can shrink the window back after a failure line is removed.
    m_designHeight = toPixelsY(2655, this);
    setFixedSize(toPixelsX(4215, this), m_designHeight);
    oldPasswordLabel = label(this, QStringLiteral("Old Password"), "oldPasswordLabel", 120, 120, 1815);
    wrongOldPasswordLabel =
        errorLabel(this, QStringLiteral("Invalid Old Password"), "wrongOldPasswordLabel", 1935, 120, 2160);
    oldPasswordBox = passwordEdit(this, "oldPasswordBox", 120, 360, 3975);
    newPasswordLabel = label(this, QStringLiteral("New Password"), "newPasswordLabel", 120, 765, 1815);
    newPasswordBox = passwordEdit(this, "newPasswordBox", 120, 1005, 3975);
    repeatPasswordLabel =
        label(this, QStringLiteral("Repeat New Password"), "repeatPasswordLabel", 120, 1410, 1935);
    mismatchLabel = errorLabel(this, QStringLiteral("Password Incorrect"), "mismatchLabel", 2055, 1410, 2040);
    repeatPasswordBox = passwordEdit(this, "repeatPasswordBox", 120, 1650, 3975);
    // Each box is read by the caption above it.
    oldPasswordLabel->setBuddy(oldPasswordBox);
    newPasswordLabel->setBuddy(newPasswordBox);
    repeatPasswordLabel->setBuddy(repeatPasswordBox);
    okButton = button(this, QStringLiteral("OK"), "okButton", 1545, 2100);
    cancelButton = button(this, QStringLiteral("Cancel"), "cancelButton", 2880, 2100);
    okButton->setDefault(true);
    // Below the buttons, out of sight until a change could not be stored.
    failureLabel = errorLabel(this, QString(), "failureLabel", 120, 2655, 3975);
    failureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    failureLabel->setWordWrap(true);
    connect(okButton, &QPushButton::clicked, this, &ChangePasswordDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &ChangePasswordDialog::reject);
    // Each complaint hides when one of the boxes it concerns changes; the mismatch label watches
    // both new-password boxes.
    connect(oldPasswordBox, &QLineEdit::textChanged, wrongOldPasswordLabel, &QLabel::hide);
    connect(newPasswordBox, &QLineEdit::textChanged, mismatchLabel, &QLabel::hide);
    connect(repeatPasswordBox, &QLineEdit::textChanged, mismatchLabel, &QLabel::hide);
}

void ChangePasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Every programmatic show starts with all three boxes empty, so no password survives between
    // showings.
    for (QLineEdit *box : {oldPasswordBox, newPasswordBox, repeatPasswordBox})
        box->clear();
    wrongOldPasswordLabel->hide();
    mismatchLabel->hide();
    // An empty reason hides the failure line and restores the design height.
    showFailure(QString());
    oldPasswordBox->setFocus();
}

// Keeps the dialog open: shows the complaint, puts the focus on the box to correct with its text
// selected, and beeps.
void ChangePasswordDialog::refuse(QLabel *error, QLineEdit *box)
{
    error->show();
    box->setFocus();
    box->selectAll();
    m_sounds.beepInformation();
}

// Non-empty reason: the label is sized to its wrapped text, placed 90 design units under the OK
// button, and the window is made 120 units taller than the label's bottom. For example, OK ends
// near 2535 design units, so the text starts near 2625.
void ChangePasswordDialog::showFailure(const QString &reason)
{
    failureLabel->setVisible(!reason.isEmpty());
    if (reason.isEmpty()) {
        setFixedHeight(m_designHeight);
        return;
    }
    failureLabel->setText(QStringLiteral("Password not changed: %1").arg(reason));
    failureLabel->setFixedHeight(
        qMax(failureLabel->heightForWidth(failureLabel->width()), failureLabel->fontMetrics().height()));
    failureLabel->move(failureLabel->x(), okButton->geometry().bottom() + 1 + toPixelsY(90, this));
    setFixedHeight(failureLabel->geometry().bottom() + 1 + toPixelsY(120, this));
}

void ChangePasswordDialog::ok()
{
    // Clears any failure from an earlier attempt before checking again.
    showFailure(QString());
    QString checkError;
    // The old entry is checked against the program's current copy of the stored value, the same
    // one the caller passed in.
    if (!verifySettingsPassword(m_settingsPassword, oldPasswordBox->text(), &checkError)) {
        if (!checkError.isEmpty()) {
            // The report callback is optional; an empty std::function is skipped.
            if (m_report)
                m_report(QStringLiteral("<ERROR> frmNewPass (%1)").arg(checkError));
            showFailure(checkError);
            m_sounds.beepInformation();
            return;
        }
        refuse(wrongOldPasswordLabel, oldPasswordBox);
        return;
    }
    // Exact comparison; two empty boxes match, so an empty new password goes on to be hashed.
    if (newPasswordBox->text() != repeatPasswordBox->text()) {
        refuse(mismatchLabel, repeatPasswordBox);
        return;
    }
    // A password that is not in the file would quietly come back at the next start, so a
    // failure keeps the window open and the old password in force.
    QString error;
    bool refused = false;
    const QString stored = hashSettingsPassword(newPasswordBox->text(), &error);
    // Short-circuit: writeRaw runs only when hashing gave no error, and written is false in either
    // failure.
    const bool written = error.isEmpty()
        && m_settings.writeRaw({settingEntry(keys::SettingsPassword, stored)}, &error, &refused);
    if (!written) {
        // A non-empty reason is needed, since showFailure hides the line for an empty one.
        if (error.isEmpty())
            error = QStringLiteral("Unknown error");
        if (m_report)
            m_report(QStringLiteral("<ERROR> frmNewPass (%1)").arg(error));
        showFailure(error);
        m_sounds.beepInformation();
        return;
    }
    // The caller's copy changes only after the write succeeded, so it always matches what was
    // stored.
    m_settingsPassword = stored;
    accept();
}

} // namespace kavrel
