#pragma once

#include <QString>

namespace kavrel {

// The connection settings the links work from. IP/Address and IP/Port are learnt from the
// R72's heartbeat while running and saved at exit.
struct LinkSettings {
    bool useCOM = false;
    qint16 comPort = 1;
    qint32 comSpeed = 9600;
    bool overlapped = true;
    QString device; // R72/Device: a device path opened instead of the port number's mapping
    QString ipAddress = QStringLiteral("192.168.0.1");
    qint32 ipPort = 4004;
};

} // namespace kavrel
