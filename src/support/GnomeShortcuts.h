#pragma once

#include "DesktopShortcuts.h"

#include <QString>

namespace kavrel {

// GNOME's custom keyboard shortcuts (the ones its Settings lists under "Custom Shortcuts"),
// kept in GSettings: the media-keys list of entry paths, and one relocatable entry per path
// with a name, a command and a binding. gnome-settings-daemon watches both and runs the
// command when the key is pressed, which works on Wayland where no program may grab a key.
// Our entry lives at a path of its own, so the user's entries are never touched.
class GnomeShortcuts final : public DesktopShortcuts {
public:
    // `id` names our entry's path; one id per binding the program keeps.
    explicit GnomeShortcuts(QString id = QStringLiteral("kavrel-r72-panic"));

    bool available() const override;
    bool bind(int functionKey, const QString &name, const QString &command, QString *why) override;
    void unbind() override;
    int boundKey() const override;

    // Where our entry lives, e.g. "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kavrel-r72-panic/".
    QString entryPath() const { return m_path; }

private:
    QString m_path;
};

} // namespace kavrel
