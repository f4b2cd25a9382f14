/*
 * Drives the two password dialogs through the real keyboard, mouse and window system, and checks
 * their look, their answers, the sounds they make and what they write. SettingsPasswordDialog is
 * tested as a widget and through its static ask, which runs it modally while a zero-delay timer
 * plays the user's part. ChangePasswordDialog runs inside NewPassRig, which writes a real settings
 * file and holds the program's copy of the stored value, the recorded sounds and the log lines, so
 * each row can compare all of them afterwards. Keys always go to whichever widget has the focus,
 * so focus movement is tested along with everything else.
 */
#include "Fakes.h"
#include "PasswordDialogs.h"
#include "Settings.h"
#include "SettingsPassword.h"
#include "Theme.h"
#include "Twips.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace kavrel;

namespace {

// One hash costs tens of milliseconds; the tests share it.
const QString &hashedOld()
{
    // A function-local static is built on the first call and then shared by every test in the run,
    // so the rows that call hashedOld() while building their tables all get the identical string
    // and can compare it exactly.
    static const QString h = hashSettingsPassword(QStringLiteral("Old1"));
    return h;
}

void showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    // Waiting until the window is active before any key is sent makes focus and selection behave
    // as they would for a user at the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Keys go where the focus is, as they would for the user. QTest knows keys for ASCII only;
// anything else comes as a key that only carries its text, as from an input method.
void type(QWidget &w, const QString &text)
{
    // Each QChar is one UTF-16 unit, so a row such as "Пароль €" reaches the box one character at
    // a time through the text-only branch, while "Old1" goes through keyClick.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w.focusWidget(), char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w.focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void press(QWidget &w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w.focusWidget(), key, mods);
}

bool fullySelected(const QLineEdit *box)
{
    // An empty box also counts as fully selected, since both strings are empty; the "old password
    // left empty" and "repeat left empty" rows rely on this.
    return box->selectedText() == box->text();
}

// Every control inside the window, none on another, every caption fits its control.
void expectTidyLayout(const QDialog &dlg, const std::vector<QWidget *> &controls)
{
    // Each pair of controls is checked once (j starts past i). Geometry is in the parent's
    // coordinates, so comparing it with dlg.rect() holds for controls that are direct children of
    // the dialog.
    for (size_t i = 0; i < controls.size(); ++i) {
        const QWidget *c = controls[i];
        const QString name = dlg.objectName() + "." + c->objectName();
        EXPECT_TRUE(dlg.rect().contains(c->geometry())) << name.toStdString();
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(c->geometry().intersects(controls[j]->geometry()))
                << name.toStdString() << " / " << controls[j]->objectName().toStdString();
        // The caption's advance is measured in the widget's own font, so a bold error label is
        // measured bold.
        if (auto *l = qobject_cast<const QLabel *>(c)) {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << name.toStdString();
        }
        if (auto *b = qobject_cast<const QPushButton *>(c)) {
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << name.toStdString();
        }
    }
}

void expectErrorLabel(const QLabel *l, const char *text)
{
    EXPECT_EQ(l->text(), text);
    // isVisibleTo(parent) works before the dialog is shown: the label must start hidden, not
    // merely be off screen.
    EXPECT_FALSE(l->isVisibleTo(l->parentWidget())) << text;
    EXPECT_TRUE(l->font().bold()) << text;
    // Red, dark enough to read on the dialog by day and light enough by night.
    EXPECT_EQ(l->palette().color(QPalette::WindowText), Theme::current().warningText) << text;
    // This pins the Day colour itself, independent of the theme in effect when the label was
    // built.
    EXPECT_EQ(themeColours(ThemeMode::Day).warningText, QColor(200, 0, 0));
    EXPECT_TRUE(l->alignment() & Qt::AlignRight) << text;
}

void expectDialogFrame(const QDialog &dlg, const char *name, const char *caption, int widthTw, int heightTw)
{
    EXPECT_EQ(dlg.objectName(), name);
    EXPECT_EQ(dlg.windowTitle(), caption);
    // Sizes are given in twips and converted per axis for the dialog's own screen, for example
    // 4245 by 1455 twips for the settings password dialog.
    EXPECT_EQ(dlg.size(), QSize(toPixelsX(widthTw, &dlg), toPixelsY(heightTw, &dlg))) << name;
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << name;
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << name;
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint) << name;
    EXPECT_EQ(dlg.font().family(), "Arial");
    EXPECT_DOUBLE_EQ(dlg.font().pointSizeF(), 8.25);
}

