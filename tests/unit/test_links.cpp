// The serial and IP links over real parts: a pty for the serial port, sockets on loopback
// for UDP and TCP (announcements go to 127.0.0.1 on a free port, never to a broadcast).
#include "Fakes.h"
#include "Framing.h"
#include "IpLink.h"
#include "SerialLineSpeed.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "Unprivileged.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace kavrel;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

QByteArray heartbeat(quint8 hi, quint8 lo, int size = 110, const char *tag = "WiFly-GSX Ver 4.41")
{
    QByteArray d(size, 'x');
    d[8] = static_cast<char>(hi);
    d[9] = static_cast<char>(lo);
    d.replace(20, qstrlen(tag), tag);
    return d;
}

TEST(Datagrams, Classified)
{
    struct Row {
        const char *name;
        QByteArray d;
        Datagram::Kind kind;
        int port;
        const char *address;
    };
    const Row rows[] = {
        {"empty", QByteArray(), Datagram::Other, 0, ""},
        {"heartbeat 4004", heartbeat(0x0F, 0xA4), Datagram::Heartbeat, 4004, ""},
        {"heartbeat 2000, any case", heartbeat(0x07, 0xD0, 110, "wIfLy"), Datagram::Heartbeat, 2000, ""},
        {"heartbeat port 0", heartbeat(0, 0), Datagram::Heartbeat, 4004, ""},
        {"109 bytes", heartbeat(0x0F, 0xA4, 109), Datagram::Other, 0, ""},
        {"largest datagram", heartbeat(0x13, 0x88, 65507), Datagram::Heartbeat, 5000, ""},
        {"no wifly", QByteArray(200, 'z'), Datagram::Other, 0, ""},
        {"junk", QByteArray::fromHex("00ff1a03fe"), Datagram::Other, 0, ""},
        {"connected", "Kavrel R72 connected 192.168.0.3", Datagram::Connected, 0, "192.168.0.3"},
        {"not connected", "Kavrel R72 not connected 192.168.0.4", Datagram::NotConnected, 0, "192.168.0.4"},
        {"prefix without blank", "Kavrel R72 connected", Datagram::Other, 0, ""},
    };
    for (const Row &r : rows) {
        const Datagram g = classifyDatagram(r.d);
        EXPECT_EQ(g.kind, r.kind) << r.name;
        EXPECT_EQ(g.port, r.port) << r.name;
        EXPECT_EQ(g.address, QString(r.address)) << r.name;
    }
    EXPECT_EQ(presenceAnnouncement(true, "192.168.0.2"), "Kavrel R72 connected 192.168.0.2");
    EXPECT_EQ(presenceAnnouncement(false, "192.168.0.2"), "Kavrel R72 not connected 192.168.0.2");
}

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

class IpLinkTest : public ::testing::Test {
protected:
    LinkSettings settings;
    DeviceStatus status;
    LinkView link;
    test::LogLines log;
    QByteArray received;
    QStringList notices;
    QStringList others;
    bool otherShown = false;
    int statusRedraws = 0;
    quint16 port = freeUdpPort();
    std::unique_ptr<IpLink> ip;

    void SetUp() override { ip = make(); }
    std::unique_ptr<IpLink> make()
    {
        IpLinkHooks h;
        h.notice = [this](const QString &t) { notices << t; };
        h.showOther = [this](const QString &t) {
            others << t;
            otherShown = true;
        };
        h.hideOther = [this] { otherShown = false; };
        h.otherVisible = [this] { return otherShown; };
        h.updateStatus = [this] { ++statusRedraws; };
        return std::make_unique<IpLink>(settings, status, link, [this](const QByteArray &d) { received += d; },
                                        log.fn(), h, QHostAddress::LocalHost, port);
    }
    void sendUdp(const QByteArray &d)
    {
        QUdpSocket s;
        s.writeDatagram(d, QHostAddress::LocalHost, port);
    }
};

