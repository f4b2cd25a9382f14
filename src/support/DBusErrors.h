#pragma once

#include <QDBusError>
#include <QStringList>

namespace kavrel {

// A desktop without the service, or whose service lacks a method, has nothing to do for us:
// that is no error worth a line.
inline bool serviceAbsent(const QDBusError &error)
{
    static const QStringList absent = {
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
    };
    return absent.contains(error.name());
}

} // namespace kavrel
