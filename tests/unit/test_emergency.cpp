/*
 * Tests EmergencyTrigger's countdown and alarm state, and PanicHotKey with its fallback to the
 * desktop's shortcut settings. The trigger fixtures play the countdown window: the show and close
 * hooks report back through countdownLoaded and countdownUnloaded, and countdownTick is run by
 * hand. One case tries every sequence of four steps, and another pairs the trigger with the
 * simulated unit on a shared clock. PanicHotKey is driven through a FakeKey, whose grab can fail
 * or wait for a portal's confirmation, and a FakeDesktopShortcuts that refuses the user's own key.
 * The offers and remembered answers it emits are recorded for checking.
 */
#include "CoreWithSimulator.h"
#include "DesktopShortcuts.h"
#include "EmergencyTrigger.h"
#include "Fakes.h"
#include "GlobalKey.h"
#include "PanicHotKey.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The trigger with its countdown window played by the test: the window's events are called
// as the window would, and the half-second tick is run by hand.
class Trigger : public ::testing::Test {
public:
    // The four things the main window shows: the menu check, the Alarm button held down, the alarm
    // image and the red log colours. The whole set is compared with ==.
    struct View {
        bool menu, pressed, imageOn, logRed;
        friend bool operator==(const View &, const View &) = default;
    };

protected:
    EmergencyState state;
    test::LogLines log;
    QStringList events;
    bool windowOpen = false;
    // Declared after state, log, events and windowOpen, so those are built before it. The hooks
    // refer back to trigger, so none may run while it is being constructed.
    EmergencyTrigger trigger{state, log.fn(), hooks()};

    EmergencyHooks hooks()
    {
        EmergencyHooks h;
        // Behaves like a window that loads at once: it marks itself open and reports the load
        // straight back to the trigger.
        h.showCountdown = [this] {
            events << "show";
            windowOpen = true;
            trigger.countdownLoaded();
        };
        h.closeCountdown = [this] {
            events << "close";
            // The trigger may ask to close a window that is already shut; the guard keeps
            // countdownUnloaded to one call per open window.
            if (windowOpen) {
                windowOpen = false;
                trigger.countdownUnloaded();
            }
        };
        h.flashMainWindow = [this] { events << "flash"; };
        h.beepWarning = [this] { events << "beep"; };
        return h;
    }
    // The window's own close (Close, Escape, its close box).
    void closeWindow()
    {
        // The close comes from the window itself, so the trigger hears only countdownUnloaded and
        // is not asked through its hook.
        windowOpen = false;
        trigger.countdownUnloaded();
    }
    View view() const
    {
        // Read straight from the trigger, so a view is a snapshot of its state at this moment.
        return {trigger.menuChecked(), trigger.alarmPressed(), trigger.alarmImageOn(), trigger.logAlarmColours()};
    }
};

// Off shows nothing. Counting has only the button down while the countdown runs. On has all four.
const Trigger::View Off{false, false, false, false};
const Trigger::View Counting{false, true, false, false};
const Trigger::View On{true, true, true, true};

TEST_F(Trigger, DelayZeroTriggersAtOnceAndASecondClickTurnsItOff)
{
    // A zero delay opens no window and raises at once, logged with the BUFFER tag. A fired
    // countdown and the Off are logged as ALERT.
    trigger.setDelay(0);
    trigger.toggle();
    EXPECT_TRUE(events.isEmpty()); // no window
    EXPECT_EQ(log.lines, QStringList{"<BUFFER> Emergency Trigger On"});
    EXPECT_TRUE(state.emergencyOn);
    // Unsynced: the new state still has to be sent to the unit.
    EXPECT_FALSE(state.emergencySynced);
    EXPECT_TRUE(view() == On);

    // Marked as sent by hand, so the second press starts from a synced On and must make it
    // unsynced again.
    state.emergencySynced = true;
    trigger.toggle();
    EXPECT_EQ(log.lines.last(), "<ALERT> Emergency Trigger Off");
    EXPECT_FALSE(state.emergencyOn);
    EXPECT_FALSE(state.emergencySynced);
    EXPECT_TRUE(view() == Off);
}

