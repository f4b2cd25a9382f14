// GNOME's custom shortcuts through GSettings' keyfile backend and the schemas Debian installs.
// gio chooses its backend and settings folder once, at first use, so this program has its own
// main that points both at a temporary folder before anything else runs.

// gio first: its headers use the names `signals` and `slots` that Qt defines as macros.
#include <gio/gio.h>

#include "GnomeShortcuts.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace kavrel;

namespace {

// Schema of the list of custom shortcuts and relocatable schema of one entry; kListPath is the
// list's path and each entry sits at a path of its own under kFolder.
const char *const kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char *const kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const QString kListPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/");
const QString kFolder = kListPath + QStringLiteral("custom-keybindings/");
// The path GnomeShortcuts uses for its own entry, as entryPath() reports; custom0 and custom1
// follow the naming of user shortcuts.
const QString kOurs = kFolder + QStringLiteral("kavrel-r72-panic/");
const QString kCustom0 = kFolder + QStringLiteral("custom0/");
const QString kCustom1 = kFolder + QStringLiteral("custom1/");
const QString kPanicName = QStringLiteral("Kavrel R72 panic");

// Deleter so that Settings releases its GSettings with g_object_unref when it leaves scope.
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

struct Entry {
    QString name;
    QString command;
    QString binding;
    bool operator==(const Entry &) const = default;
};

// Found by googletest through argument-dependent lookup, so a failed Entry comparison prints all
// three fields.
void PrintTo(const Entry &e, std::ostream *os)
{
    *os << "{'" << e.name.toStdString() << "', '" << e.command.toStdString() << "', '"
        << e.binding.toStdString() << "'}";
}

// The text of a GVariant as gsettings and the keyfile write it, e.g. "'F7'" or "['/a/']".
GVariant *parseVariant(const QByteArray &text, const GVariantType *type)
{
    // Null when the text does not parse as the type; the caller owns the result and unrefs it.
    return g_variant_parse(type, text.constData(), nullptr, nullptr, nullptr);
}

QString variantString(const QByteArray &text)
{
    // trimmed drops gsettings' trailing newline; a failed parse returns a marker holding the raw
    // text, so a mismatch shows what was read.
    GVariant *v = parseVariant(text.trimmed(), G_VARIANT_TYPE_STRING);
    if (!v)
        return QStringLiteral("<not a string: %1>").arg(QString::fromUtf8(text));
    const QString s = QString::fromUtf8(g_variant_get_string(v, nullptr));
    g_variant_unref(v);
    return s;
}

QStringList variantStrings(const QByteArray &text)
{
    QStringList list;
    GVariant *v = parseVariant(text.trimmed(), G_VARIANT_TYPE_STRING_ARRAY);
    if (!v)
        return {QStringLiteral("<not a list: %1>").arg(QString::fromUtf8(text))};
    // g_variant_get_strv lends the strings from v; only the array is freed with g_free, before v
    // is released.
    const gchar **values = g_variant_get_strv(v, nullptr);
    for (const gchar **s = values; *s; ++s)
        list.append(QString::fromUtf8(*s));
    g_free(values);
    g_variant_unref(v);
    return list;
}

// Reads and writes the settings the way GNOME Settings would, with GSettings objects of
// their own, and reads back what reached the keyfile on disk.
class GnomeShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test shares one keyfile in the temporary folder main sets up, so each starts from
        // no shortcuts.
        if (!GnomeShortcuts().available())
            GTEST_SKIP() << "GNOME's media-keys schemas are not installed (gnome-settings-daemon-common)";
        clearShortcuts();
    }

    // A desktop with no custom shortcuts.
    static void clearShortcuts()
    {
        // The listed paths are read before the list is reset, or their entries would stay behind;
        // ours, custom0 and custom1 are reset even when unlisted.
        QStringList all = paths();
        all << kOurs << kCustom0 << kCustom1;
        for (const QString &p : all) {
            const Settings e = entry(p);
            for (const char *key : {"name", "command", "binding"})
                g_settings_reset(e.get(), key);
        }
        g_settings_reset(list().get(), "custom-keybindings");
        // Flushes pending writes so the keyfile on disk, and gsettings in another process, see
        // them.
        g_settings_sync();
        ASSERT_TRUE(paths().isEmpty());
    }

    static Settings list() { return Settings(g_settings_new(kListSchema)); }
    static Settings entry(const QString &path)
    {
        return Settings(g_settings_new_with_path(kEntrySchema, path.toUtf8().constData()));
    }
    static QString get(GSettings *s, const char *key)
    {
        // g_settings_get_string returns a copy the caller frees with g_free.
        gchar *v = g_settings_get_string(s, key);
        const QString text = QString::fromUtf8(v);
        g_free(v);
        return text;
    }

    static QStringList paths()
    {
        // A null-terminated array of copies, released together by g_strfreev.
        gchar **values = g_settings_get_strv(list().get(), "custom-keybindings");
        QStringList result;
        for (gchar **v = values; *v; ++v)
            result.append(QString::fromUtf8(*v));
        g_strfreev(values);
        return result;
    }
    static Entry entryAt(const QString &path)
    {
        const Settings e = entry(path);
        return {get(e.get(), "name"), get(e.get(), "command"), get(e.get(), "binding")};
    }

    // A shortcut the user made in GNOME Settings, appended to the list as it does.
    static void addUserShortcut(const QString &path, const Entry &e)
    {
        const Settings s = entry(path);
        g_settings_set_string(s.get(), "name", e.name.toUtf8().constData());
        g_settings_set_string(s.get(), "command", e.command.toUtf8().constData());
        g_settings_set_string(s.get(), "binding", e.binding.toUtf8().constData());
        // The UTF-8 arrays live in utf8 so the pointers in values stay valid through
        // g_settings_set_strv; the trailing nullptr ends the array.
        QList<QByteArray> utf8;
        for (const QString &p : paths())
            utf8.append(p.toUtf8());
        utf8.append(path.toUtf8());
        std::vector<const gchar *> values;
        for (const QByteArray &p : utf8)
            values.push_back(p.constData());
        values.push_back(nullptr);
        g_settings_set_strv(list().get(), "custom-keybindings", values.data());
        g_settings_sync();
    }

    static QString keyfilePath()
    {
        // Where the keyfile backend keeps its file, under the XDG_CONFIG_HOME main sets.
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/glib-2.0/settings/keyfile");
    }
    static QByteArray keyfileText()
    {
        QFile f(keyfilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One key of one path as the keyfile on disk holds it (GVariant text), empty when absent.
    static QByteArray keyfileValue(const QString &path, const char *key)
    {
        GKeyFile *file = g_key_file_new();
        QByteArray value;
        if (g_key_file_load_from_file(file, QFile::encodeName(keyfilePath()).constData(), G_KEY_FILE_NONE, nullptr)) {
            // The group is the path without its first and last slash, e.g.
            // "org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kavrel-r72-panic"
            // for kOurs; a missing file, group or key leaves value empty.
            const QByteArray group = path.mid(1).chopped(1).toUtf8();
            gchar *v = g_key_file_get_value(file, group.constData(), key, nullptr);
            value = v;
            g_free(v);
        }
        g_key_file_free(file);
        return value;
    }

    // GNOME's own command-line tool, in another process, on the same keyfile.
    static QByteArray gsettingsGet(const QString &schema, const QString &key)
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
        // Ten seconds to finish; a failure returns text that won't parse, so the comparison fails
        // and shows stderr. The child inherits XDG_CONFIG_HOME and GSETTINGS_BACKEND from main.
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return "<gsettings failed: " + p.readAllStandardError() + ">";
        return p.readAllStandardOutput();
    }
    static QByteArray gsettingsGetEntry(const QString &path, const QString &key)
    {
        // gsettings names a relocatable schema at a path as "schema:path".
        return gsettingsGet(QString::fromLatin1(kEntrySchema) + u':' + path, key);
    }

    const Entry terminal{QStringLiteral("Terminal"), QStringLiteral("gnome-terminal"), QStringLiteral("<Super>t")};
    const Entry notes{QStringLiteral("Notes"), QStringLiteral("gedit /home/crew/notes.txt"), QStringLiteral("<Ctrl><Alt>n")};
};

