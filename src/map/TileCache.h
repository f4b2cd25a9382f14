#pragma once

#include "TilePack.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <deque>
#include <list>
#include <memory>

namespace kavrel {

// Decoded tiles of the open pack, bounded by bytes and dropped least recently used first.
// Reading and decoding run on a small thread pool, never on the caller's thread: a paint
// takes what is here and asks for the rest, and `tileReady` says when to paint again.
// Tiles the pack lacks and tiles that do not decode are remembered, so neither is asked for
// twice.
class TileCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 DefaultBudget = 96ll * 1024 * 1024;

    explicit TileCache(qint64 budgetBytes = DefaultBudget, QObject *parent = nullptr);
    ~TileCache() override;

    // Null shows no tiles. Drops everything of the previous pack.
    void setPack(std::shared_ptr<const TilePack> pack);
    const TilePack *pack() const { return m_pack.get(); }

    enum class State { Unknown, Ready, Absent, Bad };
    State state(TileKey key) const;
    // The decoded tile, marked as just used; null when not here.
    const QImage *find(TileKey key);
    // The tile resized to `side` pixels square, kept while it is drawn on every frame: a view
    // between zoom levels then pans with plain copies. Made on the pool, as a zoom change wants
    // every tile on the screen at a new size at once: null until it is there (`tileReady`
    // then says so), and meanwhile the caller draws the decoded tile as best it can.
    const QImage *scaled(TileKey key, int side);
    // After each frame: drops the resized tiles that frame did not draw, and has the pool
    // make the ones it asked for, forgetting those an earlier frame asked for in vain.
    void frameDone();
    // Replaces the requests still waiting with these, the first served first; tiles that
    // are here, known absent or bad, or being read already are left out. Returns how many
    // were queued.
    int request(const QList<TileKey> &keys);

    qint64 budget() const { return m_budget; }
    qint64 bytesUsed() const { return m_bytes; }
    int tileCount() const { return int(m_tiles.size()); }
    // Queued or being decoded.
    int pendingCount() const { return int(m_pending.size()); }
    // Resized tiles asked for and not yet delivered.
    int scalingCount() const { return int(m_scaling.size()); }

signals:
    // A requested tile is now here, or known to be absent or bad.
    void tileReady(kavrel::TileKey key);
    // A tile that does not decode; once per tile.
    void badTile(kavrel::TileKey key);
    void packChanged();

private:
    struct Entry {
        QImage image;
        std::list<TileKey>::iterator use;
    };
    void startWorkers();
    void work();
    void deliver(TileKey key, State state, const QImage &image, int generation);
    void deliverScaled(TileKey key, int side, const QImage &image, int generation);
    void remember(QSet<TileKey> &set, TileKey key);

    qint64 m_budget;
    qint64 m_bytes = 0;
    std::shared_ptr<const TilePack> m_pack;
    QHash<TileKey, Entry> m_tiles;
    std::list<TileKey> m_uses; // most recent first
    QSet<TileKey> m_absent;
    QSet<TileKey> m_bad;
    QSet<TileKey> m_pending;
    struct Scaled {
        QImage image;
        int side;
        quint64 frame;
    };
    QHash<TileKey, Scaled> m_scaled;
    quint64 m_frame = 0;
    struct ScaleJob {
        TileKey key;
        int side = 0;
        QImage original;
        friend bool operator==(const ScaleJob &a, const ScaleJob &b) { return a.key == b.key && a.side == b.side; }
        friend size_t qHash(const ScaleJob &j, size_t seed = 0) { return qHashMulti(seed, j.key, j.side); }
    };
    // Asked for by this frame; queued or being made (key and side only).
    QList<ScaleJob> m_scaleWanted;
    QSet<ScaleJob> m_scaling;

    // Shared with the workers.
    QMutex m_mutex;
    std::deque<TileKey> m_waiting;
    std::deque<ScaleJob> m_scaleWaiting;
    std::shared_ptr<const TilePack> m_workerPack;
    int m_generation = 0;
    int m_running = 0;

    QThreadPool m_pool;
};

} // namespace kavrel
