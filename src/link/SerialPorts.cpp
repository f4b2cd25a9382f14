/*
 * Builds the system's list of serial ports from a sysfs tree and a dev tree, and maps COM numbers
 * to device nodes. list() joins three sources per tty: its class/tty entry, which must have a
 * device link and a UART, its node under the dev root, and the first by-id symlink naming it, plus
 * a description read from USB attributes up the sysfs tree. Entries are then sorted by name stem
 * and number. comPresence() combines list() with comDevice(), marking only the COM numbers whose
 * chosen node is a listed port.
 */
#include "SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace kavrel {

namespace {

// Reads at most 256 bytes, trimmed. A missing or unreadable file gives an empty string, which
// callers treat as absent; a tty with no type file is therefore kept.
QString readAttribute(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(256)).trimmed();
}

// "ttyUSB10" sorts after "ttyUSB9".
bool byKindAndNumber(const SerialPortEntry &a, const SerialPortEntry &b)
{
    // The lazy stem and trailing digits split "ttyUSB10" into "ttyUSB" and "10". A name with no
    // digits gets number 0. Stems compare as strings, so ttyACM < ttyS < ttyUSB.
    static const QRegularExpression split(QStringLiteral("^(.*?)(\\d*)$"));
    const auto ma = split.match(a.name);
    const auto mb = split.match(b.name);
    if (ma.captured(1) != mb.captured(1))
        return ma.captured(1) < mb.captured(1);
    return ma.captured(2).toLongLong() < mb.captured(2).toLongLong();
}

} // namespace

SerialPorts::SerialPorts(QString devRoot, QString sysRoot) : m_dev(std::move(devRoot)), m_sys(std::move(sysRoot))
{
}

QList<SerialPortEntry> SerialPorts::list() const
{
    // udev's stable names, by the node each points at.
    QHash<QString, QString> stable;
    const QDir byId(m_dev + QStringLiteral("/serial/by-id"));
    // Sorted by name, and an existing entry is never replaced, so when two links point at one node
    // the first by name wins.
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        // Only the file name of the target is kept, so a relative target such as "../../ttyUSB0"
        // matches the kernel name "ttyUSB0".
        const QString target = QFileInfo(link.symLinkTarget()).fileName();
        if (!target.isEmpty() && !stable.contains(target))
            stable.insert(target, link.absoluteFilePath());
    }

    QList<SerialPortEntry> ports;
    const QDir ttys(m_sys + QStringLiteral("/class/tty"));
    for (const QString &name : ttys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString node = ttys.filePath(name);
        // Consoles and ptys have no device behind them.
        if (!QFileInfo::exists(node + QStringLiteral("/device")))
            continue;
        // The serial core keeps a line for every possible 8250 port; type 0 has no UART.
        if (readAttribute(node + QStringLiteral("/type")) == QLatin1String("0"))
            continue;
        // A sysfs line whose node is missing under the dev root is left out.
        const QString device = m_dev + QLatin1Char('/') + name;
        if (!QFileInfo::exists(device))
            continue;
        ports.append({name, device, stable.value(name), description(name)});
    }
    std::sort(ports.begin(), ports.end(), byKindAndNumber);
    return ports;
}

QString SerialPorts::comDevice(int portNumber) const
{
    // COM n maps to index n-1, so COM1 tries ttyUSB0, then ttyACM0, then ttyS0.
    const QString k = QString::number(portNumber - 1);
    for (const char *stem : {"/ttyUSB", "/ttyACM", "/ttyS"}) {
        const QString path = m_dev + QLatin1String(stem) + k;
        if (QFileInfo::exists(path))
            return path;
    }
    // The fallback path need not exist.
    return m_dev + QStringLiteral("/ttyUSB") + k;
}

QByteArray SerialPorts::comPresence() const
{
    // Membership is by exact path, so a listed port counts only if comDevice() picks it for some
    // number. With both ttyUSB3 and ttyS3 present, COM4 names ttyUSB3 and ttyS3 gets no mark.
    QSet<QString> devices;
    for (const SerialPortEntry &p : list())
        devices.insert(p.device);
    // Byte n-1 holds COM n, as byte value 1 or 0.
    QByteArray map(255, '\0');
    for (int n = 1; n <= 255; ++n) {
        if (devices.contains(comDevice(n)))
            map[n - 1] = '\1';
    }
    return map;
}

QString SerialPorts::description(const QString &name) const
{
    // ttyUSB's device is below the USB interface, ttyACM's is the interface: the USB device
    // with its strings is one or two levels up.
    QString dir = QFileInfo(m_sys + QStringLiteral("/class/tty/") + name + QStringLiteral("/device")).canonicalFilePath();
    // Takes up to three steps from the canonical device directory, stopping at the first one that
    // has a product or a manufacturer.
    for (int up = 0; up < 3 && !dir.isEmpty(); ++up) {
        const QString product = readAttribute(dir + QStringLiteral("/product"));
        const QString maker = readAttribute(dir + QStringLiteral("/manufacturer"));
        if (!product.isEmpty() || !maker.isEmpty()) {
            // A maker already in the product is not doubled: maker "FTDI" with product "FTDI
            // FT232R" gives the product alone; an empty product gives the maker.
            if (maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive))
                return product;
            return product.isEmpty() ? maker : maker + QLatin1Char(' ') + product;
        }
        // At the filesystem root the parent is the directory itself, which ends the walk.
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            break;
        dir = parent;
    }
    return QString();
}

} // namespace kavrel
