// Saves what an X display shows as a PNG: the whole screen, or one window by its id. Used by
// scripts/screenshots.sh, so anyone can remake the pictures in docs/screenshots.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: kavrel-grab OUT.png [WINDOW_ID]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "kavrel-grab: no screen\n");
        return 1;
    }
    const WId window = argc == 3 ? static_cast<WId>(QByteArray(argv[2]).toULongLong(nullptr, 0)) : 0;
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kavrel-grab: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
