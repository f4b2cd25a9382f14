#include "Fakes.h"
#include "PromptDialogs.h"
#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Runs `action` once the modal dialog is up, then returns the dialog's answer.
bool answerWith(FrmYesNo &dlg, const std::function<void()> &action)
{
    dlg.Update();
    QTimer::singleShot(0, &dlg, action);
    dlg.exec();
    return dlg.responseYes;
}

struct KeyRow {
    const char *name;
    bool focusOnNo;
    std::function<void(FrmYesNo &)> act;
    bool expected;
};

TEST(FrmYesNo, AnswersByKeyAndCloseBox)
{
    const KeyRow rows[] = {
        {"Enter answers Yes", false, [](FrmYesNo &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }, true},
        // Enter presses the button that has the focus, as everywhere on the desktop.
        {"Tab to No, Enter answers No", false,
         [](FrmYesNo &d) {
             QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d.focusWidget(), Qt::Key_Return);
         },
         false},
        {"Enter on the focused No answers No", true, [](FrmYesNo &d) { QTest::keyClick(d.Command2, Qt::Key_Enter); }, false},
        {"Space on the focused No answers No", true, [](FrmYesNo &d) { QTest::keyClick(d.Command2, Qt::Key_Space); }, false},
        {"Escape answers No", false, [](FrmYesNo &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); }, false},
        {"y on the No button answers Yes", true, [](FrmYesNo &d) { QTest::keyClick(d.Command2, Qt::Key_Y); }, true},
        {"N answers No", false, [](FrmYesNo &d) { QTest::keyClick(d.Command1, Qt::Key_N, Qt::ShiftModifier); }, false},
        {"close box answers No", false, [](FrmYesNo &d) { d.close(); }, false},
        {"Yes button", false, [](FrmYesNo &d) { d.Command1->click(); }, true},
    };
    for (const KeyRow &r : rows) {
        QWidget owner;
        FrmYesNo dlg(&owner);
        dlg.defaultYes = true;
        dlg.cancelYes = false;
        dlg.responseYes = !r.expected;
        const bool yes = answerWith(dlg, [&] {
            if (r.focusOnNo)
                dlg.Command2->setFocus();
            r.act(dlg);
        });
        EXPECT_EQ(yes, r.expected) << r.name;
        EXPECT_FALSE(dlg.isVisible()) << r.name; // hidden, still there to be read
    }
}

TEST(FrmYesNo, CancelYesMakesEscapeAnswerYes)
{
    QWidget owner;
    FrmYesNo dlg(&owner);
    dlg.defaultYes = false;
    dlg.cancelYes = true;
    dlg.Update();
    EXPECT_TRUE(dlg.Command2->isDefault());
    EXPECT_TRUE(answerWith(dlg, [&] { QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape); }));
}

TEST(FrmYesNo, DesignAndUpdateLayout)
{
    QWidget owner;
    FrmYesNo dlg(&owner);
    EXPECT_EQ(dlg.windowTitle(), "Kavrel R72");
    EXPECT_EQ(dlg.Label1->text(), "Are you sure you want to exit?");
    EXPECT_EQ(dlg.Command1->text(), "&Yes");
    EXPECT_EQ(dlg.Command2->text(), "&No");
    dlg.Label1->setText("You have message history data waiting to be written to file. Are you sure you "
                        "want to exit? (History data will be lost)");
    dlg.Update();
    const int gap = dlg.Command1->y() - (dlg.Label1->geometry().bottom() + 1);
    EXPECT_EQ(gap, toPixelsY(200, &dlg));
    EXPECT_EQ(dlg.Command2->y(), dlg.Command1->y());
    EXPECT_EQ(dlg.height(), dlg.Command1->y() + toPixelsY(600, &dlg));
}

TEST(FrmInfo, UpdateFitsTheTextAndBeepsWhenAsked)
{
    test::RecordingSounds sounds;
    QWidget owner;
    FrmInfo info(&owner, sounds, true);
    const int designHeight = info.height();
    info.Label1->setText("first line\nsecond line\nthird line");
    info.Update(false);
    EXPECT_EQ(info.Command1->y() - (info.Label1->geometry().bottom() + 1), toPixelsY(200, &info));
    EXPECT_GT(info.height(), designHeight);
    EXPECT_TRUE(sounds.played.isEmpty());
    info.Update(true);
    EXPECT_EQ(sounds.played, QStringList{"warning"});
}

TEST(FrmInfo, ModalOkAndEscapeDismiss)
{
    test::RecordingSounds sounds;
    QWidget owner;
    FrmInfo info(&owner, sounds, true);
    QTimer::singleShot(0, &info, [&] { QTest::keyClick(&info, Qt::Key_Escape); });
    info.showMessage("No message history found", false);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.Label1->text(), "No message history found");
    QTimer::singleShot(0, &info, [&] { info.Command1->click(); });
    info.showMessage("Could not open COM port 3", true);
    EXPECT_FALSE(info.isVisible());
}

TEST(FrmInfo, ALongMessageNeverRunsUnderTheButton)
{
    test::RecordingSounds sounds;
    QWidget owner;
    const QString path = "/home/crew/Documents/transfers/" + QString(30, u'x') + "/report-final.bin";
    const QString rows[] = {
        "Could not open file '" + path + "' - Permission denied",
        "Could not send file 'a rather long name for a file that the crew chose to send.bin'. No response "
        "from server, which was said in many words to make it wrap over several lines",
    };
    for (const QString &text : rows) {
        FrmInfo info(&owner, sounds, false); // shown without blocking, so the test can look
        info.showMessage(text, false);
        const QRect label = info.Label1->geometry();
        EXPECT_GE(info.Command1->y() - (label.bottom() + 1), toPixelsY(200, &info)) << text.toStdString();
        EXPECT_LE(label.right(), info.width()) << text.toStdString();
        EXPECT_LE(info.Command1->geometry().bottom(), info.height()) << text.toStdString();
        for (const QString &word : text.split(u' '))
            EXPECT_LE(info.Label1->fontMetrics().horizontalAdvance(word), label.width()) << word.toStdString();
        info.hide();
    }
    // A short message keeps the design layout.
    FrmInfo info(&owner, sounds, false);
    const int designHeight = info.height();
    info.showMessage("No message history found", false);
    EXPECT_EQ(info.height(), designHeight);
    EXPECT_EQ(info.Command1->y(), toPixelsY(720, &info));
}

TEST(FrmOther, ShowsWithoutBlockingAndChangesTextInPlace)
{
    test::RecordingSounds sounds;
    QWidget owner;
    FrmInfo other(&owner, sounds, false);
    other.showMessage("Another user is connected to this R72", false);
    EXPECT_TRUE(other.isVisible());
    other.showMessage("Another user is trying to connect to this R72", false);
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(other.Label1->text(), "Another user is trying to connect to this R72");
    EXPECT_EQ(other.objectName(), "frmOther");
}

TEST(FrmInfo, RestoresTheScreenPointerWhenUnloaded)
{
    test::RecordingSounds sounds;
    setScreenPointer(Qt::WaitCursor);
    {
        FrmInfo info(nullptr, sounds, true);
        EXPECT_EQ(screenPointer(), Qt::ArrowCursor);
    }
    EXPECT_EQ(screenPointer(), Qt::WaitCursor);
    setScreenPointer(Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
