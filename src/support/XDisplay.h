#pragma once

#include <QList>
#include <QObject>
#include <memory>
#include <xcb/xcb.h>

namespace kavrel {

// The program's connection to the X server, for the parts that talk to it besides the
// windows: the panic key, the display wake and the window's urgency. They all use the one
// connection Qt opened for the windows (on the display that -display or $DISPLAY named),
// and never open one of their own.
class XDisplay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual xcb_connection_t *connection() const = 0;
    // The root window of every screen of the display.
    QList<xcb_window_t> roots() const;
    xcb_atom_t atom(const char *name) const;

signals:
    // An event from the server, on the user-interface thread; the windows' events pass here too.
    void serverEvent(const xcb_generic_event_t *event);
    // The server closed the connection.
    void closed();
};

// The connection Qt opened for its windows.
class QtXDisplay final : public XDisplay {
    Q_OBJECT
public:
    // Nothing when the program's windows are not on X (offscreen, Wayland).
    static std::unique_ptr<QtXDisplay> find(QObject *parent = nullptr);
    ~QtXDisplay() override;
    xcb_connection_t *connection() const override { return m_conn; }

private:
    class Filter;
    QtXDisplay(xcb_connection_t *conn, QObject *parent);

    xcb_connection_t *m_conn;
    std::unique_ptr<Filter> m_filter;
};

} // namespace kavrel
