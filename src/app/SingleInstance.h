#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kavrel {

// One running copy per per-user folder. The first copy listens on a local socket; a second
// start finds it, asks it to come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy answered: it has been asked to come to the front.
    bool ActivatePrevInstance();
    // Becomes the running copy; false when the socket could not be made.
    bool listen();

signals:
    void activationRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace kavrel