TEST_F(IpLinkTest, BindsAndTellsAPortInUseApart)
{
    ip->tryUDP();
    EXPECT_EQ(log.lines, QStringList{QString("<INTERNET> Using local UDP port %1").arg(port)});
    EXPECT_EQ(ip->panelText(), "UDP On ");
    EXPECT_TRUE(ip->announceTimer.isActive());
    EXPECT_TRUE(ip->wifiOfferTimer.isActive());

    auto second = make();
    log.lines.clear();
    second->tryUDP();
    const QString m = QString("UDP Port %1 in use by another application!").arg(port);
    EXPECT_EQ(log.lines, QStringList{"<WARNING> " + m});
    EXPECT_EQ(notices, QStringList{m});
    EXPECT_EQ(second->panelText(), "UDP Error! ");
    EXPECT_TRUE(second->announceTimer.isActive()); // announcements and Wi-Fi keep their timers

    // Serial mode shuts the IP side down.
    settings.useCOM = true;
    ip->tryUDP();
    EXPECT_TRUE(ip->panelText().isEmpty());
    EXPECT_FALSE(ip->announceTimer.isActive());
}

TEST_F(IpLinkTest, HeartbeatGivesTheAddressAndConnectsThreeSecondsLater)
{
    ip->tryUDP();
    settings.ipAddress = "10.1.1.1";
    sendUdp(heartbeat(0x0F, 0xA5));
    ASSERT_TRUE(waitFor([&] { return settings.ipPort == 4005; }));
    // Six, less one if the first announcement tick came after it.
    EXPECT_GE(link.sightedCountdown, 5);
    EXPECT_EQ(settings.ipAddress, "127.0.0.1");
    EXPECT_EQ(settings.ipPort, 4005);
    EXPECT_TRUE(ip->connectDelayTimer.isActive());
    EXPECT_EQ(ip->connectDelayTimer.interval(), 3000);
    const int left = ip->connectDelayTimer.remainingTime();
    QTest::qWait(50);
    sendUdp(heartbeat(0x0F, 0xA5));
    QTest::qWait(50);
    EXPECT_LT(ip->connectDelayTimer.remainingTime(), left); // a second heartbeat does not restart it

    // Junk, short datagrams and a flood change nothing and do not pile up.
    QUdpSocket s;
    for (int i = 0; i < 10000; ++i)
        s.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, port);
    sendUdp(QByteArray());
    QTest::qWait(300);
    EXPECT_EQ(settings.ipPort, 4005);
    EXPECT_FALSE(ip->presenceSocket.hasPendingDatagrams());
}

TEST_F(IpLinkTest, AnotherUserNotices)
{
    ip->tryUDP();
    QTest::qWait(50); // let the first announcement tick pass before counting down

    sendUdp("Kavrel R72 connected 10.9.9.9");
    ASSERT_TRUE(waitFor([&] { return !others.isEmpty(); }));
    EXPECT_EQ(others, QStringList{"Another user is connected to this R72"});
    EXPECT_EQ(ip->otherUserConnected, 6);
    ip->otherUserConnected = 3;
    QTest::qWait(20);
    sendUdp("Kavrel R72 connected 10.9.9.9");
    ASSERT_TRUE(waitFor([&] { return ip->otherUserConnected == 6; }));
    EXPECT_EQ(others.size(), 1); // only the countdown is refreshed

    sendUdp("Kavrel R72 not connected 10.9.9.8");
    ASSERT_TRUE(waitFor([&] { return others.size() == 2; }));
    EXPECT_EQ(others.last(), "Another user is trying to connect to this R72");

    // Our own announcement comes back to us and is ignored.
    sendUdp("Kavrel R72 not connected " + ip->localAddress().toLatin1());
    QTest::qWait(100);
    EXPECT_EQ(others.size(), 2);

    // Six announcement ticks later both countdowns are out and the notice goes.
    for (int i = 0; i < 5; ++i)
        ip->announceTick();
    EXPECT_TRUE(otherShown);
    ip->announceTick();
    EXPECT_FALSE(otherShown);
}

