/*
 * Checks that night mode keeps the program readable. Colour pairs from the theme, the palettes and
 * the map colours are measured with the WCAG 2 contrast ratio. The lamp and toolbar pictures are
 * rendered and measured against the window colour. A filled main window is grabbed by day, at
 * night and by day again. The free helpers at the top turn colours into relative luminance, blend
 * translucent colours onto what lies beneath and compute the ratio, and every test uses them.
 * Tests that switch the shared Theme instance to night switch it back to day, the mode the other
 * tests expect.
 */
#include "EventLog.h"
#include "EventLogView.h"
#include "Fakes.h"
#include "HistoryView.h"
#include "MainWindow.h"
#include "MapColours.h"
#include "MessageHistory.h"
#include "StatusList.h"
#include "StatusListView.h"
#include "Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>

using namespace kavrel;

namespace {

double channel(int c)
{
    // Turns an 8-bit channel into linear light: values at or below the 0.03928 knee are scaled
    // linearly and the rest follow the 2.4 power curve, so 0 gives 0 and 255 gives 1.
    const double s = c / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    // Relative luminance as WCAG 2 defines it, with green weighted most; white gives 1 and black
    // gives 0.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A translucent colour as it shows over `under`.
QColor over(const QColor &top, const QColor &under)
{
    // Straight alpha blend per channel, rounded to the nearest integer, and the result is opaque.
    // White at alphaF 0.2 over black gives 255 × 0.2 = 51 in each channel.
    const double a = top.alphaF();
    return QColor(int(std::lround(top.red() * a + under.red() * (1 - a))),
                  int(std::lround(top.green() * a + under.green() * (1 - a))),
                  int(std::lround(top.blue() * a + under.blue() * (1 - a))));
}

// WCAG 2 contrast ratio.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance always goes on top, so the order of the arguments does not matter, and
    // the 0.05 terms keep black from dividing by zero. White on black gives 1.05 / 0.05 = 21, the
    // largest ratio; a colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One thing to check: a name for the failure message, its foreground and background, and the least
// ratio they must reach.
struct Pair {
    const char *what;
    QColor text, background;
    double least;
};

// The WCAG 2 AA minimums: 4.5:1 for text and 3:1 for graphical marks such as the zoom button.
constexpr double Text = 4.5, Graphic = 3.0;

QList<Pair> pairsOf(ThemeMode mode)
{
    const bool night = mode == ThemeMode::Night;
    const ThemeColours &c = themeColours(mode);
    // By day the desktop's palette stays; here Qt's own style stands for it.
    const QPalette p = night ? nightPalette() : QApplication::style()->standardPalette();
    // Colours are read from the Active group, the one a focused window draws with.
    const auto role = [&p](QPalette::ColorRole r) { return p.color(QPalette::Active, r); };
    // The map has its own day and night colour sets, chosen by the same flag as the theme.
    const MapColours &m = mapColours(night);
    // Translucent faces are first blended onto the land or sea under them, because text reads
    // against that mix and not against the face alone. The graticule text is itself translucent,
    // so it is blended onto its background the same way before the comparison.
    QList<Pair> pairs = {
        {"window text", role(QPalette::WindowText), role(QPalette::Window), Text},
        {"field text", role(QPalette::Text), role(QPalette::Base), Text},
        {"field text on alternate rows", role(QPalette::Text), role(QPalette::AlternateBase), Text},
        {"button text", role(QPalette::ButtonText), role(QPalette::Button), Text},
        {"tool tip", role(QPalette::ToolTipText), role(QPalette::ToolTipBase), Text},
        {"caption bar", role(QPalette::WindowText), role(QPalette::Button), Text},
        {"history heading and sent text", c.historyText, role(QPalette::Base), Text},
        {"history received text", c.historyReceived, role(QPalette::Base), Text},
        {"event log", c.logText, c.logBase, Text},
        {"event log in alarm", AlarmText, AlarmBackground, Text},
        {"status line in contact", c.statusText, c.statusInContact, Text},
        {"status line while searching", c.statusText, c.statusSearching, Text},
        {"status line, contact lost", c.statusText, c.statusLost, Text},
        // The alarm line is drawn only while the R72 is in contact.
        {"active alarm line", c.statusAlarm, c.statusInContact, Text},
        {"find field without matches", role(QPalette::Text), c.findNoMatch, Text},
        {"found text", c.findMatchText, c.findMatch, Text},
        {"current find", c.findMatchText, c.findCurrent, Text},
        {"dialog warning", c.warningText, role(QPalette::Window), Text},
        {"map credits", m.panelText, over(m.panelFace, m.land), Text},
        {"directions pane", m.panelText, over(m.panelFace, m.sea), Text},
        {"scale bar on sea", m.furnitureText, m.sea, Text},
        {"scale bar on land", m.furnitureText, m.land, Text},
        {"pushpin name", m.labelText, over(m.labelFace, m.land), Text},
        {"last known position", m.labelFadedText, over(m.labelFace, m.land), Text},
        {"zoom button", m.buttonMark, over(m.buttonFace, m.sea), Graphic},
        {"graticule label on sea", over(m.graticuleText, m.sea), m.sea, Text},
        {"graticule label on land", over(m.graticuleText, m.land), m.land, Text},
    };
    // By day the selection's colours are the desktop's own.
    if (night)
        pairs.append({"selected text", role(QPalette::HighlightedText), role(QPalette::Highlight), Text});
    return pairs;
}

} // namespace

// Each mode is checked with its own list. A failure message names the mode, the pair and both
// colours in #rrggbb form.
TEST(NightModeContrast, EveryTextAndMarkReadsOnItsBackgroundDayAndNight)
{
    for (ThemeMode mode : {ThemeMode::Day, ThemeMode::Night})
        for (const Pair &pair : pairsOf(mode))
            EXPECT_GE(contrast(pair.text, pair.background), pair.least)
                << (mode == ThemeMode::Night ? "night: " : "day: ") << pair.what << " "
                << pair.text.name().toStdString() << " on " << pair.background.name().toStdString();
}

TEST(NightModeContrast, AlarmColoursAreTheSameDayAndNight)
{
    // The alarm colours are fixed values and not theme colours, so a mode switch must leave the
    // view's palette on them.
    const QColor yellow(255, 255, 0), red(192, 32, 32);
    EXPECT_EQ(AlarmText, yellow);
    EXPECT_EQ(AlarmBackground, red);
    // The event log in alarm draws them in either mode.
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log(clock, sounds);
    EventLogView view(log);
    // The alarm colours are set before the mode changes, so the checks show that a later mode
    // change leaves them in place.
    view.setAlarmColours(true);
    Theme::instance().setMode(ThemeMode::Night);
    EXPECT_EQ(view.palette().color(QPalette::Base), red);
    EXPECT_EQ(view.palette().color(QPalette::Text), yellow);
    // Back to day, leaving the shared Theme as the other tests expect it.
    Theme::instance().setMode(ThemeMode::Day);
    EXPECT_EQ(view.palette().color(QPalette::Base), red);
}

TEST(NightModeContrast, LampsAndToolbarIconsStandOutFromTheBar)
{
    // The part of each picture that carries its shape (its outline or its halo) differs from
    // the bar behind it by 3:1 or more: at least a fifth of its solid pixels.
    const char *const icons[] = {"lamp-rx", "lamp-tx", "lamp-off", "toolbar-messages", "toolbar-wifi",
                                 "toolbar-send-file", "toolbar-goto", "toolbar-follow", "toolbar-zoom-in",
                                 "toolbar-zoom-out", "alarm-off", "alarm-on"};
    for (ThemeMode mode : {ThemeMode::Day, ThemeMode::Night}) {
        const QPalette p = mode == ThemeMode::Night ? nightPalette() : QApplication::style()->standardPalette();
        const QColor bar = p.color(QPalette::Window);
        for (const char *icon : icons) {
            // Each icon comes from the program's resources; a missing or unreadable one ends the
            // whole test.
            QSvgRenderer svg(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon)));
            ASSERT_TRUE(svg.isValid()) << icon;
            // Rendered at 48 by 48 onto a transparent image, so pixels the picture does not cover
            // keep alpha 0 and are skipped below.
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            svg.render(&painter);
            painter.end();
            int solid = 0, standing = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor px = QColor::fromRgba(image.pixel(x, y));
                    // Only pixels with alpha 200 or more count as part of the shape, which leaves
                    // soft edges out of both counts.
                    if (px.alpha() < 200)
                        continue;
                    ++solid;
                    // Each pixel is blended onto the bar colour before the comparison, and the
                    // bool adds 0 or 1.
                    standing += contrast(over(px, bar), bar) >= Graphic;
                }
            // An icon that renders nothing would pass the ratio check with 0 ≥ 0, so it fails here
            // instead.
            ASSERT_GT(solid, 0) << icon;
            // At least a fifth must stand out: with 100 solid pixels, 20 passing pixels is enough
            // and 19 fails.
            EXPECT_GE(standing * 5, solid) << (mode == ThemeMode::Night ? "night: " : "day: ") << icon;
        }
    }
}

