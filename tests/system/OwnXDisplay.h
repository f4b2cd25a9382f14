#pragma once

// A test without windows of its own talks to a private X server over a connection of its
// own, read as Qt reads the program's: every event from the socket, and those a reply wait
// queued, before the event loop sleeps.
#include "XDisplay.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QString>
#include <cstdlib>

namespace kavrel::test {

class OwnXDisplay final : public XDisplay {
public:
    explicit OwnXDisplay(const QString &display) : m_conn(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_conn))
            return;
        auto *notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { read(true); });
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                         [this] { read(false); });
    }
    ~OwnXDisplay() override { xcb_disconnect(m_conn); }

    xcb_connection_t *connection() const override { return m_conn; }

private:
    void read(bool fromSocket)
    {
        while (xcb_generic_event_t *e = fromSocket ? xcb_poll_for_event(m_conn) : xcb_poll_for_queued_event(m_conn)) {
            emit serverEvent(e);
            std::free(e);
        }
        if (xcb_connection_has_error(m_conn) && !m_closed) {
            m_closed = true;
            emit closed();
        }
    }

    xcb_connection_t *m_conn;
    bool m_closed = false;
};

} // namespace kavrel::test
