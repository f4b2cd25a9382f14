#include "Desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kavrel {

bool SystemDesktop::openFile(const QString &path, QString *why)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    // The desktop's opener does not say why; tell the two cases a user can act on apart.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        *why = QStringLiteral("no desktop opener (xdg-open) is installed");
    else
        *why = QStringLiteral("the desktop has no program to open text files");
    return false;
}

bool SystemDesktop::startProgram(const QString &program, const QStringList &arguments)
{
    const QString exe = QStandardPaths::findExecutable(program);
    return !exe.isEmpty() && QProcess::startDetached(exe, arguments);
}

bool SystemDesktop::programInstalled(const QString &program) const
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace kavrel
