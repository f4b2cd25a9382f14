#pragma once

// The program's protocol, status list, messaging and file transfer against the simulated
// R72, joined by an in-memory wire and driven by a fake clock: minutes of link behaviour in
// milliseconds. Shared by the in-process tests and the file-transfer benchmark.
#include "Desktop.h"
#include "Fakes.h"
#include "ProgramCore.h"
#include "Settings.h"
#include "protocol/Transport.h"
#include "r72sim/Engine.h"

#include <QFile>
#include <QTemporaryDir>

namespace kavrel::test {

// The serial line between the two: what one side writes, the other reads at its next turn.
class Wire final : public Transport {
public:
    QByteArray toUnit;
    QByteArray toProgram;
    QList<QByteArray> sent;
    bool plugged = true;
    int dropReceipts = 0;

    bool serialMode() const override { return true; }
    bool usable() const override { return plugged; }
    bool send(const QByteArray &packet) override
    {
        if (!plugged)
            return false;
        sent << packet;
        if (dropReceipts > 0 && packet.startsWith("\x1Br")) {
            --dropReceipts;
            return true; // lost on the way
        }
        toUnit += packet;
        return true;
    }
    qint64 pendingOutput() const override { return 0; }
    QString peerAddress() const override { return {}; }
    void dropConnection() override {}
    void reinitialise() override { ++reinits; }
    int reinits = 0;
};

// The program's core and the simulated unit, joined by an in-memory wire and driven by a
// fake clock.
class CoreWithSimulator {
public:
    QTemporaryDir dir;
    test::FakeClock clock;
    test::RecordingSounds sounds;
    NoDesktop desktop;
    test::LogLines log;
    Settings settings{dir.path() + "/Kavrel R72.ini", log.fn()};
    Wire wire;
    QStringList infos;
    QString placesFile; // the place-name file; none by default
    ProgramCore program{clock, settings, wire, sounds, desktop, log.fn(), [this](const QString &t) { infos << t; },
                        placesFile};
    QStringList unitTrace;
    sim::Engine unit{[this](const QByteArray &b) {
                         if (wire.plugged)
                             wire.toProgram += b;
                     },
                     [this](const QString &l) { unitTrace << l; }};

    explicit CoreWithSimulator(QString places = QString()) : placesFile(std::move(places))
    {
        program.history.setPath(dir.path() + "/kavrel_messages.txt");
        unit.advance(clock.t);
    }

    // One 200 ms tick on both sides; bytes cross the wire between the turns. The file
    // timer steps when its interval, counted on the fake clock, has passed.
    void tick()
    {
        clock.t = clock.t.addMSecs(200);
        unit.advance(clock.t);
        deliver();
        program.tick();
        deliver();
        FileTransfer &f = program.fileTransfer;
        if (f.fileTimer.isActive()) {
            if (!fileDue.isValid())
                fileDue = clock.t.addMSecs(f.fileTimer.interval() - 200);
            if (clock.t >= fileDue) {
                f.fileTimerTick();
                fileDue = f.fileTimer.isActive() ? clock.t.addMSecs(f.fileTimer.interval()) : QDateTime();
                deliver();
            }
        } else {
            fileDue = QDateTime();
        }
    }
    QDateTime fileDue;
    void deliver()
    {
        while (!wire.toUnit.isEmpty() || !wire.toProgram.isEmpty()) {
            const QByteArray up = std::exchange(wire.toUnit, {});
            unit.feed(up);
            const QByteArray down = std::exchange(wire.toProgram, {});
            program.ProcessData(down);
        }
    }
    void run(double seconds)
    {
        for (int i = 0; i < qRound(seconds * 5); ++i)
            tick();
    }
    bool command(const QString &c)
    {
        QString reply;
        return unit.execute(c, &reply);
    }
    QString makeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    static QByteArray randomBytes(int n, quint32 seed)
    {
        QByteArray b(n, '\0');
        quint32 x = seed;
        for (int i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            b[i] = static_cast<char>(x >> 24);
        }
        return b;
    }
    // Ticks both sides until the file transfer ends; returns the simulated seconds it took.
    double sendUntilDone(int maxSeconds)
    {
        const QDateTime start = clock.t;
        for (int i = 0; i < maxSeconds * 5 && program.fileTransfer.active(); ++i)
            tick();
        return start.msecsTo(clock.t) / 1000.0;
    }
    int sentCount(const QByteArray &p) const { return wire.sent.count(p); }
    QByteArray historyFile() const
    {
        QFile f(dir.path() + "/kavrel_messages.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace kavrel::test
