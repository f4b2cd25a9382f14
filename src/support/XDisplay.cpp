/*
 * Gives the rest of the program helpers on the X connection that Qt opened, and turns Qt's native
 * events into the serverEvent signal. QtXDisplay::find takes that connection from Qt's X11 native
 * interface. Its constructor installs a Filter on the application, so each xcb event is emitted
 * before Qt hands it to the windows. The destructor removes the filter again.
 */
#include "XDisplay.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace kavrel {

QList<xcb_window_t> XDisplay::roots() const
{
    QList<xcb_window_t> out;
    xcb_connection_t *conn = connection();
    if (!conn || xcb_connection_has_error(conn))
        return out;
    // One root per screen, in the order of the server's setup.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn)); it.rem; xcb_screen_next(&it))
        out << it.data->root;
    return out;
}

xcb_atom_t XDisplay::atom(const char *name) const
{
    xcb_connection_t *conn = connection();
    // only_if_exists is 0, so the server creates a missing atom; NONE comes back only when the
    // request fails.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Qt reads the connection; its native event filter hands us each event before the windows.
class QtXDisplay::Filter final : public QAbstractNativeEventFilter {
public:
    explicit Filter(QtXDisplay &display) : m_display(display) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type == "xcb_generic_event_t")
            emit m_display.serverEvent(static_cast<const xcb_generic_event_t *>(message));
        return false; // the windows see every event as before
    }

private:
    QtXDisplay &m_display;
};

std::unique_ptr<QtXDisplay> QtXDisplay::find(QObject *parent)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *conn = x11 ? x11->connection() : nullptr;
    if (!conn || xcb_connection_has_error(conn))
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<QtXDisplay>(new QtXDisplay(conn, parent));
}

QtXDisplay::QtXDisplay(xcb_connection_t *conn, QObject *parent)
    : XDisplay(parent), m_conn(conn), m_filter(std::make_unique<Filter>(*this))
{
    QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

QtXDisplay::~QtXDisplay()
{
    // The application may already be gone when this display is destroyed; then there is no filter
    // list to leave.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_filter.get());
}

} // namespace kavrel
