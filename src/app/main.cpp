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
        "A fresh start is in IP (Wi-Fi) mode: it looks for the R72 on the local network and\n"
        "announces itself there (UDP broadcasts on port 55555). For the serial port choose\n"
        "View > Options... > R72 > Serial Port, or put UseCOM=True and Device=/dev/...\n"
        "under [R72] in Kavrel R72.ini before the start.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n"
        "  -platform, -display, -style, -qwindowgeometry, -session\n"
        "                 passed on to Qt\n"
        "\n"
        "Files, in the per-user folder (~/.local/share/Kavrel R72/ unless KAVREL_HOME is set;\n"
        "here %s), which only its owner can open:\n"
        "  Kavrel R72.ini       settings, with the Wi-Fi pass phrase encoded\n"
        "  waypoint.dat         waypoints\n"
        "  kavrel_messages.txt  the message history (the settings can name another file)\n"
        "  unsent_message.json  a text the R72 has not yet reported sent, put back in the\n"
        "                       compose box at the next start\n"
        "  Kavrel R72.ptm       the map document: the view, pushpins and route\n"
        "Save dialogs (Export History, Export Track) start in the Documents folder, or in\n"
        "the home folder when there is none.\n"
        "\n"
        "Settings (in Kavrel R72.ini):\n"
        "  R72/UseCOM   True: the serial port; False (the default): IP (Wi-Fi)\n"
        "  R72/Device   a device path opened instead of the COM port number's device,\n"
        "               e.g. Device=/dev/serial/by-id/usb-FTDI-... under [R72]; the options\n"
        "               show it as Serial Device on the R72 tab\n"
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
