#include "Application.h"
#include "UnixSignals.h"
#include "Version.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

void printHelp()
{
    std::printf(
        "Usage: kavrel [--help] [--version]\n"
        "\n"
        "Kavrel R72: status, messaging, file transfer and emergency alarm for an R72 unit,\n"
        "reached over a serial port or over its Wi-Fi access point.\n"
        "\n"
        "Environment:\n"
        "  KAVREL_HOME  folder for settings, waypoints and map files\n"
        "               (default: ~/.local/share/Kavrel R72)\n"
        "  KAVREL_LOG   'stderr' or a file path: mirror every event-log line there\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before any window system is touched.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kavrel %s\n", kavrel::version::Text);
            return 0;
        }
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavrel R72"));
    QApplication::setApplicationVersion(QLatin1String(kavrel::version::Text));
    QApplication::setQuitOnLastWindowClosed(false);

    kavrel::Application app;
    // Before start-up, so that a signal during it is not lost.
    kavrel::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &kavrel::UnixSignals::terminateRequested, &app, &kavrel::Application::shutdown);
    if (!app.Main())
        return 0;

    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &app,
                     [&app](QSessionManager &) { app.shutdown(); });
    return QApplication::exec();
}
