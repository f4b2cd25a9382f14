// The options dialog as the user drives it: real key clicks and mouse clicks on the window,
// the warnings in the information dialog over it, and the settings file afterwards.
#include "OptionsDialog.h"
#include "OptionsEnv.h"
#include "PromptDialogs.h"
#include "QuickTexts.h"
#include "SerialPort.h"
#include "ShownText.h"
#include "Twips.h"

#include <QAccessible>
#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kavrel;
using test::OptionsEnv;

namespace {

// A by-id device path. The device list stores this stable name for a port, not the port's
// /dev/ttyUSB0 path.
const QString ById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// Holds one test's fake environment and its dialog. Set the env fields first, then call open(),
// because open() loads them into the form the dialog is built on. Each test makes its own rig, so
// no state carries over between tests.
struct DialogRig {
    OptionsEnv env;
    test::RecordingSounds sounds;
    std::unique_ptr<OptionsDialog> dlg;

    void open()
    {
        // Loading first fills env.form, which the dialog reads when it is built.
        env.load();
        dlg = std::make_unique<OptionsDialog>(*env.form, sounds, nullptr);
        dlg->show();
        dlg->activateWindow();
        // The key helpers send to the focus widget, so the dialog must be the active window first.
        // A failing ASSERT here ends only open(), not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    // A key as the user presses it: to whatever has the focus.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Sent to the focus widget, so shortcuts and Tab travel go where a real key would.
        QWidget *w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, k, mods);
    }
    void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // Tab until `target` has the focus.
    bool tabTo(QWidget *target)
    {
        // Presses Tab at most 20 times. A target farther away, or one Tab cannot reach, returns
        // false so the caller can fail with a name.
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            key(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
};

// Runs `whileUp` once the information dialog is up over the options dialog, then answers it.
void onWarning(const std::function<void(NoticeDialog *)> &whileUp, bool *seen)
{
    // The timer polls every 10 ms because the click that raises the notice does not return until
    // the notice is answered, and the timer keeps firing during that wait. It stops and deletes
    // itself once the notice is seen.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        // Any other modal window, or a notice not yet visible, is passed over until the next tick.
        auto *info = qobject_cast<NoticeDialog *>(QApplication::activeModalWidget());
        if (!info || !info->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *seen = true;
        whileUp(info);
        QTest::keyClick(info->okButton, Qt::Key_Return);
    });
    poll->start(10);
}

TEST(OptionsDialog, WindowAsDesigned)
{
    DialogRig r;
    r.env.ports = {{"ttyUSB0", "/dev/ttyUSB0", ById, "FTDI FT232R USB UART"}};
    r.open();
    OptionsDialog &d = *r.dlg;
    EXPECT_EQ(d.windowTitle(), "Options");
    // The size is given in twips and converted for this widget's screen. Equal minimum and maximum
    // sizes mean the dialog cannot be resized.
    EXPECT_EQ(d.size(), QSize(toPixelsX(6615, &d), toPixelsY(3615, &d)));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_EQ(d.font().family(), "Arial");
    EXPECT_EQ(d.tabs->count(), 4);
    EXPECT_EQ(d.tabs->tabText(0), "General");
    EXPECT_EQ(d.tabs->tabText(1), "R72");
    EXPECT_EQ(d.tabs->tabText(2), "Files");
    EXPECT_EQ(d.tabs->tabText(3), "Quick Texts");
    EXPECT_EQ(d.tabs->currentWidget(), d.generalPage);
    EXPECT_TRUE(d.generalPage->isVisible());
    EXPECT_FALSE(d.r72Page->isVisible());
    EXPECT_FALSE(d.findAutomaticallyCheck->isVisibleTo(&d)); // "Find Automatically" is never shown
    EXPECT_TRUE(d.okButton->isDefault());
    // Twelve keys to choose from, with F7 shown as the choice for this env.
    EXPECT_EQ(d.panicKeyList->count(), 12);
    EXPECT_EQ(d.panicKeyList->currentText(), "F7");
    EXPECT_EQ(d.passphraseBox->displayText(), QString(10, '*'));
    // The device list: "none" first, then each port by what it is, storing its stable name.
    ASSERT_EQ(d.serialDeviceBox->count(), 2);
    EXPECT_EQ(d.serialDeviceBox->itemData(0).toString(), "");
    EXPECT_EQ(d.serialDeviceBox->itemText(1), "FTDI FT232R USB UART (ttyUSB0)");
    EXPECT_EQ(d.serialDeviceBox->itemData(1).toString(), ById);
    EXPECT_EQ(d.serialDeviceBox->currentText(), ""); // R72/Device empty: the COM port number
    EXPECT_EQ(d.showMapCheck->text(), "Show Map");
    EXPECT_FALSE(d.overlappedCheck->isVisibleTo(&d)); // "Overlapped I/O" means nothing to a tty
}

// The R72 tab says which device the link will open, as the crew types: the COM port number's,
// or the serial device once one is set. The hidden overlapped setting stays as stored.
TEST(OptionsDialog, SerialTabSaysWhichDeviceIsUsed)
{
    DialogRig r;
    r.env.link.useCOM = r.env.values.useCOM = true;
    // COM mode is on, and overlapped is off in both the link and the stored values, to show that
    // OK writes the hidden setting back as False.
    r.env.link.overlapped = r.env.values.overlapped = false;
    r.open();
    OptionsDialog &d = *r.dlg;
    // Ctrl+Tab moves from the General tab to the R72 tab.
    r.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(d.serialNote->isVisible());
    // The note and each box's tooltip carry the same sentence, built from the COM port number
    // while no device is set.
    const QString byNumber = "Opens " + SerialPort::devicePath(1) + " (COM port 1)";
    EXPECT_EQ(test::shownTip(d.serialNote), byNumber);
    EXPECT_EQ(test::shownTip(d.comPortBox), byNumber);

    ASSERT_TRUE(r.tabTo(d.comPortBox));
    // Tabbing in selected the port's text, so typing 7 replaces the 1 instead of giving 17.
    r.type("7");
    EXPECT_EQ(test::shownTip(d.serialNote), "Opens " + SerialPort::devicePath(7) + " (COM port 7)");

    // Alt+D is the device list's access key, and the path is typed straight into the editable
    // list.
    r.key(Qt::Key_D, Qt::AltModifier);
    r.type(ById);
    const QString byDevice = "Opens " + ById + "; the COM port number is not used";
    EXPECT_EQ(test::shownTip(d.serialNote), byDevice);
    EXPECT_EQ(test::shownTip(d.comPortBox), byDevice);
    EXPECT_EQ(test::shownTip(d.serialDeviceBox), byDevice);
    // Too long for the line: both ends stay in view.
    EXPECT_TRUE(d.serialNote->text().startsWith("Opens /dev/serial/")) << d.serialNote->text().toStdString();
    EXPECT_TRUE(d.serialNote->text().endsWith("is not used")) << d.serialNote->text().toStdString();

    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QByteArray file = r.env.file();
    EXPECT_TRUE(file.contains("Overlapped=False\n")) << file.toStdString();
    // Port=7 is still written, although the device now decides what opens.
    EXPECT_TRUE(file.contains("Port=7\n")) << file.toStdString();
}

// A device name that looks like markup reads as typed, on the line and in its tooltips.
TEST(OptionsDialog, SerialNoteShowsAMarkupLookingDeviceLiterally)
{
    DialogRig r;
    r.env.link.useCOM = r.env.values.useCOM = true;
    r.open();
    OptionsDialog &d = *r.dlg;
    r.key(Qt::Key_Tab, Qt::ControlModifier);
    r.key(Qt::Key_D, Qt::AltModifier);
    // Tags that rich text would turn into bold text and an image; the note must show them as
    // characters.
    const QString device = "/dev/<b>tty</b><img src=x>";
    r.type(device);
    const QString note = "Opens " + device + "; the COM port number is not used";
    EXPECT_EQ(test::shownTip(d.serialNote), note);
    EXPECT_EQ(test::shownTip(d.serialDeviceBox), note);
    EXPECT_EQ(test::shownTip(d.comPortBox), note);
    // Only the start is compared, since the whole note may be shortened to fit its line.
    EXPECT_TRUE(test::shownText(d.serialNote).startsWith("Opens /dev/<b>")) << test::shownText(d.serialNote).toStdString();
    // Every label in the dialog, not only the note, must use plain text.
    for (QLabel *l : d.findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
}

TEST(OptionsDialog, KeysThroughTheTabsThenEnterStores)
{
    DialogRig r;
    r.env.link.useCOM = r.env.values.useCOM = true;
    // With the link open, storing must close it and try both links again, as the last calls show.
    r.env.commOpen = true;
    r.env.ports = {{"ttyUSB0", "/dev/ttyUSB0", ById, "FTDI FT232R USB UART"}};
    r.open();
    OptionsDialog &d = *r.dlg;

    r.key(Qt::Key_Tab, Qt::ControlModifier);
    // The form numbers this tab 2, while the tab widget holds it at index 1.
    EXPECT_EQ(r.env.form->tab(), 2);
    EXPECT_EQ(d.tabs->currentWidget(), d.r72Page);

    // Tabbing into a box selects its text, so typing replaces it.
    ASSERT_TRUE(r.tabTo(d.comPortBox));
    EXPECT_EQ(d.comPortBox->selectedText(), "1");
    r.type("12");
    // The form's value follows each keystroke, before OK is pressed.
    EXPECT_EQ(r.env.form->comPort, "12");

    // A click puts the caret where it lands.
    QTest::mouseClick(d.comSpeedBox, Qt::LeftButton, {}, QPoint(3, d.comSpeedBox->height() / 2));
    EXPECT_EQ(QApplication::focusWidget(), d.comSpeedBox);
    // Focus by mouse leaves no selection, unlike focus by Tab.
    EXPECT_FALSE(d.comSpeedBox->hasSelectedText());

    // Alt+D reaches the device list; Down walks it, storing each port's stable name.
    r.key(Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(d.serialDeviceBox->hasFocus());
    r.key(Qt::Key_Down);
    EXPECT_EQ(r.env.form->serialDevice, "");
    // The first Down lands on the none entry, whose stored name is empty. The second lands on the
    // port, and its by-id name then shows in the edit line instead of its description.
    r.key(Qt::Key_Down);
    EXPECT_EQ(d.serialDeviceBox->currentText(), ById);
    EXPECT_EQ(r.env.form->serialDevice, ById);

    r.key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(d.tabs->currentWidget(), d.filesPage);
    // Entering the Files tab puts focus on the history file box with its default selected, so
    // typing replaces it.
    EXPECT_EQ(QApplication::focusWidget(), d.historyFileBox);
    EXPECT_EQ(d.historyFileBox->selectedText(), r.env.defaultMsgFile);
    const QString history = r.env.dir.path() + "/crew/history.txt";
    r.type(history);

    // Return presses OK, the default button.
    r.key(Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QByteArray file = r.env.file();
    EXPECT_TRUE(file.contains("Port=12\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("Device=" + ById.toUtf8() + "\n"));
    EXPECT_TRUE(file.contains("MsgFile=" + history.toUtf8() + "\n"));
    EXPECT_EQ(r.env.link.device, ById);
    EXPECT_TRUE(r.env.calls.contains("history " + history));
    // The last three calls show the order after storing: disconnect, then UDP, then COM.
    EXPECT_EQ(r.env.calls.mid(r.env.calls.size() - 3), (QStringList{"disconnected", "tryUDP", "tryCOM"}));
    // No warning sound, since every entry was accepted.
    EXPECT_TRUE(r.sounds.played.isEmpty());
}

TEST(OptionsDialog, ARefusedEntryIsShownOverTheDialogWithItsBoxSelected)
{
    // Each row names a box through a pointer to member, so one loop drives the port, speed and
    // pass phrase boxes, each in a fresh dialog.
    struct Row {
        const char *name;
        QLineEdit *OptionsDialog::*box;
        QString typed;
        QString message;
    };
    // A port of 0, a speed of 115201 and a pass phrase of a single space are each refused.
    const Row rows[] = {
        {"port", &OptionsDialog::comPortBox, "0", "Invalid Port Number Entered"},
        {"speed", &OptionsDialog::comSpeedBox, "115201", "Invalid Speed Entered"},
        {"pass phrase in IP mode", &OptionsDialog::passphraseBox, " ", "Please enter Passphrase"},
    };
    for (const Row &row : rows) {
        // A fresh rig for each row, so the sound list, the file and the calls start empty.
        DialogRig r;
        r.open();
        OptionsDialog &d = *r.dlg;
        QLineEdit *box = d.*row.box;
        r.key(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_TRUE(r.tabTo(box)) << row.name;
        r.type(row.typed);
        // Back to the first tab, so the warning has a tab to bring forward.
        r.key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(d.tabs->currentWidget(), d.generalPage) << row.name;

        QString shown;
        bool seen = false;
        onWarning(
            [&](NoticeDialog *info) {
                shown = info->messageLabel->text();
                EXPECT_EQ(info->parentWidget(), &d) << row.name;
                EXPECT_EQ(d.tabs->currentWidget(), d.r72Page) << row.name;
                EXPECT_EQ(d.focusWidget(), box) << row.name;
                EXPECT_EQ(box->selectedText(), row.typed) << row.name;
            },
            &seen);
        // The click returns only after onWarning has answered the notice.
        QTest::mouseClick(d.okButton, Qt::LeftButton);
        ASSERT_TRUE(seen) << row.name;
        EXPECT_EQ(shown, row.message) << row.name;
        // Exactly one warning sound is played.
        EXPECT_EQ(r.sounds.played, QStringList{"warning"}) << row.name;
        EXPECT_TRUE(d.isVisible()) << row.name;
        EXPECT_EQ(box->text(), row.typed) << row.name;
        // Nothing is stored and no hook is called, because a refused entry stops OK before any
        // saving.
        EXPECT_TRUE(r.env.file().isEmpty()) << row.name;
        EXPECT_TRUE(r.env.calls.isEmpty()) << row.name;
    }
}

TEST(OptionsDialog, DesktopNotificationsSwitchOffOnTheGeneralTab)
{
    DialogRig r;
    r.open();
    OptionsDialog &d = *r.dlg;
    EXPECT_EQ(d.notifyCheck->text(), "Desktop Notifications");
    EXPECT_TRUE(d.notifyCheck->isChecked()); // on unless the crew switched it off
    EXPECT_TRUE(d.tabs->currentWidget()->isAncestorOf(d.notifyCheck));
    // Clicked near the left edge, mid-height, on the check box itself.
    QTest::mouseClick(d.notifyCheck, Qt::LeftButton, {}, QPoint(4, d.notifyCheck->height() / 2));
    EXPECT_FALSE(r.env.form->notify);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    const QByteArray file = r.env.file();
    // Either line ending is accepted, but Notify must come right after TouchKeyboard.
    EXPECT_TRUE(file.contains("TouchKeyboard=False\r\nNotify=False\r\n") || file.contains("TouchKeyboard=False\nNotify=False\n"))
        << file.toStdString();
    // The notify hook gets 0 for off.
    EXPECT_TRUE(r.env.calls.contains("notify 0"));
}

TEST(OptionsDialog, TypingLimitsBindOnlyTyping)
{
    struct Row {
        const char *name;
        QLineEdit *OptionsDialog::*box;
        std::function<void(DialogRig &)> keys;
        QString expected;
    };
    // Builds a row action that moves the caret to the end and then types t, so the stored text is
    // kept and only added to.
    const auto typeAtEnd = [](const QString &t) {
        return [t](DialogRig &r) {
            r.key(Qt::Key_End);
            r.type(t);
        };
    };
    // The delay box takes at most three typed digits, yet a stored 1500 is shown whole. A fourth
    // digit goes nowhere, and after a Backspace leaves 150 the 9 is still refused. Retyping keeps
    // 123 of 12345. The port keeps three characters, the speed 20 and the pass phrase 32.
    const Row rows[] = {
        {"stored 1500 stays, a fourth digit does not go in", &OptionsDialog::panicDelayBox, typeAtEnd("7"), "1500"},
        {"stored 1500, one less", &OptionsDialog::panicDelayBox,
         [](DialogRig &r) {
             r.key(Qt::Key_End);
             r.key(Qt::Key_Backspace);
             r.type("9");
         },
         "150"},
        {"delay retyped", &OptionsDialog::panicDelayBox, [](DialogRig &r) { r.type("12345"); }, "123"},
        {"port", &OptionsDialog::comPortBox, [](DialogRig &r) { r.type("0255"); }, "025"},
        {"speed", &OptionsDialog::comSpeedBox, [](DialogRig &r) { r.type(QString(25, '9')); }, QString(20, '9')},
        {"pass phrase", &OptionsDialog::passphraseBox, [](DialogRig &r) { r.type(QString(40, 'p')); },
         QString(32, 'p')},
    };
    for (const Row &row : rows) {
        DialogRig r;
        r.env.values.emergencyDelay = 1500;
        r.open();
        QLineEdit *box = (*r.dlg).*row.box;
        // The form holds the stored delay as text, all four digits.
        EXPECT_EQ(r.env.form->panicDelay, "1500");
        // The delay box is reached without leaving the General tab the dialog opens on; the other
        // boxes need the R72 tab first.
        if (box != r.dlg->panicDelayBox)
            r.key(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_TRUE(r.tabTo(box)) << row.name;
        row.keys(r);
        EXPECT_EQ(box->text(), row.expected) << row.name;
    }
}

// The Quick Texts tab by keys alone: each box named by its label, whose access key is its
// number; Tab runs from Text 1 to Text 9; typing stops at a text's 255 characters; characters
// the R72 cannot receive are named as the compose box names them; OK stores what changed.
TEST(OptionsDialog, QuickTextsTabByKeys)
{
    DialogRig r;
    // Quick texts as read from the env's settings, compared box by box below.
    r.env.values.quickTexts = QuickTexts::read(r.env.settings);
    r.open();
    OptionsDialog &d = *r.dlg;
    // Three Ctrl+Tab presses go from General past R72 and Files to Quick Texts.
    for (int i = 0; i < 3; ++i)
        r.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(d.tabs->currentWidget(), d.quickTextsPage);
    ASSERT_EQ(d.quickTextBoxes.size(), QuickTexts::Slots);
    for (int i = 0; i < QuickTexts::Slots; ++i) {
        QLineEdit *box = d.quickTextBoxes[i];
        EXPECT_EQ(box->text(), r.env.values.quickTexts[i]);
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(named, nullptr);
        // Assistive tools get the label's name for each box, from Text 1 onward.
        EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Text %1").arg(i + 1));
        // Alt+1 reaches the first box through its label's access key; each later box is reached by
        // one Tab from the box before it.
        if (i == 0)
            r.key(Qt::Key_1, Qt::AltModifier);
        else
            r.key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), box) << i;
    }
    EXPECT_TRUE(d.quickTextsNote->text().isEmpty());

    // Alt+1 focuses Text 1 with its text selected, so Delete empties it.
    r.key(Qt::Key_1, Qt::AltModifier);
    r.key(Qt::Key_Delete);
    r.key(Qt::Key_5, Qt::AltModifier);
    // 260 characters are typed and 255 are kept.
    r.type(QString(260, 'x'));
    EXPECT_EQ(d.quickTextBoxes[4]->text(), QString(255, 'x'));
    r.key(Qt::Key_6, Qt::AltModifier);
    // Typed through an input method: one key event with its text.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("Caf\u00e9 \u2615"));
    QApplication::sendEvent(QApplication::focusWidget(), &typed);
    // Only the cup is named, because the accented e is a character the R72 can receive.
    EXPECT_EQ(d.quickTextsNote->text(), QString::fromUtf8("Text 6: The R72 receives \"?\" for: \u2615"));

    r.key(Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    const QString file = QString::fromUtf8(r.env.file());
    // Only the changed texts are written, in slot order under [QUICK]. Text2 was unchanged, so it
    // is absent.
    EXPECT_TRUE(file.contains("[QUICK]\nText1=\nText5=" + QString(255, 'x') + QString::fromUtf8("\nText6=Caf\u00e9 \u2615\n")))
        << file.toStdString();
    EXPECT_FALSE(file.contains("Text2"));
    // The emptied text also reaches the stored values.
    EXPECT_EQ(r.env.values.quickTexts[0], "");
}

TEST(OptionsDialog, DefaultsThenCancelStoresNothing)
{
    DialogRig r;
    r.env.link.comSpeed = 19200;
    r.env.values.fontSize = 14;
    r.open();
    OptionsDialog &d = *r.dlg;
    EXPECT_EQ(d.comSpeedBox->text(), "19200");
    EXPECT_EQ(d.fontSizeBox->text(), "14");
    // Defaults refills the boxes with 9600 and 10 but stores nothing yet.
    QTest::mouseClick(d.defaultsButton, Qt::LeftButton);
    EXPECT_EQ(d.comSpeedBox->text(), "9600");
    EXPECT_EQ(d.fontSizeBox->text(), "10");
    QTest::mouseClick(d.changePasswordButton, Qt::LeftButton);
    // The change-password hook runs as soon as its button is clicked, whatever OK or Cancel later
    // do.
    EXPECT_EQ(r.env.calls, QStringList{"changePassword"});
    // Escape cancels, so the file stays empty and the link and values keep 19200 and 14.
    r.key(Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(r.env.file().isEmpty());
    EXPECT_EQ(r.env.link.comSpeed, 19200);
    EXPECT_EQ(r.env.values.fontSize, 14);
}

TEST(OptionsDialog, NoPasswordDialogNoChangeButton)
{
    OptionsEnv env;
    OptionsHooks h = env.hooks();
    h.changePassword = nullptr;
    // Builds the form by hand so that one hook can be removed; with no changePassword hook the
    // button must be disabled.
    OptionsForm form(env.values, env.link, env.settings, env.codec, env.defaultMsgFile, h, env.log.fn());
    test::RecordingSounds sounds;
    OptionsDialog dlg(form, sounds, nullptr);
    EXPECT_FALSE(dlg.changePasswordButton->isEnabled());
}

} // namespace

// General › Night Mode: named by its label, showing the stored mode, OK storing the choice.
TEST(OptionsDialog, NightModeChooser)
{
    DialogRig r;
    r.env.values.nightMode = NightMode::On;
    r.open();
    OptionsDialog &d = *r.dlg;
    const QList<QLabel *> labels = d.findChildren<QLabel *>();
    // Finds the label whose buddy is the list, the label its access key and accessible name come
    // from.
    const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->buddy() == d.nightModeList; });
    ASSERT_NE(label, labels.end());
    EXPECT_EQ((*label)->text(), "Night Mode:");
    ASSERT_EQ(d.nightModeList->count(), 3);
    EXPECT_EQ(d.nightModeList->currentText(), "On");
    // Index 2, the third entry, is stored as Auto.
    d.nightModeList->setCurrentIndex(2);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(r.env.file().contains("NightMode=Auto\n")) << r.env.file().toStdString();
    EXPECT_EQ(r.env.values.nightMode, NightMode::Auto);
}
