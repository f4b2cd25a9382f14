#pragma once

#include "GlobalKey.h"

#include <QDBusConnection>
#include <QtGlobal>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;

namespace kavrel {

class PortalShortcut;

// X repeats a held key as a release and a press that carry the same time stamp; only a
// press that does not follow its own key's release at the same instant is a new press.
class KeyRepeatFilter {
public:
    bool press(quint8 keycode, quint32 time);
    void release(quint8 keycode, quint32 time);
    void reset() { m_released = false; }

private:
    bool m_released = false;
    quint8 m_keycode = 0;
    quint32 m_time = 0;
};

// The key is grabbed on the X root window over a connection of our own, so Qt's connection
// and its event handling stay untouched. On Wayland no program may grab keys, so the key is
// asked of the desktop portal instead.
class XcbGlobalKey final : public GlobalKey {
    Q_OBJECT
public:
    explicit XcbGlobalKey(QObject *parent = nullptr);
    // Asks the desktop portal on `bus` instead of the session bus.
    explicit XcbGlobalKey(const QDBusConnection &bus, QObject *parent = nullptr);
    ~XcbGlobalKey() override;

    bool grab(int functionKey, QString *why) override;
    void release() override;

private:
    bool grabPortal(const QString &name, QString *why);
    bool connectDisplay();
    void disconnectDisplay();
    void readEvents();

    struct Held {
        quint8 keycode;
        quint16 modifiers;
    };

    xcb_connection_t *m_conn = nullptr;
    quint32 m_root = 0;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<Held> m_held;
    KeyRepeatFilter m_repeat;
    std::optional<QDBusConnection> m_bus;
    PortalShortcut *m_portal = nullptr;
};

} // namespace kavrel
