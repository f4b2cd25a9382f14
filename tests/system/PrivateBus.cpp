/*
 * Runs a private dbus-daemon from a config written into a temporary directory, and
 * python3-dbusmock processes that serve names on it. The constructor writes a session-type config
 * listening on a unix socket in that directory, starts the daemon and takes its address from the
 * first line it prints. Every later call reaches the bus through connection(), a named connection
 * to that address, and speaks to mocks through the org.freedesktop.DBus.Mock interface. The
 * destructor drops the connection, then stops each mock and finally the daemon, each by terminate
 * and, after 3 s, kill.
 */
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace kavrel::test {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

PrivateBus::PrivateBus()
{
    // QDBusConnection hands back an existing connection of the same name, so each instance needs
    // its own name to reach its own daemon.
    static int serial = 0;
    m_connectionName = QStringLiteral("private-bus-%1").arg(++serial);
    const QString config = m_dir.path() + QStringLiteral("/bus.conf");
    QFile f(config);
    // Without a config the daemon never starts and address stays empty.
    if (!f.open(QIODevice::WriteOnly))
        return;
    // The policy lets any client own any name, so mocks may claim whatever service a test needs.
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
            + QFile::encodeName(m_dir.path())
            + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n</busconfig>\n");
    f.close();
    // --nofork keeps the daemon as this QProcess's own child, so terminate reaches it;
    // --print-address=1 puts the address on its stdout.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--print-address=1"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile")});
    // Only the first line is read; nothing within 5 s leaves address empty.
    if (m_daemon.waitForReadyRead(5000))
        address = QString::fromLatin1(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    for (auto &mock : m_mocks) {
        mock->terminate();
        if (!mock->waitForFinished(3000))
            mock->kill();
    }
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
}

bool PrivateBus::available()
{
    // The interpreter is looked for at its fixed path, not on PATH, and must import dbusmock.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || !QFile::exists(kPython))
        return false;
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection::connectToBus(address, m_connectionName);
}

bool PrivateBus::startMock(const QString &service, const QString &path, const QString &interface)
{
    return start({QStringLiteral("--session"), service, path, interface}, service);
}

bool PrivateBus::startTemplate(const QString &templateName, const QString &service, const QString &parameters)
{
    QStringList arguments{QStringLiteral("--session"), QStringLiteral("-t"), templateName};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("-p") << parameters;
    return start(arguments, service);
}

// The mock is kept in m_mocks whatever happens next, so the destructor ends it even when this
// returns false. Waiting stops early when the process exits; the final check then fails, since its
// name was never registered.
bool PrivateBus::start(const QStringList &arguments, const QString &service)
{
    auto mock = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // --session in the arguments makes dbusmock use this variable, which points it at the private
    // daemon.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    mock->setProcessEnvironment(env);
    // The mock's error output appears in the test's own stderr.
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->start(kPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    QProcess *running = mock.get();
    m_mocks.push_back(std::move(mock));
    const QDBusConnection bus = connection();
    // An error reply reads as not registered.
    const auto registered = [&] { return bus.interface()->isServiceRegistered(service).value(); };
    return QTest::qWaitFor([&] { return running->state() == QProcess::NotRunning || registered(); }, 5000)
           && registered();
}

bool PrivateBus::addMethod(const QString &service, const QString &path, const QString &interface,
                           const QString &name, const QString &inSignature, const QString &outSignature,
                           const QString &code)
{
    // The call goes to the mock's own control interface; `interface` is where the new method
    // appears.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kMockInterface, QStringLiteral("AddMethod"));
    call.setArguments({interface, name, inSignature, outSignature, code});
    // False on an error reply or a call that gets no answer.
    return connection().call(call).type() == QDBusMessage::ReplyMessage;
}

QStringList PrivateBus::calls(const QString &service, const QString &path)
{
    const QDBusMessage reply =
        connection().call(QDBusMessage::createMethodCall(service, path, kMockInterface, QStringLiteral("GetCalls")));
    QStringList out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    // Each element is a (time, method, arguments) structure; the time is dropped. A call
    // Notify("a", 5) becomes "Notify(a, 5)". Arguments are shown by QVariant::toString.
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        qulonglong time = 0;
        QString method;
        QVariantList arguments;
        arg.beginStructure();
        arg >> time >> method >> arguments;
        arg.endStructure();
        QStringList shown;
        for (const QVariant &v : arguments)
            shown << v.toString();
        out << method + QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    arg.endArray();
    return out;
}

} // namespace kavrel::test
