#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace kavrel::sim {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal, so that the program leaves through
// its event loop and its destructors tidy up (the pty link above all).
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void caught(int signalNumber);

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kavrel::sim
