#pragma once

// Fuzzers of parsers that read a file: each input is written to one scratch file first.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace kavrel::fuzz {

// A folder of this process's own in memory-backed /dev/shm where there is one.
inline QString scratchFolder()
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString f = base + QStringLiteral("/kavrel-fuzz-%1").arg(getpid());
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

inline QString writeScratch(const char *name, const uint8_t *data, size_t size)
{
    const QString path = scratchFolder() + u'/' + QLatin1String(name);
    QFile::remove(path + QStringLiteral(".bad"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kavrel::fuzz
