#include "XcbGlobalKey.h"

#include "PortalShortcut.h"

#include <QGuiApplication>
#include <QSocketNotifier>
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

constexpr quint8 kBadAccess = 10;

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
           || (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

bool KeyRepeatFilter::press(quint8 keycode, quint32 time)
{
    const bool repeat = m_released && m_keycode == keycode && m_time == time;
    m_released = false;
    return !repeat;
}

void KeyRepeatFilter::release(quint8 keycode, quint32 time)
{
    m_released = true;
    m_keycode = keycode;
    m_time = time;
}

XcbGlobalKey::XcbGlobalKey(QObject *parent) : GlobalKey(parent) {}

XcbGlobalKey::XcbGlobalKey(const QDBusConnection &bus, QObject *parent) : GlobalKey(parent), m_bus(bus) {}

XcbGlobalKey::~XcbGlobalKey()
{
    release();
    disconnectDisplay();
}

bool XcbGlobalKey::connectDisplay()
{
    if (m_conn && !xcb_connection_has_error(m_conn))
        return true;
    disconnectDisplay();
    int screenNumber = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return false;
    }
    m_conn = conn;
    m_root = it.data->root;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbGlobalKey::readEvents);
    return true;
}

void XcbGlobalKey::disconnectDisplay()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_conn)
        xcb_disconnect(m_conn);
    m_conn = nullptr;
}

bool XcbGlobalKey::grab(int functionKey, QString *why)
{
    release();
    const QString name = QStringLiteral("F%1").arg(functionKey);
    if (functionKey < 1 || functionKey > 12) {
        *why = name + QStringLiteral(" is not a function key");
        return false;
    }
    if (onWayland())
        return grabPortal(name, why);
    if (!connectDisplay()) {
        *why = QStringLiteral("no X display");
        return false;
    }

    // Reading the keyboard map and checking the grabs are the only waits on the X server.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_conn);
    std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(
        symbols ? xcb_key_symbols_get_keycode(symbols, XK_F1 + functionKey - 1) : nullptr);
    xcb_key_symbols_free(symbols);
    if (!codes || *codes.get() == XCB_NO_SYMBOL) {
        *why = name + QStringLiteral(" is not on this keyboard");
        return false;
    }

    std::vector<std::pair<Held, xcb_void_cookie_t>> sent;
    for (const xcb_keycode_t *code = codes.get(); *code != XCB_NO_SYMBOL; ++code) {
        for (quint16 mods : kLockSets)
            sent.push_back({{*code, mods},
                            xcb_grab_key_checked(m_conn, 1, m_root, mods, *code, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC)});
    }
    int errorCode = 0;
    for (auto &[held, cookie] : sent) {
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(m_conn, cookie));
        if (!error)
            m_held.push_back(held);
        else if (!errorCode)
            errorCode = error->error_code;
    }
    // The checks may have queued events the notifier will never announce.
    QMetaObject::invokeMethod(this, &XcbGlobalKey::readEvents, Qt::QueuedConnection);
    if (errorCode) {
        release();
        *why = errorCode == kBadAccess
                   ? name + QStringLiteral(" is already taken by another program")
                   : QStringLiteral("the X server refused %1 (X error %2)").arg(name).arg(errorCode);
        return false;
    }
    return true;
}

bool XcbGlobalKey::grabPortal(const QString &name, QString *why)
{
    if (!m_portal) {
        if (!m_bus)
            m_bus = QDBusConnection::sessionBus();
        m_portal = new PortalShortcut(*m_bus, this);
        connect(m_portal, &PortalShortcut::activated, this, &GlobalKey::pressed);
        connect(m_portal, &PortalShortcut::refused, this, &GlobalKey::lost);
    }
    return m_portal->start(QStringLiteral("panic"), QStringLiteral("Activate Emergency"), name, why);
}

void XcbGlobalKey::release()
{
    if (m_portal)
        m_portal->stop();
    m_repeat.reset();
    if (m_held.empty())
        return;
    if (m_conn && !xcb_connection_has_error(m_conn)) {
        for (const Held &h : m_held)
            xcb_ungrab_key(m_conn, h.keycode, m_root, h.modifiers);
        xcb_flush(m_conn);
    }
    m_held.clear();
}

void XcbGlobalKey::readEvents()
{
    if (!m_conn)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
        const quint8 type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            continue;
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        const bool ours = std::any_of(m_held.begin(), m_held.end(),
                                      [key](const Held &h) { return h.keycode == key->detail; });
        if (!ours)
            continue;
        if (type == XCB_KEY_RELEASE)
            m_repeat.release(key->detail, key->time);
        else if (m_repeat.press(key->detail, key->time))
            emit pressed();
        if (!m_conn)
            return; // a receiver of pressed() may have closed the connection
    }
    if (xcb_connection_has_error(m_conn)) {
        const bool held = !m_held.empty();
        m_held.clear();
        disconnectDisplay();
        if (held)
            emit lost(QStringLiteral("the X display closed the connection"));
    }
}

} // namespace kavrel