// ---- SettingsPasswordDialog ----------------------------------------------------------

TEST(SettingsPasswordDialog, Design)
{
    test::RecordingSounds sounds;
    SettingsPasswordDialog dlg(hashedOld(), sounds, nullptr);
    expectDialogFrame(dlg, "SettingsPasswordDialog", "Password", 4245, 1455);
    EXPECT_EQ(dlg.promptLabel->text(), "Enter Password");
    expectErrorLabel(dlg.wrongPasswordLabel, "Invalid Password");
    EXPECT_EQ(dlg.passwordBox->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.okButton->text(), "OK");
    EXPECT_EQ(dlg.cancelButton->text(), "Cancel");
    // As the default button, OK is what Return presses while the focus is in the password box.
    EXPECT_TRUE(dlg.okButton->isDefault());
    expectTidyLayout(dlg, {dlg.promptLabel, dlg.wrongPasswordLabel, dlg.passwordBox, dlg.okButton, dlg.cancelButton});
}

TEST(SettingsPasswordDialog, CentredOverItsOwner)
{
    test::RecordingSounds sounds;
    QWidget owner;
    owner.setGeometry(150, 100, 500, 400);
    owner.show();
    SettingsPasswordDialog dlg(hashedOld(), sounds, &owner);
    dlg.show();
    // The two pixels of slack allow for rounding when the difference in size is an odd number of
    // pixels.
    EXPECT_LE((dlg.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
}

TEST(SettingsPasswordDialog, WrongEntryStaysOpenRightEntryIsTaken)
{
    test::RecordingSounds sounds;
    SettingsPasswordDialog dlg(hashedOld(), sounds, nullptr);
    showActive(dlg);
    EXPECT_EQ(dlg.focusWidget(), dlg.passwordBox);
    EXPECT_FALSE(dlg.wrongPasswordLabel->isVisible());

    // "old1" differs from the stored "Old1" only in case, so this shows the check is
    // case-sensitive.
    type(dlg, "old1");
    press(dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.wrongPasswordLabel->isVisible());
    EXPECT_EQ(sounds.played, QStringList{"information"});
    EXPECT_EQ(dlg.focusWidget(), dlg.passwordBox);
    // The wrong entry is left selected so the next key replaces it, as the following step shows.
    EXPECT_EQ(dlg.passwordBox->selectedText(), "old1");
    EXPECT_EQ(dlg.acceptedPassword, QString());

    // The first key replaces the selected entry and takes the complaint away.
    type(dlg, "O");
    EXPECT_FALSE(dlg.wrongPasswordLabel->isVisible());
    type(dlg, "ld1");
    EXPECT_EQ(dlg.passwordBox->text(), "Old1");
    // Key_Enter is the keypad key; it must accept just as Return does.
    press(dlg, Qt::Key_Enter);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.acceptedPassword, "Old1");
    // Still only the one sound from the wrong entry: a right entry plays nothing.
    EXPECT_EQ(sounds.played.size(), 1);

    // Shown again, it starts afresh.
    dlg.wrongPasswordLabel->show();
    showActive(dlg);
    EXPECT_EQ(dlg.passwordBox->text(), QString());
    EXPECT_EQ(dlg.acceptedPassword, QString());
    EXPECT_FALSE(dlg.wrongPasswordLabel->isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.passwordBox);
}

TEST(SettingsPasswordDialog, CancelEscapeAndCloseBoxLeaveNoPassword)
{
    const struct {
        const char *name;
        std::function<void(SettingsPasswordDialog &)> act;
    } rows[] = {
        {"Cancel", [](SettingsPasswordDialog &d) { QTest::mouseClick(d.cancelButton, Qt::LeftButton); }},
        {"Escape", [](SettingsPasswordDialog &d) { press(d, Qt::Key_Escape); }},
        {"close box", [](SettingsPasswordDialog &d) { d.close(); }},
    };
    for (const auto &r : rows) {
        test::RecordingSounds sounds;
        SettingsPasswordDialog dlg(hashedOld(), sounds, nullptr);
        showActive(dlg);
        type(dlg, "Old1"); // right, but never confirmed
        // A value planted before rejecting proves that Cancel, Escape and the close box clear
        // acceptedPassword rather than just leaving it unset.
        dlg.acceptedPassword = "stale";
        r.act(dlg);
        EXPECT_FALSE(dlg.isVisible()) << r.name;
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << r.name;
        EXPECT_EQ(dlg.acceptedPassword, QString()) << r.name;
        EXPECT_TRUE(sounds.played.isEmpty()) << r.name;
    }
}

TEST(SettingsPasswordDialog, AskOnlyWhenAPasswordIsSet)
{
    const struct {
        const char *name;
        QString stored;
        std::function<void(SettingsPasswordDialog &)> script; // none: no window may open
        bool granted;
        int beeps;
    } rows[] = {
        {"no password set", "", nullptr, true, 0},
        {"hashed, right", hashedOld(),
         [](SettingsPasswordDialog &d) {
             type(d, "Old1");
             press(d, Qt::Key_Return);
         },
         true, 0},
        {"hashed, wrong, then right",
         hashedOld(),
         [](SettingsPasswordDialog &d) {
             type(d, "Old");
             press(d, Qt::Key_Return);
             type(d, "Old1");
             press(d, Qt::Key_Return);
         },
         true, 1},
        {"hashed, wrong, then Escape",
         hashedOld(),
         [](SettingsPasswordDialog &d) {
             type(d, "Old1 ");
             press(d, Qt::Key_Return);
             press(d, Qt::Key_Escape);
         },
         false, 1},
        {"plain, right", "Old1", [](SettingsPasswordDialog &d) { type(d, "Old1"); press(d, Qt::Key_Return); }, true, 0},
        {"plain, other case, then Cancel",
         "Old1",
         [](SettingsPasswordDialog &d) {
             type(d, "OLD1");
             press(d, Qt::Key_Return);
             d.cancelButton->click();
         },
         false, 1},
    };
    for (const auto &r : rows) {
        test::RecordingSounds sounds;
        QWidget owner;
        bool opened = false;
        QTimer timer;
        timer.setSingleShot(true);
        // With zero delay the timer fires inside the modal loop that ask runs, where
        // activeModalWidget is the dialog; when ask grants without a window, it fires only at
        // processEvents below, finds no modal widget and leaves opened false.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *d = qobject_cast<SettingsPasswordDialog *>(QApplication::activeModalWidget());
            opened = d != nullptr;
            if (!d || !r.script)
                return;
            r.script(*d);
            // Rejecting a dialog the script left open lets ask return, so the failure is reported
            // instead of the run waiting forever.
            if (d->isVisible()) { // never hang the run
                ADD_FAILURE() << r.name << ": still open";
                d->reject();
            }
        });
        timer.start(0);
        EXPECT_EQ(SettingsPasswordDialog::ask(r.stored, sounds, &owner), r.granted) << r.name;
        // Lets the timer fire in the rows where ask returned without running an event loop of its
        // own.
        QApplication::processEvents();
        EXPECT_EQ(opened, r.script != nullptr) << r.name;
        EXPECT_EQ(sounds.played.size(), r.beeps) << r.name;
    }
}

