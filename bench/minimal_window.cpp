// The smallest Qt Widgets program that shows one window; it says so on stderr once shown.
// With --text the window carries one line of text, which makes Qt load its fonts.
// Built as kavrel_bench_minimal_splash, it first shows the program's own splash window, as
// the program must before its main window: the least any start-up in that order can take.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <memory>

#ifdef KAVREL_WITH_SPLASH
#include "AboutTexts.h"
#include "AboutWindows.h"
#endif

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifdef KAVREL_WITH_SPLASH
    auto splash = std::make_unique<kavrel::SplashWindow>(kavrel::VersionInfo::program());
    splash->showNow();
#endif
    QMainWindow w;
    if (argc > 1 && qstrcmp(argv[1], "--text") == 0)
        w.setCentralWidget(new QLabel(QStringLiteral("Kavrel R72")));
    w.resize(733, 600);
#ifdef KAVREL_WITH_SPLASH
    splash.reset();
#endif
    w.show();
    w.repaint();
    std::fprintf(stderr, "shown\n");
    std::fflush(stderr);
    return QApplication::exec();
}
