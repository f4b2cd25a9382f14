#include "CanberraSounds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStandardPaths>
#include <canberra.h>

namespace kavrel {

namespace {

// libcanberra and the codecs it pulls in are loaded by the sound thread on first use, so
// they cost nothing while the program starts.
struct CanberraApi {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_play_full) playFull = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;

    bool load()
    {
        QLibrary lib(QStringLiteral("canberra"), 0);
        if (!lib.load())
            return false;
        create = reinterpret_cast<decltype(create)>(lib.resolve("ca_context_create"));
        destroy = reinterpret_cast<decltype(destroy)>(lib.resolve("ca_context_destroy"));
        play = reinterpret_cast<decltype(play)>(lib.resolve("ca_context_play"));
        playFull = reinterpret_cast<decltype(playFull)>(lib.resolve("ca_context_play_full"));
        proplistCreate = reinterpret_cast<decltype(proplistCreate)>(lib.resolve("ca_proplist_create"));
        proplistDestroy = reinterpret_cast<decltype(proplistDestroy)>(lib.resolve("ca_proplist_destroy"));
        proplistSets = reinterpret_cast<decltype(proplistSets)>(lib.resolve("ca_proplist_sets"));
        return create && destroy && play && playFull && proplistCreate && proplistDestroy && proplistSets;
    }
};

// Without a sound card, canberra's ALSA back end prints "ALSA lib ..." lines on stderr when
// it plays. libasound is shared with canberra's back end, so a handler set here quiets
// it; without libasound there is nothing to quiet.
void discardAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

void quietAlsa()
{
    using Handler = void (*)(const char *file, int line, const char *function, int err, const char *fmt, ...);
    using SetHandler = int (*)(Handler);
    QLibrary lib(QStringLiteral("asound"), 2);
    if (!lib.load())
        return;
    if (const auto set = reinterpret_cast<SetHandler>(lib.resolve("snd_lib_error_set_handler")))
        set(&discardAlsaMessage);
}

} // namespace

class CanberraWorker : public QObject {
    Q_OBJECT
public:
    ~CanberraWorker() override
    {
        if (m_ctx)
            m_api.destroy(m_ctx);
    }

    std::atomic<bool> wavPlaying{false};

public slots:
    void playEvent(const QString &eventId)
    {
        if (!context())
            return;
        const QByteArray id = eventId.toUtf8();
        m_api.play(m_ctx, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    }

    void playFile(const QByteArray &wav)
    {
        if (!context() || wavPlaying.load())
            return;
        const QString path = fileFor(wav);
        if (path.isEmpty())
            return;
        ca_proplist *props = nullptr;
        if (m_api.proplistCreate(&props) != CA_SUCCESS)
            return;
        const QByteArray native = QFile::encodeName(path);
        m_api.proplistSets(props, CA_PROP_MEDIA_FILENAME, native.constData());
        m_api.proplistSets(props, CA_PROP_MEDIA_ROLE, "event");
        wavPlaying = true;
        if (m_api.playFull(m_ctx, 1, props, &CanberraWorker::finished, this) != CA_SUCCESS)
            wavPlaying = false;
        m_api.proplistDestroy(props);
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
        if (!m_ctx) {
            quietAlsa();
            if (!m_api.load() || m_api.create(&m_ctx) != CA_SUCCESS) {
                m_ctx = nullptr;
                m_failed = true;
            }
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

    CanberraApi m_api;
    ca_context *m_ctx = nullptr;
    bool m_failed = false;
};

CanberraSounds::CanberraSounds(QObject *parent)
    : QObject(parent), m_thread(new QThread), m_worker(new CanberraWorker)
{
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("sounds"));
    m_thread->start(QThread::LowPriority);
}

CanberraSounds::~CanberraSounds()
{
    m_thread->quit();
    // A sound server that hangs must not hang or abort the exit: a thread still busy after
    // two seconds is left to end with the process.
    if (m_thread->wait(2000))
        delete m_thread;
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
