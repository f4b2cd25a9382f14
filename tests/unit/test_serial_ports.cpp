// The serial port listing on a /dev and /sys tree laid out in a temporary folder as the
// kernel and udev lay them out: class/tty entries whose device link leads into the USB
// device tree, and by-id links pointing at ../../ttyUSB0.
#include "QtPrinters.h"
#include "SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

class FakeTree {
public:
    QTemporaryDir root;
    QString dev = root.path() + "/dev";
    QString sys = root.path() + "/sys";

    FakeTree() { QDir().mkpath(dev + "/serial/by-id"); }

    void file(const QString &path, const QByteArray &content = {})
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    void link(const QString &target, const QString &at)
    {
        QDir().mkpath(QFileInfo(at).path());
        QFile::remove(at);
        QFile::link(target, at);
    }
    // A USB device with its strings; returns its folder.
    QString usbDevice(const QString &port, const QByteArray &maker, const QByteArray &product)
    {
        const QString dir = sys + "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
        if (!maker.isEmpty())
            file(dir + "/manufacturer", maker + "\n");
        if (!product.isEmpty())
            file(dir + "/product", product + "\n");
        return dir;
    }
    // class/tty/<name> with its device link, and the node under /dev.
    void tty(const QString &name, const QString &deviceDir, bool node = true)
    {
        QDir().mkpath(deviceDir);
        const QString entry = sys + "/class/tty/" + name;
        QDir().mkpath(entry);
        link(QDir(entry).relativeFilePath(deviceDir), entry + "/device");
        if (node)
            file(dev + "/" + name);
    }
    void byId(const QString &name, const QString &target) { link("../../" + target, dev + "/serial/by-id/" + name); }
};

TEST(SerialPorts, ListsHardwarePortsWithDescriptionsAndStableNames)
{
    FakeTree t;
    const QString ftdi = t.usbDevice("1-1", "FTDI", "FT232R USB UART");
    t.tty("ttyUSB0", ftdi + "/1-1:1.0/ttyUSB0");
    t.byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    const QString cp = t.usbDevice("1-3", "Silicon Labs", "CP2102 USB to UART Bridge Controller");
    t.tty("ttyUSB1", cp + "/1-3:1.0/ttyUSB1");
    const QString arduino = t.usbDevice("1-2", "Arduino (www.arduino.cc)", "Arduino Uno");
    t.tty("ttyACM0", arduino + "/1-2:1.0");
    t.byId("usb-Arduino__www.arduino.cc__0043_7563-if00", "ttyACM0");
    const QString prolific = t.usbDevice("1-4", "Prolific Technology Inc.", "Prolific Technology Inc. USB-Serial Controller");
    t.tty("ttyUSB10", prolific + "/1-4:1.0/ttyUSB10");
    t.tty("ttyS0", t.sys + "/devices/pnp0/00:04");
    t.file(t.sys + "/class/tty/ttyS0/type", "4\n");
    // A line the serial core keeps without a UART, a console, and a port without its node.
    t.tty("ttyS1", t.sys + "/devices/platform/serial8250");
    t.file(t.sys + "/class/tty/ttyS1/type", "0\n");
    QDir().mkpath(t.sys + "/class/tty/tty0");
    t.file(t.dev + "/tty0");
    t.tty("ttyUSB2", t.usbDevice("1-5", "", "Gone") + "/1-5:1.0/ttyUSB2", false);
    // A by-id link that is not a link is no name for anything.
    t.file(t.dev + "/serial/by-id/stray-file");

    struct Row {
        QString name, device, byId, description, path;
    };
    const QList<Row> want = {
        {"ttyACM0", t.dev + "/ttyACM0", t.dev + "/serial/by-id/usb-Arduino__www.arduino.cc__0043_7563-if00",
         "Arduino (www.arduino.cc) Arduino Uno", t.dev + "/serial/by-id/usb-Arduino__www.arduino.cc__0043_7563-if00"},
        {"ttyS0", t.dev + "/ttyS0", "", "", t.dev + "/ttyS0"},
        {"ttyUSB0", t.dev + "/ttyUSB0", t.dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "FTDI FT232R USB UART", t.dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        {"ttyUSB1", t.dev + "/ttyUSB1", "", "Silicon Labs CP2102 USB to UART Bridge Controller", t.dev + "/ttyUSB1"},
        {"ttyUSB10", t.dev + "/ttyUSB10", "", "Prolific Technology Inc. USB-Serial Controller", t.dev + "/ttyUSB10"},
    };
    const QList<SerialPortEntry> got = SerialPorts(t.dev, t.sys).list();
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(got[i].device, want[i].device) << i;
        EXPECT_EQ(got[i].byId, want[i].byId) << i;
        EXPECT_EQ(got[i].description, want[i].description) << i;
        EXPECT_EQ(got[i].path(), want[i].path) << i;
    }
}

