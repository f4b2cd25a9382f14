// gio first: its headers use the names `signals` and `slots` that Qt defines as macros.
#include <gio/gio.h>

#include "GnomeShortcuts.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace kavrel {

namespace {

// The list schema's one key used here holds every custom shortcut's entry path as an array of
// strings.
const char *const kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char *const kListKey = "custom-keybindings";
const char *const kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Every entry needs these three string keys: Schemas::load checks each one's type, entryWritable
// checks each can be written, and unbind resets each.
const char *const kEntryKeys[] = {"name", "command", "binding"};
// Our entry path is this folder plus the id and a slash, so the default id gives
// ".../custom-keybindings/kavrel-r72-panic/".
const QString kEntriesFolder = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// Deleters for unique_ptr, so each schema and settings object is released on every early return.
struct SchemaUnref {
    void operator()(GSettingsSchema *s) const { g_settings_schema_unref(s); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

// The rule GSettings applies to a path; it refuses (with a critical warning) any other.
bool validPath(const QString &path)
{
    // For example "/a/b/" passes, while "a/b/", "/a/b" and "/a//b/" all fail.
    return path.startsWith(u'/') && path.endsWith(u'/') && !path.contains(QStringLiteral("//"));
}

// The key's presence is checked before g_settings_schema_get_key is called for it, so an unknown
// key is never asked for.
bool hasKeyOfType(GSettingsSchema *schema, const char *key, const GVariantType *type)
{
    if (!g_settings_schema_has_key(schema, key))
        return false;
    GSettingsSchemaKey *k = g_settings_schema_get_key(schema, key);
    const bool same = g_variant_type_equal(g_settings_schema_key_get_value_type(k), type);
    g_settings_schema_key_unref(k);
    return same;
}

// Both schemas as GNOME installs them, or none. GSettings aborts the process when asked for
// a schema or key it does not know, so nothing is opened before this has said yes.
struct Schemas {
    Schema list;
    Schema entry;

    // Nothing either when `ours` is not a path GSettings accepts.
    static Schemas load(const QString &ours)
    {
        Schemas s;
        if (!validPath(ours))
            return s;
        GSettingsSchemaSource *source = g_settings_schema_source_get_default();
        if (!source)
            return s;
        // TRUE lets the lookup also search the default source's parent sources.
        Schema list(g_settings_schema_source_lookup(source, kListSchema, TRUE));
        Schema entry(g_settings_schema_source_lookup(source, kEntrySchema, TRUE));
        // The entry schema must have no fixed path of its own, since openEntry places one entry at
        // each path.
        if (!list || !entry || g_settings_schema_get_path(entry.get()) != nullptr)
            return s;
        if (!hasKeyOfType(list.get(), kListKey, G_VARIANT_TYPE_STRING_ARRAY))
            return s;
        for (const char *key : kEntryKeys) {
            if (!hasKeyOfType(entry.get(), key, G_VARIANT_TYPE_STRING))
                return s;
        }
        // The schemas move into the result only after every check has passed, so ok() is never
        // true for a half-checked pair.
        s.list = std::move(list);
        s.entry = std::move(entry);
        return s;
    }
    bool ok() const { return list && entry; }

    Settings openList() const { return Settings(g_settings_new_full(list.get(), nullptr, nullptr)); }
    Settings openEntry(const QString &path) const
    {
        // The temporary QByteArray lives to the end of this full expression, so the path pointer
        // stays valid for the call.
        return Settings(g_settings_new_full(entry.get(), nullptr, path.toUtf8().constData()));
    }
};

QStringList readList(GSettings *list)
{
    QStringList paths;
    // The copy GSettings returns ends with a null pointer, which ends the loop; g_strfreev then
    // frees the whole array.
    gchar **values = g_settings_get_strv(list, kListKey);
    for (gchar **v = values; v && *v; ++v)
        paths.append(QString::fromUtf8(*v));
    g_strfreev(values);
    return paths;
}

// utf8 keeps the byte arrays alive while values points into them, and the closing nullptr ends the
// array as g_settings_set_strv expects.
void writeList(GSettings *list, const QStringList &paths)
{
    QList<QByteArray> utf8;
    for (const QString &p : paths)
        utf8.append(p.toUtf8());
    std::vector<const gchar *> values;
    for (const QByteArray &p : utf8)
        values.push_back(p.constData());
    values.push_back(nullptr);
    g_settings_set_strv(list, kListKey, values.data());
}

QString readString(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

void writeString(GSettings *settings, const char *key, const QString &value)
{
    g_settings_set_string(settings, key, value.toUtf8().constData());
}

bool entryWritable(GSettings *entry)
{
    for (const char *key : kEntryKeys) {
        if (!g_settings_is_writable(entry, key))
            return false;
    }
    return true;
}

} // namespace

GnomeShortcuts::GnomeShortcuts(QString id) : m_path(kEntriesFolder + id + u'/')
{
}

bool GnomeShortcuts::available() const
{
    return Schemas::load(m_path).ok();
}

bool GnomeShortcuts::bind(int functionKey, const QString &name, const QString &command, QString *why)
{
    // Checked before any schema is loaded, so a bad key costs no settings access.
    if (functionKey < 1 || functionKey > 12) {
        *why = QStringLiteral("F%1 is not a function key").arg(functionKey);
        return false;
    }
    const Schemas schemas = Schemas::load(m_path);
    if (!schemas.ok()) {
        *why = QStringLiteral("the desktop's shortcut settings are not installed");
        return false;
    }
    const QString key = QStringLiteral("F%1").arg(functionKey);
    const Settings list = schemas.openList();
    QStringList paths = readList(list.get());
    // GNOME runs every entry bound to a key; ours beside the user's would run both.
    for (const QString &path : std::as_const(paths)) {
        // Our own entry is skipped, and so is any path GSettings would refuse, so a bad list
        // element cannot raise a critical warning.
        if (path == m_path || !validPath(path))
            continue;
        const Settings theirs = schemas.openEntry(path);
        // Compared without case, so a user's "f7" blocks our "F7".
        if (readString(theirs.get(), "binding").compare(key, Qt::CaseInsensitive) == 0) {
            *why = QStringLiteral("%1 is already bound to '%2' in the desktop's shortcut settings")
                       .arg(key, readString(theirs.get(), "name"));
            return false;
        }
    }
    const Settings ours = schemas.openEntry(m_path);
    // The list and all three entry keys must be writable before anything is written; a lock on any
    // one of them leaves everything unchanged.
    if (!g_settings_is_writable(list.get(), kListKey) || !entryWritable(ours.get())) {
        *why = QStringLiteral("the desktop's shortcut settings are locked");
        return false;
    }
    // The entry is complete before the list names it, and its three keys go out as one
    // change, so the settings daemon never sees half a shortcut.
    g_settings_delay(ours.get());
    writeString(ours.get(), "name", name);
    writeString(ours.get(), "command", command);
    writeString(ours.get(), "binding", key);
    g_settings_apply(ours.get());
    // When our path is already listed, the list is left as it is: the entry was updated in place
    // and never appears twice.
    if (!paths.contains(m_path)) {
        paths.append(m_path);
        writeList(list.get(), paths);
    }
    // Writes out all pending changes before returning.
    g_settings_sync();
    return true;
}

void GnomeShortcuts::unbind()
{
    const Schemas schemas = Schemas::load(m_path);
    if (!schemas.ok())
        return;
    const Settings list = schemas.openList();
    QStringList paths = readList(list.get());
    // The list loses our path before the entry keys are reset, so no listed entry is ever left
    // empty.
    if (paths.removeAll(m_path) > 0)
        writeList(list.get(), paths);
    const Settings ours = schemas.openEntry(m_path);
    // Each key goes back to its schema default, which leaves no value of ours stored at the path.
    for (const char *key : kEntryKeys)
        g_settings_reset(ours.get(), key);
    g_settings_sync();
}

int GnomeShortcuts::boundKey() const
{
    const Schemas schemas = Schemas::load(m_path);
    if (!schemas.ok())
        return 0;
    const Settings list = schemas.openList();
    if (!readList(list.get()).contains(m_path))
        return 0;
    const Settings ours = schemas.openEntry(m_path);
    const QString binding = readString(ours.get(), "binding");
    // Only "F" or "f" followed by one or two characters can name F1 to F12.
    if (binding.size() < 2 || binding.size() > 3 || binding.at(0).toUpper() != u'F')
        return 0;
    bool ok = false;
    // For "F7", mid(1) is "7" and n is 7; for "F07", toInt also gives 7, but "07" differs from
    // "7", so the result is 0.
    const int n = binding.mid(1).toInt(&ok);
    // "F07" or "F+7" is not how GNOME writes a key.
    if (!ok || n < 1 || n > 12 || binding.mid(1) != QString::number(n))
        return 0;
    return n;
}

bool onGnomeDesktop()
{
    // "ubuntu:GNOME" splits into "ubuntu" and "GNOME", and the second matches.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    for (const QString &d : desktops) {
        if (d.compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace kavrel
