// From a press of the panic key to the countdown window on the screen, for the whole
// program under a private Xvfb in serial mode against the simulator, by the two roads a press
// takes: an `xdotool key F7` (the key grabbed on X), and `kavrel --panic` (what the desktop's
// own shortcut runs where no program may hold a key). Each is timed from starting its
// process, so that process's own start-up counts against us; the window counts as shown when
// the X server reports it mapped. For `kavrel --panic` also: from its start to its exit with
// status 0, the moment the running program has taken the request. A second press closes the
// window each time.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace kavrel::test;

namespace {

// Watches the top-level windows of the display (no window manager: they are the root's
// children) for the countdown window to map and unmap.
class MapWatch {
public:
    explicit MapWatch(const QString &display)
    {
        m_conn = xcb_connect(display.toLatin1().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
    }
    ~MapWatch() { xcb_disconnect(m_conn); }

    // Waits for the countdown window to map (true) or unmap (false); false on time-out.
    bool waitFor(bool mapped, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_conn);
            if (!e) {
                QTest::qWait(0);
                continue;
            }
            const int type = e->response_type & 0x7f;
            bool hit = false;
            if (mapped && type == XCB_MAP_NOTIFY)
                hit = isCountdown(reinterpret_cast<xcb_map_notify_event_t *>(e)->window);
            else if (!mapped && type == XCB_UNMAP_NOTIFY)
                hit = reinterpret_cast<xcb_unmap_notify_event_t *>(e)->window == m_countdown;
            std::free(e);
            if (hit)
                return true;
        }
        return false;
    }

private:
    bool isCountdown(xcb_window_t w)
    {
        auto *r = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
        QByteArray name;
        if (r)
            name = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        if (!name.startsWith("Emergency Trigger") && !name.startsWith("Triggering"))
            return false;
        m_countdown = w;
        return true;
    }

    xcb_connection_t *m_conn;
    xcb_window_t m_root;
    xcb_window_t m_countdown = 0;
};

} // namespace

namespace {

struct Figures {
    QList<double> ms;
    void print(const char *road, int runs)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-52s %d runs: median %6.1f ms, min %6.1f ms, max %6.1f ms\n", road, runs, ms.at(ms.size() / 2),
                    ms.first(), ms.last());
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::atoi(argv[1]) : 20;
    PrivateX x;
    if (x.display.isEmpty()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    SimRun sim;
    sim.start({QStringLiteral("--pty"), sim.ptyPath()});
    sim.waitForPty();
    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[EMERGENCY]\nDelay=999\n");
    run.setDisplay(x.display);
    run.start();
    if (run.waitForLine(QStringLiteral("Found R72")).isEmpty()) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(run.allOutput()));
        return 1;
    }
    MapWatch watch(x.display);

    Figures keyToWindow;
    QProcess press;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display);
    press.setProcessEnvironment(env);
    press.setProgram(QStringLiteral("xdotool"));
    press.setArguments({QStringLiteral("key"), QStringLiteral("F7")});
    for (int i = 0; i < presses; ++i) {
        QElapsedTimer t;
        t.start();
        press.startDetached();
        if (!watch.waitFor(true, 5000)) {
            std::fprintf(stderr, "press %d: no countdown window\n", i + 1);
            return 1;
        }
        keyToWindow.ms << t.nsecsElapsed() / 1e6;
        // Let the first press's key release come first: a press at the same instant as a
        // release is how X shows a held key's repeat.
        QTest::qWait(50);
        x.xdotool({QStringLiteral("key"), QStringLiteral("F7")});
        if (!watch.waitFor(false, 5000)) {
            std::fprintf(stderr, "press %d: the countdown did not close\n", i + 1);
            return 1;
        }
    }

    // The command in the program's own environment: the same per-user folder and runtime folder.
    Figures commandToWindow;
    Figures commandToExit;
    QElapsedTimer t;
    qint64 exitedNs = -1;
    QProcess panic;
    panic.setProcessEnvironment(run.process().processEnvironment());
    panic.setProgram(QStringLiteral(KAVREL_BIN));
    panic.setArguments({QStringLiteral("--panic")});
    QObject::connect(&panic, &QProcess::finished, [&] { exitedNs = t.nsecsElapsed(); });
    const auto requestTaken = [&] {
        return QTest::qWaitFor([&] { return exitedNs >= 0; }, 5000) && panic.exitStatus() == QProcess::NormalExit
               && panic.exitCode() == 0;
    };
    for (int i = 0; i < presses; ++i) {
        exitedNs = -1;
        t.start();
        panic.start();
        if (!watch.waitFor(true, 5000)) {
            std::fprintf(stderr, "kavrel --panic %d: no countdown window\n", i + 1);
            return 1;
        }
        commandToWindow.ms << t.nsecsElapsed() / 1e6;
        if (!requestTaken()) {
            std::fprintf(stderr, "kavrel --panic %d: exit status %d: %s\n", i + 1, panic.exitCode(),
                         panic.readAllStandardError().constData());
            return 1;
        }
        commandToExit.ms << exitedNs / 1e6;
        exitedNs = -1;
        panic.start();
        if (!requestTaken() || !watch.waitFor(false, 5000)) {
            std::fprintf(stderr, "kavrel --panic %d: the countdown did not close\n", i + 1);
            return 1;
        }
    }
    run.signal(15);
    run.waitForExit();
    keyToWindow.print("xdotool key F7 to countdown window mapped,", presses);
    commandToWindow.print("kavrel --panic start to countdown window mapped,", presses);
    commandToExit.print("kavrel --panic start to its exit 0 (taken),", presses);
    return 0;
}
