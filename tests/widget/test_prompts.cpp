/*
 * Exercises YesNoDialog and NoticeDialog: which key, button or close box gives which answer, how
 * Update places the buttons under a label whose text has changed, and when a notice blocks, beeps
 * and changes the screen pointer. Modal runs are driven by a zero-delay timer that acts once exec
 * has started its event loop. The answer is read from the dialog after it has been hidden.
 */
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
bool answerWith(YesNoDialog &dlg, const std::function<void()> &action)
{
    // Update runs before exec so that the default and cancel buttons follow the defaultYes and
    // cancelYes the caller has just set; the timer is parented to the dialog so the action runs
    // inside the modal loop.
    dlg.Update();
    QTimer::singleShot(0, &dlg, action);
    dlg.exec();
    return dlg.responseYes;
}

struct KeyRow {
    const char *name;
    bool focusOnNo;
    std::function<void(YesNoDialog &)> act;
    bool expected;
};

TEST(YesNoDialog, AnswersByKeyAndCloseBox)
{
    const KeyRow rows[] = {
        {"Enter answers Yes", false, [](YesNoDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }, true},
        // Enter presses the button that has the focus, as everywhere on the desktop.
        {"Tab to No, Enter answers No", false,
         [](YesNoDialog &d) {
             QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d.focusWidget(), Qt::Key_Return);
         },
         false},
        {"Enter on the focused No answers No", true, [](YesNoDialog &d) { QTest::keyClick(d.noButton, Qt::Key_Enter); }, false},
        {"Space on the focused No answers No", true, [](YesNoDialog &d) { QTest::keyClick(d.noButton, Qt::Key_Space); }, false},
        {"Escape answers No", false, [](YesNoDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); }, false},
        {"y on the No button answers Yes", true, [](YesNoDialog &d) { QTest::keyClick(d.noButton, Qt::Key_Y); }, true},
        {"N answers No", false, [](YesNoDialog &d) { QTest::keyClick(d.yesButton, Qt::Key_N, Qt::ShiftModifier); }, false},
        {"close box answers No", false, [](YesNoDialog &d) { d.close(); }, false},
        {"Yes button", false, [](YesNoDialog &d) { d.yesButton->click(); }, true},
    };
    for (const KeyRow &r : rows) {
        QWidget owner;
        YesNoDialog dlg(&owner);
        dlg.defaultYes = true;
        dlg.cancelYes = false;
        // responseYes starts as the opposite of the expected answer, so a row where the dialog
        // never writes it fails.
        dlg.responseYes = !r.expected;
        const bool yes = answerWith(dlg, [&] {
            if (r.focusOnNo)
                dlg.noButton->setFocus();
            r.act(dlg);
        });
        EXPECT_EQ(yes, r.expected) << r.name;
        EXPECT_FALSE(dlg.isVisible()) << r.name; // hidden, still there to be read
    }
}

TEST(YesNoDialog, CancelYesMakesEscapeAnswerYes)
{
    QWidget owner;
    YesNoDialog dlg(&owner);
    dlg.defaultYes = false;
    dlg.cancelYes = true;
    dlg.Update();
    // With defaultYes false, No becomes the default button while Escape still answers Yes.
    EXPECT_TRUE(dlg.noButton->isDefault());
    EXPECT_TRUE(answerWith(dlg, [&] { QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape); }));
}

TEST(YesNoDialog, DesignAndUpdateLayout)
{
    QWidget owner;
    YesNoDialog dlg(&owner);
    EXPECT_EQ(dlg.windowTitle(), "Kavrel R72");
    EXPECT_EQ(dlg.questionLabel->text(), "Are you sure you want to exit?");
    EXPECT_EQ(dlg.yesButton->text(), "&Yes");
    EXPECT_EQ(dlg.noButton->text(), "&No");
    dlg.questionLabel->setText("You have message history data waiting to be written to file. Are you sure you "
                               "want to exit? (History data will be lost)");
    dlg.Update();
    // geometry().bottom() is the label's last pixel row, hence the +1; the gap between the label
    // and the buttons must be 200 twips.
    const int gap = dlg.yesButton->y() - (dlg.questionLabel->geometry().bottom() + 1);
    EXPECT_EQ(gap, toPixelsY(200, &dlg));
    EXPECT_EQ(dlg.noButton->y(), dlg.yesButton->y());
    // The window ends 600 twips below the top of the buttons.
    EXPECT_EQ(dlg.height(), dlg.yesButton->y() + toPixelsY(600, &dlg));
}

