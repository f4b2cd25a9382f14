// Golden sessions: each is a whole run of the program on a serial line, recorded against the
// simulated unit (KAVREL_GOLDEN_RECORD=1, see scripts/record-golden.sh) into
// tests/data/golden/NAME.golden, and replayed here with the test playing the unit over a pty.
//
// The program polls five times a second on real time, so the replay follows its requests,
// not the clock: polls are answered from the unit's latest recorded answers however often
// they come; every other packet it sends must come as recorded, in order, and each is
// answered by what the unit sent after it. The unit's own moves wait for the program to
// have logged as far as it had when they were recorded. At the end the event log (time
// stamps removed) and the history file (times masked) must equal the recorded ones.
#include "GoldenSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>
#include <poll.h>

using namespace kavrel::test;
using namespace kavrel::test::golden;

namespace {

constexpr int StallMs = 20000; // the longest quiet stretch a session has is about 6 s

const QStringList SerialIni = {QStringLiteral("[R72]"), QStringLiteral("UseCOM=True"), QStringLiteral("Port=7"),
                               QStringLiteral("Device=<TTY>")};
// A unit standing still, so its position reports change only when a session says so.
const QStringList StandingStill = {QStringLiteral("speed 0"), QStringLiteral("pos 59.32 18.07")};

Step sim(const char *command) { return {Step::Kind::Sim, QLatin1String(command)}; }
Step logged(const char *pattern) { return {Step::Kind::Log, QLatin1String(pattern)}; }
Step polls(int n) { return {Step::Kind::Polls, QString::number(n)}; }
Step bursts(int n) { return {Step::Kind::Bursts, QString::number(n)}; }
Step act(const char *action) { return {Step::Kind::Act, QLatin1String(action)}; }

const char *const Found = "^<INFO> Found R72 attached to COM port$";

SessionDef contactSession()
{
    return {QStringLiteral("contact"), QStringLiteral("the unit found, status and position reports"), false, SerialIni,
            StandingStill,
            {logged(Found), polls(2), sim("net 11"), sim("battery 11.8"), sim("buffer 3"), polls(2), sim("gps off"),
             polls(2), sim("gps on"), sim("altitude 140"), polls(2), sim("error 3"), logged("^<ERROR> R72"), polls(1),
             act("stop")}};
}

SessionDef textsSession()
{
    return {QStringLiteral("texts"), QStringLiteral("texts both ways, a text the unit sends twice"), true,
            SerialIni + QStringList{QStringLiteral("[WINDOW]"), QStringLiteral("FormState=0")},
            StandingStill + QStringList{QStringLiteral("reply-delay 0.5")},
            {logged(Found), act("type Need fuel at km 7"), logged("^<MSG> Sent$"), sim("text Base|Checkpoint 3 open"),
             logged("^<Receive> Text Message$"), sim("raw R|41|7||Base|Road closed at km 9"),
             logged("^<Receive> Text Message$"), sim("raw R|41|7||Base|Road closed at km 9"),
             logged("^<Receive> Text Message$"), sim("text Weather warning for tonight"),
             logged("^<Receive> Text Message$"), polls(2), act("stop")}};
}

SessionDef fileSession()
{
    return {QStringLiteral("file"), QStringLiteral("a file sent while the unit loses and spoils frames"), true,
            SerialIni + QStringList{QStringLiteral("[WINDOW]"), QStringLiteral("FormState=0")},
            // From this seed the first frame is lost and the second spoiled; both come again.
            StandingStill + QStringList{QStringLiteral("net 19"), QStringLiteral("seed 100"),
                                        QStringLiteral("file-drop 20"), QStringLiteral("file-corrupt 20")},
            {logged(Found), act("send-file payload.bin 2500"), logged("^<BUFFER> File Transfer 'payload.bin'$"),
             logged("^<SENT> File Sent OK 'payload.bin'$"), polls(2), act("stop")}};
}

SessionDef emergencySession()
{
    return {QStringLiteral("emergency"), QStringLiteral("the alarm raised and ended by the unit, then by the program"),
            false, SerialIni + QStringList{QStringLiteral("[EMERGENCY]"), QStringLiteral("Delay=1")}, StandingStill,
            {logged(Found), polls(2), sim("alarm raise"), logged("^<ALERT> Emergency Trigger On$"), polls(1),
             sim("alarm end"), logged("^<ALERT> Emergency Trigger Off$"), polls(2), act("panic"),
             logged("^<ALERT> Emergency Trigger On$"), polls(3), act("panic"), logged("^<ALERT> Emergency Trigger Off$"),
             polls(3), act("stop")}};
}

SessionDef linkSession()
{
    return {QStringLiteral("link"), QStringLiteral("contact lost and found again, the adapter pulled and put back"),
            false, SerialIni, StandingStill,
            {logged(Found), polls(2), act("mute"), logged("^<INFO> Lost contact with R72$"), bursts(1), act("unmute"),
             logged(Found), polls(2), act("unplug"), logged("Port may have been removed"), act("plug"),
             logged("^<COM> Port 7 open$"), polls(2), act("stop")}};
}

// The test as the unit: answers polls from the recorded state and walks the recorded exchange.
class Replay {
public:
    Replay(const Golden &golden, ProgramSide &program) : m_g(golden), m_prog(program) {}

