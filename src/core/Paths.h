#pragma once

#include <QFileDevice>
#include <QString>
#include <functional>

namespace kavrel {

inline constexpr char AppTitle[] = "Kavrel R72";

// The per-user folder that holds the settings, waypoints and map files, ending in "/":
// $KAVREL_HOME when set, else the platform's per-user application folder. Not created.
QString perUserFolder();

// The per-user folder holds the encoded pass phrase and the crew's messages, so it is its
// owner's alone (0700) and so is every file the program makes in it (0600).
inline constexpr QFileDevice::Permissions OwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `folder` (and any missing parent) or narrows an existing one to 0700. False with
// the reason when that cannot be done.
bool makeOwnerOnlyFolder(const QString &folder, QString *error);

// The permissions a file made at `path` gets: owner-only inside the per-user folder, the
// usual ones (less the umask) elsewhere, such as a history file the crew keeps in a shared place.
QFileDevice::Permissions newFilePermissions(const QString &path);

// Where save dialogs start: the Documents folder when there is one, else the home folder.
QString saveDialogFolder();

// Replaces each %NAME% whose environment value is not empty; other text stays as it is.
QString ExpandEnvironment(const QString &text);

// Where KAVREL_LOG asks event-log lines to be mirrored: "stderr", a file path, or nothing.
// Returns an empty function when there is nowhere to write.
std::function<void(const QString &)> logMirrorFor(const QString &spec);

} // namespace kavrel