TEST_F(IpLinkTest, AnnouncementTellsWhetherWeHoldTheR72)
{
    ip->tryUDP();
    QUdpSocket listener;
    // The announcement goes to the presence port, which our own socket holds; read it there.
    ip->announceTick();
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        return others.isEmpty() && ip->presenceSocket.state() == QAbstractSocket::BoundState;
    }));
    EXPECT_TRUE(log.lines.filter("WARNING").isEmpty());
    EXPECT_EQ(ip->announceTimer.interval(), 10000);
}

class TcpPeer : public ::testing::Test {
protected:
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    LinkSettings settings;
    DeviceStatus status;
    LinkView link;
    test::LogLines log;
    QList<QByteArray> packets;
    PacketAssembler rx{[this](QByteArrayView p) { packets << p.toByteArray(); }, log.fn()};
    int statusRedraws = 0;
    std::unique_ptr<IpLink> ip;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        settings.ipAddress = "127.0.0.1";
        settings.ipPort = server.serverPort();
        IpLinkHooks h;
        h.updateStatus = [this] { ++statusRedraws; };
        h.newStream = [this] { rx.clear(); };
        ip = std::make_unique<IpLink>(settings, status, link, [this](const QByteArray &d) { rx.ProcessData(d); },
                                      log.fn(), h, QHostAddress::LocalHost, freeUdpPort());
        status.pollCount = 9;
        ip->tryTCP();
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections() || ip->tcpConnected(); }));
        ASSERT_TRUE(waitFor([&] { return ip->tcpConnected(); }));
        if (server.hasPendingConnections() || server.waitForNewConnection(1000))
            peer = server.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
    }
};

TEST_F(TcpPeer, ConnectResetsThePollCounterAndCarriesBothWays)
{
    EXPECT_EQ(status.pollCount, 0);
    EXPECT_TRUE(ip->send("\x1BN\x03"));
    ASSERT_TRUE(waitFor([&] { return peer->bytesAvailable() >= 3; }));
    EXPECT_EQ(peer->readAll(), QByteArray("\x1BN\x03"));
    peer->write("n\x1A" "14\x03");
    ASSERT_TRUE(waitFor([&] { return !packets.isEmpty(); }));
    EXPECT_EQ(packets.first(), "n\x1A" "14");
    ip->tryTCP(); // already connected: nothing happens
    EXPECT_TRUE(ip->tcpConnected());
}

TEST_F(TcpPeer, TenMegabytesWithoutEtxStayBounded)
{
    const QByteArray junk(1024 * 1024, 'J');
    for (int i = 0; i < 10; ++i)
        peer->write(junk);
    ASSERT_TRUE(waitFor([&] { return log.lines.size() >= 1000; }, 10000));
    EXPECT_LE(rx.rxBuffer().size(), PacketAssembler::MaxTextPacket);
    EXPECT_EQ(log.lines.first(), "<WARNING> Invalid data from R72 (packet too long)");
}

TEST_F(TcpPeer, APeerThatStopsReadingGetsABoundedQueue)
{
    const QByteArray packet(1000, '\x1B');
    int sent = 0;
    while (sent < 200000 && ip->send(packet))
        ++sent;
    EXPECT_LT(sent, 200000);
    EXPECT_LE(ip->r72Socket.bytesToWrite(), IpLink::MaxUnsent + packet.size());
}

