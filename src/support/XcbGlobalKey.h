#pragma once

#include "GlobalKey.h"

#include <QDBusConnection>
#include <QPointer>
#include <QtGlobal>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace kavrel {

class PortalShortcut;
class XDisplay;

// A held key repeats. Without detectable auto-repeat X sends a release and a press that
// carry the same time stamp; with it (Qt asks for it on its connection) presses follow each
// other without a release. Either way only the first press is a new one. A press that comes
// long after the last one is new even when its release was never seen.
class KeyRepeatFilter {
public:
    static constexpr quint32 HeldGapMs = 2000;
    bool press(quint8 keycode, quint32 time);
    void release(quint8 keycode, quint32 time);
    void reset() { m_state = Idle; }

private:
    enum State { Idle, Down, Released };
    State m_state = Idle;
    quint8 m_keycode = 0;
    quint32 m_time = 0;
};

// The key is grabbed on the root windows through the program's X connection; its presses
// come back as that connection's events. On Wayland no program may grab keys, so the key is
// asked of the desktop portal instead.
class XcbGlobalKey final : public GlobalKey {
    Q_OBJECT
public:
    // `display` is null when the program has no X display.
    explicit XcbGlobalKey(XDisplay *display, QObject *parent = nullptr);
    // Asks the desktop portal on `bus` instead of the session bus.
    XcbGlobalKey(XDisplay *display, const QDBusConnection &bus, QObject *parent = nullptr);
    ~XcbGlobalKey() override;

    bool grab(int functionKey, QString *why) override;
    void release() override;

private:
    bool grabPortal(const QString &name, QString *why);
    void onEvent(const xcb_generic_event_t *event);
    void onClosed();

    struct Held {
        xcb_window_t root;
        quint8 keycode;
        quint16 modifiers;
    };

    QPointer<XDisplay> m_display;
    std::vector<Held> m_held;
    KeyRepeatFilter m_repeat;
    std::optional<QDBusConnection> m_bus;
    PortalShortcut *m_portal = nullptr;
};

} // namespace kavrel
