#pragma once

#include "Settings.h"

#include <QString>
#include <limits>
#include <span>

namespace kavrel {

// Every key of the settings file, in one table: where it lives, what it holds, what a
// missing or empty value reads as and, where the program keeps a value within bounds,
// what an outside value becomes. Readers and writers name keys only through `keys::`.

enum class SettingKind {
    Bool,    // "True" / "False"
    Int,     // decimal
    Text,
    Encoded, // hex of the DES-encoded text (GetSettingPass / WriteSettingPass)
};

// What the program makes of a value outside [min, max] where it bounds the key.
enum class OutOfRange { Kept, Clamped, Replaced };

struct SettingBounds {
    qint32 min = std::numeric_limits<qint32>::min();
    qint32 max = std::numeric_limits<qint32>::max();
    OutOfRange rule = OutOfRange::Kept;
    qint32 replacement = 0; // for Replaced
};

struct SettingKey {
    const char *section;
    const char *name; // the spelling a write adds to the file; reads ignore case
    SettingKind kind;
    // As the file would hold it. nullptr: known only at run time, given by the reader.
    const char *def;
    int limit = Settings::PlainReadLimit; // characters a read keeps
    SettingBounds bounds = {};
};

constexpr SettingBounds clampedTo(qint32 min, qint32 max = std::numeric_limits<qint32>::max())
{
    return {min, max, OutOfRange::Clamped, 0};
}
constexpr SettingBounds replacedOutside(qint32 min, qint32 max, qint32 replacement)
{
    return {min, max, OutOfRange::Replaced, replacement};
}
constexpr SettingKey boolKey(const char *section, const char *name, const char *def)
{
    return {section, name, SettingKind::Bool, def};
}
constexpr SettingKey intKey(const char *section, const char *name, const char *def, SettingBounds bounds = {})
{
    return {section, name, SettingKind::Int, def, Settings::PlainReadLimit, bounds};
}
constexpr SettingKey textKey(const char *section, const char *name, const char *def,
                             int limit = Settings::PlainReadLimit)
{
    return {section, name, SettingKind::Text, def, limit};
}
constexpr SettingKey encodedKey(const char *section, const char *name)
{
    return {section, name, SettingKind::Encoded, "", Settings::EncodedReadLimit};
}

namespace keys {

// Main-window geometry in twips, read at window load and written at unload.
// 0 normal, 1 minimised, 2 maximised; anything else opens normal.
inline constexpr SettingKey FormState = intKey("WINDOW", "FormState", "2", replacedOutside(0, 2, 0));
inline constexpr SettingKey FormWidth = intKey("WINDOW", "FormWidth", "11000", clampedTo(1000));
inline constexpr SettingKey FormHeight = intKey("WINDOW", "FormHeight", "9000", clampedTo(500));
inline constexpr SettingKey FormLeft = intKey("WINDOW", "FormLeft", "105");
inline constexpr SettingKey FormTop = intKey("WINDOW", "FormTop", "105");
// Splitters: read as integers, written with single precision.
inline constexpr SettingKey BarPosY = intKey("WINDOW", "BarPosY", "915");   // event log height + 60
inline constexpr SettingKey BarPosY2 = intKey("WINDOW", "BarPosY2", "2550"); // status block height + 60
inline constexpr SettingKey BarPosX = intKey("WINDOW", "BarPosX", "4000");   // kept, unused by the layout
inline constexpr SettingKey BarPosX2 = intKey("WINDOW", "BarPosX2", "3870"); // wanted left column width

// Compose box and history text, in points. The options dialog keeps a typed size within 6-30;
// a hand-edited size is used as it is (below 1 the history takes 10, the compose box keeps its font).
inline constexpr SettingKey FontSize = intKey("GENERAL", "FontSize", "10", clampedTo(6, 30));
// Open the on-screen keyboard when the compose box is clicked.
inline constexpr SettingKey TouchKeyboard = boolKey("GENERAL", "TouchKeyboard", "False");
// Desktop notifications of received texts.
inline constexpr SettingKey Notify = boolKey("GENERAL", "Notify", "True");
// The settings password in its stored (hashed) form; empty means none.
inline constexpr SettingKey SettingsPassword = textKey("GENERAL", "Settings", "");
// The message-history file, %NAME% expanded; read whole, as the options dialog takes 255
// characters. Default: kavrel_messages.txt in the per-user folder.
inline constexpr SettingKey MsgFile = textKey("GENERAL", "MsgFile", nullptr, 255);
// km/h and metres, map in kilometres; else mph and feet, miles.
inline constexpr SettingKey UnitsKM = boolKey("GENERAL", "UnitsKM", "True");
// Dark windows and map: "Off", "On", or "Auto" (from civil dusk to dawn where the unit is).
inline constexpr SettingKey NightMode = textKey("GENERAL", "NightMode", "Off");

// The last Text message number transmitted, written at each transmission so that a
// restarted program never reuses one.
inline constexpr SettingKey MessageID = intKey("MSG", "ID", "1");

// Serial port number, kept as a 16-bit integer (start-up reports a value beyond that as an
// overflow and keeps its own); the options dialog accepts 1-255.
inline constexpr SettingKey ComPort = intKey("R72", "Port", "1");
// Bits per second; start-up reads it as text and converts it (the options dialog accepts 1-115200).
inline constexpr SettingKey ComSpeed = intKey("R72", "Speed", "9600");
inline constexpr SettingKey Overlapped = boolKey("R72", "Overlapped", "True");
// True: the R72 is reached over the serial port, else over IP. Start-up reads it as text and
// converts it; the options dialog has always written this spelling.
inline constexpr SettingKey UseCOM = boolKey("R72", "UseCom", "False");
// A device path opened instead of the port number's device (a pty in tests).
inline constexpr SettingKey Device = textKey("R72", "Device", "", 255);

// The options dialog's hidden "Find Automatically"; read as text and converted, kept and saved.
inline constexpr SettingKey AutomaticIP = boolKey("IP", "Automatic", "True");
// The R72's address and TCP port, learnt from its heartbeat and written at unload. A port
// outside 1-65535 is never connected to: the default port stands in.
inline constexpr SettingKey IpAddress = textKey("IP", "Address", "192.168.0.1");
inline constexpr SettingKey IpPort = intKey("IP", "Port", "4004", replacedOutside(1, 65535, 4004));
// A pass phrase typed into the file in plain text: moved into Pass at start-up, then emptied.
inline constexpr SettingKey PlainPassphrase = textKey("IP", "Passphrase", "");
// The Wi-Fi pass phrase, encoded.
inline constexpr SettingKey Passphrase = encodedKey("IP", "Pass");
// The DES key of the encoded values; anything but 8 characters means the built-in key,
// which is also the default.
inline constexpr SettingKey PassKey = textKey("IP", "PassKey", nullptr);

// Show the map.
inline constexpr SettingKey UseMapPoint = boolKey("MAPS", "UseMapPoint", "False");
// The map pack opened at start-up: a path, longer than a plain read keeps.
inline constexpr SettingKey TilePack = textKey("MAPS", "TilePack", "", 4095);
// Draw place names on the map (Map › Place Names).
inline constexpr SettingKey PlaceNames = boolKey("MAPS", "PlaceNames", "True");

// Quick texts, put into the compose box by Alt+1 to Alt+9 and the Quick drop-down; as long as
// a typed text. Only a missing key reads as its default: one that is there but empty is a slot
// the crew emptied (QuickTexts::read).
inline constexpr SettingKey QuickText1 = textKey("QUICK", "Text1", "All well, continuing as planned.", 255);
inline constexpr SettingKey QuickText2 = textKey("QUICK", "Text2", "Stopped. Will report when moving again.", 255);
inline constexpr SettingKey QuickText3 = textKey("QUICK", "Text3", "Running late. Will report.", 255);
inline constexpr SettingKey QuickText4 = textKey("QUICK", "Text4", "Need assistance, not urgent.", 255);
inline constexpr SettingKey QuickText5 = textKey("QUICK", "Text5", "", 255);
inline constexpr SettingKey QuickText6 = textKey("QUICK", "Text6", "", 255);
inline constexpr SettingKey QuickText7 = textKey("QUICK", "Text7", "", 255);
inline constexpr SettingKey QuickText8 = textKey("QUICK", "Text8", "", 255);
inline constexpr SettingKey QuickText9 = textKey("QUICK", "Text9", "", 255);
inline constexpr const SettingKey *QuickTextSlots[] = {&QuickText1, &QuickText2, &QuickText3, &QuickText4, &QuickText5,
                                                       &QuickText6, &QuickText7, &QuickText8, &QuickText9};

// Countdown before the trigger, seconds; 0 for none. The options dialog takes three digits.
inline constexpr SettingKey EmergencyDelay = intKey("EMERGENCY", "Delay", "5", clampedTo(0, 999));
// Register the panic hot key.
inline constexpr SettingKey UsePanicKey = boolKey("EMERGENCY", "UsePanicKey", "True");
// The panic key, F1 to F12; any other number means F7.
inline constexpr SettingKey PanicKey = intKey("EMERGENCY", "Key", "7", replacedOutside(1, 12, 7));
// Whether the desktop's own shortcuts may run the panic command: empty until the crew was asked.
inline constexpr SettingKey DesktopShortcut = boolKey("EMERGENCY", "DesktopShortcut", "");

} // namespace keys

// Every key above, in file order.
std::span<const SettingKey *const> allSettingKeys();

QString settingSection(const SettingKey &key);
QString settingName(const SettingKey &key);
// The table's default as text; null when empty or given at run time.
QString settingDefault(const SettingKey &key);

// The read rules of Settings with the key's default and read limit.
bool readBool(Settings &settings, const SettingKey &key);
qint32 readInt(Settings &settings, const SettingKey &key);
QString readText(Settings &settings, const SettingKey &key);
// For a key whose default is known only at run time.
QString readText(Settings &settings, const SettingKey &key, const QString &def);

void writeSetting(Settings &settings, const SettingKey &key, const QString &value);
// One key of a rewrite of several (Settings::WriteSettings, Settings::writeRaw).
Settings::Entry settingEntry(const SettingKey &key, const QString &value);
// A Boolean as the file holds it.
QString boolText(bool value);

template <typename T>
constexpr bool inBounds(const SettingKey &key, T value)
{
    return value >= key.bounds.min && value <= key.bounds.max;
}

// `value` as the program keeps it where the key is bounded.
template <typename T>
constexpr T bounded(const SettingKey &key, T value)
{
    if (inBounds(key, value))
        return value;
    switch (key.bounds.rule) {
    case OutOfRange::Clamped:
        return value < key.bounds.min ? T(key.bounds.min) : T(key.bounds.max);
    case OutOfRange::Replaced:
        return T(key.bounds.replacement);
    case OutOfRange::Kept:
        break;
    }
    return value;
}

} // namespace kavrel
