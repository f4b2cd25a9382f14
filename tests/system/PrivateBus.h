#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace kavrel::test {

// A private D-Bus daemon for one test, with python3-dbusmock services on it. Nothing from
// the machine's own buses or service files reaches it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    static bool available(); // dbus-daemon and Debian's python3 with dbusmock are installed
    QString address;         // empty when the daemon did not start
    QDBusConnection connection() const;

    // Starts a mock object and waits until its name is on the bus.
    bool startMock(const QString &service, const QString &path, const QString &interface);
    // Starts a dbusmock template (a name from dbusmock or a .py file) with JSON parameters.
    bool startTemplate(const QString &templateName, const QString &service, const QString &parameters = {});
    // Adds a method to the mock object at `path`; `code` is the Python the mock runs.
    bool addMethod(const QString &service, const QString &path, const QString &interface, const QString &name,
                   const QString &inSignature, const QString &outSignature, const QString &code);
    // The calls the mock at `path` has had, each as "Method(arg, arg)".
    QStringList calls(const QString &service, const QString &path);

private:
    bool start(const QStringList &arguments, const QString &service);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
    QString m_connectionName;
};

} // namespace kavrel::test