    // Empty when the program did all it did when recorded; else where it parted.
    QString run()
    {
        m_prog.start();
        QElapsedTimer stalled;
        stalled.start();
        size_t seen = m_g.entries.size() + 1;
        while (true) {
            if (const QString failed = pump(20); !failed.isEmpty())
                return failed;
            if (!m_prog.running()) {
                if (const QString failed = pump(0); !failed.isEmpty())
                    return failed;
                if (m_cursor < m_g.entries.size())
                    return at(m_cursor) + QStringLiteral(": the program ended here") + waitingFor();
                break;
            }
            if (m_cursor != seen) {
                seen = m_cursor;
                stalled.restart();
            } else if (stalled.elapsed() > StallMs) {
                return m_cursor == m_g.entries.size()
                           ? QStringLiteral("the program did not stop")
                           : at(m_cursor) + QStringLiteral(": nothing happened for %1 s").arg(StallMs / 1000) + waitingFor();
            }
        }
        for (const QByteArray &p : std::as_const(m_inbox))
            if (!(p == m_lastMatched && sentAgainByRule(p)))
                return QStringLiteral("after the last recorded packet the program sent ") + describe(p);
        return QString();
    }

    int pollsAnswered() const { return m_polls; }

private:
    QString at(size_t index) const
    {
        return index < m_g.entries.size() ? QStringLiteral("%1.golden line %2").arg(m_g.name).arg(m_g.entries.at(index).line)
                                          : QStringLiteral("end of %1.golden").arg(m_g.name);
    }

    QString waitingFor() const
    {
        QString s;
        for (const char t : m_pending)
            s += QStringLiteral("; the program has not yet polled %1 for its new answer").arg(QLatin1Char(t));
        const Entry &e = m_g.entries.at(m_cursor);
        if (e.kind == Entry::Kind::Expect)
            s += QStringLiteral("; waiting for the program to send ") + describe(e.bytes);
        if (e.kind == Entry::Kind::Wait)
            s += QStringLiteral("; the program has logged %1 of %2 lines").arg(m_prog.orderedLines()).arg(e.lines);
        return s;
    }

    // The log is read before the line, as the recorder acted on a log line before it passed on
    // the packets that followed it.
    QString pump(int ms)
    {
        if (m_prog.pty().fd() >= 0) {
            pollfd p{m_prog.pty().fd(), POLLIN, 0};
            ::poll(&p, 1, ms);
        } else {
            ::poll(nullptr, 0, ms);
        }
        QCoreApplication::processEvents();
        m_prog.readLog();
        if (const QString failed = advance(); !failed.isEmpty())
            return failed;
        takeFromProgram();
        return advance();
    }

    void takeFromProgram()
    {
        for (const QByteArray &p : m_cut.feed(m_prog.pty().read())) {
            const char t = pollType(p);
            if (t && m_g.polls.contains(p)) {
                ++m_polls;
                if (m_answers.contains(t)) {
                    m_prog.pty().write(m_answers.value(t));
                    m_pending.remove(t);
                }
            } else {
                m_inbox << p;
            }
        }
    }

