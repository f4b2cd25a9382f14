#include "EventLog.h"
#include "Fakes.h"
#include "MainWindow.h"
#include "MapFakes.h"
#include "MapWiring.h"
#include "QtPrinters.h"
#include "TrackWiring.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The track's commands in the main window, the map switched on and off behind them; the
// yes/no prompt answers `answer` and keeps each question.
class TrackCommands : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingSounds sounds;
    EventLog log{clock, sounds};
    MainWindow w{log};
    QTemporaryDir home;
    GpsFix fix;
    DeviceStatus status;
    bool enabled = false;
    bool km = true;
    test::FakeMapFactory maps;
    QStringList notices;
    QStringList questions;
    bool answer = false;
    QString chosen;
    TrackWiring tracks{w,
                       fix,
                       clock,
                       {[this](const QString &) { return chosen; }, [this](const QString &t) { notices << t; },
                        [this](const QString &l) { log.addLine(l); },
                        [this](const QString &q) {
                            questions << q;
                            return answer;
                        }}};
    MapWiring wiring{w, fix, status, tracks.withTrail(maps.factory()), mapDocumentPath(home.path() + u'/'), enabled, km,
                     [this](const QString &l) { log.addLine(l); }, [this](const QString &t) { notices << t; }};

    void SetUp() override { maps.handOver = true; }
    void TearDown() override { delete wiring.nav.Map; }

    // A second of polling with the unit at `latitude`, `longitude`.
    void at(double latitude, double longitude)
    {
        fix.valid = true;
        fix.latitude = latitude;
        fix.longitude = longitude;
        tracks.record();
        clock.t = clock.t.addSecs(1);
    }
    // The crew can reach the command: it is enabled and shown in a menu of the menu bar
    // that is shown.
    bool reachable(const char *name) const
    {
        QAction *item = w.menuItem(QLatin1String(name));
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        for (QObject *o : item->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(o))
                if (w.menuBar()->actions().contains(m->menuAction()) && m->menuAction()->isVisible())
                    return true;
        return false;
    }
};

// The track is recorded whether or not the map is shown, so its commands are too.
TEST_F(TrackCommands, ExportAndClearAreReachableWithTheMapOnAndOff)
{
    for (const bool on : {false, true, false}) {
        SCOPED_TRACE(on ? "map on" : "map off");
        enabled = on;
        wiring.nav.initMap();
        ASSERT_EQ(wiring.nav.mapReady, on);
        EXPECT_TRUE(reachable("mnuMapExportTrack"));
        EXPECT_TRUE(reachable("mnuMapClearTrack"));
    }

    at(10, 20);
    at(10, 21);
    chosen = home.filePath("trip.gpx");
    w.menuItem("mnuMapExportTrack")->trigger();
    EXPECT_EQ(notices, QStringList{QStringLiteral("2 points exported to '%1'.").arg(chosen)});
}

TEST_F(TrackCommands, ClearAsksFirstAndKeepsTheTrackOnNo)
{
    at(10, 20);
    at(10, 21);
    w.menuItem("mnuMapClearTrack")->trigger();
    EXPECT_EQ(questions,
              QStringList{"Clear the track? Its 2 points from the last day will be lost unless exported first."});
    EXPECT_EQ(tracks.track.size(), 2u);

    answer = true;
    w.menuItem("mnuMapClearTrack")->trigger();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(tracks.track.empty());

    // Nothing to lose: nothing to ask.
    w.menuItem("mnuMapClearTrack")->trigger();
    EXPECT_EQ(questions.size(), 2);
}

} // namespace
