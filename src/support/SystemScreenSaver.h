#pragma once

#include "ScreenSaver.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct xcb_connection_t;
class QThread;

namespace kavrel {

class XDisplay;
class XDisplayWaker;

// Resets the X screen saver and turns a display blanked by DPMS back on. It waits on the X
// server, so the program calls it on a thread of its own. Empty when all went well,
// otherwise what the server refused.
QString wakeXDisplay(xcb_connection_t *conn);

// The desktop's screen saver over D-Bus, then the X server's own. The D-Bus calls are sent
// without waiting for their answers; the X requests go to a worker thread. `display` (the
// program's X connection, null without one) must outlive this object.
class SystemScreenSaver final : public QObject, public ScreenSaver {
public:
    SystemScreenSaver(std::function<void(const QString &)> report, XDisplay *display, QObject *parent = nullptr);
    // Asks the screen saver on `bus` instead of the session bus.
    SystemScreenSaver(std::function<void(const QString &)> report, XDisplay *display, const QDBusConnection &bus,
                      QObject *parent = nullptr);
    ~SystemScreenSaver() override;

    void CancelScreenSaver() override;

private:
    void callScreenSaver(const QString &method, const QVariantList &arguments);
    void fail(const QString &reason);

    std::function<void(const QString &)> m_report;
    std::optional<QDBusConnection> m_bus;
    XDisplay *m_display;
    QThread *m_thread = nullptr;
    XDisplayWaker *m_waker = nullptr;
};

} // namespace kavrel