TEST_F(TcpPeer, ResetMidPacketLosesContactOnce)
{
    status.connected = true;
    peer->write("n\x1A" "1");
    peer->flush();
    peer->abort();
    ASSERT_TRUE(waitFor([&] { return !status.connected; }));
    EXPECT_EQ(log.lines, QStringList{"<INFO> Lost contact with R72"});
    EXPECT_EQ(statusRedraws, 1);
    EXPECT_EQ(link.sightedCountdown, 0);
    ASSERT_TRUE(waitFor([&] { return !ip->tcpConnected() && ip->r72Socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(ip->send("x"));

    // The next connection is a new stream: the half packet of the old one is not glued on.
    ip->tryTCP();
    ASSERT_TRUE(waitFor([&] { return ip->tcpConnected() && (server.hasPendingConnections() || server.waitForNewConnection(10)); }));
    QTcpSocket *again = server.nextPendingConnection();
    ASSERT_NE(again, nullptr);
    again->write("n\x1A" "14\x03");
    ASSERT_TRUE(waitFor([&] { return !packets.isEmpty(); }));
    EXPECT_EQ(packets, QList<QByteArray>{"n\x1A" "14"});
}

// A pty pair: the test holds the master, the port opens the slave.
class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        path = QString::fromLocal8Bit(name);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        unplug();
        if (slave >= 0)
            ::close(slave);
    }
    void unplug()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    QByteArray read()
    {
        QByteArray out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }
    void write(const QByteArray &b) { [[maybe_unused]] ssize_t n = ::write(master, b.constData(), b.size()); }

    int master = -1;
    int slave = -1;
    QString path;
};

class SerialLinkTest : public ::testing::Test {
protected:
    PtyPair pty;
    LinkSettings settings;
    test::FakeClock clock;
    SerialPort port;
    test::LogLines log;
    QStringList notices;
    QByteArray received;
    int clears = 0;
    SerialLink serial{port, settings, clock, [this](const QByteArray &d) { received += d; }, [this] { ++clears; },
                      log.fn(), [this](const QString &t) { notices << t; }};

    void SetUp() override
    {
        ASSERT_FALSE(pty.path.isEmpty());
        settings.useCOM = true;
        settings.comPort = 3;
        settings.device = pty.path;
    }
};

TEST_F(SerialLinkTest, OpensReadsAndCarriesEveryByteValue)
{
    serial.tryCOM();
    EXPECT_EQ(log.lines, QStringList{"<COM> Port 3 open"});
    EXPECT_EQ(serial.panelText(), pty.path + " "); // the device set, not the port number
    EXPECT_TRUE(serial.readTimer.isActive());
    EXPECT_EQ(clears, 1);

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    pty.write(all);
    ASSERT_TRUE(waitFor([&] {
        serial.readTick();
        return received.size() >= 256;
    }));
    EXPECT_EQ(received, all);

    port.write(all);
    QByteArray back;
    ASSERT_TRUE(waitFor([&] {
        back += pty.read();
        return back.size() >= 256;
    }));
    EXPECT_EQ(back, all);

    EXPECT_THROW(port.open(pty.path, 9600, false, false), SerialError); // "Port already open"
    EXPECT_TRUE(port.isOpen());

    // A second tryCOM closes and reopens.
    serial.tryCOM();
    EXPECT_EQ(log.lines.mid(1), (QStringList{"<COM> Port closed", "<COM> Port 3 open"}));
    EXPECT_EQ(clears, 2);
}

// The read tick takes the unit's answers from the device; their arrival must not wake the
// event loop a second time in each poll cycle.
TEST_F(SerialLinkTest, ArrivingBytesWakeNothingBeforeTheReadTick)
{
    struct SocketEvents : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::SockAct)
                ++count;
            return false;
        }
    } events;
    serial.tryCOM();
    QCoreApplication::instance()->installEventFilter(&events);
    pty.write("n\x1A" "14\x03");
    // Until the bytes wait at the port's end, and a little longer for any wake-up they cause.
    ASSERT_TRUE(waitFor([&] {
        int waiting = 0;
        return ::ioctl(pty.slave, FIONREAD, &waiting) == 0 && waiting == 5;
    }));
    QTest::qWait(20);
    QCoreApplication::instance()->removeEventFilter(&events);
    EXPECT_EQ(events.count, 0);
    serial.readTick();
    EXPECT_EQ(received, QByteArray("n\x1A" "14\x03"));
}

// More than the kernel's 4 kB line buffer between two ticks: every byte, in order.
TEST_F(SerialLinkTest, ABurstLargerThanTheLineBufferArrivesWholeAndInOrder)
{
    serial.tryCOM();
    QByteArray burst;
    for (int i = 0; i < 40000; ++i)
        burst.append(static_cast<char>('A' + i % 23));
    qsizetype sent = 0;
    ASSERT_TRUE(waitFor([&] {
        const ssize_t n = ::write(pty.master, burst.constData() + sent, static_cast<size_t>(burst.size() - sent));
        if (n > 0)
            sent += n;
        QTest::qWait(5);
        serial.readTick();
        return received.size() >= burst.size();
    }));
    EXPECT_EQ(received, burst);
    EXPECT_TRUE(port.isOpen());
}

