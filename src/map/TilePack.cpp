/*
 * Opens an MBTiles file read-only, checks that it has tiles and metadata tables and a drawable
 * format, and gathers its metadata into TilePackInfo, taking the zoom range from the tiles
 * themselves when the metadata leaves it out. Reading a tile goes through a connection each thread
 * keeps in a thread_local: a thread's first read of a pack opens it and prepares the one tile
 * query, and later reads rebind that query. Each pack gets an id from a shared atomic counter,
 * which names connections and tells a thread whether its connection belongs to the pack being
 * read. Reading threads call closeThreadConnection before they end, and a pack destroyed on a
 * thread that holds its connection closes that connection itself.
 */
#include "TilePack.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <cmath>

namespace kavrel {

namespace {

// Shared by pack ids and by the temporary connections of open, so no two connection names made
// here are equal; starting at 1 keeps 0 free to mean "no pack" in ThreadConnection.
std::atomic<quint64> nextPackId{1};

QSqlDatabase connectReadOnly(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A busy timeout of 0: a locked pack fails at once instead of freezing the caller.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
    // A failed open is not reported here: callers check isOpen and take lastError.
    db.open();
    return db;
}

// The inner scope ends the local handle before removeDatabase, so no QSqlDatabase still refers to
// the connection when it is removed.
void dropConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// SQLite's primary result code of a failed statement.
int sqliteCode(const QSqlError &e)
{
    // Extended result codes keep the primary code in the low byte, so 261 & 0xff gives 5, Busy.
    return e.nativeErrorCode().toInt() & 0xff;
}

QString failureReason(const QString &path, const QSqlError &e)
{
    // SQLite's primary codes for busy, locked and not-a-database.
    constexpr int Busy = 5, Locked = 6, NotADatabase = 26;
    const QString file = u'\'' + path + u'\'';
    switch (sqliteCode(e)) {
    case Busy:
    case Locked:
        return file + QStringLiteral(" is locked by another program");
    case NotADatabase:
        return file + QStringLiteral(" is not an MBTiles file");
    default:
        return file + QStringLiteral(" cannot be read: ") + e.text().trimmed();
    }
}

QString plainText(QString html)
{
    // Tags go first and entities after, with &amp; last, so "&amp;lt;" ends as "&lt;" rather than
    // "<"; simplified then collapses the whitespace the tags leave behind.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    html.remove(tags);
    html.replace(QLatin1String("&copy;"), QStringLiteral("\u00a9"));
    html.replace(QLatin1String("&nbsp;"), QStringLiteral(" "));
    html.replace(QLatin1String("&lt;"), QStringLiteral("<"));
    html.replace(QLatin1String("&gt;"), QStringLiteral(">"));
    html.replace(QLatin1String("&quot;"), QStringLiteral("\""));
    html.replace(QLatin1String("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

// The connection this thread keeps to one pack; replaced when the thread reads another
// pack, closed when the thread ends.
struct ThreadConnection {
    // 0 with an empty name means this thread holds no connection.
    quint64 packId = 0;
    QString name;
    // Held by pointer so the statement can be dropped before its connection is removed.
    std::unique_ptr<QSqlQuery> query;

    void close()
    {
        if (name.isEmpty())
            return;
        // No statement may still use the connection when dropConnection removes it.
        query.reset();
        dropConnection(name);
        name.clear();
        packId = 0;
    }
    // A thread's own exit may race the process's: nothing of Qt SQL may be touched then.
    // The reading threads close theirs first (closeThreadConnection).
    ~ThreadConnection() { (void)query.release(); }
};

// One per thread, made on the thread's first use.
thread_local ThreadConnection threadConnection;

} // namespace

void closeThreadConnection()
{
    threadConnection.close();
}

double tileLongitude(int x, int z)
{
    // E.g. x 1 at z 1 gives 0, the Greenwich meridian.
    return x / std::exp2(z) * 360.0 - 180.0;
}

double tileLatitude(int y, int z)
{
    // Inverse Web Mercator: y 0 gives the northern limit, about 85.05, and y = 2^(z-1) gives the
    // equator.
    const double n = M_PI - 2.0 * M_PI * y / std::exp2(z);
    return 180.0 / M_PI * std::atan(std::sinh(n));
}

TilePack::TilePack(QString path, TilePackInfo info) : m_path(std::move(path)), m_info(std::move(info)), m_id(nextPackId++)
{
}

TilePack::~TilePack()
{
    // Only this thread's connection can be closed here; other threads keep theirs to this id until
    // they read another pack or call closeThreadConnection.
    if (threadConnection.packId == m_id)
        threadConnection.close();
}

std::shared_ptr<TilePack> TilePack::open(const QString &path, QString *reason)
{
    const auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return std::shared_ptr<TilePack>();
    };
    const QString file = u'\'' + path + u'\'';
    const QFileInfo fi(path);
    if (!fi.exists())
        return fail(file + QStringLiteral(" not found"));
    if (!fi.isFile())
        return fail(file + QStringLiteral(" is not a file"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("Qt's SQLite driver is not installed"));

    // Drawn from the same counter as pack ids, so opens running on several threads never share a
    // name.
    const QString name = QStringLiteral("kavrel-tilepack-open-%1").arg(nextPackId++);
    TilePackInfo info;
    QString why;
    {
        QSqlDatabase db = connectReadOnly(name, path);
        QSqlQuery q(db);
        const auto run = [&](const QString &sql) {
            // Checking the open first makes a failed open report its own error, not a query's.
            if (!db.isOpen()) {
                why = failureReason(path, db.lastError());
                return false;
            }
            if (!q.exec(sql)) {
                why = failureReason(path, q.lastError());
                return false;
            }
            return true;
        };
        // Invoked at once so each check can return early and still reach dropConnection.
        [&] {
            if (!run(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")))
                return;
            QStringList tables;
            // Lower-cased, so a table named "Tiles" counts too.
            while (q.next())
                tables << q.value(0).toString().toLower();
            for (const char *needed : {"tiles", "metadata"})
                if (!tables.contains(QLatin1String(needed))) {
                    why = file + QStringLiteral(" has no %1 table").arg(QLatin1String(needed));
                    return;
                }
            if (!run(QStringLiteral("SELECT name, value FROM metadata")))
                return;
            QHash<QString, QString> meta;
            while (q.next())
                meta.insert(q.value(0).toString().trimmed().toLower(), q.value(1).toString().trimmed());
            info.name = meta.value(QStringLiteral("name"), fi.completeBaseName());
            info.format = meta.value(QStringLiteral("format")).toLower();
            // An empty format passes; a stated one that QImageReader cannot read refuses the pack.
            if (!info.format.isEmpty()
                && !QImageReader::supportedImageFormats().contains(info.format.toLatin1())) {
                why = file + QStringLiteral(" holds %1 tiles, which cannot be drawn").arg(info.format);
                return;
            }
            info.attribution = plainText(meta.value(QStringLiteral("attribution")));
            // Any scheme but "xyz", a missing one included, means TMS rows.
            info.xyzRows = meta.value(QStringLiteral("scheme")).compare(QLatin1String("xyz"), Qt::CaseInsensitive) == 0;
            const QStringList b = meta.value(QStringLiteral("bounds")).split(u',');
            if (b.size() == 4) {
                bool ok[4];
                const GeoBounds g{b[0].toDouble(&ok[0]), b[1].toDouble(&ok[1]), b[2].toDouble(&ok[2]),
                                  b[3].toDouble(&ok[3])};
                // Kept only when all four parse and both ranges run forward; otherwise the
                // world-wide defaults stand, so bounds such as "170,-10,-170,10" are ignored.
                if (ok[0] && ok[1] && ok[2] && ok[3] && g.west < g.east && g.south < g.north)
                    info.bounds = g;
            }
            bool minOk = false, maxOk = false;
            info.minZoom = meta.value(QStringLiteral("minzoom")).toInt(&minOk);
            info.maxZoom = meta.value(QStringLiteral("maxzoom")).toInt(&maxOk);
            if (!minOk || !maxOk) {
                // Older packs leave the range out; the tiles' index answers quickly.
                if (!run(QStringLiteral("SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles")))
                    return;
                // MIN and MAX over an empty table still give one row, of nulls, so the null check
                // is what finds an empty pack.
                if (!q.next() || q.value(0).isNull()) {
                    why = file + QStringLiteral(" holds no tiles");
                    return;
                }
                if (!minOk)
                    info.minZoom = q.value(0).toInt();
                if (!maxOk)
                    info.maxZoom = q.value(1).toInt();
            }
            info.minZoom = std::clamp(info.minZoom, 0, 30);
            // Max is clamped from min up, so min 5 with max 3 becomes 5 to 5.
            info.maxZoom = std::clamp(info.maxZoom, info.minZoom, 30);
        }();
    }
    dropConnection(name);
    if (!why.isEmpty())
        return fail(why);
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<TilePack>(new TilePack(path, std::move(info)));
}

TilePack::Read TilePack::read(TileKey key, QByteArray *bytes, QString *error) const
{
    ThreadConnection &c = threadConnection;
    const auto failed = [&](const QSqlError &e) {
        if (error)
            *error = failureReason(m_path, e);
        c.close(); // a fresh start next time: the lock may be gone by then
        return Read::Failed;
    };
    // A new connection whenever this thread last read another pack or none, or a failure closed
    // it.
    if (c.packId != m_id) {
        c.close();
        // Pack id and thread id together keep each thread's connection name its own.
        c.name = QStringLiteral("kavrel-tilepack-%1-%2").arg(m_id).arg(quintptr(QThread::currentThreadId()));
        c.packId = m_id;
        QSqlError openError;
        {
            QSqlDatabase db = connectReadOnly(c.name, m_path);
            if (db.isOpen())
                c.query = std::make_unique<QSqlQuery>(db);
            else
                openError = db.lastError();
        }
        if (!c.query)
            return failed(openError);
        c.query->setForwardOnly(true);
        if (!c.query->prepare(QStringLiteral(
                "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?")))
            return failed(c.query->lastError());
    }
    QSqlQuery &q = *c.query;
    q.bindValue(0, key.z);
    q.bindValue(1, key.x);
    // Stored TMS rows count from the south: at z 2, XYZ row 0 is row 3.
    q.bindValue(2, m_info.xyzRows ? key.y : (1 << key.z) - 1 - key.y);
    if (!q.exec())
        return failed(q.lastError());
    const bool found = q.next();
    if (found)
        *bytes = q.value(0).toByteArray();
    // Ends the statement, so no read lock is held between tiles.
    q.finish();
    return found ? Read::Found : Read::Absent;
}

bool TilePack::covers(TileKey key) const
{
    // The comparisons are strict, so a tile that only touches an edge of the bounds is not
    // covered.
    if (key.z < m_info.minZoom || key.z > m_info.maxZoom)
        return false;
    const GeoBounds &b = m_info.bounds;
    return tileLongitude(key.x, key.z) < b.east && tileLongitude(key.x + 1, key.z) > b.west
        && tileLatitude(key.y, key.z) > b.south && tileLatitude(key.y + 1, key.z) < b.north;
}

} // namespace kavrel
