/*
 * Test transport whose public fields set what the program sees: serial mode, whether it is usable,
 * pending output and peer address. Packets sent while it is open are stored in sent and refused
 * while it is closed; take hands them over in one piece.
 */
#pragma once

#include "protocol/Transport.h"

#include <QList>

namespace kavrel::test {

// Records what the program sends; can be made unusable like a closed port.
class FakeTransport final : public Transport {
public:
    bool serial = true;
    bool open = true;
    qint64 queued = 0;
    QString address = QStringLiteral("192.168.0.1");
    QList<QByteArray> sent;
    int drops = 0;
    int reinits = 0;

    bool serialMode() const override { return serial; }
    bool usable() const override { return open; }
    bool send(const QByteArray &packet) override
    {
        if (!open)
            return false;
        sent << packet;
        return true;
    }
    qint64 pendingOutput() const override { return queued; }
    QString peerAddress() const override { return address; }
    // Drops and reinitialisations are only counted, so the open flag and the record stay as they
    // were.
    void dropConnection() override { ++drops; }
    void reinitialise() override { ++reinits; }

    // Everything sent since the last take, joined in order into one array; the record is then
    // emptied.
    QByteArray take()
    {
        QByteArray all;
        for (const QByteArray &p : sent)
            all += p;
        sent.clear();
        return all;
    }
};

} // namespace kavrel::test
