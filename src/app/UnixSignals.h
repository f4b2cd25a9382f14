#pragma once

#include <QObject>

class QSocketNotifier;

namespace kavrel {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so the program can close
// as it does when the desktop session ends.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

signals:
    void terminateRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kavrel
