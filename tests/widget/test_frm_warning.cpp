#include "EmergencyTrigger.h"
#include "FrmWarning.h"
#include "Fakes.h"
#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The trigger with the real countdown window, shown modally as the main window does.
struct WarningRig {
    EmergencyState state;
    test::LogLines log;
    QWidget owner;
    QPointer<FrmWarning> window;
    std::function<void(FrmWarning &)> whileOpen;
    EmergencyTrigger trigger{state, log.fn(), hooks()};

    EmergencyHooks hooks()
    {
        EmergencyHooks h;
        h.showCountdown = [this] {
            FrmWarning w(trigger, &owner);
            window = &w;
            QTimer::singleShot(0, &w, [this, &w] { whileOpen(w); });
            w.exec();
        };
        h.closeCountdown = [this] {
            if (window)
                window->reject();
        };
        return h;
    }
};

TEST(FrmWarning, DesignLayoutAndCaptions)
{
    WarningRig r;
    r.trigger.setDelay(5);
    r.whileOpen = [&](FrmWarning &w) {
        EXPECT_EQ(w.windowTitle(), "Emergency Trigger");
        EXPECT_EQ(w.Command2->text(), "Trigger &Now");
        EXPECT_EQ(w.Command1->text(), "Close");
        EXPECT_EQ(w.Label2->text(), "Close this window to cancel trigger");
        EXPECT_TRUE(w.Command1->isDefault());
        EXPECT_EQ(w.Label1->palette().color(QPalette::Window), QColor(192, 32, 32));
        for (QLabel *l : w.findChildren<QLabel *>())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        r.trigger.countdownTick();
        EXPECT_EQ(w.windowTitle(), "Triggering in 5 seconds");
        EXPECT_EQ(w.Label1->text(), "Emergency Trigger in 5 seconds");
        EXPECT_EQ(w.Label2->y() - (w.Label1->geometry().bottom() + 1), toPixelsY(200, &w));
        EXPECT_EQ(w.Command1->y() - (w.Label2->geometry().bottom() + 1), toPixelsY(120, &w));
        EXPECT_EQ(w.Command2->y(), w.Command1->y());
        EXPECT_EQ(w.height(), w.Command1->y() + toPixelsY(600, &w));
        w.Command1->click();
    };
    r.trigger.toggle();
    EXPECT_FALSE(r.trigger.countdownShowing());
    EXPECT_FALSE(r.state.emergencyOn);
}

TEST(FrmWarning, KeysAndButtons)
{
    const struct {
        const char *name;
        std::function<void(FrmWarning &)> act;
        bool triggered;
    } rows[] = {
        {"Enter at once closes", [](FrmWarning &w) { QTest::keyClick(w.focusWidget(), Qt::Key_Return); }, false},
        {"Escape closes", [](FrmWarning &w) { QTest::keyClick(w.focusWidget(), Qt::Key_Escape); }, false},
        {"close box", [](FrmWarning &w) { w.close(); }, false},
        {"Trigger Now", [](FrmWarning &w) { w.Command2->click(); }, true},
        {"Alt+N", [](FrmWarning &w) { QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier); }, true},
    };
    for (const auto &row : rows) {
        WarningRig r;
        r.trigger.setDelay(999);
        r.whileOpen = [&](FrmWarning &w) {
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            row.act(w);
            // A key that did nothing must not leave the test waiting for the countdown.
            QTimer::singleShot(2000, &w, [&w] { w.close(); });
        };
        r.trigger.toggle();
        EXPECT_FALSE(r.trigger.countdownShowing()) << row.name;
        EXPECT_EQ(r.state.emergencyOn, row.triggered) << row.name;
        EXPECT_EQ(r.log.lines, row.triggered ? QStringList{"<ALERT> Emergency Trigger On"} : QStringList{}) << row.name;
        EXPECT_TRUE(r.window.isNull()) << row.name; // unloaded
    }
}

int countdownWindows()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<FrmWarning *>(w) && w->isVisible();
    return n;
}

// The unit raises the alarm during the countdown, a press turns it off and the next press
// starts a countdown afresh: one window on the screen, and its Trigger Now raises the alarm
// with its own count.
TEST(FrmWarning, OneWindowWhenTheUnitRaisedTheAlarmDuringTheCountdown)
{
    WarningRig r;
    r.trigger.setDelay(999);
    QList<int> seen;
    int opened = 0;
    r.whileOpen = [&](FrmWarning &w) {
        ++opened;
        seen << countdownWindows();
        if (opened > 1) {
            r.trigger.countdownTick();
            EXPECT_EQ(w.windowTitle(), "Triggering in 999 seconds");
            w.Command2->click();
            return;
        }
        r.state.emergencyOn = true; // the unit raised the alarm, and the program follows it
        r.state.emergencySynced = true;
        r.trigger.followedR72();
        seen << countdownWindows();
        r.trigger.toggle(); // the crew's press: off
        EXPECT_FALSE(r.state.emergencyOn);
        seen << countdownWindows();
        r.trigger.toggle(); // and the next one starts a countdown
        seen << countdownWindows();
    };
    // A window left open would count its 999 seconds: closed here, so that the test fails
    // instead of waiting.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<FrmWarning *>(w))
                w->close();
    });
    rescue.start(3000);
    r.trigger.toggle();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(seen, (QList<int>{1, 0, 0, 1, 0})) << seen.size();
    EXPECT_TRUE(r.state.emergencyOn);
    EXPECT_FALSE(r.trigger.countdownShowing());
    EXPECT_FALSE(r.trigger.Timer1.isActive());
    EXPECT_EQ(r.log.lines, (QStringList{"<ALERT> Emergency Trigger Off", "<ALERT> Emergency Trigger On"}));
    EXPECT_EQ(countdownWindows(), 0);
}

} // namespace
