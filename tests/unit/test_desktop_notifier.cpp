/*
 * Tests DesktopNotifier, which turns text messages and the unit's emergency changes into desktop
 * notifications through a Notifications service; a recording fake stands in for that service.
 * forText builds the summary and an escaped, shortened body. The constructor's predicate on the
 * main window's activity and setEnabled decide whether anything is shown. Every emergency
 * notification carries the same tag, so each change takes the place of the last and can be
 * withdrawn. A click on a notification reaches the callback passed third to the constructor.
 */
#include "DesktopNotifier.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Keeps every notify and withdraw call in order. click emits activated as the desktop does when a
// notification is clicked.
class RecordingNotifications final : public Notifications {
public:
    QList<Notification> shown;
    QStringList withdrawn;
    void notify(const Notification &n) override { shown << n; }
    void withdraw(const QString &tag) override { withdrawn << tag; }
    void click() { emit activated(); }
};

// One case: the sender and text that go in, and the summary and body expected out. name becomes
// the test's suffix.
struct TextRow {
    const char *name;
    QString sender;
    QString text;
    QString summary;
    QString body;
};

class NotificationText : public ::testing::TestWithParam<TextRow> {};

TEST_P(NotificationText, SummaryAndEscapedBody)
{
    const TextRow &row = GetParam();
    // forText is static and needs no service or notifier.
    const Notification n = DesktopNotifier::forText(row.sender, row.text);
    EXPECT_EQ(n.summary, row.summary);
    EXPECT_EQ(n.body, row.body);
    // Text messages are never critical, unlike the emergency notifications.
    EXPECT_FALSE(n.critical);
}

// first_200 gives 203 characters and expects only the first 200. cut_then_escaped gives 201: the
// cut leaves 199 "a" and one "&", which escapes to "&amp;". line_break expects CRLF to become LF.
INSTANTIATE_TEST_SUITE_P(
    Rows, NotificationText,
    ::testing::Values(
        TextRow{"plain", "Base", "Checkpoint 3 open", "Message from Base", "Checkpoint 3 open"},
        TextRow{"markup", "Base", "<b>fuel</b> & \"oil\"", "Message from Base",
                "&lt;b&gt;fuel&lt;/b&gt; &amp; &quot;oil&quot;"},
        TextRow{"line_break", "Server", "Line one\r\nLine two", "Message from Server", "Line one\nLine two"},
        TextRow{"latin1", QString::fromLatin1("J\xf6rg"), QString::fromLatin1("Stra\xdf" "e \xa7 7"),
                QString::fromLatin1("Message from J\xf6rg"), QString::fromLatin1("Stra\xdf" "e \xa7 7")},
        TextRow{"first_200", "Base", QString(200, 'a') + "bcd", "Message from Base", QString(200, 'a')},
        // The cut comes before escaping, so no entity is ever cut in half.
        TextRow{"cut_then_escaped", "Base", QString(199, 'a') + "&&", "Message from Base", QString(199, 'a') + "&amp;"}),
    [](const auto &row) { return std::string(row.param.name); });

struct WhenRow {
    const char *name;
    bool enabled;
    bool mainActive;
    int shown;
};

class NotificationWhen : public ::testing::TestWithParam<WhenRow> {};

TEST_P(NotificationWhen, OnlyWhileTheMainWindowIsNotActive)
{
    const WhenRow &row = GetParam();
    RecordingNotifications service;
    // The second argument reports whether the main window is active; the raise callback is unused
    // here.
    DesktopNotifier notifier(service, [&] { return row.mainActive; }, [] {});
    notifier.setEnabled(row.enabled);
    notifier.textArrived("Base", "Hello");
    notifier.emergencyShown(true);
    // One text and one emergency are sent, so a row's shown of 1 means two notifications and 0
    // means none.
    EXPECT_EQ(service.shown.size(), row.shown * 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, NotificationWhen,
                         ::testing::Values(WhenRow{"other_window_active", true, false, 1},
                                           WhenRow{"main_window_active", true, true, 0},
                                           WhenRow{"switched_off", false, false, 0},
                                           WhenRow{"switched_off_and_active", false, true, 0}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DesktopNotifier, EmergencyFromTheUnitIsCritical)
{
    RecordingNotifications service;
    // The main window is never active, so both changes are shown.
    DesktopNotifier notifier(service, [] { return false; }, [] {});
    notifier.emergencyShown(true);
    notifier.emergencyShown(false);
    ASSERT_EQ(service.shown.size(), 2);
    EXPECT_EQ(service.shown[0].summary, "Emergency Trigger On");
    EXPECT_EQ(service.shown[1].summary, "Emergency Trigger Off");
    EXPECT_TRUE(service.shown[0].critical);
    EXPECT_TRUE(service.shown[1].critical);
}

// The alarm has one place on the screen, and what stands there is never an alarm that ended.
TEST(DesktopNotifier, TheAlarmsNotificationIsReplacedOrWithdrawnWhenItChanges)
{
    RecordingNotifications service;
    bool looking = false;
    DesktopNotifier notifier(service, [&] { return looking; }, [] {});
    notifier.textArrived("Base", "Hello");
    notifier.emergencyShown(true);
    notifier.emergencyShown(false);
    ASSERT_EQ(service.shown.size(), 3);
    EXPECT_TRUE(service.shown[0].tag.isEmpty()); // texts stand side by side
    EXPECT_EQ(service.shown[1].tag, "emergency");
    EXPECT_EQ(service.shown[2].tag, "emergency"); // "Off" takes the place of "On"
    EXPECT_TRUE(service.withdrawn.isEmpty());

    // The crew looks at the window when the unit ends the alarm: the window says it, and the
    // notification of the alarm goes.
    notifier.emergencyShown(true);
    looking = true;
    notifier.emergencyShown(false);
    // Traced: three notifications from above plus the On at the start of this block make four. The
    // Off that comes while the crew is looking adds none and only withdraws.
    EXPECT_EQ(service.shown.size(), 4);
    EXPECT_EQ(service.withdrawn, QStringList{"emergency"});

    // Switched here (the crew's toggle or the countdown), or with notifications off: it goes too.
    looking = false;
    notifier.emergencyShown(true);
    notifier.emergencySwitchedHere(false);
    notifier.setEnabled(false);
    notifier.emergencyShown(true);
    // The next On makes five. Switching here and turning notifications off then add the second and
    // third withdrawals, and the On while off shows nothing.
    EXPECT_EQ(service.shown.size(), 5);
    EXPECT_EQ(service.withdrawn, (QStringList{"emergency", "emergency", "emergency"}));
}

TEST(DesktopNotifier, ClickRaisesTheMainWindow)
{
    RecordingNotifications service;
    int raised = 0;
    DesktopNotifier notifier(service, [] { return false; }, [&] { ++raised; });
    // The click reaches the notifier only through the service's activated signal.
    service.click();
    EXPECT_EQ(raised, 1);
}

} // namespace