// ---- ChangePasswordDialog ------------------------------------------------------------

// The dialog over a real settings file whose GENERAL/Settings holds `stored`, with the
// program's copy of that value beside it.
struct NewPassRig {
    // dir is declared before path because the constructor builds path from dir.path(); dlg is
    // declared last, so it is destroyed before the settings, the stored value, the sounds and the
    // log it was handed.
    QTemporaryDir dir;
    QString path;
    QByteArray original;
    QString settingsPassword;
    test::LogLines log;
    test::RecordingSounds sounds;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ChangePasswordDialog> dlg;

    explicit NewPassRig(const QString &stored, const QString &folder = QString())
        : path(dir.path() + folder + "/Kavrel R72.ini"), settingsPassword(stored)
    {
        // The file uses CRLF line ends and two sections, so the tests can check that a rewrite
        // keeps every other key and the layout around them.
        original = "[GENERAL]\r\nSettings=" + stored.toUtf8() + "\r\nSerialPort=3\r\n[IP]\r\nPort=4004\r\n";
        QFile f(path);
        // With a missing folder the open fails and no file is written; this is the case the
        // write-failure test wants.
        if (f.open(QIODevice::WriteOnly))
            f.write(original);
        settings = std::make_unique<Settings>(path, log.fn());
        // The dialog is handed settingsPassword and, after a successful change, updates it; the
        // tests read r.settingsPassword to see the program's copy.
        dlg = std::make_unique<ChangePasswordDialog>(*settings, settingsPassword, sounds, log.fn(), nullptr);
    }

