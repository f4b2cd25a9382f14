#pragma once

#include "LinkSettings.h"
#include "NightSchedule.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <functional>

namespace kavrel {

class Settings;
class SecretCodec;

// Main-window geometry in twips, as the settings file keeps it.
struct WindowGeometry {
    int state = 2; // 0 normal, 1 minimised, 2 maximised
    int width = 11000;
    int height = 9000;
    int left = 105;
    int top = 105;
};

// Keeps a stored geometry usable on this screen: a sensible minimum size and always a
// grip of the window on screen (screen sizes in twips).
WindowGeometry clampGeometry(WindowGeometry g, int screenWidth, int screenHeight);

// The screen's available area (without panels), in twips, and what the window frame adds
// around the client area.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int frameWidth = 0;  // both side borders
    int frameHeight = 0; // title bar and bottom border
};
// A window stored on a larger monitor, or the default on a small screen, is shrunk to the
// available area and moved into it, so its title bar, its Send button and the status bar
// can all be reached.
WindowGeometry fitToScreen(WindowGeometry g, const ScreenArea &area);

// The question asked before the program closes, by what would be lost.
QString exitPromptText(bool historyWaiting, bool composeEnabled, bool fileTimerRunning);

// Text-to-number and text-to-Boolean conversions of the settings that are read as text.
// False when the text does not convert (the caller then keeps its value).
bool textToInt32(const QString &text, qint32 *out);
bool textToBool(const QString &text, bool *out);


// The command line a desktop shortcut runs for the panic key: `program` --panic, quoted as a
// desktop splits a command line, reaching the copy that uses `kavrelHome` when that is set.
QString panicCommandLine(const QString &program, const QString &kavrelHome);

// The values start-up reads once and the rest of the program uses.
struct StartupValues {
    int fontSize = 0;
    bool touchKeyboard = false;
    bool notify = true; // desktop notifications of received texts
    NightMode nightMode = NightMode::Off;
    QString settingsPassword;
    qint32 messageID = 0;
    qint16 comPort = 0;
    qint32 comSpeed = 0;
    bool overlapped = false;
    bool automaticIP = false;
    bool useCOM = false;
    QString device;
    QString msgFile;
    QString ipAddress;
    qint32 ipPort = 0;
    QString passphrase;
    bool unitsKM = false;
    bool useMapPoint = false;
    qint32 emergencyDelay = 0;
    bool usePanicKey = false;
    qint32 panicKey = 0;
    // EMERGENCY/DesktopShortcut: whether the desktop's own shortcuts may run the panic
    // command; none until the crew was asked.
    std::optional<bool> desktopShortcut;
    // The quick texts in slot order, the first slot first.
    QStringList quickTexts;
};

// The link's part of the values.
LinkSettings linkSettingsFrom(const StartupValues &values);

using Reporter = std::function<void(const QString &)>;

// Steps that come before the main window loads: the font settings.
void readFontSettings(Settings &settings, StartupValues &v);

// The remaining reads in their order, with the one-time move of a plain pass phrase into
// its encoded key. Each failing step reports "<ERROR> Main (...)" and leaves its value.
void readStartupValues(Settings &settings, const SecretCodec &codec, const QString &perUserFolder,
                       StartupValues &v, const Reporter &report);

} // namespace kavrel