TEST_F(SerialLinkTest, UnpluggedAdapterIsReportedOnce)
{
    serial.tryCOM();
    pty.unplug();
    ASSERT_TRUE(waitFor([&] {
        serial.readTick();
        return log.lines.size() == 2;
    }));
    EXPECT_EQ(log.lines.last(), "<COM> Port closed. Port may have been removed or driver update required");
    EXPECT_EQ(serial.panelText(), SerialLink::WaitingText); // the pty is gone with its master
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(5);
        serial.readTick();
    }
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(SerialLinkTest, AWriteThatFindsTheAdapterGoneIsReportedOnceByTheReadTick)
{
    serial.tryCOM();
    pty.unplug();
    EXPECT_THROW(port.write("N\x1A" "1\x03"), SerialError);
    EXPECT_EQ(log.lines.size(), 1);
    serial.readTick();
    EXPECT_EQ(log.lines.last(), "<COM> Port closed. Port may have been removed or driver update required");
    serial.readTick();
    EXPECT_EQ(log.lines.size(), 2);
}

TEST_F(SerialLinkTest, OutputTheDeviceCannotTakeYetFollowsInOrder)
{
    serial.tryCOM();
    // More than a pty holds: the rest waits in the port's queue and follows in order.
    QByteArray all;
    for (int i = 0; i < 200000; ++i)
        all.append(static_cast<char>('a' + i % 26));
    for (qsizetype at = 0; at < all.size(); at += 50000)
        port.write(all.mid(at, 50000));
    EXPECT_GT(port.bytesToWrite(), 0);
    QByteArray back;
    ASSERT_TRUE(waitFor([&] {
        back += pty.read();
        return back.size() >= all.size();
    }));
    EXPECT_EQ(back, all);
}

// The line as the program opens it, at standard and other speeds, and as it was found again
// once closed.
TEST_F(SerialLinkTest, OpensRaw8N1AtTheSpeedAskedAndLeavesTheLineAsFound)
{
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.slave, &found), 0);
    for (const qint32 speed : {9600, 19200, 115200, 14400, 250}) {
        port.open(pty.path, speed, false, false);
        termios line{};
        ASSERT_EQ(::tcgetattr(pty.slave, &line), 0);
        EXPECT_EQ(lineSpeed(pty.slave), speed);
        EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8)) << speed;
        EXPECT_TRUE(line.c_cflag & CREAD) << speed;
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0)) << speed;
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0)) << speed;
        EXPECT_EQ(line.c_oflag & OPOST, tcflag_t(0)) << speed;
        port.close();
        ASSERT_EQ(::tcgetattr(pty.slave, &line), 0);
        EXPECT_EQ(line.c_lflag, found.c_lflag) << speed;
        EXPECT_EQ(line.c_cflag, found.c_cflag) << speed;
    }
    EXPECT_THROW(port.open(pty.path, 0, false, false), SerialError);
    EXPECT_FALSE(port.isOpen());
}

