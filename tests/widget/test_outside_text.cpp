// Text that comes from outside (a network name, a file name, a device path, a system error, the
// crew's own words) must read exactly as it was given: a string that looks like markup is never
// drawn as rich text, or whoever broadcasts a name could change what the crew reads.
#include "AboutTexts.h"
#include "AboutWindows.h"
#include "EventLog.h"
#include "Fakes.h"
#include "MainWindow.h"
#include "PasswordDialogs.h"
#include "PromptDialogs.h"
#include "Settings.h"
#include "ShownText.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

using test::shownText;

// Each name holds tags that a rich-text label would turn into bold, colour, italics, underline, an
// image or a link. Shown as plain text, the tags stay in the text.
const QStringList MarkupNames = {
    QStringLiteral("<b>R72</b>"),
    QStringLiteral("<font color=green>Connected</font>"),
    QStringLiteral("/home/crew/<i>report</i>.txt"),
    QStringLiteral("/dev/<u>ttyUSB0</u>"),
    QStringLiteral("<img src=x> <a href=\"http://x.example\">base</a>"),
};

// Every label in `window`, including those made later, shows plain text.
void expectEveryLabelPlain(QWidget &window, const char *what)
{
    const QList<QLabel *> labels = window.findChildren<QLabel *>();
    for (QLabel *l : labels)
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << what << " " << l->objectName().toStdString();
}

TEST(OutsideText, PromptsStatusPanelsAndComposeNoteShowMarkupLiterally)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    // Declared before the dialogs, so it is destroyed after them; each child then leaves its
    // parent before the parent goes.
    QWidget owner;
    NoticeDialog other(&owner, sounds, false);
    YesNoDialog yesNo(&owner);
    QTemporaryDir dir;
    // The settings file lives in a temporary directory, and its error callback does nothing.
    Settings settings(dir.filePath(QStringLiteral("k.ini")), [](const QString &) {});
    QString stored;
    ChangePasswordDialog newPass(settings, stored, sounds, [](const QString &) {}, &owner);

    struct Place {
        const char *what;
        std::function<QLabel *(const QString &)> show;
    };
    // Each place puts outside text into its label the way the program would, framed by fixed
    // words, and returns the label to read back.
    const Place places[] = {
        {"information prompt (file or device name)",
         [&](const QString &t) {
             other.showMessage(QStringLiteral("Could not open COM port ") + t, false);
             return other.messageLabel;
         }},
        {"yes/no prompt",
         [&](const QString &t) {
             yesNo.questionLabel->setText(QStringLiteral("Replace ") + t + QStringLiteral("?"));
             return yesNo.questionLabel;
         }},
        {"status-bar panel",
         [&](const QString &t) {
             w.panel(QStringLiteral("COM"))->setText(t);
             return w.panel(QStringLiteral("COM"));
         }},
        {"compose note",
         [&](const QString &t) {
             w.composeNote->setText(QStringLiteral("Sending: ") + t);
             return w.composeNote;
         }},
        {"password refusal (system error)",
         [&](const QString &t) {
             newPass.failureLabel->setText(QStringLiteral("Password not changed: ") + t);
             return newPass.failureLabel;
         }},
    };
    // Five places by five names give 25 checks, each requiring the name to appear character for
    // character.
    for (const Place &p : places) {
        for (const QString &name : MarkupNames) {
            QLabel *label = p.show(name);
            EXPECT_TRUE(shownText(label).contains(name))
                << p.what << ": " << shownText(label).toStdString();
        }
    }
}

// Checks the text format of every label right after construction, for the main window and for each
// dialog, including the splash and About windows.
TEST(OutsideText, NoLabelOfTheProgramsWindowsInterpretsMarkup)
{
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    MainWindow w(log);
    expectEveryLabelPlain(w, "main window");
    QWidget owner;
    NoticeDialog info(&owner, sounds, true);
    expectEveryLabelPlain(info, "information prompt");
    YesNoDialog yesNo(&owner);
    expectEveryLabelPlain(yesNo, "yes/no prompt");
    SettingsPasswordDialog pass(QString(), sounds, &owner);
    expectEveryLabelPlain(pass, "password prompt");
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("k.ini")), [](const QString &) {});
    QString stored;
    ChangePasswordDialog newPass(settings, stored, sounds, [](const QString &) {}, &owner);
    expectEveryLabelPlain(newPass, "new password");
    // The splash and About windows are built from the program's own version information.
    const VersionInfo v = VersionInfo::program();
    SplashWindow splash(v);
    expectEveryLabelPlain(splash, "splash");
    AboutDialog about(&owner, v);
    expectEveryLabelPlain(about, "about");
}

} // namespace
