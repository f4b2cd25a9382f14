#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusObjectPath;

namespace kavrel {

// One global shortcut through the desktop portal, for desktops (Wayland) where no program
// may grab keys itself. The portal answers through Response signals on request objects,
// some only after asking the user, so start() can only send the first request; a refusal
// comes later through refused().
class PortalShortcut : public QObject {
    Q_OBJECT
public:
    explicit PortalShortcut(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalShortcut() override;

    // Asks for shortcut `id` with `trigger` (such as "F7") as its preferred keys.
    bool start(const QString &id, const QString &description, const QString &trigger, QString *why);
    // Closes the session; later activations are ignored.
    void stop();

signals:
    void activated();
    // The desktop agreed to the shortcut.
    void bound();
    void refused(const QString &why);

private slots:
    void onSessionResponse(uint response, const QVariantMap &results);
    void onBindResponse(uint response, const QVariantMap &results);
    void onActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                     const QVariantMap &options);
    void onSessionClosed(const QVariantMap &details);

private:
    QString requestPath(const QString &token) const;
    void watchRequest(const QString &path, const char *slot);
    void unwatchRequest();
    void sendRequest(const QDBusMessage &call, const char *slot);
    void forgetSession(bool close);
    void fail(const QString &why);

    QDBusConnection m_bus;
    QString m_id;
    QString m_description;
    QString m_trigger;
    QString m_request;  // the request whose Response we wait for
    const char *m_requestSlot = nullptr;
    QString m_session;  // set once the portal has made the session
    quint64 m_generation = 0; // answers to an earlier start() are ignored
};

} // namespace kavrel
