#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kavrel::sim {

// One way of carrying the unit's byte stream to the program (TCP now; a pty later).
class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the transport; false with a reason when it cannot.
    virtual bool start(QString *error) = 0;
    // One chunk, sent on its own so that chunked output travels in pieces.
    virtual void write(const QByteArray &bytes) = 0;

signals:
    void received(const QByteArray &bytes);
    void notice(const QString &line);
};

} // namespace kavrel::sim
