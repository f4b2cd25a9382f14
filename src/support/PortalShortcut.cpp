/*
 * Asks the desktop portal for one global shortcut through two requests in turn. start() sends
 * CreateSession, and onSessionResponse() takes the session handle and sends BindShortcuts.
 * onBindResponse() then ends in bound() or refused(). Each request is answered by a Response
 * signal on its own request object, so watchRequest() subscribes to that object before the call
 * goes out, and sendRequest() moves the subscription if the portal's reply names another path. A
 * generation counter, raised by stop(), makes replies to an abandoned start() do nothing, and
 * fail() always passes through stop() before it emits refused().
 */
#include "PortalShortcut.h"

#include "DBusErrors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QRandomGenerator>

namespace kavrel::portal {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// One entry of BindShortcuts' a(sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const Shortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Shortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

// Tokens name our request and session objects; other programs must not guess them.
QString token()
{
    // Each call draws a new random number, so the request token and the session token of one
    // CreateSession differ.
    return QStringLiteral("kavrel%1").arg(QRandomGenerator::global()->generate());
}

} // namespace kavrel::portal

Q_DECLARE_METATYPE(kavrel::portal::Shortcut)

namespace kavrel {

using namespace portal;

namespace {
const QString kNoShortcuts = QStringLiteral("no global shortcuts on this desktop");
const char *const kSessionSlot = SLOT(onSessionResponse(uint, QVariantMap));
const char *const kBindSlot = SLOT(onBindResponse(uint, QVariantMap));
const char *const kActivatedSlot = SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap));
const char *const kClosedSlot = SLOT(onSessionClosed(QVariantMap));
} // namespace

PortalShortcut::PortalShortcut(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // Registering both types lets QVariant::fromValue(QList<Shortcut>) marshal as a(sa{sv}) in
    // BindShortcuts; without them that argument could not be built.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

PortalShortcut::~PortalShortcut()
{
    stop();
}

bool PortalShortcut::start(const QString &id, const QString &description, const QString &trigger, QString *why)
{
    // A second start() first ends the earlier attempt: its pending replies go stale and its
    // session, if any, is closed.
    stop();
    if (!m_bus.isConnected()) {
        *why = kNoShortcuts;
        return false;
    }
    m_id = id;
    m_description = description;
    m_trigger = trigger;
    const QString handle = token();
    // Listening before asking: the answer may come before the reply to the call.
    watchRequest(requestPath(handle), kSessionSlot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), handle}, {QStringLiteral("session_handle_token"), token()}};
    sendRequest(call, kSessionSlot);
    return true;
}

void PortalShortcut::stop()
{
    ++m_generation;
    unwatchRequest();
    forgetSession(true);
}

QString PortalShortcut::requestPath(const QString &token) const
{
    // The portal names request objects after the caller's unique bus name without its colon and
    // with dots as underscores: ":1.42" and token "kavrel7" give
    // /org/freedesktop/portal/desktop/request/1_42/kavrel7.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalShortcut::watchRequest(const QString &path, const char *slot)
{
    unwatchRequest();
    // Any sender: naming the portal would make Qt look its owner up and wait for the answer.
    m_bus.connect(QString(), path, kRequest, QStringLiteral("Response"), this, slot);
    m_request = path;
    m_requestSlot = slot;
}

void PortalShortcut::unwatchRequest()
{
    if (m_request.isEmpty())
        return;
    m_bus.disconnect(QString(), m_request, kRequest, QStringLiteral("Response"), this, m_requestSlot);
    m_request.clear();
}

void PortalShortcut::sendRequest(const QDBusMessage &call, const char *slot)
{
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Generation and expected path are captured now, since by the time the reply comes a new
    // start() or an early Response may have changed both.
    const quint64 generation = m_generation;
    const QString expected = m_request;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, expected, slot](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (generation != m_generation)
            return;
        if (w->isError()) {
            fail(serviceAbsent(w->error()) ? kNoShortcuts : w->error().message());
            return;
        }
        // Portals older than 0.9 choose their own request path.
        const QString path = QDBusReply<QDBusObjectPath>(*w).value().path();
        // The subscription moves only when the reply names another path and the Response for the
        // expected one has not arrived yet; once it has, unwatchRequest() has cleared m_request
        // and nothing is watched again.
        if (!path.isEmpty() && path != expected && m_request == expected)
            watchRequest(path, slot);
    });
}

void PortalShortcut::onSessionResponse(uint response, const QVariantMap &results)
{
    unwatchRequest();
    if (response != 0) {
        fail(QStringLiteral("the desktop refused a global shortcut"));
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is taken whether the portal sends it as an object path or as a string.
    m_session = handle.metaType() == QMetaType::fromType<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                            : handle.toString();
    if (m_session.isEmpty()) {
        fail(QStringLiteral("the desktop portal gave no session"));
        return;
    }
    // Activated is subscribed on the portal object, not on the session, so onActivated() filters
    // by session and id; Closed is subscribed on this session only.
    m_bus.connect(QString(), kPath, kShortcuts, QStringLiteral("Activated"), this, kActivatedSlot);
    m_bus.connect(QString(), m_session, kSession, QStringLiteral("Closed"), this, kClosedSlot);

    const QString handleToken = token();
    watchRequest(requestPath(handleToken), kBindSlot);
    const QList<Shortcut> shortcuts{{m_id,
                                     {{QStringLiteral("description"), m_description},
                                      {QStringLiteral("preferred_trigger"), m_trigger}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("BindShortcuts"));
    // Arguments follow BindShortcuts(o, a(sa{sv}), s, a{sv}): the session, the one shortcut, an
    // empty parent window and the options carrying the new handle token.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), handleToken}};
    sendRequest(call, kBindSlot);
}

void PortalShortcut::onBindResponse(uint response, const QVariantMap &)
{
    unwatchRequest();
    // Code 1 is a cancellation on the desktop and gets its own message; any other non-zero code
    // counts as a refusal.
    if (response == 1)
        fail(QStringLiteral("the global shortcut was cancelled on the desktop"));
    else if (response != 0)
        fail(QStringLiteral("the desktop refused a global shortcut"));
    else
        emit bound();
}

void PortalShortcut::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (!m_session.isEmpty() && session.path() == m_session && id == m_id)
        emit activated();
}

void PortalShortcut::onSessionClosed(const QVariantMap &)
{
    // The portal has closed the session already, so no Close is sent; fail() then finds m_session
    // empty and its stop() sends nothing either.
    forgetSession(false);
    fail(QStringLiteral("the desktop closed the global shortcut"));
}

void PortalShortcut::forgetSession(bool close)
{
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(QString(), kPath, kShortcuts, QStringLiteral("Activated"), this, kActivatedSlot);
    m_bus.disconnect(QString(), m_session, kSession, QStringLiteral("Closed"), this, kClosedSlot);
    if (close) // the answer does not matter, so nothing waits for it
        m_bus.send(QDBusMessage::createMethodCall(kService, m_session, kSession, QStringLiteral("Close")));
    m_session.clear();
}

void PortalShortcut::fail(const QString &why)
{
    // State is cleared before refused() goes out, so a handler sees a stopped object and may call
    // start() again.
    stop();
    emit refused(why);
}

} // namespace kavrel
