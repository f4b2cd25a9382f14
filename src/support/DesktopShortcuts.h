#pragma once

#include <QString>

namespace kavrel {

// The desktop's own keyboard shortcuts: a key the desktop itself turns into running a command,
// for desktops where a program may not hold a key for itself.
class DesktopShortcuts {
public:
    virtual ~DesktopShortcuts() = default;
    // True when this desktop's shortcut settings are there to be written.
    virtual bool available() const = 0;
    // Makes our one binding: F`functionKey` runs `command`, shown to the user as `name`. An
    // earlier binding of ours is updated in place, never doubled. False with a short reason
    // (such as the key already bound to one of the user's own shortcuts); then nothing changed.
    virtual bool bind(int functionKey, const QString &name, const QString &command, QString *why) = 0;
    // Removes our binding and only ours; harmless when there is none.
    virtual void unbind() = 0;
    // The function key of our binding as the desktop holds it now, 0 when there is none.
    virtual int boundKey() const = 0;
};

// True when the session's desktop is GNOME (XDG_CURRENT_DESKTOP lists it, e.g. "GNOME", "ubuntu:GNOME").
bool onGnomeDesktop();

} // namespace kavrel
