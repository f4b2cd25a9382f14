#include "CanberraSounds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <canberra.h>

namespace kavrel {

class CanberraWorker : public QObject {
    Q_OBJECT
public:
    ~CanberraWorker() override
    {
        if (m_ctx)
            ca_context_destroy(m_ctx);
    }

    std::atomic<bool> wavPlaying{false};

public slots:
    void playEvent(const QString &eventId)
    {
        if (!context())
            return;
        const QByteArray id = eventId.toUtf8();
        ca_context_play(m_ctx, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    }

    void playFile(const QByteArray &wav)
    {
        if (!context() || wavPlaying.load())
            return;
        const QString path = fileFor(wav);
        if (path.isEmpty())
            return;
        ca_proplist *props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS)
            return;
        const QByteArray native = QFile::encodeName(path);
        ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, native.constData());
        ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
        wavPlaying = true;
        if (ca_context_play_full(m_ctx, 1, props, &CanberraWorker::finished, this) != CA_SUCCESS)
            wavPlaying = false;
        ca_proplist_destroy(props);
    }

private:
    static void finished(ca_context *, uint32_t, int, void *userdata)
    {
        static_cast<CanberraWorker *>(userdata)->wavPlaying = false;
    }

    ca_context *context()
    {
        if (m_failed)
            return nullptr;
        if (!m_ctx && ca_context_create(&m_ctx) != CA_SUCCESS) {
            m_ctx = nullptr;
            m_failed = true;
        }
        return m_ctx;
    }

    // canberra plays files, not memory: keep one copy per sound in the runtime folder.
    QString fileFor(const QByteArray &wav)
    {
        const QByteArray hash = QCryptographicHash::hash(wav, QCryptographicHash::Sha1).toHex();
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty())
            dir = QDir::tempPath();
        const QString path = dir + QStringLiteral("/kavrel-") + QString::fromLatin1(hash.left(16))
                             + QStringLiteral(".wav");
        if (QFile::exists(path))
            return path;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
            return QString();
        return path;
    }

    ca_context *m_ctx = nullptr;
    bool m_failed = false;
};

CanberraSounds::CanberraSounds(QObject *parent)
    : QObject(parent), m_worker(new CanberraWorker)
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("sounds"));
    m_thread.start(QThread::LowPriority);
}

CanberraSounds::~CanberraSounds()
{
    m_thread.quit();
    m_thread.wait(2000);
}

void CanberraSounds::beepInformation()
{
    QMetaObject::invokeMethod(m_worker, "playEvent", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("dialog-information")));
}

void CanberraSounds::beepWarning()
{
    QMetaObject::invokeMethod(m_worker, "playEvent", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("dialog-warning")));
}

void CanberraSounds::playWav(const QByteArray &wav)
{
    if (m_worker->wavPlaying.load())
        return; // never cut a sound that plays
    QMetaObject::invokeMethod(m_worker, "playFile", Qt::QueuedConnection, Q_ARG(QByteArray, wav));
}

} // namespace kavrel

#include "CanberraSounds.moc"
