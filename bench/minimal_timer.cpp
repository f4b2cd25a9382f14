// The yardstick for idle cost: a Qt program that only runs a 200 ms timer.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(200);
    std::fprintf(stderr, "running\n");
    return QCoreApplication::exec();
}
