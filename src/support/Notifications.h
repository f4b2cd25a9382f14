#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kavrel {

// One desktop notification as the crew will see it.
struct Notification {
    QString summary;
    QString body; // markup already escaped
    bool critical = false;
    // Notifications with the same tag take each other's place on the screen; empty: each
    // one is shown on its own.
    QString tag;
};

// The desktop's notification service. `activated` is the crew clicking a notification of ours.
class Notifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void notify(const Notification &n) = 0;
    // Takes the notification shown under `tag` off the screen.
    virtual void withdraw(const QString &tag) = 0;

signals:
    void activated();
};

// org.freedesktop.Notifications on the session bus. Calls never wait for the service; a
// service that is missing or fails is told once per run through `report`. A tagged
// notification replaces the one shown before under its tag (replaces_id); while the service
// has not yet told the earlier one's id, the later request waits for it, so two of them are
// never on the screen at once.
class DBusNotifications final : public Notifications {
    Q_OBJECT
public:
    DBusNotifications(QDBusConnection bus, std::function<void(const QString &)> report, QObject *parent = nullptr);
    void notify(const Notification &n) override;
    void withdraw(const QString &tag) override;

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    // One tag's place on the screen.
    struct Place {
        uint id = 0; // 0: nothing of ours shown there
        bool asking = false;
        std::optional<Notification> next;
        bool closeNext = false;
    };

    bool ready();
    void send(const Notification &n, uint replaces);
    void answered(const QString &tag, std::optional<uint> id);
    void close(uint id);
    void failed(const QString &why);

    QHash<QString, Place> m_places;
    QDBusConnection m_bus;
    std::function<void(const QString &)> m_report;
    bool m_failureReported = false;
    bool m_listening = false;
    QList<uint> m_ids;
};

} // namespace kavrel