    // Walks the exchange as far as the program has come; empty, or what differed.
    QString advance()
    {
        while (m_cursor < m_g.entries.size()) {
            const Entry &e = m_g.entries.at(m_cursor);
            // The unit's answers reach the program before anything recorded after them.
            const bool holdForPolls = m_prog.running() && !m_pending.isEmpty();
            switch (e.kind) {
            case Entry::Kind::Note:
                break;
            case Entry::Kind::Answer:
                if (e.none) {
                    m_answers.remove(e.poll);
                    m_pending.remove(e.poll);
                } else if (holdForPolls && m_pending.contains(e.poll)) {
                    return QString();
                } else {
                    m_answers.insert(e.poll, e.bytes);
                    m_pending.insert(e.poll);
                }
                break;
            case Entry::Kind::Wait:
                if (holdForPolls || m_prog.orderedLines() < e.lines)
                    return QString();
                break;
            case Entry::Kind::Send:
                if (holdForPolls)
                    return QString();
                m_prog.pty().write(e.bytes);
                break;
            case Entry::Kind::Act:
                if (holdForPolls)
                    return QString();
                if (const QString failed = m_prog.act(e.text); !failed.isEmpty())
                    return at(m_cursor) + QStringLiteral(": ") + failed;
                if (e.text == QLatin1String("plug") || e.text == QLatin1String("unplug"))
                    m_cut = PacketCutter('F');
                break;
            case Entry::Kind::Expect:
                if (holdForPolls)
                    return QString();
                while (true) {
                    if (m_inbox.isEmpty())
                        return QString();
                    const QByteArray p = m_inbox.takeFirst();
                    if (p == e.bytes)
                        break;
                    if (p == m_lastMatched && sentAgainByRule(p))
                        continue;
                    return at(m_cursor) + QStringLiteral(": the program sent\n  %1\n  %2\ninstead of\n  %3\n  %4")
                                              .arg(describe(p), toHexLines(p).join(u' '), describe(e.bytes),
                                                   toHexLines(e.bytes).join(u' '));
                }
                m_lastMatched = e.bytes;
                break;
            }
            ++m_cursor;
        }
        return QString();
    }

    const Golden &m_g;
    ProgramSide &m_prog;
    PacketCutter m_cut{'F'};
    size_t m_cursor = 0;
    QHash<char, QByteArray> m_answers;
    QSet<char> m_pending; // answers the program has not yet polled for
    QList<QByteArray> m_inbox;
    QByteArray m_lastMatched;
    int m_polls = 0;
};

QStringList ordered(const QStringList &log, bool floating)
{
    QStringList out;
    for (const QString &l : log)
        if (isFloating(l) == floating)
            out << l;
    return out;
}

void replaySession(const SessionDef &def)
{
    const QString path = goldenPath(def.name);
    if (qEnvironmentVariableIsSet("KAVREL_GOLDEN_RECORD")) {
        QString error;
        const auto recorded = record(def, &error);
        if (error == QLatin1String("needs Xvfb and xdotool"))
            GTEST_SKIP() << error.toStdString();
        ASSERT_TRUE(recorded) << error.toStdString();
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(recorded->toText());
    }

    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString() << " is missing: record it (scripts/record-golden.sh)";
    QString error;
    const auto golden = Golden::parse(in.readAll(), &error);
    ASSERT_TRUE(golden) << path.toStdString() << ": " << error.toStdString();

    ProgramSide program(golden->x, golden->ini);
    if (program.setupError() == QLatin1String("needs Xvfb and xdotool"))
        GTEST_SKIP() << program.setupError().toStdString();
    ASSERT_TRUE(program.setupError().isEmpty()) << program.setupError().toStdString();
    Replay replay(*golden, program);
    const QString failed = replay.run();
    program.readLog();
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << "\n--- the program's log:\n"
                                  << program.log().join(u'\n').toStdString();
    EXPECT_GT(replay.pollsAnswered(), 0);
    EXPECT_EQ(ordered(program.log(), false).join(u'\n'), ordered(golden->log, false).join(u'\n'));
    EXPECT_EQ(ordered(program.log(), true), ordered(golden->log, true));
    const auto history = program.history();
    ASSERT_EQ(history.has_value(), golden->history.has_value());
    if (history) {
        EXPECT_EQ(history->join(u'\n'), golden->history->join(u'\n'));
    }
}

TEST(GoldenReplay, ContactAndStatusReports) { replaySession(contactSession()); }
TEST(GoldenReplay, TextsBothWaysWithARepeatedText) { replaySession(textsSession()); }
TEST(GoldenReplay, FileOverALossyLink) { replaySession(fileSession()); }
TEST(GoldenReplay, EmergencyFromBothSides) { replaySession(emergencySession()); }
TEST(GoldenReplay, LostContactAndUnplug) { replaySession(linkSession()); }

} // namespace
