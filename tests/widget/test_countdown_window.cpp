#include "CountdownWindow.h"
#include "EmergencyTrigger.h"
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
    QPointer<CountdownWindow> window;
    std::function<void(CountdownWindow &)> whileOpen;
    EmergencyTrigger trigger{state, log.fn(), hooks()};

    EmergencyHooks hooks()
    {
        EmergencyHooks h;
        h.showCountdown = [this] {
            CountdownWindow w(trigger, &owner);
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

TEST(CountdownWindow, DesignLayoutAndCaptions)
{
    WarningRig r;
    r.trigger.setDelay(5);
    r.whileOpen = [&](CountdownWindow &w) {
        EXPECT_EQ(w.windowTitle(), "Emergency Trigger");
        EXPECT_EQ(w.triggerNowButton->text(), "Trigger &Now");
        EXPECT_EQ(w.closeButton->text(), "Close");
        EXPECT_EQ(w.cancelHint->text(), "Close this window to cancel trigger");
        EXPECT_TRUE(w.closeButton->isDefault());
        EXPECT_EQ(w.countdownLabel->palette().color(QPalette::Window), QColor(192, 32, 32));
        for (QLabel *l : w.findChildren<QLabel *>())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        r.trigger.countdownTick();
        EXPECT_EQ(w.windowTitle(), "Triggering in 5 seconds");
        EXPECT_EQ(w.countdownLabel->text(), "Emergency Trigger in 5 seconds");
        EXPECT_EQ(w.cancelHint->y() - (w.countdownLabel->geometry().bottom() + 1), toPixelsY(200, &w));
        EXPECT_EQ(w.closeButton->y() - (w.cancelHint->geometry().bottom() + 1), toPixelsY(120, &w));
        EXPECT_EQ(w.triggerNowButton->y(), w.closeButton->y());
        EXPECT_EQ(w.height(), w.closeButton->y() + toPixelsY(600, &w));
        w.closeButton->click();
    };
    r.trigger.toggle();
    EXPECT_FALSE(r.trigger.countdownShowing());
    EXPECT_FALSE(r.state.emergencyOn);
}

TEST(CountdownWindow, KeysAndButtons)
{
    const struct {
        const char *name;
        std::function<void(CountdownWindow &)> act;
        bool triggered;
    } rows[] = {
        {"Enter at once closes", [](CountdownWindow &w) { QTest::keyClick(w.focusWidget(), Qt::Key_Return); }, false},
        {"Escape closes", [](CountdownWindow &w) { QTest::keyClick(w.focusWidget(), Qt::Key_Escape); }, false},
        {"close box", [](CountdownWindow &w) { w.close(); }, false},
        {"Trigger Now", [](CountdownWindow &w) { w.triggerNowButton->click(); }, true},
        {"Alt+N", [](CountdownWindow &w) { QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier); }, true},
    };
    for (const auto &row : rows) {
        WarningRig r;
        r.trigger.setDelay(999);
        r.whileOpen = [&](CountdownWindow &w) {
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
        n += qobject_cast<CountdownWindow *>(w) && w->isVisible();
    return n;
}

// The unit raises the alarm during the countdown, a press turns it off and the next press
// starts a countdown afresh: one window on the screen, and its Trigger Now raises the alarm
// with its own count.
TEST(CountdownWindow, OneWindowWhenTheUnitRaisedTheAlarmDuringTheCountdown)
{
    WarningRig r;
    r.trigger.setDelay(999);
    QList<int> seen;
    int opened = 0;
    r.whileOpen = [&](CountdownWindow &w) {
        ++opened;
        seen << countdownWindows();
        if (opened > 1) {
            r.trigger.countdownTick();
            EXPECT_EQ(w.windowTitle(), "Triggering in 999 seconds");
            w.triggerNowButton->click();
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
            if (qobject_cast<CountdownWindow *>(w))
                w->close();
    });
    rescue.start(3000);
    r.trigger.toggle();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(seen, (QList<int>{1, 0, 0, 1, 0})) << seen.size();
    EXPECT_TRUE(r.state.emergencyOn);
    EXPECT_FALSE(r.trigger.countdownShowing());
    EXPECT_FALSE(r.trigger.countdownTimer.isActive());
    EXPECT_EQ(r.log.lines, (QStringList{"<ALERT> Emergency Trigger Off", "<ALERT> Emergency Trigger On"}));
    EXPECT_EQ(countdownWindows(), 0);
}

} // namespace