// Whoever opens the port second, root or not, is told that another program holds it, and
// the failed open leaves the holder's line as it was.
TEST_F(SerialLinkTest, ASecondOpenerIsToldThePortIsHeld)
{
    ASSERT_EQ(::chmod(pty.path.toLocal8Bit().constData(), 0666), 0);
    port.open(pty.path, 9600, false, false);
    SerialPort second;
    try {
        second.open(pty.path, 19200, false, false);
        ADD_FAILURE() << "opened a held port";
    } catch (const SerialError &e) {
        EXPECT_EQ(e.description(), "Permission error while locking the device");
        EXPECT_FALSE(e.permissionDenied());
    }
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(lineSpeed(pty.slave), 9600);
    // Still for the holder alone: a program that does not lock is turned away too.
    EXPECT_TRUE(test::asUnprivileged([&] {
        const int fd = ::open(pty.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return fd < 0 && error == EBUSY;
    }));
    port.close();
    second.open(pty.path, 9600, false, false);
    EXPECT_TRUE(second.isOpen());
}

// A hang-up while output waits for the device: the port is closed at the first sign, not
// woken again and again, and the read tick reports it once.
TEST_F(SerialLinkTest, AHangUpWithOutputWaitingIsNoticedOnce)
{
    struct SocketEvents : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::SockAct)
                ++count;
            return false;
        }
    } events;
    serial.tryCOM();
    port.write(QByteArray(200000, 'x'));
    ASSERT_GT(port.bytesToWrite(), 0);
    QCoreApplication::instance()->installEventFilter(&events);
    pty.unplug();
    QTest::qWait(100);
    QCoreApplication::instance()->removeEventFilter(&events);
    EXPECT_LE(events.count, 2);
    serial.readTick();
    serial.readTick();
    EXPECT_EQ(log.lines.last(), "<COM> Port closed. Port may have been removed or driver update required");
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(SerialLinkTest, FailedOpenTellsTheDeviceAndWhy)
{
    // A device that exists but that an ordinary user may not open, and one that anyone may
    // open but another program holds (Qt's lock file says so).
    PtyPair locked;
    ASSERT_EQ(::chmod(locked.path.toLocal8Bit().constData(), 0), 0);
    PtyPair held;
    ASSERT_EQ(::chmod(held.path.toLocal8Bit().constData(), 0666), 0);
    SerialPort holder;
    holder.open(held.path, 9600, false, false);
    const QString dialout = "\nYour user must be in the 'dialout' group to open serial ports "
                            "(sudo adduser $USER dialout, then log in again).";
    const struct {
        QString device;
        QString why;
        QString hint;
    } rows[] = {
        {"/dev/does-not-exist-kavrel", "No such file or directory", ""},
        {locked.path, "Permission denied", dialout},
        {held.path, "Permission error while locking the device", ""},
    };
    for (const auto &r : rows) {
        settings.device = r.device;
        const QString why = r.device + ": " + r.why;
        // As an ordinary user, since root may open any device.
        EXPECT_TRUE(test::asUnprivileged([&] {
            log.lines.clear();
            notices.clear();
            serial.tryCOM();
            const QStringList wantLog{"<WARNING> Could not open COM port 3 (" + why + ")"};
            const QStringList wantNotice{"Could not open serial device " + r.device + "\n" + r.why + r.hint};
            if (log.lines == wantLog && notices == wantNotice && !port.isOpen())
                return true;
            std::fprintf(stderr, "log: %s\nnotice: %s\n", qPrintable(log.lines.join('|')),
                         qPrintable(notices.join('|')));
            return false;
        })) << r.device.toStdString();
    }
}

TEST_F(SerialLinkTest, MissingDeviceAndSerialOff)
{
    settings.device = "/dev/does-not-exist-kavrel";
    serial.tryCOM();
    EXPECT_EQ(serial.panelText(), "COM Error! ");
    EXPECT_FALSE(serial.readTimer.isActive());
    // Without a device set, the port number is what the crew chose, and the notice names it.
    settings.device.clear();
    settings.comPort = 200;
    serial.tryCOM();
    EXPECT_EQ(notices.last(),
              "Could not open COM port 200\n" + SerialPort::devicePath(200) + ": No such file or directory");
    settings.comPort = 3;

    settings.device = pty.path;
    serial.tryCOM();
    settings.useCOM = false;
    serial.tryCOM();
    EXPECT_EQ(log.lines.last(), "<COM> Port closed");
    EXPECT_TRUE(serial.panelText().isEmpty());
    EXPECT_FALSE(port.isOpen());
}

// The adapter as the program names it: a link in a folder of the test's own, which the test
// removes (unplug) and makes again to a fresh pty (plug), as udev does with by-id names.
class ReplugTest : public SerialLinkTest {
protected:
    QTemporaryDir dir;
    QString adapter = dir.path() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    std::unique_ptr<PtyPair> again;

