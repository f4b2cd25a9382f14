/*
 * Cancels a screen saver in two ways at once. Over D-Bus it calls SetActive(false) and
 * SimulateUserActivity on org.freedesktop.ScreenSaver without waiting for answers. On an X display
 * it resets the X screen saver and turns a sleeping DPMS monitor back on, from a worker thread
 * started at the first call. Failures from either side reach the report function as one "<ERROR>
 * CancelScreenSaver" line, and a screen-saver service that is absent is not reported.
 */
#include "SystemScreenSaver.h"

#include "DBusErrors.h"
#include "XDisplay.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

namespace kavrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// A screen saver that does not answer is told in the log, but not half a minute later.
constexpr int kCallTimeoutMs = 5000;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeDeleter>;

QString xError(const char *request, const xcb_generic_error_t *error)
{
    return QStringLiteral("%1: X error %2").arg(QLatin1String(request)).arg(error->error_code);
}

} // namespace

QString wakeXDisplay(xcb_connection_t *conn)
{
    xcb_generic_error_t *raw = nullptr;
    XReply<xcb_generic_error_t> error(
        xcb_request_check(conn, xcb_force_screen_saver_checked(conn, XCB_SCREEN_SAVER_RESET)));
    if (error)
        return xError("ForceScreenSaver", error.get());

    // Servers without DPMS, without a display that can sleep, or with DPMS switched off
    // have no power level to restore.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(conn, &xcb_dpms_id);
    if (!extension || !extension->present)
        return QString();
    // raw is reused for each reply; reset() frees the previous error before taking the new one.
    XReply<xcb_dpms_capable_reply_t> capable(xcb_dpms_capable_reply(conn, xcb_dpms_capable(conn), &raw));
    error.reset(raw);
    if (!capable)
        return error ? xError("DPMSCapable", error.get()) : QString();
    if (!capable->capable)
        return QString();
    XReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(conn, xcb_dpms_info(conn), &raw));
    error.reset(raw);
    if (!info)
        return error ? xError("DPMSInfo", error.get()) : QString();
    // A false state means DPMS is switched off on the server, so there is no power level to force.
    if (!info->state)
        return QString();
    error.reset(xcb_request_check(conn, xcb_dpms_force_level_checked(conn, XCB_DPMS_DPMS_MODE_ON)));
    return error ? xError("DPMSForceLevel", error.get()) : QString();
}

// Runs the X requests on a thread of its own, over the program's connection (xcb lets any
// thread send on it).
class XDisplayWaker : public QObject {
    Q_OBJECT
public:
    explicit XDisplayWaker(xcb_connection_t *conn) : m_conn(conn) {}

public slots:
    void wake()
    {
        // On a broken connection every request would fail, so nothing is sent and nothing is
        // reported.
        if (xcb_connection_has_error(m_conn))
            return;
        const QString why = wakeXDisplay(m_conn);
        if (!why.isEmpty())
            emit failed(why);
    }

signals:
    void failed(const QString &why);

private:
    xcb_connection_t *m_conn;
};

SystemScreenSaver::SystemScreenSaver(std::function<void(const QString &)> report, XDisplay *display, QObject *parent)
    : QObject(parent), m_report(std::move(report)), m_display(display)
{
}

SystemScreenSaver::SystemScreenSaver(std::function<void(const QString &)> report, XDisplay *display,
                                     const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_report(std::move(report)), m_bus(bus), m_display(display)
{
}

SystemScreenSaver::~SystemScreenSaver()
{
    if (!m_thread)
        return;
    m_thread->quit();
    // An X server that hangs must not hang the exit.
    if (m_thread->wait(2000))
        delete m_thread;
}

void SystemScreenSaver::CancelScreenSaver()
{
    // The session bus is looked up at the first call unless the constructor was given one.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (m_bus->isConnected()) {
        callScreenSaver(QStringLiteral("SetActive"), {false});
        callScreenSaver(QStringLiteral("SimulateUserActivity"), {});
    }

    if (!m_display)
        return; // no X display: nothing to wake
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("display wake"));
        m_waker = new XDisplayWaker(m_display->connection());
        m_waker->moveToThread(m_thread);
        // The waker lives on the worker thread and is deleted there once that thread's event loop
        // ends.
        connect(m_thread, &QThread::finished, m_waker, &QObject::deleteLater);
        // failed is emitted on the worker thread; across threads the connection is queued, so
        // fail() runs on this object's thread.
        connect(m_waker, &XDisplayWaker::failed, this, &SystemScreenSaver::fail);
        m_thread->start(QThread::LowPriority);
    }
    // Queued so that wake() runs on the worker thread and this call returns without waiting for
    // the X server.
    QMetaObject::invokeMethod(m_waker, &XDisplayWaker::wake, Qt::QueuedConnection);
}

void SystemScreenSaver::callScreenSaver(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusError error = w->error();
        // Errors for which serviceAbsent is true stay out of the log; others are reported by
        // message, or by name when the message is empty.
        if (w->isError() && !serviceAbsent(error))
            fail(error.message().isEmpty() ? error.name() : error.message());
    });
}

void SystemScreenSaver::fail(const QString &reason)
{
    if (m_report)
        m_report(QStringLiteral("<ERROR> CancelScreenSaver (") + reason + QLatin1Char(')'));
}

} // namespace kavrel

#include "SystemScreenSaver.moc"
