#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <memory>
#include <optional>

namespace kavrel {

// A tile's place in XYZ numbering: row 0 at the north, 2^z columns and rows at zoom z.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;

    TileKey parent() const { return {z - 1, x >> 1, y >> 1}; }
    friend bool operator==(const TileKey &, const TileKey &) = default;
};

inline size_t qHash(const TileKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.z, k.x, k.y);
}

// Degrees, west and south negative.
struct GeoBounds {
    double west = -180;
    double south = -85.0511287798;
    double east = 180;
    double north = 85.0511287798;
};

// What a pack's metadata table says, with the gaps filled in.
struct TilePackInfo {
    QString name;
    // "png", "jpg", ... as stated; empty when the pack does not say (tiles are sniffed).
    QString format;
    int minZoom = 0;
    int maxZoom = 0;
    GeoBounds bounds;
    // Plain text: the metadata may hold HTML, which is stripped.
    QString attribution;
    // MBTiles numbers rows from the south (TMS); some tools write XYZ and say so.
    bool xyzRows = false;
};

// An MBTiles file (SQLite), opened read-only: the user's pack is never written, and a pack
// another program holds locked is refused at once rather than waited for, since the
// user-interface thread opens it. Tiles can be read from any thread: Qt SQL connections
// belong to the thread that made them, so each thread keeps its own.
// Closes the calling thread's connection to a pack, if it has one; each reading thread
// calls it before it ends.
void closeThreadConnection();

class TilePack {
public:
    // Null with `reason` (a few words, naming the file) when the file cannot serve tiles.
    static std::shared_ptr<TilePack> open(const QString &path, QString *reason);
    ~TilePack();
    TilePack(const TilePack &) = delete;
    TilePack &operator=(const TilePack &) = delete;

    const QString &path() const { return m_path; }
    const TilePackInfo &info() const { return m_info; }

    enum class Read { Found, Absent, Failed };
    // The stored bytes of one tile. Failed (with `error`) when the file could not be read
    // just now, e.g. while another program holds it locked; worth asking again later.
    Read read(TileKey key, QByteArray *bytes, QString *error = nullptr) const;

    // Inside the pack's zoom range and bounds: worth asking for.
    bool covers(TileKey key) const;

private:
    TilePack(QString path, TilePackInfo info);

    QString m_path;
    TilePackInfo m_info;
    quint64 m_id;
};

// Degrees of column x's west edge and of row y's north edge at zoom z (XYZ rows).
double tileLongitude(int x, int z);
double tileLatitude(int y, int z);

} // namespace kavrel
