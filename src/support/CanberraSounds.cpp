#include "CanberraSounds.h"
#include "RuntimeLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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
    decltype(&ca_strerror) strerror = nullptr;

    bool load(QString *why)
    {
        RuntimeLibrary lib({{"canberra", 0}});
        if (!lib.isLoaded()) {
            *why = lib.loadError();
            return false;
        }
        lib.resolveOptional(strerror, "ca_strerror");
        lib.resolve(create, "ca_context_create");
        lib.resolve(destroy, "ca_context_destroy");
        lib.resolve(play, "ca_context_play");
        lib.resolve(playFull, "ca_context_play_full");
        lib.resolve(proplistCreate, "ca_proplist_create");
        lib.resolve(proplistDestroy, "ca_proplist_destroy");
        lib.resolve(proplistSets, "ca_proplist_sets");
        if (lib.isComplete())
            return true;
        *why = QStringLiteral("libcanberra lacks a function it should have");
        return false;
    }
    QString text(int code) const
    {
        return strerror ? QString::fromUtf8(strerror(code)) : QStringLiteral("error %1").arg(code);
    }
};

// Without a sound card, canberra's ALSA back end prints "ALSA lib ..." lines on stderr when
// it plays. libasound is shared with canberra's back end, so a handler set here quiets
// it; without libasound there is nothing to quiet.
void discardAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

void quietAlsa()
{
    using Handler = void (*)(const char *file, int line, const char *function, int err, const char *fmt, ...);
    int (*setHandler)(Handler) = nullptr;
    RuntimeLibrary lib({{"asound", 2}});
    if (lib.resolve(setHandler, "snd_lib_error_set_handler"))
        setHandler(&discardAlsaMessage);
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

signals:
    // The message sound could not play, and why. From any thread.
    void wavFailed(const QString &reason);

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
        if (wavPlaying.load())
            return;
        if (!context()) {
            emit wavFailed(m_failReason);
            return;
        }
        QString why;
        const QString path = fileFor(wav, &why);
        if (path.isEmpty()) {
            emit wavFailed(why);
            return;
        }
        ca_proplist *props = nullptr;
        if (const int rc = m_api.proplistCreate(&props); rc != CA_SUCCESS) {
            emit wavFailed(m_api.text(rc));
            return;
        }
        const QByteArray native = QFile::encodeName(path);
        m_api.proplistSets(props, CA_PROP_MEDIA_FILENAME, native.constData());
        m_api.proplistSets(props, CA_PROP_MEDIA_ROLE, "event");
        m_playing = path;
        wavPlaying = true;
        if (const int rc = m_api.playFull(m_ctx, 1, props, &CanberraWorker::finished, this); rc != CA_SUCCESS) {
            wavPlaying = false;
            emit wavFailed(reasonFor(rc));
        }
        m_api.proplistDestroy(props);
    }

private:
    // Called by canberra's own thread when the sound has ended, or could not play.
    static void finished(ca_context *, uint32_t, int code, void *userdata)
    {
        auto *self = static_cast<CanberraWorker *>(userdata);
        if (code != CA_SUCCESS && code != CA_ERROR_CANCELED)
            emit self->wavFailed(self->reasonFor(code));
        self->wavPlaying = false;
    }

    // canberra says "not found" both for a missing file and for a missing output device (its
    // ALSA back end finds no card): with our file in place, it is the device that is missing.
    QString reasonFor(int code) const
    {
        if (code == CA_ERROR_NOTFOUND && QFileInfo(m_playing).isReadable())
            return QStringLiteral("No sound device");
        return m_api.text(code);
    }

    ca_context *context()
    {
        if (m_failed)
            return nullptr;
        if (!m_ctx) {
            quietAlsa();
            if (!m_api.load(&m_failReason)) {
                m_failed = true;
            } else if (const int rc = m_api.create(&m_ctx); rc != CA_SUCCESS) {
                m_failReason = m_api.text(rc);
                m_ctx = nullptr;
                m_failed = true;
            }
        }
        return m_ctx;
    }

    // canberra plays files, not memory: keep one copy per sound in the runtime folder.
    QString fileFor(const QByteArray &wav, QString *why)
    {
        const QByteArray hash = QCryptographicHash::hash(wav, QCryptographicHash::Sha1).toHex();
        if (const QString known = m_files.value(hash); !known.isEmpty() && QFile::exists(known))
            return known;
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty())
            dir = QDir::tempPath();
        const QString path = dir + QStringLiteral("/kavrel-") + QString::fromLatin1(hash.left(16))
                             + QStringLiteral(".wav");
        if (!QFile::exists(path)) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size()) {
                *why = path + QStringLiteral(": ") + f.errorString();
                return QString();
            }
        }
        m_files.insert(hash, path);
        return path;
    }

    CanberraApi m_api;
    ca_context *m_ctx = nullptr;
    bool m_failed = false;
    QString m_failReason;
    QHash<QByteArray, QString> m_files; // sound -> its file, looked up once
    QString m_playing;                  // the last sound's file; changed only while none plays
};

CanberraSounds::CanberraSounds(QObject *parent)
    : QObject(parent), m_thread(new QThread), m_worker(new CanberraWorker)
{
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("sounds"));
    connect(m_worker, &CanberraWorker::wavFailed, this, [this](const QString &reason) {
        if (m_wavFailed)
            m_wavFailed(reason);
    });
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

void CanberraSounds::playWav(const QByteArray &wav, FailureHandler failed)
{
    m_wavFailed = std::move(failed);
    if (m_worker->wavPlaying.load())
        return; // never cut a sound that plays
    QMetaObject::invokeMethod(m_worker, "playFile", Qt::QueuedConnection, Q_ARG(QByteArray, wav));
}

} // namespace kavrel

#include "CanberraSounds.moc"
