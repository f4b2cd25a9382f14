#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace kavrel {

// One running copy per per-user folder. The first copy listens on a local socket; a second
// start finds it, asks it to come to the front and ends. `kavrel --panic` asks it, on the same
// socket, for what the panic key does. Only the user's own processes are heard or believed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` from instanceSocketPath().
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy answered: it has been asked to come to the front.
    bool ActivatePrevInstance();
    // Becomes the running copy; false when the socket could not be made.
    bool listen();

    // Runs a panic request in the running copy: true when it was taken.
    void setPanicHandler(std::function<bool()> handler) { m_panic = std::move(handler); }

signals:
    void activationRequested();

private:
    void serve(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
    std::function<bool()> m_panic;
};

} // namespace kavrel
