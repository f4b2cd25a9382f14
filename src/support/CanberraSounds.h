#pragma once

#include "Sounds.h"

#include <QObject>
#include <QThread>
#include <atomic>

namespace kavrel {

class CanberraWorker;

// The desktop's sound theme through libcanberra. Every request goes to a worker thread, so
// a slow or missing sound server never holds up the window.
class CanberraSounds final : public QObject, public Sounds {
    Q_OBJECT
public:
    explicit CanberraSounds(QObject *parent = nullptr);
    ~CanberraSounds() override;

    void beepInformation() override;
    void beepWarning() override;
    void playWav(const QByteArray &wav, FailureHandler failed) override;

private:
    QThread *m_thread;
    CanberraWorker *m_worker;
    FailureHandler m_wavFailed;
};

} // namespace kavrel
