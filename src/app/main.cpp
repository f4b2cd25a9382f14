#include "Application.h"
#include "IconStyle.h"
#include "Paths.h"
#include "UnixSignals.h"
#include "Version.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

namespace {

constexpr char Usage[] =
    "Usage: kavrel [--help] [--version]\n"
    "              [-platform NAME] [-display NAME] [-style NAME] [-qwindowgeometry GEOMETRY]\n"
    "              [-session ID]\n";

// The only Qt options let through, each with its value; Qt reads them itself. A session
// manager restarts the program with -session.
constexpr const char *QtOptions[] = {"-platform", "-display", "-style", "-qwindowgeometry", "-session"};

void printHelp()
{
    std::printf("%s", Usage);
    std::printf(
        "\n"
        "Kavrel R72: status, messaging, file transfer and emergency alarm for an R72 unit,\n"
        "reached over a serial port or over its Wi-Fi access point.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n"
        "  -platform, -display, -style, -qwindowgeometry, -session\n"
        "                 passed on to Qt\n"
        "\n"
        "Files, in the per-user folder (~/.local/share/Kavrel R72/ unless KAVREL_HOME is set;\n"
        "here %s):\n"
        "  Kavrel R72.ini       settings\n"
        "  waypoint.dat         waypoints\n"
        "  kavrel_messages.txt  the message history (the settings can name another file)\n"
        "\n"
        "Settings (in Kavrel R72.ini):\n"
        "  R72/Device   a device path opened instead of the COM port number's device,\n"
        "               e.g. Device=/dev/serial/by-id/usb-FTDI-... under [R72]\n"
        "\n"
        "Environment:\n"
        "  KAVREL_HOME  the per-user folder\n"
        "  KAVREL_LOG   'stderr' or a file path: mirror every event-log line there\n",
        kavrel::perUserFolder().toLocal8Bit().constData());
}

// As getopt programs do: what was wrong, the usage, status 2.
int rejected(const char *format, const char *arg)
{
    std::fprintf(stderr, "kavrel: ");
    std::fprintf(stderr, format, arg);
    std::fprintf(stderr, "\n%sTry 'kavrel --help' for more information.\n", Usage);
    return 2;
}

bool isQtOption(const char *arg)
{
    for (const char *option : QtOptions)
        if (std::strcmp(arg, option) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before any window system is touched; a command line we do not understand
    // starts nothing (in IP mode that would announce us on the network).
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("kavrel %s\n", kavrel::version::Text);
            return 0;
        }
        if (isQtOption(arg)) {
            if (++i == argc)
                return rejected("option '%s' requires an argument", arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            if (i + 1 < argc)
                return rejected("unexpected argument '%s'", argv[i + 1]);
            break;
        }
        if (arg[0] == '-' && arg[1] != '\0')
            return rejected("unrecognized option '%s'", arg);
        return rejected("unexpected argument '%s'", arg);
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavrel R72"));
    QApplication::setApplicationVersion(QLatin1String(kavrel::version::Text));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop matches the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.kavrel.R72"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kavrel.svg")));
    // Whatever style the desktop or -style chose, with our own start-up icons.
    QApplication::setStyle(new kavrel::IconStyle(QApplication::style()->name()));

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
