// kavrel-r72sim: the R72 simulator as a program, for the demo and for tests that use
// real sockets or a pty. Commands come on standard input, one per line; traces go to stdout.

#include "Console.h"
#include "NetworkTransport.h"
#include "PtyTransport.h"
#include "QuitSignals.h"
#include "Version.h"
#include "r72sim/Engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace kavrel::sim;

namespace {

// Interval of the timer that advances the engine to the current time.
constexpr int TickMs = 50;
constexpr int HelpWidth = 34; // as the engine's own command list

// Each line is written and flushed at once, so a program reading through a pipe sees lines as they
// happen rather than when stdio's buffer fills.
void print(const QString &text)
{
    const QByteArray out = text.toLocal8Bit() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

void printTrace(const QString &line)
{
    print(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line);
}

// Pads each usage to HelpWidth - 1 and adds a blank, so descriptions start at column HelpWidth; a
// usage of 33 characters or more is not cut and still gets one blank.
QString commandLines(const QList<QPair<QString, QString>> &commands)
{
    QStringList lines;
    for (const auto &[usage, help] : commands)
        lines << usage.leftJustified(HelpWidth - 1) + QLatin1Char(' ') + help;
    return lines.join(QLatin1Char('\n'));
}

const char *const OutputHelp = R"(

Lines on standard output. Notices begin with a time stamp (HH:mm:ss.zzz) and "** ":
** pty ready: PATH -> /dev/pts/N      PATH links to the pty; the program may open it now
** pty reader attached                the program opened the port (output flows from now on)
** pty reader detached                the program closed it (output is dropped meanwhile)
** pty unplugged                      after unplug: pty closed, PATH removed
** pty plugged                        after plug, followed by "pty ready"
** pty output dropped: ...            the program stopped reading and the buffer is full
** listening on ADDRESS:PORT          TCP server up (at start and after online)
** client ADDRESS:PORT connected      also "disconnected", "replaced by ADDRESS:PORT"
** hearing announcements on UDP port 55555   or "announcements not heard: REASON"
** heartbeat on: to ADDRESS:55555 from ADDRESS, TCP port N   or "heartbeat off"
** heartbeat port N                   after heartbeat-port
** heartbeat not sent: REASON         once, until a heartbeat goes out again
** offline                            after offline: no client, no listening, no heartbeat
** online                             after online, once listening (and heartbeat) again
** leaving on signal N                SIGTERM, SIGINT or SIGHUP; the pty link is removed
announce: TEXT (from ADDRESS)         no time stamp: a datagram beginning "Kavrel R72 "
                                      received on UDP port 55555)";

struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
};

