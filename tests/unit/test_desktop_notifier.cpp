#include "DesktopNotifier.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

class RecordingNotifications final : public Notifications {
public:
    QList<Notification> shown;
    void notify(const Notification &n) override { shown << n; }
    void click() { emit activated(); }
};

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
    const Notification n = DesktopNotifier::forText(row.sender, row.text);
    EXPECT_EQ(n.summary, row.summary);
    EXPECT_EQ(n.body, row.body);
    EXPECT_FALSE(n.critical);
}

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
    [](const auto &info) { return std::string(info.param.name); });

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
    DesktopNotifier notifier(service, [&] { return row.mainActive; }, [] {});
    notifier.setEnabled(row.enabled);
    notifier.textArrived("Base", "Hello");
    notifier.emergencyShown(true);
    EXPECT_EQ(service.shown.size(), row.shown * 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, NotificationWhen,
                         ::testing::Values(WhenRow{"other_window_active", true, false, 1},
                                           WhenRow{"main_window_active", true, true, 0},
                                           WhenRow{"switched_off", false, false, 0},
                                           WhenRow{"switched_off_and_active", false, true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DesktopNotifier, EmergencyFromTheUnitIsCritical)
{
    RecordingNotifications service;
    DesktopNotifier notifier(service, [] { return false; }, [] {});
    notifier.emergencyShown(true);
    notifier.emergencyShown(false);
    ASSERT_EQ(service.shown.size(), 2);
    EXPECT_EQ(service.shown[0].summary, "Emergency Trigger On");
    EXPECT_EQ(service.shown[1].summary, "Emergency Trigger Off");
    EXPECT_TRUE(service.shown[0].critical);
    EXPECT_TRUE(service.shown[1].critical);
}

TEST(DesktopNotifier, ClickRaisesTheMainWindow)
{
    RecordingNotifications service;
    int raised = 0;
    DesktopNotifier notifier(service, [] { return false; }, [&] { ++raised; });
    service.click();
    EXPECT_EQ(raised, 1);
}

} // namespace
