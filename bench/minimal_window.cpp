// The smallest Qt Widgets program that shows one window; it says so on stderr once shown.
// With --text the window carries one line of text, which makes Qt load its fonts.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    if (argc > 1 && qstrcmp(argv[1], "--text") == 0)
        w.setCentralWidget(new QLabel(QStringLiteral("Kavrel R72")));
    w.resize(733, 600);
    w.show();
    w.repaint();
    std::fprintf(stderr, "shown\n");
    std::fflush(stderr);
    return QApplication::exec();
}
