#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavrel::test {

// A private X server for one test, on the first free display number.
class PrivateX {
public:
    explicit PrivateX(const QStringList &extraArguments = {});
    ~PrivateX();
    PrivateX(const PrivateX &) = delete;
    PrivateX &operator=(const PrivateX &) = delete;

    static bool available(); // Xvfb and xdotool are installed
    QString display;         // ":N", empty when the server did not start

    // Starts openbox on this server and waits until it manages the screen; a start that
    // does not come up is tried again. The window manager ends with the server.
    bool startWindowManager();

    // Runs xdotool against this server and returns its output.
    QString xdotool(const QStringList &arguments) const;

    // The windows of process `pid` on the screen now, menus and other pop-ups too.
    QStringList visibleWindows(qint64 pid) const;
    // Waits for a window of `pid` that `before` did not list (a menu that opened) and
    // returns it, or an empty string.
    QString waitForNewWindow(qint64 pid, const QStringList &before, int timeoutMs = 5000) const;
    // Waits until `window` has the keyboard focus, so that typed keys reach it.
    bool waitForFocus(const QString &window, int timeoutMs = 5000) const;

private:
    QProcess m_proc;
    QProcess m_wm;
};

} // namespace kavrel::test
