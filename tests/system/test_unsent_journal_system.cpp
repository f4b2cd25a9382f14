// A text the unit has not yet reported sent survives the program being killed: real key
// presses under Xvfb type and send it, the simulated unit on a pty holds its answer, the
// whole process is killed with SIGKILL, and the next start takes the text up again under
// its own number: sent again if the unit never queued it, awaited if it did.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

QString mainWindow(const PrivateX &x)
{
    return x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("Kavrel R72$")})
        .section(QLatin1Char('\n'), 0, 0);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first run: the crew types a text and presses Enter; the unit answers as it is told.
struct FirstRun {
    FirstRun(PrivateX &display, SimRun &unit) : x(display), sim(unit) {}
    PrivateX &x;
    SimRun &sim;
    ProgramRun run;

    bool typeAndSend(const QString &text)
    {
        const QByteArray ini = "[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[WINDOW]\nFormState=0\n";
        run.writeIni(ini);
        run.setDisplay(x.display);
        run.start();
        if (run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
            return false;
        const QString window = mainWindow(x);
        if (window.isEmpty())
            return false;
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        if (!x.waitForFocus(window))
            return false;
        x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
        x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        return !run.waitForLine(QStringLiteral("<Send> Text Message")).isEmpty();
    }
};

// Where the text stood when the program was killed.
struct KilledRow {
    const char *name;
    // The unit reported it queued ("t"): after the restart its "s" is awaited, the text is
    // not sent again. Otherwise the unit never answered: the text goes out again.
    bool queued;
};

void PrintTo(const KilledRow &row, std::ostream *os)
{
    *os << row.name;
}

class UnsentJournalSystem : public ::testing::TestWithParam<KilledRow> {};

// The next start takes the text up again under its own number, by itself, and the unit's
// "s" records it in the history once.
TEST_P(UnsentJournalSystem, TheTextIsTakenUpAgainAfterKill9)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const KilledRow &row = GetParam();
    const QString text = QStringLiteral("Need fuel at km 7");
    PrivateX x;
    ASSERT_FALSE(x.display.isEmpty());

    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("-v")}));
    ASSERT_TRUE(sim.waitForPty());
    // Queued: "t" at once, and the unit's "s" only when the test hands it over below.
    ASSERT_TRUE(sim.command(row.queued ? QStringLiteral("reply-delay 3600") : QStringLiteral("reply silent")));

    FirstRun first(x, sim);
    ASSERT_TRUE(first.typeAndSend(text)) << first.run.allOutput().toStdString();
    const QString sent = sim.waitForLine(QStringLiteral("<- T \\d+ \"") + text + u'"');
    ASSERT_FALSE(sent.isEmpty()) << sim.allOutput().toStdString();
    const QString number = QRegularExpression(QStringLiteral("<- T (\\d+) ")).match(sent).captured(1);
    ASSERT_FALSE(number.isEmpty()) << sent.toStdString();
    const QString journal = first.run.home() + QStringLiteral("/unsent_message.json");
    QString reference;
    if (row.queued) {
        const QString queued = sim.waitForLine(QStringLiteral("-> t\\|") + number + QStringLiteral("\\|\\d+$"));
        ASSERT_FALSE(queued.isEmpty()) << sim.allOutput().toStdString();
        reference = queued.section(u'|', 2);
        ASSERT_FALSE(first.run.waitForLine(QStringLiteral("<MSG> Queued")).isEmpty()) << first.run.allOutput().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(journal).contains("queuedSince"); }, 5000));
    } else {
        // Sent once and then retried: the unit stays silent.
        ASSERT_FALSE(sim.waitForLine(QStringLiteral("reply mode silent")).isEmpty());
        ASSERT_FALSE(sim.waitForLine(QStringLiteral("reply mode silent"), 30000).isEmpty()); // the retry
        EXPECT_TRUE(QFile::exists(journal));
        EXPECT_FALSE(readFile(journal).contains("queuedSince"));
    }

    first.run.signal(SIGKILL);
    ASSERT_TRUE(first.run.waitForExit());

    // The unit now answers at once: "t", then "s".
    ASSERT_TRUE(sim.command(QStringLiteral("reply normal")));
    ASSERT_TRUE(sim.command(QStringLiteral("reply-delay 0")));
    ProgramRun second(first.run.home());
    second.setDisplay(x.display);
    second.start();
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<INFO> Unsent message restored")).isEmpty())
        << second.allOutput().toStdString();
    EXPECT_EQ(second.countLines(QStringLiteral("Unsent message restored")), 1);
    ASSERT_FALSE(sim.waitForLine(QStringLiteral("pty reader attached")).isEmpty()) << sim.allOutput().toStdString();
    if (row.queued) {
        // Three rounds of polls over the link: a text about to go out again would have gone
        // with the first. Then the unit's late "s".
        for (int i = 0; i < 3; ++i)
            ASSERT_FALSE(sim.waitForLine(QStringLiteral("<- G$")).isEmpty()) << sim.allOutput().toStdString();
        ASSERT_TRUE(sim.command(QStringLiteral("raw s|") + number + u'|' + reference));
    } else {
        // Nobody presses anything: it goes out by itself, under the number it had.
        EXPECT_FALSE(sim.waitForLine(QStringLiteral("<- T ") + number + QStringLiteral(" \"") + text + u'"', 30000)
                         .isEmpty())
            << sim.allOutput().toStdString();
    }
    ASSERT_FALSE(second.waitForLine(QStringLiteral("<MSG> Sent"), 30000).isEmpty()) << second.allOutput().toStdString();
    EXPECT_EQ(second.countLines(QStringLiteral("<Send> Text Message")), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(journal); }, 5000));
    EXPECT_EQ(readFile(first.run.home() + QStringLiteral("/kavrel_messages.txt")).count(" SENT---\r\n" + text.toUtf8() + "\r\n"), 1);
    // What the unit got from the second run: the text again only if it had never queued it.
    const QStringList unitLines = sim.lines();
    qsizetype secondRun = unitLines.size();
    while (secondRun > 0 && !unitLines.at(secondRun - 1).contains(QStringLiteral("pty reader attached")))
        --secondRun;
    EXPECT_EQ(unitLines.mid(secondRun).filter(QStringLiteral("<- T ")).size(), row.queued ? 0 : 1) << sim.allOutput().toStdString();

    second.signal(SIGTERM);
    EXPECT_TRUE(second.waitForExit());
}

INSTANTIATE_TEST_SUITE_P(Rows, UnsentJournalSystem,
                         ::testing::Values(KilledRow{"BeingRetried", false}, KilledRow{"QueuedByTheUnit", true}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
