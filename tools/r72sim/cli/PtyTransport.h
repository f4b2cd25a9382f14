#pragma once

#include "cli/Transport.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace kavrel::sim {

// A pseudo-terminal standing in for the unit's serial port: the program opens the
// symlink as its port, the simulator keeps the master side. Output is dropped while no
// program has the port open, as bytes sent down an unopened serial line are lost.
class PtyTransport final : public Transport {
    Q_OBJECT
public:
    explicit PtyTransport(const QString &linkPath, QObject *parent = nullptr);
    ~PtyTransport() override;

    bool start(QString *error) override;
    void write(const QByteArray &bytes) override;

    static QList<QPair<QString, QString>> commandList();
    QList<QPair<QString, QString>> commands() const override { return commandList(); }
    std::optional<bool> execute(const QString &line, QString *reply) override;

private:
    bool plug(QString *error, bool again);
    void unplug();
    void onReadable();
    void onWritable();
    void checkReader();
    void attach();
    void detach();
    void resetSlave();
    bool removeLink();

    QString m_linkPath;
    QString m_slavePath;
    int m_master = -1;
    bool m_attached = false;
    bool m_dropNoticeShown = false;
    QByteArray m_pending;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    // A pty master has no event for "slave opened", so that is looked for now and then.
    QTimer m_readerCheck;
};

} // namespace kavrel::sim
