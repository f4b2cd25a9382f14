/*
 * Catches one function key wherever the focus is, and reports each fresh press as pressed(). On X,
 * grab() looks up the key's keycodes and grabs each one on every root under the four Caps Lock and
 * Num Lock combinations. It checks every grab and keeps the ones that took in m_held. onEvent
 * matches serverEvent key events against m_held and passes them through KeyRepeatFilter. On
 * Wayland the key is asked of a PortalShortcut made on first use; release() undoes either path and
 * runs before every new grab.
 */
#include "XcbGlobalKey.h"

#include "PortalShortcut.h"
#include "XDisplay.h"

#include <QGuiApplication>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace kavrel {

namespace {

// Num Lock is Mod2 on every keyboard map in use; Caps Lock is Lock.
constexpr quint16 kLockSets[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// X's BadAccess error code, which the server returns when another client already holds the grab.
constexpr quint8 kBadAccess = 10;

// Also under XWayland: an X grab there sees no key while a Wayland program is in front.
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

// A press repeats only when it is the same key, and either it is still Down within HeldGapMs or it
// follows a release with the same time stamp. Example: press at 1000, press at 1030 gives a gap of
// 30, a repeat; press at 4000 gives 3000, a new press. Release at 5000 then press at 5000 is a
// repeat; press at 5010 is new. The unsigned subtraction keeps the gap right across a timer wrap.
bool KeyRepeatFilter::press(quint8 keycode, quint32 time)
{
    const bool sameKey = m_state != Idle && m_keycode == keycode;
    const bool repeat = sameKey
                        && ((m_state == Down && time - m_time < HeldGapMs) || (m_state == Released && time == m_time));
    m_state = Down;
    m_keycode = keycode;
    m_time = time;
    return !repeat;
}

void KeyRepeatFilter::release(quint8 keycode, quint32 time)
{
    m_state = Released;
    m_keycode = keycode;
    m_time = time;
}

XcbGlobalKey::XcbGlobalKey(XDisplay *display, QObject *parent) : GlobalKey(parent), m_display(display)
{
    if (m_display) {
        connect(m_display, &XDisplay::serverEvent, this, &XcbGlobalKey::onEvent);
        connect(m_display, &XDisplay::closed, this, &XcbGlobalKey::onClosed);
    }
}

XcbGlobalKey::XcbGlobalKey(XDisplay *display, const QDBusConnection &bus, QObject *parent)
    : XcbGlobalKey(display, parent)
{
    // Set after the delegated constructor; grabPortal uses it only when it first builds the
    // portal.
    m_bus = bus;
}

XcbGlobalKey::~XcbGlobalKey()
{
    release();
}

bool XcbGlobalKey::grab(int functionKey, QString *why)
{
    // Releasing first means a failed grab leaves nothing held from the previous key.
    release();
    const QString name = QStringLiteral("F%1").arg(functionKey);
    if (functionKey < 1 || functionKey > 12) {
        *why = name + QStringLiteral(" is not a function key");
        return false;
    }
    if (onWayland())
        return grabPortal(name, why);
    xcb_connection_t *conn = m_display ? m_display->connection() : nullptr;
    if (!conn || xcb_connection_has_error(conn)) {
        *why = QStringLiteral("no X display");
        return false;
    }

    // Reading the keyboard map and checking the grabs are the only waits on the X server.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(conn);
    // The list comes from malloc and ends with XCB_NO_SYMBOL, so FreeDeleter frees it. F1 to F12
    // have consecutive keysyms: F5 is XK_F1 + 4.
    std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(
        symbols ? xcb_key_symbols_get_keycode(symbols, XK_F1 + functionKey - 1) : nullptr);
    xcb_key_symbols_free(symbols);
    if (!codes || *codes.get() == XCB_NO_SYMBOL) {
        *why = name + QStringLiteral(" is not on this keyboard");
        return false;
    }

    // Not owner_events: a press while one of our own windows has the focus is reported on
    // the root window too, and never reaches the focused widget as an ordinary key.
    std::vector<std::pair<Held, xcb_void_cookie_t>> sent;
    // Example: one screen and one keycode give 4 grabs; two screens and two keycodes give 16.
    for (const xcb_window_t root : m_display->roots()) {
        for (const xcb_keycode_t *code = codes.get(); *code != XCB_NO_SYMBOL; ++code) {
            for (quint16 mods : kLockSets)
                sent.push_back({{root, *code, mods},
                                xcb_grab_key_checked(conn, 0, root, mods, *code, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC)});
        }
    }
    // Every grab is sent before any is checked, so the checks wait on the server only once. Only
    // the first error code is kept.
    int errorCode = 0;
    for (auto &[held, cookie] : sent) {
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(conn, cookie));
        if (!error)
            m_held.push_back(held);
        else if (!errorCode)
            errorCode = error->error_code;
    }
    if (errorCode) {
        // A single failure undoes the grabs that did succeed: the key is held on every root and
        // lock set, or on none.
        release();
        *why = errorCode == kBadAccess
                   ? name + QStringLiteral(" is already taken by another program")
                   : QStringLiteral("the X server refused %1 (X error %2)").arg(name).arg(errorCode);
        return false;
    }
    emit held(QStringLiteral("the X server"));
    return true;
}

bool XcbGlobalKey::grabPortal(const QString &name, QString *why)
{
    // The portal is made once and reused, so its signals are connected only once.
    if (!m_portal) {
        if (!m_bus)
            m_bus = QDBusConnection::sessionBus();
        m_portal = new PortalShortcut(*m_bus, this);
        connect(m_portal, &PortalShortcut::activated, this, &GlobalKey::pressed);
        connect(m_portal, &PortalShortcut::refused, this, &GlobalKey::lost);
        connect(m_portal, &PortalShortcut::bound, this, [this] { emit held(QStringLiteral("the desktop portal")); });
    }
    return m_portal->start(QStringLiteral("panic"), QStringLiteral("Activate Emergency"), name, why);
}

void XcbGlobalKey::release()
{
    if (m_portal)
        m_portal->stop();
    // Cleared so the first press after a new grab cannot be taken for a repeat of an old one.
    m_repeat.reset();
    if (m_held.empty())
        return;
    xcb_connection_t *conn = m_display ? m_display->connection() : nullptr;
    // On a broken connection the grabs went with it, so only the list is cleared.
    if (conn && !xcb_connection_has_error(conn)) {
        for (const Held &h : m_held)
            xcb_ungrab_key(conn, h.keycode, h.root, h.modifiers);
        xcb_flush(conn);
    }
    m_held.clear();
}

void XcbGlobalKey::onEvent(const xcb_generic_event_t *event)
{
    // The high bit only marks events sent with SendEvent, so it is masked off before the type is
    // compared.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    const bool ours = std::any_of(m_held.begin(), m_held.end(), [key](const Held &h) {
        // A grab reports its events on the root it was made on; modifiers are not compared, since
        // all four lock sets belong to the same key.
        return h.keycode == key->detail && h.root == key->event;
    });
    if (!ours)
        return;
    if (type == XCB_KEY_RELEASE)
        m_repeat.release(key->detail, key->time);
    else if (m_repeat.press(key->detail, key->time))
        emit pressed();
}

void XcbGlobalKey::onClosed()
{
    const bool held = !m_held.empty();
    m_held.clear();
    // Lost is emitted only if a key was held on X.
    if (held)
        emit lost(QStringLiteral("the X display closed the connection"));
}

} // namespace kavrel
