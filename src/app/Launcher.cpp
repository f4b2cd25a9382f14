// The front program: answers --help, --version and --panic at once, with nothing loaded but
// the C++ run-time (a panic key press must act in milliseconds), and starts the program
// itself for everything else.
#include "InstanceSocket.h"
#include "Version.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char Usage[] =
    "Usage: kavrel [--help] [--version] [--panic]\n"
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
        "  --panic        do in the running Kavrel R72 what its panic key does: bring it up and\n"
        "                 start the alarm's countdown (or cancel it, or end the alarm); for a\n"
        "                 desktop shortcut, a launcher button or a foot switch. Exit status 0\n"
        "                 when the running program took it, 1 when none runs (nothing is started)\n"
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
        kavrel::perUserFolderFromEnvironment().c_str());
}

// As getopt programs do: what was wrong, the usage, status 2.
[[gnu::format(printf, 1, 2)]] int rejected(const char *format, ...)
{
    std::fprintf(stderr, "kavrel: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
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

// The running copy answers from its event loop, which a modal dialog keeps running too.
constexpr int PanicAnswerMs = 3000;

int panic()
{
    const auto reply = kavrel::requestPanic(kavrel::instanceSocketPath(kavrel::perUserFolderFromEnvironment()), PanicAnswerMs);
    if (reply == kavrel::PanicReply::Taken)
        return 0;
    std::fprintf(stderr, "kavrel: %s\n", kavrel::panicFailure(reply));
    return 1;
}

// The program itself, beside us in a build tree or in our libexec folder once installed.
int startProgram(char **argv)
{
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) {
        std::fprintf(stderr, "kavrel: cannot find where this program is installed\n");
        return 127;
    }
    const std::string front(self.data(), static_cast<size_t>(n));
    const std::string dir = front.substr(0, front.rfind('/'));
    // The desktop shortcut for the panic key names the front program, not the one behind it.
    ::setenv("KAVREL_FRONT", front.c_str(), 1);
    for (const std::string &gui : {dir + "/kavrel-gui", dir + "/../libexec/kavrel/kavrel-gui"})
        ::execv(gui.c_str(), argv);
    std::fprintf(stderr, "kavrel: cannot start %s/../libexec/kavrel/kavrel-gui: %s\n", dir.c_str(), std::strerror(errno));
    return 127;
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before any window system is touched; a command line we do not understand
    // starts nothing (in IP mode that would announce us on the network).
    bool panicRequest = false;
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
        if (std::strcmp(arg, "--panic") == 0) {
            panicRequest = true;
            continue;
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

    if (panicRequest)
        return panic();
    return startProgram(argv);
}
