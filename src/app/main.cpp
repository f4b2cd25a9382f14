// The program itself, started by the front program (Launcher.cpp) once it has read the command line.
#include "Application.h"
#include "IconStyle.h"
#include "UnixSignals.h"
#include "Version.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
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
