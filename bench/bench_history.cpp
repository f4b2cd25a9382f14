// The history's export of a 100 000-record file, and one keystroke in the find bar over a
// full (1000-line) history view, highlighting and painting included (offscreen).
#include "Clock.h"
#include "EventLog.h"
#include "HistoryCommands.h"
#include "HistoryExport.h"
#include "HistoryFindBar.h"
#include "HistoryView.h"
#include "MainWindow.h"
#include "MessageHistory.h"
#include "Sounds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>

using namespace kavrel;

namespace {

// Sorts its own copy and converts nanoseconds to milliseconds. With an even count it takes the
// upper middle. For example, 7 runs use index 3.
double median(QList<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns.at(ns.size() / 2) / 1e6;
}

// Writes 100000 records that alternate between two header kinds, with CRLF line ends and a blank
// line after each. The export is then timed over that file.
void exportBench()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kavrel_messages.txt");
    QByteArray file;
    for (int i = 0; i < 100000; ++i) {
        const QByteArray n = QByteArray::number(i);
        file += i % 2 ? "---2026/12/15 09:30:05 SENT---\r\nOn our way, \"ETA\" 10 min #" + n + "\r\n\r\n"
                      : "---2026/12/15 09:30:06 RECEIVED from Base---\r\nCopy, line two\r\nand caf\xe9 #" + n
                            + "\r\n\r\n";
    }
    QFile f(path);
    // A failed or short write ends the benchmark silently, with nothing printed.
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return;
    f.close();
    SystemClock clock;
    // The callback does nothing, so the figure measures the export only.
    MessageHistory history(clock, [](const QString &) {}, path);
    QList<qint64> runs;
    int records = 0;
    // Seven timed runs; `records` keeps the count from the last one.
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        records = exportHistory(history, dir.filePath("out.csv")).records;
        runs << t.nsecsElapsed();
    }
    // The size is in decimal megabytes: bytes divided by 10^6.
    std::printf("export: %d records (%.1f MB), median %.1f ms over %lld runs\n", records, file.size() / 1e6,
                median(runs), qlonglong(runs.size()));
}

void findBench()
{
    SystemClock clock;
    SilentSounds sounds;
    EventLog log(clock, sounds);
    QTemporaryDir dir;
    // An empty temporary directory, so the history starts with no records.
    MessageHistory history(clock, [](const QString &) {}, dir.filePath("kavrel_messages.txt"));
    MainWindow w(log);
    HistoryView view(history, w.historyBox, w.composeBox);
    HistoryCommands commands(w, history, {});
    w.resize(1366, 768);
    w.show();
    // Keeps adding until the view's document holds MaxLines blocks. It relies on every addRichText
    // reaching the view, or it would not end. Senders alternate between none and "Base".
    for (int i = 0; w.historyBox->document()->blockCount() < HistoryView::MaxLines; ++i)
        history.addRichText(i % 2 ? QString() : QStringLiteral("Base"),
                            QStringLiteral("Position report %1: fuel at %2 %, heading north-east").arg(i).arg(i % 100));
    HistoryFindBar &bar = *commands.findBar();
    bar.open();
    // Lets the opened bar show and settle before any keystroke is timed.
    QApplication::processEvents();

    // Each keystroke of a few queries, from one letter (hits everywhere) to none.
    QList<qint64> runs;
    // 10 rounds of 9 + 1 + 3 characters make 130 timed keystrokes.
    for (int round = 0; round < 10; ++round) {
        for (const char *query : {"fuel at 5", "e", "zzz"}) {
            // Clearing and its events happen outside the timer, so each query starts from an empty
            // field.
            bar.field()->clear();
            QApplication::processEvents();
            for (const char *c = query; *c; ++c) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(bar.field(), *c);
                // A synchronous repaint, so highlighting and painting count toward the keystroke's
                // time.
                w.historyBox->viewport()->repaint();
                runs << t.nsecsElapsed();
            }
        }
    }
    // Sorted here so that runs.last() is the slowest; median() sorts a copy again.
    std::sort(runs.begin(), runs.end());
    std::printf("find: %d lines in the view, %lld keystrokes, median %.2f ms, slowest %.2f ms\n",
                w.historyBox->document()->blockCount(), qlonglong(runs.size()), median(runs),
                runs.last() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    // Set unconditionally, so this benchmark always runs offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    exportBench();
    findBench();
    return 0;
}
