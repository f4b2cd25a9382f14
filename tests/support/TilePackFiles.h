/*
 * Helpers for writing MBTiles packs in tests. tileBytes() encodes one tile image. PackWriter opens
 * an SQLite file under its own connection, creates the schema and metadata, and begins a
 * transaction. add() then inserts tiles into that transaction, and close() (also run by the
 * destructor) commits and drops the connection. Tiles added after close() have no open statement
 * to run on.
 */
#pragma once

#include "TilePack.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace kavrel::test {

// Image file bytes of one tile: a solid colour, or four quadrants of `quadrants`
// (north-west, north-east, south-west, south-east).
inline QByteArray tileBytes(const QList<QColor> &quadrants, const char *format, int size = 256)
{
    QImage image(size, size, QImage::Format_RGB32);
    const int h = size / 2;
    // Quadrant i fills column i % 2 and row i / 2, so index 0 is north-west and 3 is south-east.
    // Missing colours fall back to the first one, so a one-colour list gives a solid tile.
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < h; ++x)
                image.setPixelColor((i % 2) * h + x, (i / 2) * h + y, quadrants.value(i, quadrants.first()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 applies only to lossy formats such as JPEG.
    image.save(&buffer, format, 95);
    return bytes;
}

// Writes an MBTiles file the way common tools do: metadata and tiles tables, the tiles'
// unique index, rows in the order the metadata's scheme says (TMS unless "xyz").
class PackWriter {
public:
    // The connection name comes from the object's address, so two writers alive at once do not
    // share a connection.
    PackWriter(const QString &path, const QMap<QString, QString> &metadata)
        : m_name(QStringLiteral("pack-writer-%1").arg(quintptr(this))),
          m_xyz(metadata.value(QStringLiteral("scheme")) == QLatin1String("xyz"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        exec(QStringLiteral("CREATE TABLE metadata (name TEXT, value TEXT)"));
        exec(QStringLiteral("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)"));
        // Because of this unique index, adding the same tile twice makes add() throw.
        exec(QStringLiteral("CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row)"));
        for (auto it = metadata.begin(); it != metadata.end(); ++it) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO metadata VALUES (?, ?)"));
            q.addBindValue(it.key());
            q.addBindValue(it.value());
            q.exec();
        }
        // All tile inserts run in this one transaction until close() commits it.
        exec(QStringLiteral("BEGIN"));
        m_insert = QSqlQuery(db);
        m_insert.prepare(QStringLiteral("INSERT INTO tiles VALUES (?, ?, ?, ?)"));
    }
    ~PackWriter() { close(); }

    // `key` in XYZ numbering.
    void add(TileKey key, const QByteArray &bytes)
    {
        m_insert.bindValue(0, key.z);
        m_insert.bindValue(1, key.x);
        // TMS counts rows from the south: at zoom 2, XYZ row 0 is stored as 3 - 0 = 3.
        m_insert.bindValue(2, m_xyz ? key.y : (1 << key.z) - 1 - key.y);
        m_insert.bindValue(3, bytes);
        if (!m_insert.exec())
            throw std::runtime_error(m_insert.lastError().text().toStdString());
    }

    // Clearing `m_name` at the end makes a second call, such as the destructor's after an explicit
    // close(), do nothing.
    void close()
    {
        if (m_name.isEmpty())
            return;
        // The prepared insert is dropped first, so no query still holds the connection when it is
        // removed.
        m_insert = QSqlQuery();
        exec(QStringLiteral("COMMIT"));
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    // Runs on the named connection without reopening it, and turns any SQL error into an
    // exception.
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
    }

    QString m_name;
    bool m_xyz;
    QSqlQuery m_insert;
};

} // namespace kavrel::test
