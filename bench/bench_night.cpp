// Night mode on and off: the time from the switch to the main window repainted (offscreen,
// 1366 x 768, with a full history, the status list, the event log and the map with place
// names), and the resident memory before and after a hundred switches.
#include "Clock.h"
#include "EventLog.h"
#include "Gazetteer.h"
#include "HistoryView.h"
#include "MainWindow.h"
#include "MapView.h"
#include "MessageHistory.h"
#include "ProcStatus.h"
#include "Records.h"
#include "Sounds.h"
#include "StatusList.h"
#include "StatusListView.h"
#include "Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace kavrel;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    SystemClock clock;
    SilentSounds sounds;
    EventLog log(clock, sounds);
    QTemporaryDir dir;
    MessageHistory history(clock, {}, dir.filePath(QStringLiteral("kavrel_messages.txt")));
    DeviceStatus status;
    status.connected = true;
    GpsFix fix;
    LinkView link;
    StatusList list(status, fix, link, {});

    MainWindow w(log);
    HistoryView historyView(history, w.historyBox, w.composeBox);
    StatusListView statusView(list, w.statusList);
    w.statusList->setColumnCount(2);
    w.statusList->setColumnHidden(1, true);
    MapView map(nullptr);
    Gazetteer places;
    map.setGazetteer(&places);
    map.setParent(w.centralWidget());
    map.newDocument(2);
    map.centreOn(map.locationFromCoordinates(46.8, 2.4, 0));
    map.setAltitude(1200);
    w.Map = &map;
    w.mapReady = true;
    map.show();

    // A long run's worth of texts and lines: the history keeps its last lines only.
    for (int i = 0; i < 300; ++i) {
        history.addRichText(i % 2 ? QStringLiteral("Base") : QString(),
                            QStringLiteral("Convoy %1 is at the checkpoint. Wait for us there.").arg(i));
        log.addLine(QStringLiteral("<INFO> line %1").arg(i));
    }
    list.updateStatus(true);
    w.resize(1366, 768);
    w.show();
    w.doSize(true);
    QApplication::processEvents();

    const auto switchTo = [&](bool night) {
        QElapsedTimer t;
        t.start();
        Theme::instance().setMode(night ? ThemeMode::Night : ThemeMode::Day);
        map.setNight(night);
        QApplication::processEvents(); // the palette change reaches every widget
        w.repaint();                   // and the whole window is drawn in the new colours
        return t.nsecsElapsed() / 1e6;
    };
    // The first switches each way fill the caches of glyphs, styles and place names.
    const long start = procStatusKb(QStringLiteral("VmRSS"));
    for (int i = 0; i < 10; ++i)
        switchTo(i % 2 == 0);

    // The heap in use as well: resident memory also moves with what the allocator keeps.
    const auto heapKb = [] { return long(mallinfo2().uordblks / 1024); };
    const long heapBefore = heapKb();
    const long before = procStatusKb(QStringLiteral("VmRSS"));
    std::vector<double> toNight, toDay;
    long afterFifty = 0;
    for (int i = 0; i < 100; ++i) {
        (i % 2 == 0 ? toNight : toDay).push_back(switchTo(i % 2 == 0));
        if (i == 49)
            afterFifty = procStatusKb(QStringLiteral("VmRSS"));
    }
    const long after = procStatusKb(QStringLiteral("VmRSS"));
    const long heapAfter = heapKb();

    const auto slowest = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("night mode switch to repainted window (1366 x 768, map shown%s):\n",
                places.isAvailable() ? ", place names" : "");
    std::printf("  to night: median %.1f ms, slowest %.1f ms\n", medianOf(toNight), slowest(toNight));
    std::printf("  to day:   median %.1f ms, slowest %.1f ms\n", medianOf(toDay), slowest(toDay));
    std::printf("resident memory: %ld kB at the first switch, %ld kB after 10 (caches filled)\n", start, before);
    std::printf("  then %ld kB after 50 more switches, %ld kB after 100 (%+ld kB over the 100)\n", afterFifty, after,
                after - before);
    std::printf("  heap in use: %ld kB before the 100, %ld kB after (%+ld kB)\n", heapBefore, heapAfter,
                heapAfter - heapBefore);
    return 0;
}