TEST_F(Trigger, CountdownCaptionsAtEveryHalfSecondThenFiresAtTheDelay)
{
    const struct {
        int delay;
        QStringList captions; // after each tick until it fires
    } rows[] = {
        {1, {"Triggering in 1 second", "Triggering in 1 second"}},
        {3, {"Triggering in 3 seconds", "Triggering in 3 seconds", "Triggering in 2 seconds",
             "Triggering in 2 seconds", "Triggering in 1 second", "Triggering in 1 second"}},
        {5, {"Triggering in 5 seconds", "Triggering in 5 seconds", "Triggering in 4 seconds", "Triggering in 4 seconds",
             "Triggering in 3 seconds", "Triggering in 3 seconds", "Triggering in 2 seconds", "Triggering in 2 seconds",
             "Triggering in 1 second", "Triggering in 1 second"}},
    };
    for (const auto &r : rows) {
        state = EmergencyState{};
        log.lines.clear();
        events.clear();
        // setDelay before toggle decides the countdown's length; state, log and events were reset
        // so each row starts from Off.
        trigger.setDelay(r.delay);
        trigger.toggle();
        ASSERT_TRUE(windowOpen);
        EXPECT_EQ(events, (QStringList{"show", "beep"}));
        EXPECT_TRUE(view() == Counting);
        EXPECT_EQ(trigger.countdownCaption(), "Emergency Trigger");
        EXPECT_EQ(trigger.countdownTimer.interval(), 1); // the first tick comes at once
        QStringList captions;
        int ticks = 0;
        // The 4000-tick cap ends the loop if the window never closes.
        while (windowOpen && ticks < 4000) {
            trigger.countdownTick();
            ++ticks;
            EXPECT_EQ(trigger.countdownTimer.interval(), 500);
            // The firing tick closes the window, so captions are read only after the ticks that
            // leave it open. For delay 3 that is six captions from seven ticks.
            if (windowOpen)
                captions << trigger.countdownCaption();
        }
        EXPECT_EQ(captions, r.captions) << r.delay;
        // Ticks at 0, 0.5, ... s: the last one, at `delay` seconds, fires.
        EXPECT_EQ(ticks, r.delay * 2 + 1) << r.delay;
        // Each tick flashes the main window, the firing one included: seven flashes for a 3 s
        // delay.
        EXPECT_EQ(events.count("flash"), ticks);
        // Only the firing writes a line, and no BUFFER line appears.
        EXPECT_EQ(log.lines, QStringList{"<ALERT> Emergency Trigger On"});
        EXPECT_TRUE(view() == On);
        EXPECT_FALSE(trigger.countdownShowing());
        EXPECT_FALSE(trigger.countdownTimer.isActive());
    }
    trigger.setDelay(2);
    state = EmergencyState{};
    trigger.toggle();
    trigger.countdownTick();
    // The label differs from the caption: after the first tick of a 2 s countdown it reads
    // "Emergency Trigger in 2 seconds".
    EXPECT_EQ(trigger.countdownLabel(), "Emergency Trigger in 2 seconds");
}

TEST_F(Trigger, DelaysOutsideTheDialogsRangeAreBounded)
{
    const struct {
        qint32 setting;
        int delay;
    } rows[] = {{-1, 0}, {-2147483647 - 1, 0}, {0, 0}, {5, 5}, {999, 999}, {1000, 999}, {2147483647, 999}};
    for (const auto &r : rows) {
        trigger.setDelay(r.setting);
        EXPECT_EQ(trigger.delay(), r.delay) << r.setting;
    }
    // A negative delay in the file triggers at once instead of counting for ever.
    trigger.setDelay(-5);
    trigger.toggle();
    EXPECT_TRUE(state.emergencyOn);
    EXPECT_FALSE(windowOpen);
}

TEST_F(Trigger, TriggerNowFiresAtOnce)
{
    // With 999 s, only triggerNow can end this countdown. It fires as the last tick would and
    // closes the window.
    trigger.setDelay(999);
    trigger.toggle();
    trigger.countdownTick();
    trigger.triggerNow();
    EXPECT_FALSE(windowOpen);
    EXPECT_EQ(log.lines, QStringList{"<ALERT> Emergency Trigger On"});
    EXPECT_TRUE(view() == On);
}

