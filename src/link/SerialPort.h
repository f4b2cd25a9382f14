#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <stdexcept>

struct termios;

namespace kavrel {

// A failure of the serial port, with the system's message text.
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const QString &description, bool permissionDenied = false)
        : std::runtime_error(description.toStdString()), m_description(description),
          m_permissionDenied(permissionDenied)
    {
    }
    const QString &description() const { return m_description; }
    // The user may not open the device (not in the 'dialout' group, as a rule).
    bool permissionDenied() const { return m_permissionDenied; }

private:
    QString m_description;
    bool m_permissionDenied;
};

// The one serial port, 8N1, binary, no handshake, DTR and RTS off. It alone holds
// the device's descriptor. Reads return at once with what is waiting; writes never block the
// window, and output the device has not taken within 2 seconds is given up. A port that hangs
// up (adapter unplugged) is closed at the first error and every later call raises
// SerialError until it is closed.
class SerialPort : public QObject {
    Q_OBJECT
public:
    static constexpr int WriteTimeoutMs = 2000;
    static constexpr int QueueSize = 2048;

    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    void open(const QString &device, qint32 baud, bool flow, bool dtr);
    void configure(qint32 baud, bool flow, bool dtr);
    void close();
    void purge();
    QByteArray read();
    qint32 write(const QByteArray &data);
    bool isOpen() const { return m_open; }
    qint16 bytesAvailable();
    qint16 bytesToWrite();

    // Which COM numbers 1-255 have a device: one character per number, 1 present, 0 not.
    static QByteArray enumeratePorts();
    // The device a COM number names: the first of /dev/ttyUSB(n-1), /dev/ttyACM(n-1),
    // /dev/ttyS(n-1) that exists, else the USB name.
    static QString devicePath(int portNumber);

private:
    void requireOpen() const;
    void lose(const QString &reason);
    // Closes the descriptor, leaving the line as it was found.
    void release();
    void dropOutput();
    // What the device holds for us; 0, with the port closed, when it has gone.
    qint64 deviceInQueue();
    // As much as the device takes now; a device found gone closes the port.
    qsizetype writeToDevice(const char *data, qsizetype size);
    void sendQueued();

    int m_fd = -1;
    bool m_open = false;
    QString m_lostReason;
    std::unique_ptr<termios> m_foundLine;
    // Output the device could not take at once, sent when it is writable.
    QByteArray m_output;
    QSocketNotifier m_writable{QSocketNotifier::Write};
    QElapsedTimer m_stalledSince;
};

} // namespace kavrel