TEST_F(GnomeShortcutsTest, OursGoesBesideTheUsersOwnWhichStaysIntact)
{
    addUserShortcut(kCustom0, terminal);
    GnomeShortcuts shortcuts;
    // No key of ours is bound yet.
    EXPECT_EQ(shortcuts.entryPath(), kOurs);
    EXPECT_EQ(shortcuts.boundKey(), 0);

    QString why;
    ASSERT_TRUE(shortcuts.bind(7, kPanicName, QStringLiteral("kavrel --panic"), &why)) << why.toStdString();

    EXPECT_EQ(paths(), QStringList({kCustom0, kOurs}));
    EXPECT_EQ(entryAt(kCustom0), terminal);
    // Key 7 is stored as the accelerator "F7".
    EXPECT_EQ(entryAt(kOurs), (Entry{kPanicName, QStringLiteral("kavrel --panic"), QStringLiteral("F7")}));
    EXPECT_EQ(shortcuts.boundKey(), 7);

    // On disk, and as GNOME's own tool sees it from another process.
    EXPECT_EQ(variantStrings(keyfileValue(kListPath, "custom-keybindings")),
              QStringList({kCustom0, kOurs}));
    EXPECT_EQ(variantString(keyfileValue(kOurs, "binding")), QStringLiteral("F7"));
    EXPECT_EQ(variantString(keyfileValue(kCustom0, "binding")), QStringLiteral("<Super>t"));
    EXPECT_EQ(variantStrings(gsettingsGet(QString::fromLatin1(kListSchema), QStringLiteral("custom-keybindings"))),
              QStringList({kCustom0, kOurs}));
    EXPECT_EQ(variantString(gsettingsGetEntry(kOurs, QStringLiteral("binding"))), QStringLiteral("F7"));
    EXPECT_EQ(variantString(gsettingsGetEntry(kCustom0, QStringLiteral("command"))), QStringLiteral("gnome-terminal"));
}

