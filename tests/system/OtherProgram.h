#pragma once

// The test's own X client, for the tests that press real keys on a private X server.
#include <QList>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace kavrel::test {

// The test's own X client: a focused window that sees the keys nobody grabbed, and grabs of
// its own to play "another program".
class OtherProgram {
public:
    explicit OtherProgram(const QString &display)
    {
        conn = xcb_connect(display.toLatin1().constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        root = screen->root;
        window = xcb_generate_id(conn);
        const uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, values);
        xcb_map_window(conn, window);
        xcb_flush(conn);
        symbols = xcb_key_symbols_alloc(conn);
    }
    ~OtherProgram()
    {
        xcb_key_symbols_free(symbols);
        xcb_disconnect(conn);
    }

    xcb_keycode_t keycode(xcb_keysym_t sym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // Key presses this client has received since the last call, as key codes.
    QList<int> presses()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                m_presses << reinterpret_cast<xcb_key_press_event_t *>(e)->detail;
            std::free(e);
        }
        return m_presses;
    }
    bool waitForPress(xcb_keysym_t sym)
    {
        const int code = keycode(sym);
        return QTest::qWaitFor([&] { return presses().contains(code); }, 3000);
    }
    void forget() { presses(), m_presses.clear(); }

    bool grab(xcb_keysym_t sym)
    {
        xcb_generic_error_t *e = xcb_request_check(
            conn, xcb_grab_key_checked(conn, 1, root, 0, keycode(sym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(e);
        return !e;
    }

    quint16 modifiers()
    {
        auto *r = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
        const quint16 mask = r ? r->mask : 0;
        std::free(r);
        return mask;
    }

    xcb_connection_t *conn;
    xcb_window_t root;
    xcb_window_t window;

private:
    xcb_key_symbols_t *symbols;
    QList<int> m_presses;
};

} // namespace kavrel::test
