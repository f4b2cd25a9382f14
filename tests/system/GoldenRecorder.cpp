// Recording a golden session: the program on one pty, the simulator on another, and this
// process in the line between them, passing every byte on and writing down who said what.
#include "GoldenSession.h"
#include "SimRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <poll.h>
#include <unistd.h>

namespace kavrel::test::golden {

namespace {

// The wait limit, in ms, for steps that do not pass their own.
constexpr int StepTimeoutMs = 40000;

// Runs one recording: it owns the program and the simulator, forwards bytes between them, and
// builds m_golden as the traffic passes.
class Recorder {
public:
    explicit Recorder(const SessionDef &def) : m_def(def), m_prog(def.x, def.ini) {}
    ~Recorder()
    {
        if (m_simFd >= 0)
            ::close(m_simFd);
    }
    std::optional<Golden> run(QString *error);

private:
    QString step(const Step &s);
    void pump(int ms);
    bool waitFor(const std::function<bool()> &done, int ms = StepTimeoutMs);
    void add(Entry e);
    void markWait();
    void fromProgram(const QByteArray &packet);
    void fromUnit(const QByteArray &packet);

    const SessionDef &m_def;
    ProgramSide m_prog;
    SimRun m_sim;
    int m_simFd = -1;
    // These split each direction into packets, with program frames starting 'F' and unit frames
    // 'f'; they are rebuilt on plug, unplug and mute so a half packet from before cannot join a
    // later one.
    PacketCutter m_programCut{'F'};
    PacketCutter m_unitCut{'f'};
    bool m_muted = false;
    Golden m_golden;
    QHash<char, QByteArray> m_answers; // what the unit answers each poll with; absent: nothing
    // The last non-poll packet recorded, used to drop repeats sent by rule.
    QByteArray m_lastExpect;
    int m_confirmed = 0;   // ordered log lines up to the last one a Log step waited for
    // The count carried by the last W entry written.
    int m_waitWritten = 0;
    // Where the next Log step starts searching, so each step must match a line after the one the
    // previous step matched.
    qsizetype m_logLooked = 0;
    // These count full 'I' polls and ESC ESC bursts from the program; Polls and Bursts steps wait
    // on them.
    int m_fullPolls = 0;
    int m_bursts = 0;
};

// Checks the program's setup, starts the simulator and sends its setup commands, then starts the
// program. The steps run in order, and the first failure reports its 1-based step number together
// with the log and the simulator output. The recording ends only after the program exits within 15
// s.
std::optional<Golden> Recorder::run(QString *error)
{
    m_golden.name = m_def.name;
    m_golden.title = m_def.title;
    m_golden.x = m_def.x;
    m_golden.ini = m_def.ini;
    if (!m_prog.setupError().isEmpty()) {
        *error = m_prog.setupError();
        return std::nullopt;
    }
    if (!m_sim.start({QStringLiteral("--pty"), m_sim.ptyPath()}) || !m_sim.waitForPty()) {
        *error = QStringLiteral("the simulator did not start: ") + m_sim.allOutput();
        return std::nullopt;
    }
    for (const QString &command : m_def.simSetup) {
        add(Entry::note(QStringLiteral("sim: ") + command));
        m_sim.command(command);
    }
    m_simFd = openRaw(m_sim.ptyPath());
    m_prog.start();
    for (qsizetype i = 0; i < m_def.steps.size(); ++i) {
        const QString failed = step(m_def.steps.at(i));
        if (!failed.isEmpty()) {
            *error = QStringLiteral("step %1 (%2): %3\n--- log:\n%4\n--- simulator:\n%5")
                         .arg(i + 1)
                         .arg(m_def.steps.at(i).arg, failed, m_prog.log().join(u'\n'), m_sim.allOutput());
            return std::nullopt;
        }
    }
    if (!waitFor([this] { return !m_prog.running(); }, 15000)) {
        *error = QStringLiteral("the program did not stop");
        return std::nullopt;
    }
    m_prog.readLog();
    m_golden.log = m_prog.log();
    m_golden.history = m_prog.history();
    return m_golden;
}

QString Recorder::step(const Step &s)
{
    switch (s.kind) {
    case Step::Kind::Sim:
        markWait();
        add(Entry::note(QStringLiteral("sim: ") + s.arg));
        return m_sim.command(s.arg) ? QString() : QStringLiteral("the simulator is gone");
    case Step::Kind::Log: {
        const QRegularExpression re(s.arg);
        const bool seen = waitFor([&] {
            // Example: with log [a, floating, b] and a match on b at index 2, m_confirmed becomes
            // 2 and m_logLooked becomes 3.
            for (; m_logLooked < m_prog.log().size(); ++m_logLooked) {
                if (re.match(m_prog.log().at(m_logLooked)).hasMatch()) {
                    m_confirmed = int(std::count_if(m_prog.log().cbegin(), m_prog.log().cbegin() + m_logLooked + 1,
                                                    [](const QString &l) { return !isFloating(l); }));
                    ++m_logLooked;
                    return true;
                }
            }
            return false;
        });
        return seen ? QString() : QStringLiteral("no such log line");
    }
    case Step::Kind::Polls:
    case Step::Kind::Bursts: {
        // The target is taken from the current count, so "Polls 3" waits for three more polls.
        int &count = s.kind == Step::Kind::Polls ? m_fullPolls : m_bursts;
        const int until = count + s.arg.toInt();
        return waitFor([&] { return count >= until; }) ? QString() : QStringLiteral("the program stopped polling");
    }
    case Step::Kind::Act:
        markWait();
        add(Entry::act(s.arg));
        if (s.arg == QLatin1String("mute") || s.arg == QLatin1String("unmute")) {
            m_muted = s.arg == QLatin1String("mute");
            m_unitCut = PacketCutter('f');
            // The standing I, G and N answers are dropped and written as noAnswer entries, so the
            // replay also stops answering.
            if (m_muted) {
                for (const char t : {'I', 'G', 'N'})
                    if (m_answers.remove(t))
                        add(Entry::noAnswer(t));
            }
            return QString();
        }
        if (s.arg == QLatin1String("unplug") || s.arg == QLatin1String("plug")) {
            m_programCut = PacketCutter('F');
            m_unitCut = PacketCutter('f');
        }
        return m_prog.act(s.arg);
    }
    return QString();
}

// Pumps the line in 20 ms slices until done() holds or ms pass; if done() is already true, it
// returns at once without pumping.
bool Recorder::waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        pump(20);
    }
    return true;
}

