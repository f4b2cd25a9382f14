#pragma once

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

// The serial ports from sysfs with their USB descriptions and udev's stable names. The two
// roots are parameters so a test can lay out a tree of its own.
class SerialPorts {
public:
    explicit SerialPorts(QString devRoot = QStringLiteral("/dev"), QString sysRoot = QStringLiteral("/sys"));

    // Ports with hardware behind them, by kind and number (ttyACM0, ttyACM1, ..., ttyS0, ..., ttyUSB0).
    QList<SerialPortEntry> list() const;

private:
    QString description(const QString &name) const;

    QString m_dev;
    QString m_sys;
};

} // namespace kavrel