    QByteArray file() const
    {
        QFile f(path);
        // An unreadable or missing file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What the next start would read.
    QString storedOnDisk() const
    {
        // A new Settings over the same path reads the file from disk, so it sees only what was
        // really written, not what the dialog's Settings holds in memory.
        Settings fresh(path, nullptr);
        return fresh.GetSettingStr("GENERAL", "Settings", QString());
    }

    // The three boxes from the keyboard, Tab between them, without confirming.
    void fill(const QString &old, const QString &fresh, const QString &repeat)
    {
        // The focus starts in the old-password box, and Tab moves from old to new to repeat.
        showActive(*dlg);
        type(*dlg, old);
        press(*dlg, Qt::Key_Tab);
        type(*dlg, fresh);
        press(*dlg, Qt::Key_Tab);
        type(*dlg, repeat);
    }
};

TEST(ChangePasswordDialog, Design)
{
    NewPassRig r(hashedOld());
    ChangePasswordDialog &d = *r.dlg;
    expectDialogFrame(d, "ChangePasswordDialog", "Change Password", 4215, 2655);
    EXPECT_EQ(d.oldPasswordLabel->text(), "Old Password");
    EXPECT_EQ(d.newPasswordLabel->text(), "New Password");
    EXPECT_EQ(d.repeatPasswordLabel->text(), "Repeat New Password");
    expectErrorLabel(d.wrongOldPasswordLabel, "Invalid Old Password");
    expectErrorLabel(d.mismatchLabel, "Password Incorrect");
    EXPECT_FALSE(d.failureLabel->isVisibleTo(&d));
    // Each complaint sits on the same row as the caption of the box it is about.
    EXPECT_EQ(d.wrongOldPasswordLabel->y(), d.oldPasswordLabel->y());
    EXPECT_EQ(d.mismatchLabel->y(), d.repeatPasswordLabel->y());
    for (const QLineEdit *box : {d.oldPasswordBox, d.newPasswordBox, d.repeatPasswordBox}) {
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        EXPECT_EQ(box->text(), QString());
    }
    EXPECT_LT(d.oldPasswordLabel->y(), d.oldPasswordBox->y());
    EXPECT_LT(d.oldPasswordBox->y(), d.newPasswordLabel->y());
    EXPECT_LT(d.newPasswordLabel->y(), d.newPasswordBox->y());
    EXPECT_LT(d.newPasswordBox->y(), d.repeatPasswordLabel->y());
    EXPECT_LT(d.repeatPasswordLabel->y(), d.repeatPasswordBox->y());
    EXPECT_EQ(d.okButton->text(), "OK");
    EXPECT_EQ(d.cancelButton->text(), "Cancel");
    expectTidyLayout(d, {d.oldPasswordLabel, d.newPasswordLabel, d.repeatPasswordLabel, d.wrongOldPasswordLabel,
                         d.mismatchLabel, d.oldPasswordBox, d.newPasswordBox, d.repeatPasswordBox, d.okButton,
                         d.cancelButton});
}

TEST(ChangePasswordDialog, RefusesAWrongOldPasswordOrAMismatchAndStaysOpen)
{
    enum Complaint { OldInvalid, Mismatch };
    const struct {
        const char *name;
        QString stored;
        const char *old, *fresh, *repeat;
        Complaint complaint;
    } rows[] = {
        {"wrong old password", hashedOld(), "old1", "New1", "New1", OldInvalid},
        {"old password with a blank", hashedOld(), "Old1 ", "New1", "New1", OldInvalid},
        {"old password left empty", hashedOld(), "", "New1", "New1", OldInvalid},
        {"plain old password in capitals", "Old1", "OLD1", "New1", "New1", OldInvalid},
        {"none set, old box not empty", "", "x", "New1", "New1", OldInvalid},
        {"repeat in another case", hashedOld(), "Old1", "New1", "new1", Mismatch},
        {"repeat left empty", hashedOld(), "Old1", "New1", "", Mismatch},
        {"new left empty", "Old1", "Old1", "", "New1", Mismatch},
    };
    for (const auto &row : rows) {
        NewPassRig r(row.stored);
        ChangePasswordDialog &d = *r.dlg;
        r.fill(row.old, row.fresh, row.repeat);
        press(d, Qt::Key_Return);
        // The complaint decides which label must show, which must stay hidden and which box takes
        // the focus with its text selected.
        QLabel *shown = row.complaint == OldInvalid ? d.wrongOldPasswordLabel : d.mismatchLabel;
        QLabel *quiet = row.complaint == OldInvalid ? d.mismatchLabel : d.wrongOldPasswordLabel;
        QLineEdit *box = row.complaint == OldInvalid ? d.oldPasswordBox : d.repeatPasswordBox;
        EXPECT_TRUE(d.isVisible()) << row.name;
        EXPECT_TRUE(shown->isVisible()) << row.name;
        EXPECT_FALSE(quiet->isVisible()) << row.name;
        EXPECT_FALSE(d.failureLabel->isVisible()) << row.name;
        EXPECT_EQ(d.focusWidget(), box) << row.name;
        EXPECT_TRUE(fullySelected(box)) << row.name;
        EXPECT_EQ(r.sounds.played, QStringList{"information"}) << row.name;
        // A refused entry leaves the program's copy, the file bytes and the log exactly as they
        // were.
        EXPECT_EQ(r.settingsPassword, row.stored) << row.name;
        EXPECT_EQ(r.file(), r.original) << row.name;
        EXPECT_TRUE(r.log.lines.isEmpty()) << row.name;

        // "x" replaces the selected text in the box that now has the focus, and that first key
        // removes the complaint.
        type(d, "x"); // in the box that was complained about
        EXPECT_FALSE(shown->isVisible()) << row.name;
    }
}

TEST(ChangePasswordDialog, EitherNewBoxTakesTheMismatchAway)
{
    NewPassRig r(hashedOld());
    ChangePasswordDialog &d = *r.dlg;
    r.fill("Old1", "New1", "New2");
    press(d, Qt::Key_Return);
    ASSERT_TRUE(d.mismatchLabel->isVisible());
    // Shift+Tab back into the new box selects its text, so typing "New2" replaces "New1" and the
    // two new boxes now agree.
    press(d, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(d.focusWidget(), d.newPasswordBox);
    EXPECT_EQ(d.newPasswordBox->selectedText(), "New1");
    type(d, "New2");
    EXPECT_FALSE(d.mismatchLabel->isVisible());
    press(d, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(verifySettingsPassword(r.settingsPassword, "New2"));
}

TEST(ChangePasswordDialog, StoresOnlyTheHashAndCloses)
{
    const struct {
        const char *name;
        QString stored;
        const char *old, *fresh;
    } rows[] = {
        {"hashed to a new one", hashedOld(), "Old1", "New Pass 2"},
        {"plain text replaced by a hash", "Old1", "Old1", "New Pass 2"},
        {"first password", "", "", "New Pass 2"},
        {"beyond Latin-1", hashedOld(), "Old1", "Пароль €"},
        {"guard removed", hashedOld(), "Old1", ""},
        {"plain guard removed", "Old1", "Old1", ""},
    };
    for (const auto &row : rows) {
        NewPassRig r(row.stored);
        r.fill(row.old, row.fresh, row.fresh);
        press(*r.dlg, Qt::Key_Return);
        EXPECT_FALSE(r.dlg->isVisible()) << row.name;
        EXPECT_EQ(r.dlg->result(), QDialog::Accepted) << row.name;
        // The program's copy must equal what the next start would read from the file.
        EXPECT_EQ(r.settingsPassword, r.storedOnDisk()) << row.name;
        const QString fresh = QString::fromUtf8(row.fresh);
        if (fresh.isEmpty()) {
            EXPECT_EQ(r.settingsPassword, QString()) << row.name;
        } else {
            EXPECT_TRUE(isHashedSettingsPassword(r.settingsPassword)) << row.name;
            EXPECT_TRUE(verifySettingsPassword(r.settingsPassword, fresh)) << row.name;
            EXPECT_FALSE(verifySettingsPassword(r.settingsPassword, row.old)) << row.name;
        }
        const QByteArray bytes = r.file();
        // Neither the old nor the new password may appear in the file as plain bytes, only the
        // hash that replaced them.
        EXPECT_FALSE(bytes.contains("Old1")) << row.name;
        if (!fresh.isEmpty()) {
            EXPECT_FALSE(bytes.contains(fresh.toUtf8())) << row.name;
        }
        // The keys after Settings and their CRLF layout survive the rewrite byte for byte.
        EXPECT_TRUE(bytes.contains("\r\nSerialPort=3\r\n[IP]\r\nPort=4004\r\n")) << row.name;
        EXPECT_TRUE(r.sounds.played.isEmpty()) << row.name;
        EXPECT_TRUE(r.log.lines.isEmpty()) << row.name;
    }
}

TEST(ChangePasswordDialog, AWriteThatFailsIsToldAndChangesNothing)
{
    NewPassRig r(hashedOld(), "/missing"); // the settings file's folder is not there
    ChangePasswordDialog &d = *r.dlg;
    // Kept so the test can see that the window goes back to its design height after it grew to
    // show the failure.
    const int designHeight = d.height();
    r.fill("Old1", "New1", "New1");
    press(d, Qt::Key_Return);
    // One error line carrying the system's reason for the failed write; the program's copy keeps
    // the old hash.
    EXPECT_EQ(r.log.lines, QStringList{"<ERROR> frmNewPass (No such file or directory)"});
    EXPECT_EQ(r.settingsPassword, hashedOld());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.failureLabel->isVisible());
    EXPECT_EQ(d.failureLabel->text(), "Password not changed: No such file or directory");
    // The failure text goes below the OK button, and the dialog grows so that it still fits inside
    // the window.
    EXPECT_GT(d.failureLabel->y(), d.okButton->geometry().bottom());
    EXPECT_LE(d.failureLabel->geometry().bottom(), d.height());
    EXPECT_EQ(r.sounds.played, QStringList{"information"});

    // Once the folder is back, the same entries go through and the window is as designed.
    ASSERT_TRUE(QDir().mkpath(r.dir.path() + "/missing"));
    press(d, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    // The successful retry adds no log line.
    EXPECT_EQ(r.log.lines.size(), 1);
    EXPECT_TRUE(verifySettingsPassword(r.settingsPassword, "New1"));
    EXPECT_EQ(r.storedOnDisk(), r.settingsPassword);
    // Showing the dialog again hides the failure text and shrinks the window back to its design
    // height.
    showActive(d);
    EXPECT_FALSE(d.failureLabel->isVisible());
    EXPECT_EQ(d.height(), designHeight);
}

TEST(ChangePasswordDialog, CancelEscapeAndCloseBoxChangeNothing)
{
    const struct {
        const char *name;
        std::function<void(ChangePasswordDialog &)> act;
    } rows[] = {
        {"Cancel", [](ChangePasswordDialog &d) { QTest::mouseClick(d.cancelButton, Qt::LeftButton); }},
        {"Escape", [](ChangePasswordDialog &d) { press(d, Qt::Key_Escape); }},
        {"close box", [](ChangePasswordDialog &d) { d.close(); }},
    };
    for (const auto &row : rows) {
        NewPassRig r(hashedOld());
        // The entries are right but never confirmed, so nothing may be stored.
        r.fill("Old1", "New1", "New1");
        row.act(*r.dlg);
        EXPECT_FALSE(r.dlg->isVisible()) << row.name;
        EXPECT_EQ(r.dlg->result(), QDialog::Rejected) << row.name;
        EXPECT_EQ(r.settingsPassword, hashedOld()) << row.name;
        // The file is compared byte for byte with what the rig wrote.
        EXPECT_EQ(r.file(), r.original) << row.name;
        EXPECT_TRUE(r.sounds.played.isEmpty()) << row.name;
        EXPECT_TRUE(r.log.lines.isEmpty()) << row.name;
    }
}

// ---- select on focus -----------------------------------------------------------------

TEST(PasswordBoxes, KeyboardFocusSelectsTheTextAMouseClickPlacesTheCaret)
{
    NewPassRig r(hashedOld());
    ChangePasswordDialog &d = *r.dlg;
    // After fill the focus is in the repeat box; each Shift+Tab moves back one box and selects all
    // of its text.
    r.fill("abc", "de", "fgh");
    press(d, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(d.newPasswordBox->selectedText(), "de");
    press(d, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(d.oldPasswordBox->selectedText(), "abc");

    // A click near the right edge of "fgh" puts the caret at the end, position 3, and selects
    // nothing.
    QTest::mouseClick(d.repeatPasswordBox, Qt::LeftButton, Qt::NoModifier,
                      QPoint(d.repeatPasswordBox->width() - 4, d.repeatPasswordBox->height() / 2));
    EXPECT_EQ(d.focusWidget(), d.repeatPasswordBox);
    EXPECT_FALSE(d.repeatPasswordBox->hasSelectedText());
    EXPECT_EQ(d.repeatPasswordBox->cursorPosition(), 3);

    // Focus set from code selects the text just as keyboard focus does.
    d.oldPasswordBox->setFocus(); // as the dialog does after a complaint
    EXPECT_EQ(d.oldPasswordBox->selectedText(), "abc");

    // Coming back to the window leaves the caret where it was.
    QTest::mouseClick(d.newPasswordBox, Qt::LeftButton, Qt::NoModifier,
                      QPoint(d.newPasswordBox->width() - 4, d.newPasswordBox->height() / 2));
    // Activating another window and then this one again leaves the caret where the click put it
    // and selects nothing.
    QWidget other;
    showActive(other);
    showActive(d);
    EXPECT_EQ(d.focusWidget(), d.newPasswordBox);
    EXPECT_FALSE(d.newPasswordBox->hasSelectedText());
}

} // namespace
