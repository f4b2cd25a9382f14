#include "PrivateX.h"

#include <QStandardPaths>

namespace kavrel::test {

PrivateX::PrivateX(const QStringList &extraArguments)
{
    m_proc.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp")}
                                             + extraArguments);
    if (m_proc.waitForReadyRead(5000))
        display = QStringLiteral(":") + QString::fromLatin1(m_proc.readLine().trimmed());
}

PrivateX::~PrivateX()
{
    m_proc.terminate();
    if (!m_proc.waitForFinished(3000))
        m_proc.kill();
}

bool PrivateX::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

QString PrivateX::xdotool(const QStringList &arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(5000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

} // namespace kavrel::test
