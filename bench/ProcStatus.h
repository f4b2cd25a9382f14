#pragma once

#include <QFile>
#include <QString>

// One "kB" field of /proc/PID/status (VmRSS, VmHWM, ...); -1 when it cannot be read.
inline long procStatusKb(const QString &field, qint64 pid = 0)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = field.toLatin1() + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}