void Recorder::pump(int ms)
{
    pollfd fds[2];
    nfds_t n = 0;
    // While the program's pty is unplugged, only the simulator is polled.
    if (m_prog.pty().fd() >= 0)
        fds[n++] = {m_prog.pty().fd(), POLLIN, 0};
    fds[n++] = {m_simFd, POLLIN, 0};
    ::poll(fds, n, ms);

    // Program bytes always reach the simulator, even while muted.
    const QByteArray out = m_prog.pty().read();
    if (!out.isEmpty()) {
        writeAll(m_simFd, out);
        for (const QByteArray &p : m_programCut.feed(out))
            fromProgram(p);
    }
    QByteArray in;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(m_simFd, buf, sizeof buf)) > 0)
        in.append(buf, got);
    // A muted line or a pulled adapter: the unit's bytes go nowhere.
    if (!in.isEmpty() && !m_muted && m_prog.pty().fd() >= 0) {
        m_prog.pty().write(in);
        for (const QByteArray &p : m_unitCut.feed(in))
            fromUnit(p);
    }
    // The log is read after every pump, so Log steps see new lines as they appear.
    QCoreApplication::processEvents();
    m_prog.readLog();
}

void Recorder::add(Entry e)
{
    m_golden.entries.push_back(std::move(e));
}

// Emits a W entry before Sim and Act steps only when Log steps have confirmed more lines than the
// last W, so the replay reaches the same point before acting.
void Recorder::markWait()
{
    if (m_confirmed > m_waitWritten) {
        add(Entry::wait(m_confirmed));
        m_waitWritten = m_confirmed;
    }
}

void Recorder::fromProgram(const QByteArray &packet)
{
    // Each distinct poll is kept once in the poll set and never becomes a P entry.
    if (const char t = pollType(packet)) {
        if (!m_golden.polls.contains(packet))
            m_golden.polls << packet;
        if (t == 'I')
            ++m_fullPolls;
        if (packet.startsWith("\x1b\x1b"))
            ++m_bursts;
        return;
    }
    // Sent again by rule before the answer came: one packet as far as the session goes.
    if (sentAgainByRule(packet) && packet == m_lastExpect)
        return;
    m_lastExpect = packet;
    add(Entry::expect(packet));
}

void Recorder::fromUnit(const QByteArray &packet)
{
    // An answer is recorded only when its state differs from the standing answer for that poll;
    // stateOf blanks the third field of G reports, so a change in that field alone is not
    // recorded.
    if (const char t = answeredPoll(packet)) {
        if (m_answers.contains(t) && stateOf(m_answers.value(t)) == stateOf(packet))
            return;
        m_answers.insert(t, packet);
        add(Entry::answer(t, packet));
        return;
    }
    add(Entry::send(packet));
}

} // namespace

std::optional<Golden> record(const SessionDef &def, QString *error)
{
    Recorder recorder(def);
    return recorder.run(error);
}

} // namespace kavrel::test::golden