// Splits at the last colon, so an IPv6 host works with or without brackets: "[::1]:4004" gives
// host ::1 and port 4004. A missing colon gives -1 and an empty host such as ":4004" gives 0;
// colon <= 0 rejects both.
bool parseListen(const QString &where, ListenAddress *out, QString *error)
{
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    QString host = where.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = where.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(host);
    // Port 0 is refused as well, so a fixed port is always given.
    if (colon <= 0 || !ok || port == 0 || port > 65535 || address.isNull()) {
        *error = QStringLiteral("--listen wants ADDRESS:PORT, e.g. 127.0.0.1:4004");
        return false;
    }
    *out = {address, quint16(port)};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrel-r72sim"));
    QCoreApplication::setApplicationVersion(QLatin1String(kavrel::version::Text));

    QString commandHelp;
    // A throwaway engine with empty callbacks, used only for the help text of its commands.
    Engine({}, {}).execute(QStringLiteral("help"), &commandHelp);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates an R72 unit for Kavrel R72, over a pty (--pty) or TCP (--listen).\n\n"
                       "Commands on standard input, one per line:\n")
        + commandHelp + QStringLiteral("\n\nWith --pty:\n") + commandLines(PtyTransport::commandList())
        + QStringLiteral("\n\nWith --listen (heartbeat commands need --heartbeat or --heartbeat-to):\n") + commandLines(NetworkTransport::commandList())
        + QString::fromLatin1(OutputHelp));
    parser.addHelpOption();
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Serial mode: make a pty and link PATH to it (an existing symlink is replaced)."),
                                 QStringLiteral("PATH"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Network mode: serve one TCP client at a time on ADDRESS:PORT; also "
                                                   "print the announcements heard on UDP port 55555."),
                                    QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption heartbeat(QStringLiteral("heartbeat"),
                                       QStringLiteral("With --listen: broadcast the WiFly heartbeat every second to "
                                                      "255.255.255.255:55555 from ADDRESS. Never on the host's own network."));
    const QCommandLineOption heartbeatTo(QStringLiteral("heartbeat-to"),
                                         QStringLiteral("With --listen: send the heartbeat to TARGET instead (e.g. "
                                                        "127.255.255.255 to stay on loopback); implies --heartbeat."),
                                         QStringLiteral("TARGET"));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Trace every poll (default: a summary every 10 s)."));
    const QCommandLineOption receiveDir(QStringLiteral("receive-dir"),
                                        QStringLiteral("Write each file received from the program into DIR (created if "
                                                       "missing); without it files are only kept in memory."),
                                        QStringLiteral("DIR"));
    // Not addVersionOption(): that would also take -v, which is --verbose here.
    const QCommandLineOption showVersion(QStringLiteral("version"), QStringLiteral("Displays version information."));
    parser.addOptions({pty, listen, heartbeat, heartbeatTo, verbose, receiveDir, showVersion});
    parser.process(app);
    if (parser.isSet(showVersion)) {
        print(QStringLiteral("kavrel-r72sim ") + QCoreApplication::applicationVersion());
        return 0;
    }

    const auto fail = [](const QString &why, int code) {
        std::fprintf(stderr, "kavrel-r72sim: %s\n", qPrintable(why));
        return code;
    };
    // Exactly one transport: both options or neither fail. Code 2 marks usage errors here, and 1 a
    // transport that cannot start.
    if (parser.isSet(pty) == parser.isSet(listen))
        return fail(QStringLiteral("choose one transport, --pty PATH or --listen ADDRESS:PORT (see --help)"), 2);
    const bool wantHeartbeat = parser.isSet(heartbeat) || parser.isSet(heartbeatTo);
    if (wantHeartbeat && !parser.isSet(listen))
        return fail(QStringLiteral("--heartbeat and --heartbeat-to go with --listen"), 2);

    // mkpath also succeeds when the folder already exists.
    if (parser.isSet(receiveDir) && !QDir().mkpath(parser.value(receiveDir)))
        return fail(QStringLiteral("--receive-dir: cannot make the folder '%1'").arg(parser.value(receiveDir)), 2);

    QString error;
    std::unique_ptr<Transport> transport;
    if (parser.isSet(pty)) {
        if (parser.value(pty).isEmpty())
            return fail(QStringLiteral("--pty wants a PATH"), 2);
        transport = std::make_unique<PtyTransport>(parser.value(pty));
    } else {
        ListenAddress where;
        if (!parseListen(parser.value(listen), &where, &error))
            return fail(error, 2);
        std::optional<QHostAddress> target;
        if (parser.isSet(heartbeatTo)) {
            target = QHostAddress(parser.value(heartbeatTo));
            // QHostAddress gives a null address for text it cannot parse, which is refused along
            // with IPv6 addresses.
            if (target->isNull() || target->protocol() != QAbstractSocket::IPv4Protocol)
                return fail(QStringLiteral("--heartbeat-to wants an IPv4 address"), 2);
        } else if (wantHeartbeat) {
            target = QHostAddress(QHostAddress::Broadcast);
        }
        transport = std::make_unique<NetworkTransport>(where.address, where.port, target);
    }

    // On a caught signal the event loop quits, so main returns normally and the destructors run,
    // including the pty transport's, which removes its link.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::caught, &app, [&app](int sig) {
        printTrace(QStringLiteral("** leaving on signal %1").arg(sig));
        app.quit();
    });

    // The engine's output goes through transport->write; transport is declared before the engine,
    // so it is destroyed after it.
    Engine engine([&transport](const QByteArray &bytes) { transport->write(bytes); }, printTrace);
    engine.setTracePolls(parser.isSet(verbose));
    if (parser.isSet(receiveDir))
        engine.setReceiveDir(QDir(parser.value(receiveDir)).absolutePath());

    QObject::connect(transport.get(), &Transport::received, [&engine](const QByteArray &bytes) {
        engine.feed(bytes);
    });
    QObject::connect(transport.get(), &Transport::notice, [](const QString &l) { printTrace(QStringLiteral("** ") + l); });
    QObject::connect(transport.get(), &Transport::report, [](const QString &l) { print(l); });
    // start runs after the notice connections, so its first notices, such as "pty ready" or
    // "listening on", are printed.
    if (!transport->start(&error))
        return fail(error, 1);

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&engine] { engine.advance(QDateTime::currentDateTime()); });
    // One advance right away, so the engine starts from the current time before the first tick.
    engine.advance(QDateTime::currentDateTime());
    tick.start(TickMs);

    Console console;
    QObject::connect(&console, &Console::line, [&engine, &app, &transport](const QString &line) {
        // quit is caught here before the engine, whose own quit command only answers that the tool
        // handles it.
        if (line == QLatin1String("quit")) {
            app.quit();
            return;
        }
        QString reply;
        std::optional<bool> ok = transport->execute(line, &reply);
        // The transport gets the first look; only lines it does not know go to the engine, and
        // help gets the transport's commands added.
        if (!ok) {
            ok = engine.execute(line, &reply);
            if (line == QLatin1String("help"))
                reply += QLatin1Char('\n') + commandLines(transport->commands());
        }
        // Failures are printed with "! " in front; an empty reply, such as after a successful
        // unplug, prints nothing.
        if (!reply.isEmpty())
            print((*ok ? QString() : QStringLiteral("! ")) + reply);
    });
    // Reaching end of input does not quit; from then on, only a signal ends the program.
    QObject::connect(&console, &Console::closed, [] { printTrace(QStringLiteral("** standard input closed: no more commands")); });
    print(QStringLiteral("R72 simulator ready; type help for the commands."));

    return app.exec();
}
