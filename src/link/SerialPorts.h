#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavrel {

// One serial port the system has.
struct SerialPortEntry {
    QString name;        // kernel name, "ttyUSB0"
    QString device;      // its node, "/dev/ttyUSB0"
    QString byId;        // its stable link under /dev/serial/by-id, empty when it has none
    QString description; // what the adapter calls itself, "FTDI FT232R USB UART"; may be empty

    // The name to keep in R72/Device: the stable one where there is one, so an adapter that
    // comes back under another number after a re-plug is still found.
    QString path() const { return byId.isEmpty() ? device : byId; }
};

// The program's one view of the system's serial ports: the ports from sysfs with their USB
// descriptions and udev's stable names, and the COM numbers that name them. The two roots
// are parameters so a test can lay out a tree of its own.
class SerialPorts {
public:
    explicit SerialPorts(QString devRoot = QStringLiteral("/dev"), QString sysRoot = QStringLiteral("/sys"));

    // Ports with hardware behind them, by kind and number (ttyACM0, ttyACM1, ..., ttyS0, ..., ttyUSB0).
    QList<SerialPortEntry> list() const;

    // The device COM port n names: the first of ttyUSB(n-1), ttyACM(n-1), ttyS(n-1) that
    // exists, else the USB name.
    QString comDevice(int portNumber) const;
    // Which COM numbers 1-255 name a listed port: one character per number, 1 present, 0 not.
    QByteArray comPresence() const;

private:
    QString description(const QString &name) const;

    QString m_dev;
    QString m_sys;
};

} // namespace kavrel