namespace {

// The main window as the program fills it: history with a sent and a received text, the
// status list in contact, the event log.
class NightWindowTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingSounds sounds;
    test::LogLines lines;
    // Members are built in declaration order, and this order matters. The log, history and list
    // take references to the fakes declared above them, the history file lies in dir, and the two
    // views take widgets from window.
    EventLog log{clock, sounds};
    QTemporaryDir dir;
    MessageHistory history{clock, lines.fn(), dir.filePath("kavrel_messages.txt")};
    DeviceStatus status;
    GpsFix fix;
    LinkView link;
    StatusList list{status, fix, link, lines.fn()};
    MainWindow window{log};
    HistoryView historyView{history, window.historyBox, window.composeBox};
    StatusListView statusView{list, window.statusList};

    void SetUp() override
    {
        window.statusList->setColumnCount(2);
        window.statusList->setColumnHidden(1, true);
        window.statusList->setHeaderHidden(true);
        // The event log is put on its normal colours; in alarm colours its red background would be
        // the same in both modes and would hide what night does to it.
        window.eventLog->setAlarmColours(false);
        log.addLine(QStringLiteral("<INFO> Ready"));
        // One text with no sender and one from Base, so the history holds both a sent and a
        // received text.
        history.addRichText(QString(), QStringLiteral("All well"));
        history.addRichText(QStringLiteral("Base"), QStringLiteral("Report at noon"));
        status.connected = true;
        // The device is marked connected before the list is updated, so the list shows the
        // in-contact colour checked later.
        list.updateStatus(true);
        window.resize(1000, 700);
        window.show();
        // Waits until the window is on screen, so the grabs below show it as drawn.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Resets the shared Theme to day whatever the test did, even after a failed assertion, because
    // TearDown still runs then.
    void TearDown() override { Theme::instance().setMode(ThemeMode::Day); }

    // Squares of 12 by 12 pixels that are white, or nearly.
    static int whiteSquares(const QImage &image)
    {
        // Tiles the image in 12 by 12 squares from the top left. A partial square at the right or
        // bottom edge is never checked, so a 30-pixel-wide image has only two squares across.
        int found = 0;
        for (int y = 0; y + 12 <= image.height(); y += 12)
            for (int x = 0; x + 12 <= image.width(); x += 12) {
                bool white = true;
                for (int j = 0; j < 12 && white; ++j)
                    for (int i = 0; i < 12 && white; ++i)
                        white = luminance(QColor::fromRgb(image.pixel(x + i, y + j))) > 0.8;
                found += white;
            }
        return found;
    }
};

} // namespace