TEST_F(Trigger, ClosingOrTogglingDuringTheCountdownCancelsSilently)
{
    for (const bool byToggle : {false, true}) {
        trigger.setDelay(5);
        trigger.toggle();
        // Four ticks: 1.5 s into a five-second countdown.
        for (int i = 0; i < 4; ++i)
            trigger.countdownTick();
        if (byToggle)
            trigger.toggle(); // a second panic press
        else
            closeWindow();
        EXPECT_FALSE(windowOpen);
        EXPECT_TRUE(log.lines.isEmpty());
        EXPECT_TRUE(view() == Off);
        EXPECT_FALSE(state.emergencyOn);
        EXPECT_TRUE(state.emergencySynced); // nothing to push
        EXPECT_FALSE(trigger.countdownTimer.isActive());
    }
}

// However the presses, the unit's own changes, Trigger Now and Close interleave, there is
// one countdown window at most, it ticks exactly while it is open, and the Alarm button
// says what is true.
TEST_F(Trigger, OneCountdownWindowAtMostWhateverComesDuringIt)
{
    // Its own trigger counts open windows instead of keeping a flag, so a second window would show
    // as 2.
    int windows = 0;
    // Set once counted exists: the hooks are copied into it at construction and reach it only
    // through t.
    EmergencyTrigger *t = nullptr;
    EmergencyHooks h;
    h.showCountdown = [&] {
        ++windows;
        t->countdownLoaded();
    };
    h.closeCountdown = [&] {
        if (windows > 0) {
            --windows;
            t->countdownUnloaded();
        }
    };
    EmergencyTrigger counted(state, log.fn(), h);
    t = &counted;
    // The packet handler following the unit, as the program wires it.
    const auto unitRaises = [&] {
        // The unit raises only from off. The state came from the unit, so it is already synced.
        if (!state.emergencyOn) {
            state.emergencyOn = true;
            state.emergencySynced = true;
            t->followedR72();
        }
    };
    // Ending leaves emergencySynced as it was.
    const auto unitEnds = [&] {
        if (state.emergencyOn) {
            state.emergencyOn = false;
            t->followedR72();
        }
    };
    const struct {
        const char *name;
        std::function<void()> step;
    } steps[] = {
        {"press", [&] { t->toggle(); }},
        {"tick", [&] {
             // A tick comes only while the timer runs, as with a real timer.
             if (t->countdownTimer.isActive())
                 t->countdownTick();
         }},
        {"unit raises", unitRaises},
        {"unit ends", unitEnds},
        {"Trigger Now", [&] {
             // Trigger Now and Close are buttons of the window, so they exist only while it is
             // open.
             if (windows > 0)
                 t->triggerNow();
         }},
        {"Close", [&] {
             if (windows > 0) {
                 --windows;
                 t->countdownUnloaded();
             }
         }},
    };
    // Every sequence of four steps, from the off state with a long countdown.
    const int n = int(std::size(steps));
    for (int code = 0; code < n * n * n * n; ++code) {
        state = EmergencyState{};
        windows = 0;
        counted.setDelay(30);
        QStringList done;
        // The base-n digits of code, lowest first, pick the steps. Code 7 gives 1, 1, 0, 0: tick,
        // tick, press, press.
        for (int i = 0, c = code; i < 4; ++i, c /= n) {
            steps[c % n].step();
            done << steps[c % n].name;
            const std::string trail = done.join(", ").toStdString();
            // An ASSERT ends the whole test, since the checks below assume no more than one
            // window.
            ASSERT_LE(windows, 1) << trail;
            EXPECT_EQ(counted.countdownShowing(), windows == 1) << trail;
            EXPECT_EQ(counted.countdownTimer.isActive(), windows == 1) << trail;
            // A countdown towards an alarm that is already on must never be showing.
            EXPECT_FALSE(state.emergencyOn && windows == 1) << trail << ": counting down with the alarm on";
            // The Alarm button is down exactly while the alarm is on or a countdown runs.
            EXPECT_EQ(counted.alarmPressed(), state.emergencyOn || windows == 1) << trail;
        }
        // Closes any window that is left open, so the next sequence starts with none.
        while (windows > 0)
            h.closeCountdown();
    }
}

