/*
 * Sets or clears a window's request for attention in both of the ways X offers, through the
 * program's shared connection. setXWindowAttention checks the connection and the window first. It
 * then rewrites the WM_HINTS flags word with the urgency bit changed, and sends a _NET_WM_STATE
 * client message to the root window. One flush sends both requests together; the property read,
 * the atom lookups and the geometry query are the only waits on the server.
 */
#include "WindowAttention.h"

#include "XDisplay.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace kavrel {

namespace {

// WM_HINTS: nine 32-bit fields, the first of them the flags.
constexpr int HintsLength = 9;
// Bit 8 of the WM_HINTS flags word, 256; the next three are EWMH's remove and add actions and its
// source indication for a normal application.
constexpr quint32 UrgencyHint = 1u << 8;
constexpr quint32 NetWmStateRemove = 0;
constexpr quint32 NetWmStateAdd = 1;
constexpr quint32 SourceApplication = 1;

// Reads the current hints first so the other eight fields survive; if the read fails or the
// property has another format, every field starts at zero. Example: a 6-field property (24 bytes)
// copies six fields, fields 6 to 8 stay zero, and all nine are written back.
void setUrgencyHint(xcb_connection_t *conn, xcb_window_t window, bool on)
{
    std::array<quint32, HintsLength> hints{};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, HintsLength), nullptr);
    if (reply && reply->format == 32) {
        // The value length is in bytes; dividing by 4 and capping at nine keeps memcpy inside the
        // array.
        const int n = qMin(xcb_get_property_value_length(reply) / 4, HintsLength);
        std::memcpy(hints.data(), xcb_get_property_value(reply), size_t(n) * 4);
    }
    // std::free accepts null, so the reply is freed on every path.
    std::free(reply);
    hints[0] = on ? (hints[0] | UrgencyHint) : (hints[0] & ~UrgencyHint);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, HintsLength,
                        hints.data());
}

void setDemandsAttention(XDisplay &display, xcb_window_t window, bool on)
{
    xcb_connection_t *conn = display.connection();
    const xcb_atom_t state = display.atom("_NET_WM_STATE");
    const xcb_atom_t attention = display.atom("_NET_WM_STATE_DEMANDS_ATTENTION");
    // If either atom could not be interned, only the urgency hint is set.
    if (state == XCB_ATOM_NONE || attention == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = on ? NetWmStateAdd : NetWmStateRemove;
    event.data.data32[1] = attention;
    event.data.data32[3] = SourceApplication;
    const QList<xcb_window_t> roots = display.roots();
    // The window manager keeps the state; the message goes to the root window it watches.
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    // The window's own root is preferred; the first screen's root is the fallback when the
    // geometry query fails.
    const xcb_window_t root = geometry ? geometry->root : (roots.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : roots.first());
    std::free(geometry);
    if (root == XCB_WINDOW_NONE)
        return;
    // The substructure masks deliver the message to the client that selects redirect on the root,
    // which is the window manager.
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

void setXWindowAttention(XDisplay &display, xcb_window_t window, bool on)
{
    xcb_connection_t *conn = display.connection();
    // A broken connection or no window makes the whole call do nothing.
    if (!conn || xcb_connection_has_error(conn) || window == XCB_WINDOW_NONE)
        return;
    setUrgencyHint(conn, window, on);
    setDemandsAttention(display, window, on);
    xcb_flush(conn);
}

} // namespace kavrel
