#include "Fakes.h"
#include "PasswordDialogs.h"
#include "Settings.h"
#include "SettingsPassword.h"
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
    static const QString h = hashSettingsPassword(QStringLiteral("Old1"));
    return h;
}

void showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Keys go where the focus is, as they would for the user. QTest knows keys for ASCII only;
// anything else comes as a key that only carries its text, as from an input method.
void type(QWidget &w, const QString &text)
{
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
    return box->selectedText() == box->text();
}

// Every control inside the window, none on another, every caption fits its control.
void expectTidyLayout(const QDialog &dlg, const std::vector<QWidget *> &controls)
{
    for (size_t i = 0; i < controls.size(); ++i) {
        const QWidget *c = controls[i];
        const QString name = dlg.objectName() + "." + c->objectName();
        EXPECT_TRUE(dlg.rect().contains(c->geometry())) << name.toStdString();
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(c->geometry().intersects(controls[j]->geometry()))
                << name.toStdString() << " / " << controls[j]->objectName().toStdString();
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
    EXPECT_FALSE(l->isVisibleTo(l->parentWidget())) << text;
    EXPECT_TRUE(l->font().bold()) << text;
    EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(Qt::red)) << text;
    EXPECT_TRUE(l->alignment() & Qt::AlignRight) << text;
}

void expectDialogFrame(const QDialog &dlg, const char *name, const char *caption, int widthTw, int heightTw)
{
    EXPECT_EQ(dlg.objectName(), name);
    EXPECT_EQ(dlg.windowTitle(), caption);
    EXPECT_EQ(dlg.size(), QSize(toPixelsX(widthTw, &dlg), toPixelsY(heightTw, &dlg))) << name;
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << name;
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << name;
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint) << name;
    EXPECT_EQ(dlg.font().family(), "Arial");
    EXPECT_DOUBLE_EQ(dlg.font().pointSizeF(), 8.25);
}

// ---- frmPass -------------------------------------------------------------------------

TEST(FrmPass, Design)
{
    test::RecordingSounds sounds;
    FrmPass dlg(hashedOld(), sounds, nullptr);
    expectDialogFrame(dlg, "frmPass", "Password", 4245, 1455);
    EXPECT_EQ(dlg.Label1->text(), "Enter Password");
    expectErrorLabel(dlg.Label2, "Invalid Password");
    EXPECT_EQ(dlg.Text1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.Command1->text(), "OK");
    EXPECT_EQ(dlg.Command2->text(), "Cancel");
    EXPECT_TRUE(dlg.Command1->isDefault());
    expectTidyLayout(dlg, {dlg.Label1, dlg.Label2, dlg.Text1, dlg.Command1, dlg.Command2});
}

