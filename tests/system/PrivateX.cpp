/*
 * Starts Xvfb on a display it picks itself and drives that display through xdotool, optionally
 * with an openbox window manager. The constructor reads the display number Xvfb writes to its
 * stdout; display stays empty if none comes within 5 s. Each query spawns xdotool with DISPLAY set
 * to this server and reads its stdout, so the waits work by rerunning xdotool until a condition
 * holds or the time runs out. The destructor stops the window manager before the server.
 */
#include "PrivateX.h"

#include <QStandardPaths>
#include <QTest>

namespace kavrel::test {

PrivateX::PrivateX(const QStringList &extraArguments)
{
    // -displayfd 1 makes Xvfb choose a free display and write its number to stdout; TCP listening
    // is off.
    m_proc.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp")}
                                             + extraArguments);
    if (m_proc.waitForReadyRead(5000))
        display = QStringLiteral(":") + QString::fromLatin1(m_proc.readLine().trimmed());
}

PrivateX::~PrivateX()
{
    if (m_wm.state() != QProcess::NotRunning) {
        m_wm.terminate();
        if (!m_wm.waitForFinished(3000))
            m_wm.kill();
    }
    m_proc.terminate();
    if (!m_proc.waitForFinished(3000))
        m_proc.kill();
}

bool PrivateX::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

QString PrivateX::xdotool(const QStringList &arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    // Output is read even after a 5 s timeout; an xdotool that does not start gives an empty
    // string.
    p.waitForFinished(5000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

QStringList PrivateX::visibleWindows(qint64 pid) const
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString PrivateX::waitForNewWindow(qint64 pid, const QStringList &before, int timeoutMs) const
{
    QString found;
    // Of several new windows, the last one xdotool lists is returned.
    const bool appeared = QTest::qWaitFor([&] {
        for (const QString &w : visibleWindows(pid))
            if (!before.contains(w))
                found = w;
        return !found.isEmpty();
    }, timeoutMs);
    return appeared ? found : QString();
}

bool PrivateX::waitForFocus(const QString &window, int timeoutMs) const
{
    // Compares id strings as xdotool prints them, so `window` should come from visibleWindows or
    // waitForNewWindow.
    return QTest::qWaitFor([&] { return xdotool({QStringLiteral("getwindowfocus")}) == window; }, timeoutMs);
}

bool PrivateX::startWindowManager()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    m_wm.setProcessEnvironment(env);
    m_wm.setStandardOutputFile(QProcess::nullDevice());
    m_wm.setStandardErrorFile(QProcess::nullDevice());
    // Up to three starts of up to 7 s each; a start still running from the last attempt is killed
    // first.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.kill();
            m_wm.waitForFinished(3000);
        }
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // openbox answers for the root window once it manages the screen.
        if (QTest::qWaitFor([&] {
                return !xdotool({QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("1"),
                                 QStringLiteral("--class"), QStringLiteral("Openbox")})
                            .isEmpty();
            }, 7000))
            return true;
    }
    return false;
}

} // namespace kavrel::test
