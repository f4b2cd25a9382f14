#pragma once

#include <QString>
#include <functional>

namespace kavrel {

inline constexpr char AppTitle[] = "Kavrel R72";

// The per-user folder that holds the settings, waypoints and map files, ending in "/":
// $KAVREL_HOME when set, else the platform's per-user application folder. Not created.
QString perUserFolder();

// Replaces each %NAME% whose environment value is not empty; other text stays as it is.
QString ExpandEnvironment(const QString &text);

// Where KAVREL_LOG asks event-log lines to be mirrored: "stderr", a file path, or nothing.
// Returns an empty function when there is nowhere to write.
std::function<void(const QString &)> logMirrorFor(const QString &spec);

} // namespace kavrel