TEST(FrmPass, CentredOverItsOwner)
{
    test::RecordingSounds sounds;
    QWidget owner;
    owner.setGeometry(150, 100, 500, 400);
    owner.show();
    FrmPass dlg(hashedOld(), sounds, &owner);
    dlg.show();
    EXPECT_LE((dlg.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
}

TEST(FrmPass, WrongEntryStaysOpenRightEntryIsTaken)
{
    test::RecordingSounds sounds;
    FrmPass dlg(hashedOld(), sounds, nullptr);
    showActive(dlg);
    EXPECT_EQ(dlg.focusWidget(), dlg.Text1);
    EXPECT_FALSE(dlg.Label2->isVisible());

    type(dlg, "old1");
    press(dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Label2->isVisible());
    EXPECT_EQ(sounds.played, QStringList{"information"});
    EXPECT_EQ(dlg.focusWidget(), dlg.Text1);
    EXPECT_EQ(dlg.Text1->selectedText(), "old1");
    EXPECT_EQ(dlg.Pass, QString());

    // The first key replaces the selected entry and takes the complaint away.
    type(dlg, "O");
    EXPECT_FALSE(dlg.Label2->isVisible());
    type(dlg, "ld1");
    EXPECT_EQ(dlg.Text1->text(), "Old1");
    press(dlg, Qt::Key_Enter);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Pass, "Old1");
    EXPECT_EQ(sounds.played.size(), 1);

    // Shown again, it starts afresh.
    dlg.Label2->show();
    showActive(dlg);
    EXPECT_EQ(dlg.Text1->text(), QString());
    EXPECT_EQ(dlg.Pass, QString());
    EXPECT_FALSE(dlg.Label2->isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.Text1);
}

TEST(FrmPass, CancelEscapeAndCloseBoxLeaveNoPassword)
{
    const struct {
        const char *name;
        std::function<void(FrmPass &)> act;
    } rows[] = {
        {"Cancel", [](FrmPass &d) { QTest::mouseClick(d.Command2, Qt::LeftButton); }},
        {"Escape", [](FrmPass &d) { press(d, Qt::Key_Escape); }},
        {"close box", [](FrmPass &d) { d.close(); }},
    };
    for (const auto &r : rows) {
        test::RecordingSounds sounds;
        FrmPass dlg(hashedOld(), sounds, nullptr);
        showActive(dlg);
        type(dlg, "Old1"); // right, but never confirmed
        dlg.Pass = "stale";
        r.act(dlg);
        EXPECT_FALSE(dlg.isVisible()) << r.name;
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << r.name;
        EXPECT_EQ(dlg.Pass, QString()) << r.name;
        EXPECT_TRUE(sounds.played.isEmpty()) << r.name;
    }
}

TEST(FrmPass, AskOnlyWhenAPasswordIsSet)
{
    const struct {
        const char *name;
        QString stored;
        std::function<void(FrmPass &)> script; // none: no window may open
        bool granted;
        int beeps;
    } rows[] = {
        {"no password set", "", nullptr, true, 0},
        {"hashed, right", hashedOld(), [](FrmPass &d) { type(d, "Old1"); press(d, Qt::Key_Return); }, true, 0},
        {"hashed, wrong, then right",
         hashedOld(),
         [](FrmPass &d) {
             type(d, "Old");
             press(d, Qt::Key_Return);
             type(d, "Old1");
             press(d, Qt::Key_Return);
         },
         true, 1},
        {"hashed, wrong, then Escape",
         hashedOld(),
         [](FrmPass &d) {
             type(d, "Old1 ");
             press(d, Qt::Key_Return);
             press(d, Qt::Key_Escape);
         },
         false, 1},
        {"plain, right", "Old1", [](FrmPass &d) { type(d, "Old1"); press(d, Qt::Key_Return); }, true, 0},
        {"plain, other case, then Cancel",
         "Old1",
         [](FrmPass &d) {
             type(d, "OLD1");
             press(d, Qt::Key_Return);
             d.Command2->click();
         },
         false, 1},
    };
    for (const auto &r : rows) {
        test::RecordingSounds sounds;
        QWidget owner;
        bool opened = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *d = qobject_cast<FrmPass *>(QApplication::activeModalWidget());
            opened = d != nullptr;
            if (!d || !r.script)
                return;
            r.script(*d);
            if (d->isVisible()) { // never hang the run
                ADD_FAILURE() << r.name << ": still open";
                d->reject();
            }
        });
        timer.start(0);
        EXPECT_EQ(FrmPass::ask(r.stored, sounds, &owner), r.granted) << r.name;
        QApplication::processEvents();
        EXPECT_EQ(opened, r.script != nullptr) << r.name;
        EXPECT_EQ(sounds.played.size(), r.beeps) << r.name;
    }
}

// ---- frmNewPass ----------------------------------------------------------------------

// The dialog over a real settings file whose GENERAL/Settings holds `stored`, with the
// program's copy of that value beside it.
struct NewPassRig {
    QTemporaryDir dir;
    QString path;
    QByteArray original;
    QString settingsPassword;
    test::LogLines log;
    test::RecordingSounds sounds;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<FrmNewPass> dlg;

    explicit NewPassRig(const QString &stored, const QString &folder = QString())
        : path(dir.path() + folder + "/Kavrel R72.ini"), settingsPassword(stored)
    {
        original = "[GENERAL]\r\nSettings=" + stored.toUtf8() + "\r\nSerialPort=3\r\n[IP]\r\nPort=4004\r\n";
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(original);
        settings = std::make_unique<Settings>(path, log.fn());
        dlg = std::make_unique<FrmNewPass>(*settings, settingsPassword, sounds, log.fn(), nullptr);
    }

    QByteArray file() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What the next start would read.
    QString storedOnDisk() const
    {
        Settings fresh(path, nullptr);
        return fresh.GetSettingStr("GENERAL", "Settings", QString());
    }