TEST_F(GnomeShortcutsTest, BindingAgainUpdatesOursInPlace)
{
    addUserShortcut(kCustom0, terminal);
    GnomeShortcuts shortcuts;
    QString why;
    ASSERT_TRUE(shortcuts.bind(7, kPanicName, QStringLiteral("kavrel --panic"), &why));
    // custom1 comes after ours, so the second bind must leave ours between the two.
    addUserShortcut(kCustom1, notes); // made after ours: the order stays as the user sees it

    ASSERT_TRUE(shortcuts.bind(7, kPanicName, QStringLiteral("kavrel --panic"), &why));
    EXPECT_EQ(paths(), QStringList({kCustom0, kOurs, kCustom1}));
    EXPECT_EQ(shortcuts.boundKey(), 7);

    ASSERT_TRUE(shortcuts.bind(9, QStringLiteral("Panic"), QStringLiteral("/opt/kavrel/bin/kavrel --panic"), &why));
    EXPECT_EQ(paths(), QStringList({kCustom0, kOurs, kCustom1}));
    EXPECT_EQ(entryAt(kOurs), (Entry{QStringLiteral("Panic"), QStringLiteral("/opt/kavrel/bin/kavrel --panic"),
                                     QStringLiteral("F9")}));
    EXPECT_EQ(shortcuts.boundKey(), 9);
    EXPECT_EQ(entryAt(kCustom0), terminal);
    EXPECT_EQ(entryAt(kCustom1), notes);
    EXPECT_EQ(variantString(gsettingsGetEntry(kOurs, QStringLiteral("binding"))), QStringLiteral("F9"));
}

