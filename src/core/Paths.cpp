/*
 * Finds and secures the per-user folder, and chooses permissions for files made in it or
 * elsewhere. It also picks where save dialogs open, expands %NAME% references, and builds the
 * KAVREL_LOG mirror. newFilePermissions compares against perUserFolder, and logMirrorFor opens its
 * file with those permissions, so a log inside the per-user folder is owner-only.
 */
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace kavrel {

QString perUserFolder()
{
    // An empty KAVREL_HOME counts as unset. A relative one is resolved against the working
    // directory.
    QString folder = qEnvironmentVariable("KAVREL_HOME");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                 + QLatin1Char('/') + QLatin1String(AppTitle);
    }
    // cleanPath removes any trailing slash, so one is added back to give the promised "/" ending.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool makeOwnerOnlyFolder(const QString &folder, QString *error)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    // `error` must not be null, since every failure writes through it.
    const auto failed = [error](int code) {
        *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    // Missing parents get the usual modes; only the folder itself is private.
    QDir().mkpath(QFileInfo(clean).absolutePath());
    // An existing folder is accepted here. The stat and mode checks below then decide whether it
    // is usable.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return failed(errno);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return failed(errno);
    // A plain file at the path is reported as "not a directory".
    if (!S_ISDIR(st.st_mode))
        return failed(ENOTDIR);
    // An older copy, or a wide umask, may have left it open to others.
    if ((st.st_mode & 07777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0)
        return failed(errno);
    return true;
}

QFileDevice::Permissions newFilePermissions(const QString &path)
{
    // Only files placed directly in the per-user folder are owner-only; a file in one of its
    // subfolders gets the wide set below.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(perUserFolder()))
        return OwnerOnlyFile;
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
           | QFileDevice::ReadOther | QFileDevice::WriteOther;
}

QString saveDialogFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A dialog given a folder that is not there would open in the working directory.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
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
        // An empty name, as in "%%", is never looked up and stays in the text.
        const QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
        if (!value.isEmpty()) {
            s.replace(open, close - open + 1, value);
            // Scanning resumes after the inserted value, so a value that itself holds %...% is not
            // expanded again. For example, "%HOME%/maps" becomes the home path followed by
            // "/maps".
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
    // The shared pointer lets every copy of the returned function write to one open file, which
    // closes when the last copy goes. Failing to open gives the same empty function as an empty
    // spec.
    auto file = std::make_shared<QFile>(spec);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, newFilePermissions(spec)))
        return {};
    return [file](const QString &line) {
        file->write(line.toUtf8() + '\n');
        // Flushing after each line puts every line in the file at once, rather than when the
        // buffer fills.
        file->flush();
    };
}

} // namespace kavrel
