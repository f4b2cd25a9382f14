#pragma once

// Golden sessions: whole runs of the program on a serial line, recorded once against the
// simulated unit and kept as text, then replayed with the test acting as the unit. What a
// session file holds and how its lines read is written at the top of each file (and in
// Golden::toText()).

#include "ProgramRun.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace kavrel::test {

class PrivateX;

namespace golden {

// ---- Packets on the line

// Cuts one direction of the serial stream into packets: a binary frame (`frameLetter`, SUB,
// a 2-byte length, the payload) by its length, anything else at its ETX, leading ESCs kept.
class PacketCutter {
public:
    explicit PacketCutter(char frameLetter) : m_frameLetter(frameLetter) {}
    QList<QByteArray> feed(const QByteArray &bytes);

private:
    char m_frameLetter;
    QByteArray m_buffer;
};

// 'I', 'G' or 'N' when the program's packet is that poll (whatever ESCs lead it), else 0.
char pollType(const QByteArray &packet);
// The poll a unit packet answers ('I' for an input report "i", ...), else 0.
char answeredPoll(const QByteArray &packet);
// A report as far as it is the unit's state: the clock field of a position report ticks
// every second and is left out.
QByteArray stateOf(const QByteArray &report);
// Packets the program sends again by rule until the unit answers (text, emergency command).
bool sentAgainByRule(const QByteArray &packet);
// One line for a reader: fields between '|', frames decoded.
QString describe(const QByteArray &packet);

QStringList toHexLines(const QByteArray &bytes);
std::optional<QByteArray> fromHex(const QString &text);

// ---- The session file

struct Entry {
    enum class Kind { Note, Answer, Expect, Send, Wait, Act };
    Kind kind = Kind::Note;
    char poll = 0;           // Answer: the poll it answers
    bool none = false;       // Answer: the unit answers nothing
    QByteArray bytes;        // Answer, Expect, Send
    int lines = 0;           // Wait
    QString text;            // Act: the action; Note: the note
    int line = 0;            // where it stands in the file (1-based), for messages

    static Entry note(const QString &text) { return make(Kind::Note, 0, {}, 0, text); }
    static Entry answer(char poll, const QByteArray &report) { return make(Kind::Answer, poll, report, 0, {}); }
    static Entry noAnswer(char poll)
    {
        Entry e = make(Kind::Answer, poll, {}, 0, {});
        e.none = true;
        return e;
    }
    static Entry expect(const QByteArray &packet) { return make(Kind::Expect, 0, packet, 0, {}); }
    static Entry send(const QByteArray &packet) { return make(Kind::Send, 0, packet, 0, {}); }
    static Entry wait(int lines) { return make(Kind::Wait, 0, {}, lines, {}); }
    static Entry act(const QString &action) { return make(Kind::Act, 0, {}, 0, action); }

private:
    static Entry make(Kind kind, char poll, const QByteArray &bytes, int lines, const QString &text)
    {
        Entry e;
        e.kind = kind;
        e.poll = poll;
        e.bytes = bytes;
        e.lines = lines;
        e.text = text;
        return e;
    }
};

struct Golden {
    QString name;
    QString title;
    bool x = false;            // the program on a private X server (typing, dialogs)
    QStringList ini;           // settings file; <TTY> for the serial device
    QList<QByteArray> polls;   // the polls the program may send any number of times
    std::vector<Entry> entries;
    QStringList log;
    std::optional<QStringList> history;

    QByteArray toText() const;
    static std::optional<Golden> parse(const QByteArray &text, QString *error);
};

QString goldenPath(const QString &name);

// Event-log lines written off the program's main thread, so their place among the others
// depends on timing: compared apart from the ordered ones.
bool isFloating(const QString &logLine);

// ---- The serial line as the program sees it

// A pty whose slave is linked at `linkPath` for the program to open. Closing it (unplug) is
// an adapter pulled out; plug() makes a fresh one at the same path.
class Pty {
public:
    explicit Pty(QString linkPath) : m_link(std::move(linkPath)) {}
    ~Pty() { unplug(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool plug();
    void unplug();
    int fd() const { return m_master; }
    QByteArray read();
    bool write(const QByteArray &bytes);

private:
    QString m_link;
    int m_master = -1;
    int m_slave = -1; // held, so the master never reads as hung up while the program has it closed
};

// Opens a serial device as a second program would: raw, non-blocking.
int openRaw(const QString &path);
bool writeAll(int fd, const QByteArray &bytes);

// ---- The program under test, as recorder and replay both run it

class ProgramSide {
public:
    ProgramSide(bool x, const QStringList &ini);
    ~ProgramSide();

    QString setupError() const { return m_error; }
    QString ttyPath() const { return m_root.path() + QStringLiteral("/tty"); }
    Pty &pty() { return m_pty; }
    ProgramRun &run() { return m_run; }
    bool running() { return m_run.process().state() != QProcess::NotRunning; }

    void start();
    // type TEXT | send-file NAME SIZE | panic | stop | unplug | plug; empty, or what failed.
    QString act(const QString &action);

    // Reads what the program has logged since; returns the new lines, masked.
    QStringList readLog();
    const QStringList &log() const { return m_log; }
    int orderedLines() const { return m_ordered; }
    std::optional<QStringList> history() const;

private:
    QString mask(QString text) const;
    QString typeText(const QString &text);
    QString sendFile(const QString &name, int size);
    QString mainWindow();

    QTemporaryDir m_root;
    QString m_home;
    QString m_error;
    std::unique_ptr<PrivateX> m_x;
    ProgramRun m_run;
    Pty m_pty;
    qint64 m_logRead = 0;
    QByteArray m_logPartial;
    QStringList m_log;
    int m_ordered = 0;
};

// ---- Recording

struct Step {
    enum class Kind { Sim, Log, Polls, Bursts, Act };
    Kind kind;
    // Sim: a simulator command; Log: a pattern; Polls, Bursts: how many more full polls or
    // ESC bursts to wait for; Act: an action
    QString arg;
};

struct SessionDef {
    QString name;
    QString title;
    bool x = false;
    QStringList ini;
    QStringList simSetup; // simulator commands before the program starts
    QList<Step> steps;
};

// Runs `def` against the simulator with this process in the line between the two, and
// returns what it saw as a golden session, or nothing with `error` set.
std::optional<Golden> record(const SessionDef &def, QString *error);

} // namespace golden
} // namespace kavrel::test
