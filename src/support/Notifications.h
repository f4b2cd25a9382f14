#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

// One desktop notification as the crew will see it.
struct Notification {
    QString summary;
    QString body; // markup already escaped
    bool critical = false;
};

// The desktop's notification service. `activated` is the crew clicking a notification of ours.
class Notifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void notify(const Notification &n) = 0;

signals:
    void activated();
};

// org.freedesktop.Notifications on the session bus. Calls never wait for the service; a
// service that is missing or fails is told once per run through `report`.
class DBusNotifications final : public Notifications {
    Q_OBJECT
public:
    DBusNotifications(QDBusConnection bus, std::function<void(const QString &)> report, QObject *parent = nullptr);
    void notify(const Notification &n) override;

private slots:
    void actionInvoked(uint id, const QString &action);

private:
    void failed(const QString &why);

    QDBusConnection m_bus;
    std::function<void(const QString &)> m_report;
    bool m_failureReported = false;
    bool m_listening = false;
    QList<uint> m_ids;
};

} // namespace kavrel