    // The three boxes from the keyboard, Tab between them, without confirming.
    void fill(const QString &old, const QString &fresh, const QString &repeat)
    {
        showActive(*dlg);
        type(*dlg, old);
        press(*dlg, Qt::Key_Tab);
        type(*dlg, fresh);
        press(*dlg, Qt::Key_Tab);
        type(*dlg, repeat);
    }
};

TEST(FrmNewPass, Design)
{
    NewPassRig r(hashedOld());
    FrmNewPass &d = *r.dlg;
    expectDialogFrame(d, "frmNewPass", "Change Password", 4215, 2655);
    EXPECT_EQ(d.Label1->text(), "Old Password");
    EXPECT_EQ(d.Label2->text(), "New Password");
    EXPECT_EQ(d.Label3->text(), "Repeat New Password");
    expectErrorLabel(d.Label4, "Invalid Old Password");
    expectErrorLabel(d.Label5, "Password Incorrect");
    EXPECT_FALSE(d.Label6->isVisibleTo(&d));
    EXPECT_EQ(d.Label4->y(), d.Label1->y());
    EXPECT_EQ(d.Label5->y(), d.Label3->y());
    for (const QLineEdit *box : {d.Text1, d.Text2, d.Text3}) {
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        EXPECT_EQ(box->text(), QString());
    }
    EXPECT_LT(d.Label1->y(), d.Text1->y());
    EXPECT_LT(d.Text1->y(), d.Label2->y());
    EXPECT_LT(d.Label2->y(), d.Text2->y());
    EXPECT_LT(d.Text2->y(), d.Label3->y());
    EXPECT_LT(d.Label3->y(), d.Text3->y());
    EXPECT_EQ(d.Command1->text(), "OK");
    EXPECT_EQ(d.Command2->text(), "Cancel");
    expectTidyLayout(d, {d.Label1, d.Label2, d.Label3, d.Label4, d.Label5, d.Text1, d.Text2, d.Text3,
                         d.Command1, d.Command2});
}

TEST(FrmNewPass, RefusesAWrongOldPasswordOrAMismatchAndStaysOpen)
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
        FrmNewPass &d = *r.dlg;
        r.fill(row.old, row.fresh, row.repeat);
        press(d, Qt::Key_Return);
        QLabel *shown = row.complaint == OldInvalid ? d.Label4 : d.Label5;
        QLabel *quiet = row.complaint == OldInvalid ? d.Label5 : d.Label4;
        QLineEdit *box = row.complaint == OldInvalid ? d.Text1 : d.Text3;
        EXPECT_TRUE(d.isVisible()) << row.name;
        EXPECT_TRUE(shown->isVisible()) << row.name;
        EXPECT_FALSE(quiet->isVisible()) << row.name;
        EXPECT_FALSE(d.Label6->isVisible()) << row.name;
        EXPECT_EQ(d.focusWidget(), box) << row.name;
        EXPECT_TRUE(fullySelected(box)) << row.name;
        EXPECT_EQ(r.sounds.played, QStringList{"information"}) << row.name;
        EXPECT_EQ(r.settingsPassword, row.stored) << row.name;
        EXPECT_EQ(r.file(), r.original) << row.name;
        EXPECT_TRUE(r.log.lines.isEmpty()) << row.name;

        type(d, "x"); // in the box that was complained about
        EXPECT_FALSE(shown->isVisible()) << row.name;
    }
}

TEST(FrmNewPass, EitherNewBoxTakesTheMismatchAway)
{
    NewPassRig r(hashedOld());
    FrmNewPass &d = *r.dlg;
    r.fill("Old1", "New1", "New2");
    press(d, Qt::Key_Return);
    ASSERT_TRUE(d.Label5->isVisible());
    press(d, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(d.focusWidget(), d.Text2);
    EXPECT_EQ(d.Text2->selectedText(), "New1");
    type(d, "New2");
    EXPECT_FALSE(d.Label5->isVisible());
    press(d, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(verifySettingsPassword(r.settingsPassword, "New2"));
}

TEST(FrmNewPass, StoresOnlyTheHashAndCloses)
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
        EXPECT_FALSE(bytes.contains("Old1")) << row.name;
        if (!fresh.isEmpty()) {
            EXPECT_FALSE(bytes.contains(fresh.toUtf8())) << row.name;
        }
        EXPECT_TRUE(bytes.contains("\r\nSerialPort=3\r\n[IP]\r\nPort=4004\r\n")) << row.name;
        EXPECT_TRUE(r.sounds.played.isEmpty()) << row.name;
        EXPECT_TRUE(r.log.lines.isEmpty()) << row.name;
    }
}