// The unit raised the alarm while the countdown was open, and the crew pressed to cancel:
// the alarm goes off at the unit and nothing raises it again once the countdown's time is up.
class TriggerWithSimulator : public ::testing::Test, public test::CoreWithSimulator {
protected:
    bool windowOpen = false;
    // program.emergency is the core's state, so the trigger's changes are what the core sends to
    // the simulated unit.
    EmergencyTrigger trigger{program.emergency, log.fn(), hooks()};

    EmergencyHooks hooks()
    {
        EmergencyHooks h;
        h.showCountdown = [this] {
            windowOpen = true;
            trigger.countdownLoaded();
        };
        h.closeCountdown = [this] {
            if (windowOpen) {
                windowOpen = false;
                trigger.countdownUnloaded();
            }
        };
        return h;
    }
    // Both sides for `seconds`, the countdown window ticking on the same clock.
    void runWithCountdown(double seconds)
    {
        // The loop runs until the simulated clock passes end, which tick() must advance.
        const QDateTime end = clock.t.addMSecs(qRound64(seconds * 1000));
        QDateTime due = clock.t;
        while (clock.t < end) {
            tick();
            // The countdown ticks every 500 ms of the same clock. due starts at the current time,
            // so the first tick comes at once.
            if (trigger.countdownTimer.isActive() && clock.t >= due) {
                trigger.countdownTick();
                due = clock.t.addMSecs(500);
            }
            // Records any moment after the press at which the alarm was on, not only its state at
            // the end.
            if (program.emergency.emergencyOn)
                everOnAfterPress = everOnAfterPress || pressed;
        }
    }
    bool pressed = false;
    bool everOnAfterPress = false;
};

TEST_F(TriggerWithSimulator, APressAfterTheUnitRaisedTheAlarmDuringTheCountdownEndsIt)
{
    // With the link, the unit's raise closes the countdown through followedR72. Without it, the
    // window stays open until the press below.
    for (const bool followed : {true, false}) {
        SCOPED_TRACE(followed ? "the trigger hears the unit" : "the trigger is not told");
        QMetaObject::Connection c;
        if (followed)
            c = QObject::connect(&program, &ProgramCore::emergencyShown, &trigger, [this] { trigger.followedR72(); });
        // Two simulated seconds for the link to come up.
        run(2);
        ASSERT_TRUE(program.status.connected);
        trigger.setDelay(5);
        trigger.toggle();
        ASSERT_TRUE(windowOpen);
        runWithCountdown(1.5);
        ASSERT_TRUE(CoreWithSimulator::command("alarm raise"));
        // Up to 15 ticks for the unit's raise to reach the program.
        for (int i = 0; i < 15 && !program.emergency.emergencyOn; ++i)
            tick(); // the press comes before the countdown's next tick
        ASSERT_TRUE(program.emergency.emergencyOn); // followed from the unit
        EXPECT_EQ(windowOpen, !followed);           // the alarm is on: no countdown to it

        pressed = true;
        // In both cases this press ends the alarm the unit raised, and cancels any countdown that
        // is still open.
        trigger.toggle();
        EXPECT_FALSE(program.emergency.emergencyOn);
        EXPECT_FALSE(windowOpen);
        EXPECT_FALSE(trigger.countdownTimer.isActive());
        EXPECT_FALSE(trigger.alarmPressed());
        runWithCountdown(8); // past the countdown's end
        EXPECT_FALSE(everOnAfterPress);
        EXPECT_FALSE(program.emergency.emergencyOn);
        EXPECT_TRUE(program.emergency.emergencySynced);
        EXPECT_TRUE(program.status.alarmState == 0 || program.status.alarmState == 3) << program.status.alarmState;
        // The single On line comes from the unit's raise; the countdown never fires.
        EXPECT_EQ(log.lines.filter("Emergency Trigger On").size(), 1) << log.lines.join('\n').toStdString();
        EXPECT_EQ(log.lines.filter("Emergency Trigger").last(), "<ALERT> Emergency Trigger Off");

        // Disconnected so the next pass runs without the link.
        QObject::disconnect(c);
        log.lines.clear();
        pressed = everOnAfterPress = false;
    }
}

