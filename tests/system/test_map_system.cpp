// The map as a crew uses it: the whole program under Xvfb with openbox, the simulated unit on
// a pty moving about, the map switched on. Menu, right-click and context menu by real input.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

// What the screen shows now; a null image when it could not be grabbed.
QImage screen(const QString &display)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("screen.png");
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral(GRAB_BIN), {png});
    if (!grab.waitForFinished(10000) || grab.exitCode() != 0)
        return {};
    return QImage(png);
}

// Pixels of the route's colour in what the screen shows.
int routePixels(const QString &display)
{
    const QImage shot = screen(display);
    if (shot.isNull())
        return -1;
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += c.red() > 100 && c.red() < 170 && c.green() < 90 && c.blue() > 170;
        }
    return n;
}

// The pushpin named `name` as the map document keeps it.
QJsonObject pushpin(const QString &document, const QString &name)
{
    QFile f(document);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &set : doc.value(QStringLiteral("dataSets")).toArray())
        for (const QJsonValue &pin : set.toObject().value(QStringLiteral("pushpins")).toArray())
            if (pin.toObject().value(QStringLiteral("name")).toString() == name)
                return pin.toObject();
    return {};
}

TEST(MapSystem, ThePushpinFollowsTheUnitAndARightClickRoutesToThePoint)
{
    if (!PrivateX::available() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());
    ASSERT_TRUE(x.startWindowManager()) << "openbox did not start";

    SimRun sim;
    // -v: every poll shows, so the test sees the position reports go out.
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    ASSERT_TRUE(sim.command(QStringLiteral("gps on")));
    ASSERT_TRUE(sim.command(QStringLiteral("speed 0"))); // stands where it is put
    ASSERT_TRUE(sim.command(QStringLiteral("pos 48.85 2.35")));
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8()
                 + "\n[MAPS]\nUseMapPoint=True\n[GENERAL]\nUnitsKM=True\n[WINDOW]\nFormState=2\n");
    run.setDisplay(x.display);
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("Map loaded")).isEmpty()) << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty());
    // The second position poll goes out once the answer to the first is in: the program
    // knows where the unit is.
    for (int i = 0; i < 2; ++i)
        ASSERT_FALSE(sim.waitForLine(QStringLiteral("<- G$")).isEmpty()) << sim.allOutput().toStdString();
    const QString main = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), QStringLiteral("Kavrel R72$")})
                             .section(u'\n', 0, 0);
    ASSERT_FALSE(main.isEmpty());
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    const qint64 pid = run.process().processId();

    // Map › Follow Me by keys: the view comes to the unit. The menu closes once the item ran.
    QStringList shown = x.visibleWindows(pid);
    x.xdotool({QStringLiteral("key"), QStringLiteral("alt+m")});
    const QString mapMenu = x.waitForNewWindow(pid, shown);
    ASSERT_FALSE(mapMenu.isEmpty()) << "the Map menu did not open";
    x.xdotool({QStringLiteral("key"), QStringLiteral("f")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.visibleWindows(pid).contains(mapMenu); }, 5000));

    // The map's part of the window: right of the messages and status, above the event log.
    const QString geometry = x.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), main});
    int wx = 0, wy = 0, ww = 0, wh = 0;
    for (const QString &line : geometry.split(u'\n')) {
        const QString value = line.section(u'=', 1);
        if (line.startsWith(QStringLiteral("X=")))
            wx = value.toInt();
        else if (line.startsWith(QStringLiteral("Y=")))
            wy = value.toInt();
        else if (line.startsWith(QStringLiteral("WIDTH=")))
            ww = value.toInt();
        else if (line.startsWith(QStringLiteral("HEIGHT=")))
            wh = value.toInt();
    }
    ASSERT_GT(ww, 0);
    const QRect mapArea(wx + ww / 2, wy + wh / 4, ww / 2, wh / 2);
    const auto mapShown = [&] { return screen(x.display).copy(mapArea); };

    // The unit moves on; the pushpin goes with it. Once Follow Me has been drawn the map
    // holds still, and the next change is the pushpin's.
    QImage before;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage now = mapShown();
        const bool still = !now.isNull() && now == before;
        before = now;
        return still;
    }, 5000)) << "the map never held still";
    ASSERT_TRUE(sim.command(QStringLiteral("pos 49.50 4.00")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mapShown() != before; }, 5000)) << "the pushpin did not move";

    // Right-click south-east of the unit, clear of the directions pane in the top-right
    // corner, then the context menu's first item by a click.
    const int routeBefore = routePixels(x.display);
    shown = x.visibleWindows(pid);
    x.xdotool({QStringLiteral("mousemove"), QString::number(wx + ww * 85 / 100), QString::number(wy + wh * 70 / 100),
               QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_FALSE(x.waitForNewWindow(pid, shown).isEmpty()) << "no context menu";
    x.xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("30"), QStringLiteral("12"), QStringLiteral("click"),
               QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return routePixels(x.display) > routeBefore + 100; }, 5000))
        << "no route drawn; before: " << routeBefore;

    // Reporting › Insert My Position by its key, then Enter: the unit receives where it is,
    // named from the place names beside the program when the build has them.
    const bool placeNames =
        QFile::exists(QFileInfo(QStringLiteral(KAVREL_BIN)).absolutePath() + QStringLiteral("/../data/map/places.kgaz"));
    x.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+l")});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const QString sent = sim.waitForLine(QStringLiteral("<- T \\d+ \"49\\.5000 N 4\\.0000 E .*UTC\""));
    ASSERT_FALSE(sent.isEmpty()) << sim.allOutput().toStdString();
    const QRegularExpression named(
        QStringLiteral(" \\((\\d+(\\.\\d)? km (N|NE|E|SE|S|SW|W|NW) of )?[A-Za-z][\\x20-\\x7e]*\\) at \\d\\d:\\d\\d UTC\"$"));
    EXPECT_EQ(named.match(sent).hasMatch(), placeNames) << sent.toStdString();

    // Map › Find Place by its key: typed, Enter, and the place has its pin.
    if (placeNames) {
        shown = x.visibleWindows(pid);
        x.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+g")});
        const QString box = x.waitForNewWindow(pid, shown);
        ASSERT_FALSE(box.isEmpty()) << "no Find Place box";
        x.xdotool({QStringLiteral("type"), QStringLiteral("reims")});
        x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !x.visibleWindows(pid).contains(box); }, 5000));
    }

    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
    EXPECT_FALSE(run.waitForLine(QStringLiteral("Map closed"), 1000).isEmpty());
    // Saved at exit: the pushpin where the unit went.
    const QString document = run.home() + QStringLiteral("/Kavrel R72.ptm");
    const QJsonObject pin = pushpin(document, QStringLiteral("My Location"));
    ASSERT_FALSE(pin.isEmpty());
    EXPECT_NEAR(pin.value(QStringLiteral("latitude")).toDouble(), 49.50, 1e-3) << QJsonDocument(pin).toJson().toStdString();
    EXPECT_NEAR(pin.value(QStringLiteral("longitude")).toDouble(), 4.00, 1e-3);
    if (placeNames) {
        const QJsonObject found = pushpin(document, QStringLiteral("Reims, France"));
        EXPECT_NEAR(found.value(QStringLiteral("latitude")).toDouble(), 49.25, 0.1) << QJsonDocument(found).toJson().toStdString();
        EXPECT_NEAR(found.value(QStringLiteral("longitude")).toDouble(), 4.03, 0.1);
    }
    EXPECT_EQ(run.countLines(QStringLiteral("<ERROR>")), 0) << run.allOutput().toStdString();
}

} // namespace
