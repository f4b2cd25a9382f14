// The map as a crew uses it: the whole program under Xvfb with openbox, the simulated unit on
// a pty moving about, the map switched on. Menu, right-click and context menu by real input.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

// Pixels of the route's colour in what the screen shows.
int routePixels(const QString &display)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("screen.png");
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral(GRAB_BIN), {png});
    if (!grab.waitForFinished(10000) || grab.exitCode() != 0)
        return -1;
    const QImage shot(png);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += c.red() > 100 && c.red() < 170 && c.green() < 90 && c.blue() > 170;
        }
    return n;
}

// The "My Location" pushpin as the map document keeps it.
QJsonObject myLocation(const QString &document)
{
    QFile f(document);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &set : doc.value(QStringLiteral("dataSets")).toArray())
        for (const QJsonValue &pin : set.toObject().value(QStringLiteral("pushpins")).toArray())
            if (pin.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("My Location"))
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
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath()}));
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
    const QString main = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), QStringLiteral("Kavrel R72$")})
                             .section(u'\n', 0, 0);
    ASSERT_FALSE(main.isEmpty());
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});

    // Map › Follow Me by keys: the view comes to the unit.
    QTest::qWait(1500); // a position report or two
    x.xdotool({QStringLiteral("key"), QStringLiteral("alt+m")});
    QTest::qWait(300);
    x.xdotool({QStringLiteral("key"), QStringLiteral("f")});
    QTest::qWait(800);

    // The unit moves on; the pushpin goes with it.
    ASSERT_TRUE(sim.command(QStringLiteral("pos 48.95 2.60")));
    QTest::qWait(2500);

    // Right-click south-east of the unit, clear of the directions pane in the top-right
    // corner, then the context menu's first item by a click.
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
    const int before = routePixels(x.display);
    x.xdotool({QStringLiteral("mousemove"), QString::number(wx + ww * 85 / 100), QString::number(wy + wh * 70 / 100),
               QStringLiteral("click"), QStringLiteral("3")});
    QTest::qWait(600);
    x.xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("30"), QStringLiteral("12"), QStringLiteral("click"),
               QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return routePixels(x.display) > before + 100; }, 5000))
        << "no route drawn; before: " << before;

    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
    EXPECT_FALSE(run.waitForLine(QStringLiteral("Map closed"), 1000).isEmpty());
    // Saved at exit: the pushpin where the unit went.
    const QJsonObject pin = myLocation(run.home() + QStringLiteral("/Kavrel R72.ptm"));
    ASSERT_FALSE(pin.isEmpty());
    EXPECT_NEAR(pin.value(QStringLiteral("latitude")).toDouble(), 48.95, 1e-3) << QJsonDocument(pin).toJson().toStdString();
    EXPECT_NEAR(pin.value(QStringLiteral("longitude")).toDouble(), 2.60, 1e-3);
    EXPECT_EQ(run.countLines(QStringLiteral("<ERROR>")), 0) << run.allOutput().toStdString();
}

} // namespace