// Records every grab and fails it with a reason while available is false. Unless portal is set, a
// grab is confirmed at once by emitting held with the X server as holder.
class FakeKey final : public GlobalKey {
public:
    bool available = true;
    int held = 0;
    QList<int> grabs;
    int releases = 0;
    bool grab(int key, QString *why) override
    {
        grabs << key;
        if (!available) {
            *why = "F" + QString::number(key) + " is already taken by another program";
            return false;
        }
        held = key;
        // held is what names the key on the Alarm button, so a portal grab leaves the caption bare
        // until confirm().
        if (!portal)
            emit GlobalKey::held(QStringLiteral("the X server"));
        return true;
    }
    void release() override
    {
        ++releases;
        held = 0;
    }
    void press() { emit pressed(); }
    bool portal = false; // the grab is only confirmed by confirm()
    void confirm() { emit GlobalKey::held(QStringLiteral("the desktop portal")); }
};

TEST(PanicKey, RegistersTheConfiguredKeyAndNamesItOnTheAlarmButton)
{
    const struct {
        bool use;
        qint32 key;
        bool available;
        int grabbed;
        const char *caption;
        QStringList log;
    } rows[] = {
        {true, 7, true, 7, "Alarm (F7)", {"<INFO> Panic key: F7 held by the X server"}},
        {true, 3, true, 3, "Alarm (F3)", {"<INFO> Panic key: F3 held by the X server"}},
        {true, 0, true, 7, "Alarm (F7)", {"<INFO> Panic key: F7 held by the X server"}},
        {true, 13, true, 7, "Alarm (F7)", {"<INFO> Panic key: F7 held by the X server"}},
        {true, 7, false, 0, "Alarm",
         {"<WARNING> Could not register Hotkey", "<INFO> Panic key: F7 is already taken by another program"}},
        {false, 7, true, 0, "Alarm", {}},
    };
    for (const auto &r : rows) {
        FakeKey key;
        key.available = r.available;
        test::LogLines log;
        PanicHotKey panic(key, log.fn());
        panic.InitHook(r.use, r.key);
        // held 0 means no key is grabbed.
        EXPECT_EQ(key.held, r.grabbed) << r.key;
        EXPECT_EQ(panic.alarmCaption(), r.caption) << r.key;
        EXPECT_EQ(log.lines, r.log) << r.key;
    }
}

TEST(PanicKey, APressStartsTheActivationTimerOnlyWhileHookedAndInitHookStartsAfresh)
{
    FakeKey key;
    PanicHotKey panic(key, {});
    int activations = 0;
    QObject::connect(&panic, &PanicHotKey::panicActivation, [&] { ++activations; });
    key.press();
    EXPECT_FALSE(panic.activationTimer.isActive()); // nothing installed yet

    panic.InitHook(true, 7);
    key.press();
    ASSERT_TRUE(panic.activationTimer.isActive());
    // The activation comes from a 1 ms timer rather than from the press itself, so the test has to
    // wait for it.
    EXPECT_EQ(panic.activationTimer.interval(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 1000));
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(panic.activationTimer.isActive());

    // The options changed the key: the old one is given back first.
    panic.InitHook(true, 9);
    // One release: F7 was given back before F9 was grabbed.
    EXPECT_EQ(key.releases, 1);
    EXPECT_EQ(key.held, 9);
    EXPECT_EQ(panic.alarmCaption(), "Alarm (F9)");

    // A portal: the key is named once the desktop agreed, and a refusal may come later.
    FakeKey portal;
    portal.portal = true;
    test::LogLines log;
    PanicHotKey later(portal, log.fn());
    later.InitHook(true, 7);
    // Before the desktop confirms, the caption names no key.
    EXPECT_EQ(later.alarmCaption(), "Alarm");
    portal.confirm();
    EXPECT_EQ(later.alarmCaption(), "Alarm (F7)");
    log.lines.clear();
    // Emitted by hand, as the portal would emit it when it withdraws the shortcut.
    emit portal.lost("no global shortcuts on this desktop");
    EXPECT_EQ(later.alarmCaption(), "Alarm");
    EXPECT_EQ(log.lines, (QStringList{"<WARNING> Could not register Hotkey",
                                      "<INFO> Panic key: no global shortcuts on this desktop"}));

    // Switching off gives the key back and leaves later presses without effect.
    panic.InitHook(false, 9);
    EXPECT_EQ(key.held, 0);
    EXPECT_EQ(panic.alarmCaption(), "Alarm");
    key.press();
    EXPECT_FALSE(panic.activationTimer.isActive());
}

