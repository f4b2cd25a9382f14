#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

namespace kavrel {

QString perUserFolder()
{
    QString folder = qEnvironmentVariable("KAVREL_HOME");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                 + QLatin1Char('/') + QLatin1String(AppTitle);
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ExpandEnvironment(const QString &text)
{
    QString s = text;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = s.indexOf(QLatin1Char('%'), from);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        const QString name = s.mid(open + 1, close - open - 1);
        const QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
        if (!value.isEmpty()) {
            s.replace(open, close - open + 1, value);
            from = open + value.size();
        } else {
            from = close + 1;
        }
    }
    return s;
}

std::function<void(const QString &)> logMirrorFor(const QString &spec)
{
    if (spec.isEmpty())
        return {};
    if (spec == QLatin1String("stderr")) {
        return [](const QString &line) {
            const QByteArray bytes = line.toUtf8() + '\n';
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
            std::fflush(stderr);
        };
    }
    auto file = std::make_shared<QFile>(spec);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return {};
    return [file](const QString &line) {
        file->write(line.toUtf8() + '\n');
        file->flush();
    };
}

} // namespace kavrel
