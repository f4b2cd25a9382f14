#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace kavrel::sim {

// One way of carrying the unit's byte stream to the program (TCP, or a pty standing in
// for the serial port).
class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the transport; false with a reason when it cannot.
    virtual bool start(QString *error) = 0;
    // One chunk, sent on its own so that chunked output travels in pieces.
    virtual void write(const QByteArray &bytes) = 0;

    // Console commands of this transport: "usage", "what it does" pairs for `help`.
    virtual QList<QPair<QString, QString>> commands() const { return {}; }
    // Runs a console command; nullopt when it is not one of this transport's.
    virtual std::optional<bool> execute(const QString &line, QString *reply)
    {
        Q_UNUSED(line);
        Q_UNUSED(reply);
        return std::nullopt;
    }

signals:
    void received(const QByteArray &bytes);
    void notice(const QString &line);
    // A line for standard output as it is, without the time stamp of notices.
    void report(const QString &line);
};

} // namespace kavrel::sim