// The desktop's shortcut settings as GNOME keeps them: the user's own bindings and ours.
class FakeDesktopShortcuts final : public DesktopShortcuts {
public:
    bool present = true;
    int ours = 0;
    QString name, command;
    int usersKey = 0; // a binding of the user's own
    int writes = 0;
    bool available() const override { return present; }
    bool bind(int key, const QString &n, const QString &c, QString *why) override
    {
        // The user's key is refused with a reason, and ours and writes stay as they were.
        if (key == usersKey) {
            *why = QStringLiteral("F%1 is already bound to 'Mute' in the desktop's shortcut settings").arg(key);
            return false;
        }
        ++writes;
        ours = key;
        name = n;
        command = c;
        return true;
    }
    void unbind() override
    {
        ++writes;
        ours = 0;
    }
    int boundKey() const override { return ours; }
};

// A PanicHotKey whose grab always fails unless a test sets available, with the desktop's shortcut
// settings as the fallback. Every offer and remembered answer is recorded.
struct DesktopRig {
    FakeKey key;
    FakeDesktopShortcuts desktop;
    test::LogLines log;
    // Declared after key, desktop and log, which it uses, so those are built first.
    PanicHotKey panic{key, log.fn(), &desktop};
    QList<std::tuple<int, QString, bool>> offers;
    QList<bool> remembered;
    DesktopRig()
    {
        key.available = false; // Wayland without a shortcut portal
        panic.setPanicCommand(QStringLiteral("/usr/bin/kavrel --panic"));
        QObject::connect(&panic, &PanicHotKey::desktopOfferWanted,
                         [this](int k, const QString &c, bool canBind) { offers.append({k, c, canBind}); });
        QObject::connect(&panic, &PanicHotKey::desktopAnswerChanged, [this](bool b) { remembered << b; });
    }
};

TEST(PanicKeyOnTheDesktop, WhereTheKeyCannotBeHeldTheCrewIsAskedOnceAndAYesBindsIt)
{
    DesktopRig r;
    r.panic.InitHook(true, 7);
    // The second InitHook must not ask again.
    r.panic.InitHook(true, 7); // the options applied again
    ASSERT_EQ(r.offers.size(), 1);
    EXPECT_EQ(r.offers[0], std::make_tuple(7, QStringLiteral("/usr/bin/kavrel --panic"), true));
    EXPECT_EQ(r.desktop.ours, 0); // nothing written before the answer
    EXPECT_EQ(r.panic.alarmCaption(), "Alarm");

    r.log.lines.clear();
    r.panic.answerDesktopOffer(true);
    // desktopAnswerChanged carries the answer so it can be kept for later runs.
    EXPECT_EQ(r.remembered, QList<bool>{true});
    EXPECT_EQ(r.desktop.ours, 7);
    EXPECT_EQ(r.desktop.name, "Kavrel R72 panic key");
    EXPECT_EQ(r.desktop.command, "/usr/bin/kavrel --panic");
    EXPECT_EQ(r.panic.alarmCaption(), "Alarm (F7)");
    EXPECT_EQ(r.log.lines, QStringList{"<INFO> Panic key: F7 held by the desktop's shortcut settings"});
}