TEST(NoticeDialog, UpdateFitsTheTextAndBeepsWhenAsked)
{
    test::RecordingSounds sounds;
    QWidget owner;
    NoticeDialog info(&owner, sounds, true);
    const int designHeight = info.height();
    info.messageLabel->setText("first line\nsecond line\nthird line");
    // Update(false) lays the dialog out again for three lines without a sound; Update(true) also
    // plays "warning" once.
    info.Update(false);
    EXPECT_EQ(info.okButton->y() - (info.messageLabel->geometry().bottom() + 1), toPixelsY(200, &info));
    EXPECT_GT(info.height(), designHeight);
    EXPECT_TRUE(sounds.played.isEmpty());
    info.Update(true);
    EXPECT_EQ(sounds.played, QStringList{"warning"});
}

TEST(NoticeDialog, ModalOkAndEscapeDismiss)
{
    test::RecordingSounds sounds;
    QWidget owner;
    NoticeDialog info(&owner, sounds, true);
    // The notice is modal (third argument true), so showMessage blocks until Escape dismisses it;
    // the label keeps the text afterwards.
    QTimer::singleShot(0, &info, [&] { QTest::keyClick(&info, Qt::Key_Escape); });
    info.showMessage("No message history found", false);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.messageLabel->text(), "No message history found");
    QTimer::singleShot(0, &info, [&] { info.okButton->click(); });
    info.showMessage("Could not open COM port 3", true);
    EXPECT_FALSE(info.isVisible());
}

TEST(NoticeDialog, ALongMessageNeverRunsUnderTheButton)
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
        // false makes showMessage return at once, leaving the notice open for inspection.
        NoticeDialog info(&owner, sounds, false); // shown without blocking, so the test can look
        info.showMessage(text, false);
        const QRect label = info.messageLabel->geometry();
        EXPECT_GE(info.okButton->y() - (label.bottom() + 1), toPixelsY(200, &info)) << text.toStdString();
        EXPECT_LE(label.right(), info.width()) << text.toStdString();
        EXPECT_LE(info.okButton->geometry().bottom(), info.height()) << text.toStdString();
        // Every word must fit the label's width, so the label wraps at spaces and is still wide
        // enough for the long path, which has no spaces.
        for (const QString &word : text.split(u' '))
            EXPECT_LE(info.messageLabel->fontMetrics().horizontalAdvance(word), label.width()) << word.toStdString();
        info.hide();
    }
    // A short message keeps the design layout.
    NoticeDialog info(&owner, sounds, false);
    const int designHeight = info.height();
    info.showMessage("No message history found", false);
    EXPECT_EQ(info.height(), designHeight);
    // A short message leaves the OK button at its design position of 720 twips.
    EXPECT_EQ(info.okButton->y(), toPixelsY(720, &info));
}

TEST(NoticeDialog, TheOtherUserNoticeShowsWithoutBlockingAndChangesTextInPlace)
{
    test::RecordingSounds sounds;
    QWidget owner;
    NoticeDialog other(&owner, sounds, false);
    other.showMessage("Another user is connected to this R72", false);
    EXPECT_TRUE(other.isVisible());
    other.showMessage("Another user is trying to connect to this R72", false);
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(other.messageLabel->text(), "Another user is trying to connect to this R72");
    EXPECT_EQ(other.objectName(), "otherUserNotice");
}

TEST(NoticeDialog, RestoresTheScreenPointerWhenUnloaded)
{
    test::RecordingSounds sounds;
    // The notice switches the pointer to an arrow while it exists and puts the waiting pointer
    // back when it is destroyed.
    setScreenPointer(Qt::WaitCursor);
    {
        NoticeDialog info(nullptr, sounds, true);
        EXPECT_EQ(screenPointer(), Qt::ArrowCursor);
    }
    EXPECT_EQ(screenPointer(), Qt::WaitCursor);
    setScreenPointer(Qt::ArrowCursor);
    // Setting the arrow again must leave no override cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
