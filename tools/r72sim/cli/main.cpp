// kavrel-r72sim: the R72 simulator as a program, for the demo and for tests that use
// real sockets. Commands come on standard input, one per line; traces go to stdout.

#include "Console.h"
#include "TcpServerTransport.h"
#include "r72sim/Engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace kavrel::sim;

namespace {

constexpr int TickMs = 50;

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

std::unique_ptr<Transport> makeListener(const QString &where, QString *error)
{
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    QString host = where.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = where.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(host);
    if (colon <= 0 || !ok || port == 0 || port > 65535 || address.isNull()) {
        *error = QStringLiteral("--listen wants ADDRESS:PORT, e.g. 127.0.0.1:4004");
        return nullptr;
    }
    return std::make_unique<TcpServerTransport>(address, quint16(port));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrel-r72sim"));

    QString commandHelp;
    Engine({}, {}).execute(QStringLiteral("help"), &commandHelp);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates an R72 unit for Kavrel R72.\n\n"
                       "Commands on standard input, one per line:\n")
        + commandHelp);
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Serve one TCP client at a time on ADDRESS:PORT."),
                                    QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Trace every poll (default: a summary every 10 s)."));
    parser.addOption(listen);
    parser.addOption(verbose);
    parser.process(app);

    if (!parser.isSet(listen)) {
        std::fprintf(stderr, "kavrel-r72sim: choose a transport, e.g. --listen 127.0.0.1:4004 (see --help)\n");
        return 2;
    }
    QString error;
    std::unique_ptr<Transport> transport = makeListener(parser.value(listen), &error);
    if (!transport) {
        std::fprintf(stderr, "kavrel-r72sim: %s\n", qPrintable(error));
        return 2;
    }

    Engine engine([&transport](const QByteArray &bytes) { transport->write(bytes); }, printTrace);
    engine.setTracePolls(parser.isSet(verbose));

    QObject::connect(transport.get(), &Transport::received, [&engine](const QByteArray &bytes) {
        engine.feed(bytes);
    });
    QObject::connect(transport.get(), &Transport::notice, [](const QString &l) { printTrace(QStringLiteral("** ") + l); });
    if (!transport->start(&error)) {
        std::fprintf(stderr, "kavrel-r72sim: %s\n", qPrintable(error));
        return 1;
    }

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&engine] { engine.advance(QDateTime::currentDateTime()); });
    engine.advance(QDateTime::currentDateTime());
    tick.start(TickMs);

    Console console;
    QObject::connect(&console, &Console::line, [&engine, &app](const QString &line) {
        if (line == QLatin1String("quit")) {
            app.quit();
            return;
        }
        QString reply;
        const bool ok = engine.execute(line, &reply);
        if (!reply.isEmpty())
            print((ok ? QString() : QStringLiteral("! ")) + reply);
    });
    QObject::connect(&console, &Console::closed, [] { printTrace(QStringLiteral("** standard input closed: no more commands")); });
    print(QStringLiteral("R72 simulator ready; type help for the commands."));

    return app.exec();
}