TEST(PanicKeyOnTheDesktop, TheRememberedAnswerIsKeptAndOurBindingFollowsTheOptions)
{
    // A yes from an earlier run: bound at start without asking.
    DesktopRig yes;
    // Set before InitHook, like a saved answer read at start-up.
    yes.panic.setDesktopAnswer(true);
    yes.panic.InitHook(true, 7);
    EXPECT_TRUE(yes.offers.isEmpty());
    EXPECT_EQ(yes.desktop.ours, 7);
    EXPECT_EQ(yes.panic.alarmCaption(), "Alarm (F7)");
    // Another key: ours moves with it.
    yes.panic.InitHook(true, 9);
    EXPECT_EQ(yes.desktop.ours, 9);
    EXPECT_EQ(yes.panic.alarmCaption(), "Alarm (F9)");
    // A key the user already bound: ours is not left on the old key.
    yes.desktop.usersKey = 4;
    yes.log.lines.clear();
    yes.panic.InitHook(true, 4);
    EXPECT_EQ(yes.desktop.ours, 0);
    EXPECT_EQ(yes.panic.alarmCaption(), "Alarm");
    EXPECT_TRUE(yes.log.lines.contains("<INFO> Panic key: F4 is already bound to 'Mute' in the desktop's shortcut settings"));
    // The panic key switched off: ours goes, and stays gone.
    yes.panic.InitHook(true, 9);
    EXPECT_EQ(yes.desktop.ours, 9);
    yes.panic.InitHook(false, 9);
    EXPECT_EQ(yes.desktop.ours, 0);
    EXPECT_EQ(yes.panic.alarmCaption(), "Alarm");
    EXPECT_TRUE(yes.offers.isEmpty());

    // A no: never asked again, nothing written.
    DesktopRig no;
    no.panic.setDesktopAnswer(false);
    no.panic.InitHook(true, 7);
    EXPECT_TRUE(no.offers.isEmpty());
    // No writes means bind and unbind were never called.
    EXPECT_EQ(no.desktop.writes, 0);
    EXPECT_EQ(no.panic.alarmCaption(), "Alarm");
}

TEST(PanicKeyOnTheDesktop, ALaterRefusalLeadsToTheOfferAndElsewhereTheCommandIsShown)
{
    // The portal took the key at first and refused it later.
    DesktopRig late;
    // The grab succeeds at first, so there is no offer until the key is lost.
    late.key.available = true;
    late.panic.InitHook(true, 7);
    EXPECT_TRUE(late.offers.isEmpty());
    emit late.key.lost("the desktop closed the global shortcut");
    ASSERT_EQ(late.offers.size(), 1);
    // true: the program can write the binding itself.
    EXPECT_TRUE(std::get<2>(late.offers[0]));

    // No shortcut settings this program can write: the exact command to bind, once.
    DesktopRig other;
    // No writable shortcut settings: the offer's third field is false and the log gives the
    // command.
    other.desktop.present = false;
    other.panic.InitHook(true, 8);
    other.panic.InitHook(true, 8);
    ASSERT_EQ(other.offers.size(), 1);
    EXPECT_EQ(other.offers[0], std::make_tuple(8, QStringLiteral("/usr/bin/kavrel --panic"), false));
    EXPECT_TRUE(other.log.lines.contains(
        "<INFO> Panic key: to raise the alarm with F8 from any program, bind F8 to \"/usr/bin/kavrel --panic\" in "
        "the desktop's keyboard shortcuts"));
    other.panic.answerDesktopOffer(false);
    // A no writes nothing either.
    EXPECT_EQ(other.desktop.writes, 0);
}

TEST(PanicKeyOnTheDesktop, TheCommandDoesWhatAPressDoesEvenWithTheKeySwitchedOff)
{
    DesktopRig r;
    int activations = 0;
    QObject::connect(&r.panic, &PanicHotKey::panicActivation, [&] { ++activations; });
    // The key is switched off; press() is the path the panic command takes, and it still
    // activates.
    r.panic.InitHook(false, 7);
    r.panic.press();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 1000));
}

} // namespace
