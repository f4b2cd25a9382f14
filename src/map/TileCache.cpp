#include "TileCache.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <optional>

namespace kavrel {

namespace {

// Tiles known absent or bad are few in a sane pack; past this the memory is given back.
constexpr int RememberedLimit = 1 << 16;

} // namespace

TileCache::TileCache(qint64 budgetBytes, QObject *parent) : QObject(parent), m_budget(budgetBytes)
{
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    // Threads live as long as the cache: each holds a connection it must close itself.
    m_pool.setExpiryTimeout(-1);
}

TileCache::~TileCache()
{
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.clear();
        m_scaleWaiting.clear();
        m_workerPack.reset();
        ++m_generation;
    }
    // Every reading thread closes its own connection while the program is whole: one task
    // per thread, each held until all have run, so no thread takes two. Queued behind the
    // reads still running, which end at once now. Not waitForDone() first: it ends the
    // threads, and a thread that ends with its connection open leaves it open for good.
    const int threads = m_pool.maxThreadCount();
    QSemaphore closed, release;
    for (int i = 0; i < threads; ++i)
        m_pool.start([&closed, &release] {
            closeThreadConnection();
            closed.release();
            release.acquire();
        });
    closed.acquire(threads);
    release.release(threads);
    m_pool.waitForDone();
}

void TileCache::setPack(std::shared_ptr<const TilePack> pack)
{
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.clear();
        m_scaleWaiting.clear();
        ++m_generation;
        m_workerPack = pack;
    }
    m_pack = std::move(pack);
    m_tiles.clear();
    m_uses.clear();
    m_bytes = 0;
    m_absent.clear();
    m_bad.clear();
    m_pending.clear();
    m_scaled.clear();
    m_scaleWanted.clear();
    m_scaling.clear();
    emit packChanged();
}

TileCache::State TileCache::state(TileKey key) const
{
    if (m_tiles.contains(key))
        return State::Ready;
    if (m_bad.contains(key))
        return State::Bad;
    if (m_absent.contains(key))
        return State::Absent;
    return State::Unknown;
}

const QImage *TileCache::find(TileKey key)
{
    const auto it = m_tiles.find(key);
    if (it == m_tiles.end())
        return nullptr;
    m_uses.splice(m_uses.begin(), m_uses, it->use);
    return &it->image;
}

const QImage *TileCache::scaled(TileKey key, int side)
{
    const QImage *original = find(key);
    if (!original || original->width() == side)
        return original;
    // Far larger is no copy to keep: the caller draws the part it shows.
    if (side <= 0 || side > 4 * std::max(original->width(), original->height()))
        return nullptr;
    const auto it = m_scaled.find(key);
    if (it != m_scaled.end() && it->side == side) {
        it->frame = m_frame;
        return &it->image;
    }
    m_scaleWanted.append({key, side, *original});
    return nullptr;
}

void TileCache::frameDone()
{
    m_scaled.removeIf([this](const auto &entry) { return entry.value().frame != m_frame; });
    ++m_frame;
    QList<ScaleJob> wanted;
    wanted.swap(m_scaleWanted);
    {
        QMutexLocker lock(&m_mutex);
        // What an earlier frame asked for and no worker took yet is no longer wanted.
        for (const ScaleJob &j : m_scaleWaiting)
            m_scaling.remove(j);
        m_scaleWaiting.clear();
        for (ScaleJob &j : wanted) {
            if (m_scaling.contains(j))
                continue;
            m_scaling.insert({j.key, j.side, {}});
            m_scaleWaiting.push_back(std::move(j));
        }
        if (m_scaleWaiting.empty())
            return;
    }
    startWorkers();
}

int TileCache::request(const QList<TileKey> &keys)
{
    if (!m_pack)
        return 0;
    int queued = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Requests from an earlier paint that no worker took yet are no longer wanted.
        for (const TileKey &k : m_waiting)
            m_pending.remove(k);
        m_waiting.clear();
        for (const TileKey &k : keys) {
            if (state(k) != State::Unknown || m_pending.contains(k))
                continue;
            m_pending.insert(k);
            m_waiting.push_back(k);
            ++queued;
        }
    }
    startWorkers();
    return queued;
}

void TileCache::startWorkers()
{
    QMutexLocker lock(&m_mutex);
    while (m_running < m_pool.maxThreadCount() && size_t(m_running) < m_waiting.size() + m_scaleWaiting.size()) {
        ++m_running;
        m_pool.start([this] { work(); });
    }
}

// On a pool thread: resizes and reads waiting tiles until none is left, resizing first: those
// are for the frame on the screen.
void TileCache::work()
{
    for (;;) {
        TileKey key;
        std::shared_ptr<const TilePack> pack;
        int generation;
        std::optional<ScaleJob> job;
        {
            QMutexLocker lock(&m_mutex);
            generation = m_generation;
            if (!m_scaleWaiting.empty()) {
                job = std::move(m_scaleWaiting.front());
                m_scaleWaiting.pop_front();
            } else if (m_waiting.empty() || !m_workerPack) {
                --m_running;
                return;
            } else {
                key = m_waiting.front();
                m_waiting.pop_front();
                pack = m_workerPack;
            }
        }
        if (job) {
            const QImage image = job->original.scaled(job->side, job->side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QMetaObject::invokeMethod(
                this, [this, key = job->key, side = job->side, image, generation] { deliverScaled(key, side, image, generation); },
                Qt::QueuedConnection);
            continue;
        }
        QByteArray bytes;
        State state = State::Absent;
        QImage image;
        switch (pack->read(key, &bytes)) {
        case TilePack::Read::Absent:
            break;
        case TilePack::Read::Failed:
            // Not remembered: the next paint asks again (another program's lock passes).
            state = State::Unknown;
            break;
        case TilePack::Read::Found:
            image = QImage::fromData(bytes);
            if (image.isNull()) {
                state = State::Bad;
            } else {
                state = State::Ready;
                // Drawn many times, converted once: the format the painter blits fastest.
                image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_RGB32);
            }
            break;
        }
        QMetaObject::invokeMethod(
            this, [this, key, state, image, generation] { deliver(key, state, image, generation); },
            Qt::QueuedConnection);
    }
}

void TileCache::deliver(TileKey key, State state, const QImage &image, int generation)
{
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation)
            return;
    }
    m_pending.remove(key);
    switch (state) {
    case State::Unknown:
        return;
    case State::Absent:
        remember(m_absent, key);
        break;
    case State::Bad:
        remember(m_bad, key);
        emit badTile(key);
        break;
    case State::Ready:
        m_uses.push_front(key);
        m_tiles.insert(key, {image, m_uses.begin()});
        m_bytes += image.sizeInBytes();
        // The newest tile stays even when it alone is over the budget.
        while (m_bytes > m_budget && m_uses.size() > 1) {
            const TileKey old = m_uses.back();
            m_uses.pop_back();
            m_bytes -= m_tiles.take(old).image.sizeInBytes();
        }
        break;
    }
    emit tileReady(key);
}

void TileCache::deliverScaled(TileKey key, int side, const QImage &image, int generation)
{
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation)
            return;
    }
    m_scaling.remove({key, side, {}});
    // Kept for the next frame, which asks for it again if it still wants this size.
    if (!m_tiles.contains(key))
        return;
    m_scaled.insert(key, {image, side, m_frame});
    emit tileReady(key);
}

void TileCache::remember(QSet<TileKey> &set, TileKey key)
{
    if (set.size() >= RememberedLimit)
        set.clear();
    set.insert(key);
}

} // namespace kavrel
