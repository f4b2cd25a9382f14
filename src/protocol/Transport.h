#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel {

// "The open transport": the serial port in serial mode, the TCP connection to the R72 in
// IP mode. Senders hand it one whole packet; when the link is not usable nothing is sent
// and nothing is queued, and the sender's own retries cover the loss.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool serialMode() const = 0;
    virtual bool usable() const = 0;
    // False when the packet was not handed to the link.
    virtual bool send(const QByteArray &packet) = 0;
    // Bytes still waiting to leave (the serial port's output queue; 0 elsewhere).
    virtual qint64 pendingOutput() const = 0;
    // The R72's IP address, for the log.
    virtual QString peerAddress() const = 0;
    // Contact lost: the TCP connection is closed (nothing in serial mode).
    virtual void dropConnection() = 0;
    // A minute of silence: open the link again.
    virtual void reinitialise() = 0;
};

} // namespace kavrel
