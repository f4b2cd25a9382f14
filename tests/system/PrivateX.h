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

private:
    QProcess m_proc;
    QProcess m_wm;
};

} // namespace kavrel::test