TEST_F(GnomeShortcutsTest, UnbindRemovesOnlyOurs)
{
    addUserShortcut(kCustom0, terminal);
    GnomeShortcuts shortcuts;
    QString why;
    ASSERT_TRUE(shortcuts.bind(7, kPanicName, QStringLiteral("kavrel --panic"), &why));
    addUserShortcut(kCustom1, notes);

    shortcuts.unbind();
    EXPECT_EQ(paths(), QStringList({kCustom0, kCustom1}));
    EXPECT_EQ(entryAt(kCustom0), terminal);
    EXPECT_EQ(entryAt(kCustom1), notes);
    EXPECT_EQ(entryAt(kOurs), Entry{});
    EXPECT_EQ(shortcuts.boundKey(), 0);
    for (const char *key : {"name", "command", "binding"})
        EXPECT_TRUE(keyfileValue(kOurs, key).isEmpty()) << key << "\n" << keyfileText().toStdString();
    EXPECT_EQ(variantStrings(gsettingsGet(QString::fromLatin1(kListSchema), QStringLiteral("custom-keybindings"))),
              QStringList({kCustom0, kCustom1}));

    const QByteArray before = keyfileText();
    shortcuts.unbind(); // nothing of ours left
    // With nothing of ours left, unbind writes nothing and the keyfile stays byte for byte.
    EXPECT_EQ(keyfileText(), before);
}

// GNOME would run both commands on one key; the user's shortcut wins and we say whose it is.
TEST_F(GnomeShortcutsTest, AKeyTheUserHasBoundIsRefusedAndNothingChanges)
{
    struct Row {
        const char *userBinding;
        bool refused;
    };
    // "F7" and "f7" both clash with F7, so case is ignored; "<Shift>F7" is another accelerator and
    // is allowed.
    for (const Row &row : {Row{"F7", true}, Row{"f7", true}, Row{"<Shift>F7", false}}) {
        SCOPED_TRACE(row.userBinding);
        // SetUp clears once per test, so each row clears again.
        clearShortcuts();
        GnomeShortcuts shortcuts;
        QString why;
        ASSERT_TRUE(shortcuts.bind(9, kPanicName, QStringLiteral("kavrel --panic"), &why)); // an earlier binding of ours
        const Entry mine{QStringLiteral("Screenshot tool"), QStringLiteral("flameshot gui"),
                         QString::fromLatin1(row.userBinding)};
        addUserShortcut(kCustom0, mine);
        const QByteArray before = keyfileText();

        why.clear();
        EXPECT_EQ(shortcuts.bind(7, kPanicName, QStringLiteral("kavrel --panic"), &why), !row.refused);
        if (row.refused) {
            EXPECT_EQ(why, QStringLiteral("F7 is already bound to 'Screenshot tool' in the desktop's shortcut settings"));
            EXPECT_EQ(keyfileText(), before);
            EXPECT_EQ(shortcuts.boundKey(), 9);
        } else {
            EXPECT_EQ(shortcuts.boundKey(), 7);
        }
        // Ours was bound before the user's entry in every row, so it stays first whether the
        // second bind is refused or not.
        EXPECT_EQ(paths(), QStringList({kOurs, kCustom0}));
        EXPECT_EQ(entryAt(kCustom0), mine);
    }
}