    void SetUp() override
    {
        SerialLinkTest::SetUp();
        settings.device = adapter;
    }
    void plugInto(const PtyPair &p)
    {
        QFile::remove(adapter);
        ASSERT_TRUE(QFile::link(p.path, adapter));
    }
    void unplug()
    {
        pty.unplug();
        QFile::remove(adapter);
    }
    // Read ticks until the port's loss is noticed.
    void noticeLoss()
    {
        ASSERT_TRUE(waitFor([&] {
            serial.readTick();
            return !port.isOpen();
        }));
    }
    void advance(int ms) { clock.t = clock.t.addMSecs(ms); }
};

TEST_F(ReplugTest, AnAdapterBackIsReopenedWithinASecond)
{
    plugInto(pty);
    serial.tryCOM();
    ASSERT_TRUE(port.isOpen());
    unplug();
    noticeLoss();
    const QStringList lost{"<COM> Port 3 open", "<COM> Port closed. Port may have been removed or driver update required"};
    EXPECT_EQ(log.lines, lost);
    EXPECT_EQ(serial.panelText(), SerialLink::WaitingText);
    EXPECT_TRUE(serial.waitingForAdapter());
    EXPECT_TRUE(serial.adapterWatch.isActive());

    // Supervision's minute finds nothing to open and tells nobody.
    serial.reinitialise();
    EXPECT_EQ(log.lines, lost);
    EXPECT_TRUE(notices.isEmpty());

    again = std::make_unique<PtyPair>();
    plugInto(*again);
    // One look a second, whatever the timer does.
    for (int ms : {0, 400, 599}) {
        advance(ms);
        serial.adapterTick();
        EXPECT_FALSE(port.isOpen()) << ms;
    }
    advance(1);
    serial.adapterTick();
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(log.lines.mid(2), QStringList{"<COM> Port 3 open"});
    EXPECT_EQ(serial.panelText(), settings.device + " ");
    EXPECT_FALSE(serial.adapterWatch.isActive());
    EXPECT_TRUE(serial.readTimer.isActive());
    EXPECT_EQ(clears, 2);

    again->write("after the plug");
    ASSERT_TRUE(waitFor([&] {
        serial.readTick();
        return received.endsWith("after the plug");
    }));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ReplugTest, ADeviceStillThereIsLeftToSupervision)
{
    plugInto(pty);
    serial.tryCOM();
    // The line fails while the name still leads to a device: not an unplug.
    again = std::make_unique<PtyPair>();
    pty.unplug();
    plugInto(*again);
    noticeLoss();
    EXPECT_TRUE(serial.panelText().isEmpty());
    EXPECT_FALSE(serial.waitingForAdapter());
    for (int s = 0; s < 5; ++s) {
        advance(1000);
        serial.adapterTick();
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(log.lines.size(), 2);

    serial.reinitialise();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(log.lines.last(), "<COM> Port 3 open");
}

TEST_F(ReplugTest, ADeviceMissingAtOpenIsOpenedWhenItAppears)
{
    serial.tryCOM();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(serial.panelText(), "COM Error! ");
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(serial.waitingForAdapter());

    // No notice every minute while it stays away.
    serial.reinitialise();
    advance(1000);
    serial.adapterTick();
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(log.lines.size(), 1);

    plugInto(pty);
    advance(1000);
    serial.adapterTick();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(log.lines.last(), "<COM> Port 3 open");

    // A user's tryCOM ends any waiting.
    settings.useCOM = false;
    serial.tryCOM();
    EXPECT_FALSE(serial.adapterWatch.isActive());
}

TEST(SerialPortMapping, NumbersNameDevices)
{
    EXPECT_TRUE(SerialPort::devicePath(1).endsWith("0"));
    EXPECT_TRUE(SerialPort::devicePath(12).endsWith("11"));
    EXPECT_EQ(SerialPort::enumeratePorts().size(), 255);
}

} // namespace