TEST(SerialPorts, TheStableNameFollowsTheAdapterToItsNewNumber)
{
    FakeTree t;
    const QString ftdi = t.usbDevice("1-1", "FTDI", "FT232R USB UART");
    t.tty("ttyUSB0", ftdi + "/1-1:1.0/ttyUSB0");
    const QString name = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    t.byId(name, "ttyUSB0");
    QList<SerialPortEntry> got = SerialPorts(t.dev, t.sys).list();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].path(), t.dev + "/serial/by-id/" + name);

    // Re-plugged while ttyUSB0 was still held: udev gives it ttyUSB1 and moves the link.
    QDir(t.sys + "/class/tty/ttyUSB0").removeRecursively();
    QFile::remove(t.dev + "/ttyUSB0");
    t.tty("ttyUSB1", ftdi + "/1-1:1.0/ttyUSB1");
    t.byId(name, "ttyUSB1");
    got = SerialPorts(t.dev, t.sys).list();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].name, "ttyUSB1");
    EXPECT_EQ(got[0].path(), t.dev + "/serial/by-id/" + name);
}

// COM n is ttyUSB(n-1), else ttyACM(n-1), else ttyS(n-1); it is present when that is a
// listed port. COM12 is no COM1.
TEST(SerialPorts, ComNumbersNameListedPortsOnly)
{
    FakeTree t;
    const QString hub = t.usbDevice("1-1", "FTDI", "FT4232H");
    t.tty("ttyUSB9", hub + "/1-1:1.0/ttyUSB9");
    t.tty("ttyUSB11", hub + "/1-1:1.1/ttyUSB11");
    t.tty("ttyACM3", t.usbDevice("1-2", "", "Modem") + "/1-2:1.0");
    t.tty("ttyS1", t.sys + "/devices/platform/serial8250");
    t.file(t.sys + "/class/tty/ttyS1/type", "0\n");
    t.tty("ttyUSB2", hub + "/1-1:1.2/ttyUSB2", false);
    const SerialPorts ports(t.dev, t.sys);
    const auto present = [&] {
        QList<int> on;
        const QByteArray map = ports.comPresence();
        EXPECT_EQ(map.size(), 255);
        for (int n = 1; n <= map.size(); ++n) {
            if (map[n - 1] == '\1')
                on << n;
            else
                EXPECT_EQ(map[n - 1], '\0') << n;
        }
        return on;
    };
    EXPECT_EQ(present(), (QList<int>{4, 10, 12}));
    EXPECT_EQ(ports.comDevice(2), t.dev + "/ttyS1");  // there, but no UART behind it
    EXPECT_EQ(ports.comDevice(3), t.dev + "/ttyUSB2"); // no node: the USB name
    EXPECT_EQ(ports.comDevice(4), t.dev + "/ttyACM3");

    t.tty("ttyUSB0", hub + "/1-1:1.3/ttyUSB0");
    EXPECT_EQ(present(), (QList<int>{1, 4, 10, 12}));
    EXPECT_EQ(ports.comDevice(1), t.dev + "/ttyUSB0");
}

TEST(SerialPorts, NoTreeNoPorts)
{
    QTemporaryDir empty;
    EXPECT_TRUE(SerialPorts(empty.path() + "/dev", empty.path() + "/sys").list().isEmpty());
}

} // namespace