TEST(FrmNewPass, AWriteThatFailsIsToldAndChangesNothing)
{
    NewPassRig r(hashedOld(), "/missing"); // the settings file's folder is not there
    FrmNewPass &d = *r.dlg;
    const int designHeight = d.height();
    r.fill("Old1", "New1", "New1");
    press(d, Qt::Key_Return);
    EXPECT_EQ(r.log.lines, QStringList{"<ERROR> frmNewPass (No such file or directory)"});
    EXPECT_EQ(r.settingsPassword, hashedOld());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.Label6->isVisible());
    EXPECT_EQ(d.Label6->text(), "Password not changed: No such file or directory");
    EXPECT_GT(d.Label6->y(), d.Command1->geometry().bottom());
    EXPECT_LE(d.Label6->geometry().bottom(), d.height());
    EXPECT_EQ(r.sounds.played, QStringList{"information"});

    // Once the folder is back, the same entries go through and the window is as designed.
    ASSERT_TRUE(QDir().mkpath(r.dir.path() + "/missing"));
    press(d, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(r.log.lines.size(), 1);
    EXPECT_TRUE(verifySettingsPassword(r.settingsPassword, "New1"));
    EXPECT_EQ(r.storedOnDisk(), r.settingsPassword);
    showActive(d);
    EXPECT_FALSE(d.Label6->isVisible());
    EXPECT_EQ(d.height(), designHeight);
}

TEST(FrmNewPass, CancelEscapeAndCloseBoxChangeNothing)
{
    const struct {
        const char *name;
        std::function<void(FrmNewPass &)> act;
    } rows[] = {
        {"Cancel", [](FrmNewPass &d) { QTest::mouseClick(d.Command2, Qt::LeftButton); }},
        {"Escape", [](FrmNewPass &d) { press(d, Qt::Key_Escape); }},
        {"close box", [](FrmNewPass &d) { d.close(); }},
    };
    for (const auto &row : rows) {
        NewPassRig r(hashedOld());
        r.fill("Old1", "New1", "New1");
        row.act(*r.dlg);
        EXPECT_FALSE(r.dlg->isVisible()) << row.name;
        EXPECT_EQ(r.dlg->result(), QDialog::Rejected) << row.name;
        EXPECT_EQ(r.settingsPassword, hashedOld()) << row.name;
        EXPECT_EQ(r.file(), r.original) << row.name;
        EXPECT_TRUE(r.sounds.played.isEmpty()) << row.name;
        EXPECT_TRUE(r.log.lines.isEmpty()) << row.name;
    }
}

// ---- select on focus -----------------------------------------------------------------

TEST(PasswordBoxes, KeyboardFocusSelectsTheTextAMouseClickPlacesTheCaret)
{
    NewPassRig r(hashedOld());
    FrmNewPass &d = *r.dlg;
    r.fill("abc", "de", "fgh");
    press(d, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(d.Text2->selectedText(), "de");
    press(d, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(d.Text1->selectedText(), "abc");

    QTest::mouseClick(d.Text3, Qt::LeftButton, Qt::NoModifier, QPoint(d.Text3->width() - 4, d.Text3->height() / 2));
    EXPECT_EQ(d.focusWidget(), d.Text3);
    EXPECT_FALSE(d.Text3->hasSelectedText());
    EXPECT_EQ(d.Text3->cursorPosition(), 3);

    d.Text1->setFocus(); // as the dialog does after a complaint
    EXPECT_EQ(d.Text1->selectedText(), "abc");

    // Coming back to the window leaves the caret where it was.
    QTest::mouseClick(d.Text2, Qt::LeftButton, Qt::NoModifier, QPoint(d.Text2->width() - 4, d.Text2->height() / 2));
    QWidget other;
    showActive(other);
    showActive(d);
    EXPECT_EQ(d.focusWidget(), d.Text2);
    EXPECT_FALSE(d.Text2->hasSelectedText());
}

} // namespace