TEST_F(NightWindowTest, NightLeavesNoWhiteAreaAndDayComesBack)
{
    // Day's count is kept, because returning to day must give exactly the same count.
    const int dayWhite = whiteSquares(window.grab().toImage());
    ASSERT_GT(dayWhite, 0); // the grab sees the white fields by day
    Theme::instance().setMode(ThemeMode::Night);
    QApplication::processEvents(); // the palette reaches the widgets as the event loop runs
    EXPECT_EQ(whiteSquares(window.grab().toImage()), 0);
    // The texts keep their meaning in the night colours, and get the day ones back.
    const auto colourOf = [this](int block) {
        // The colour of the first fragment of the given block, as set in its character format.
        return window.historyBox->document()->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    };
    const int last = window.historyBox->document()->blockCount() - 1;
    EXPECT_EQ(colourOf(last), themeColours(ThemeMode::Night).historyReceived);
    // The status list carries its in-contact colour as its Base colour at night.
    EXPECT_EQ(window.statusList->palette().color(QPalette::Base), themeColours(ThemeMode::Night).statusInContact);
    Theme::instance().setMode(ThemeMode::Day);
    QApplication::processEvents();
    EXPECT_EQ(colourOf(last), themeColours(ThemeMode::Day).historyReceived);
    // The day count must come back exactly, so night must leave no colour behind on any white
    // field.
    EXPECT_EQ(whiteSquares(window.grab().toImage()), dayWhite);
}
