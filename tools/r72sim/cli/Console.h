#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

namespace kavrel::sim {

// Reads command lines from standard input without blocking the event loop.
class Console final : public QObject {
    Q_OBJECT
public:
    explicit Console(QObject *parent = nullptr);

signals:
    void line(const QString &text);
    void closed();

private:
    void onReadable();

    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace kavrel::sim