TEST_F(GnomeShortcutsTest, TheCommandIsStoredVerbatim)
{
    // Spaces, both kinds of quotes, backslashes and $HOME must reach GSettings and gsettings
    // unchanged, with no shell quoting added or removed.
    const QString command = QStringLiteral(R"(/opt/Kavrel R72/bin/kavrel --panic --note "it's \"urgent\"" 'a  b' \t $HOME)");
    GnomeShortcuts shortcuts;
    QString why;
    ASSERT_TRUE(shortcuts.bind(7, QStringLiteral("Kavrel's \"panic\" key"), command, &why));
    EXPECT_EQ(entryAt(kOurs).command, command);
    EXPECT_EQ(entryAt(kOurs).name, QStringLiteral("Kavrel's \"panic\" key"));
    EXPECT_EQ(variantString(keyfileValue(kOurs, "command")), command);
    EXPECT_EQ(variantString(gsettingsGetEntry(kOurs, QStringLiteral("command"))), command);
}

TEST_F(GnomeShortcutsTest, OnlyFunctionKeysOneToTwelve)
{
    GnomeShortcuts shortcuts;
    QString why;
    // 0, 13 and −7 lie outside 1 to 12: each is refused with a reason and nothing is written.
    for (int key : {0, 13, -7}) {
        why.clear();
        EXPECT_FALSE(shortcuts.bind(key, kPanicName, QStringLiteral("kavrel --panic"), &why));
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_EQ(entryAt(kOurs), Entry{});
}

// Without GNOME's schemas, GSettings would abort the process on first use of them; ours must
// only say "not available". gio reads its schema folders once, so this runs in a fresh process.
TEST(GnomeShortcutsWithoutGnome, NothingIsOpenedAndNothingAborts)
{
    // A folder that is not there; the child runs these lines again, and must leave nothing behind.
    const QByteArray nowhere = qgetenv("XDG_CONFIG_HOME") + "/no-schemas-here";
    // isNull tells an unset variable from one set to empty, so the restore below puts back the
    // exact previous state.
    const QByteArray saved[] = {qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_DATA_HOME"), qgetenv("GSETTINGS_SCHEMA_DIR")};
    qputenv("XDG_DATA_DIRS", nowhere);
    qputenv("XDG_DATA_HOME", nowhere);
    qunsetenv("GSETTINGS_SCHEMA_DIR");
    // The threadsafe style starts the test binary afresh for the child, so its gio reads the
    // schema folders only after the lines above; the parent never makes a GnomeShortcuts here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 only when the settings are reported unavailable, bind refuses with that exact
    // reason, boundKey stays 0 and unbind returns.
    EXPECT_EXIT(
        {
            GnomeShortcuts shortcuts;
            QString why;
            const bool ok = !shortcuts.available() && !shortcuts.bind(7, kPanicName, QStringLiteral("kavrel --panic"), &why)
                            && why == QStringLiteral("the desktop's shortcut settings are not installed")
                            && shortcuts.boundKey() == 0;
            shortcuts.unbind();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const char *names[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME", "GSETTINGS_SCHEMA_DIR"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

TEST(GnomeShortcutsDesktop, GnomeIsOneOfTheListedDesktops)
{
    const QByteArray saved = qgetenv("XDG_CURRENT_DESKTOP");
    const struct {
        const char *value;
        bool gnome;
    } rows[] = {{"GNOME", true},       {"ubuntu:GNOME", true}, {"GNOME-Classic:GNOME", true},
                {"gnome", true},       {"KDE", false},         {"X-Cinnamon", false},
                {"GNOME-Flashback", false}, {"", false}};
    // The variable is a colon-separated list; GNOME must be a whole item, in any case, so
    // "ubuntu:GNOME" and "gnome" count while "GNOME-Flashback" and "" do not.
    for (const auto &row : rows) {
        qputenv("XDG_CURRENT_DESKTOP", row.value);
        EXPECT_EQ(onGnomeDesktop(), row.gnome) << row.value;
    }
    // Unset counts as not GNOME; the caller's value is put back after.
    qunsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_FALSE(onGnomeDesktop());
    if (!saved.isNull())
        qputenv("XDG_CURRENT_DESKTOP", saved);
}

} // namespace

int main(int argc, char **argv)
{
    // Static, so that exit() in a death test's child removes it too.
    static QTemporaryDir config;
    if (!config.isValid())
        return 1;
    // Before gio's first use: it fixes the backend and the user's config folder then.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The keyfile backend keeps settings in a plain file in the temporary folder, where
    // keyfileValue and gsettings read them, away from the user's own settings.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
