/*
 * Turns stored settings and screen metrics into the values start-up needs. It clamps and fits
 * window geometry, converts settings read as text into numbers and Booleans, builds the panic
 * shortcut's command line, and reads the start-up values in a fixed order into a StartupValues.
 * The caller runs readFontSettings before the main window loads and readStartupValues after it. A
 * failed conversion is reported through the Reporter and leaves that field at whatever the caller
 * put there. linkSettingsFrom then copies the link fields out of the filled struct.
 */
#include "StartupRules.h"

#include "Paths.h"
#include "QuickTexts.h"
#include "SecretEncoding.h"
#include "Settings.h"
#include "SettingsSchema.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kavrel {

// State and size are first limited by their schema keys, then the position. Example: screenWidth
// 19200 and left 20000 give left 18720 (19200 - 480). Width 3000 with left -5000 gives left +
// width = -2000, below 480, so left becomes -2520 and 480 twips of the window stay on screen. The
// right and bottom checks run first, so on a screen too small for both rules the left and top
// rules win.
WindowGeometry clampGeometry(WindowGeometry g, int screenWidth, int screenHeight)
{
    g.state = bounded(keys::FormState, g.state);
    g.width = bounded(keys::FormWidth, g.width);
    g.height = bounded(keys::FormHeight, g.height);
    if (g.left > screenWidth - 480)
        g.left = screenWidth - 480;
    if (g.top > screenHeight - 750)
        g.top = screenHeight - 750;
    if (g.left + g.width < 480)
        g.left = 480 - g.width;
    if (g.top + g.height < 480)
        g.top = 480 - g.height;
    return g;
}

WindowGeometry fitToScreen(WindowGeometry g, const ScreenArea &a)
{
    // An area with no size leaves the geometry unchanged.
    if (a.width <= 0 || a.height <= 0)
        return g;
    // The limit is the area minus the frame, but never below 1000 by 500 twips. An area 800 wide
    // with a 60-twip frame still allows a window 1000 wide.
    const int maxWidth = std::max(1000, a.width - a.frameWidth);
    const int maxHeight = std::max(500, a.height - a.frameHeight);
    g.width = std::min(g.width, maxWidth);
    g.height = std::min(g.height, maxHeight);
    // The whole frame inside the area, the top-left corner winning.
    g.left = std::min(g.left, a.left + a.width - (g.width + a.frameWidth));
    // Example: area left 0, width 15000, frame 120 and a window 14000 wide at left 2000. The
    // window's left becomes min(2000, 15000 - 14120) = 880.
    g.top = std::min(g.top, a.top + a.height - (g.height + a.frameHeight));
    // The lower bounds come after the upper ones, so a window larger than the area keeps its left
    // and top edges on the area and overflows at the right and bottom.
    g.left = std::max(g.left, a.left);
    g.top = std::max(g.top, a.top);
    return g;
}

// Only the first true flag picks the text, in this order: waiting history, then compose enabled,
// then a running file timer. With no flag set the prompt speaks of the current message.
QString exitPromptText(bool historyWaiting, bool composeEnabled, bool fileTimerRunning)
{
    if (historyWaiting)
        return QStringLiteral("You have message history data waiting to be written to file. "
                              "Are you sure you want to exit? (History data will be lost)");
    if (composeEnabled)
        return QStringLiteral("Are you sure you want to exit?");
    if (fileTimerRunning)
        return QStringLiteral("Are you sure you want to exit? (Current file will be cancelled)");
    return QStringLiteral("Are you sure you want to exit? (Current message will be cancelled)");
}

bool textToInt32(const QString &text, qint32 *out)
{
    bool ok = false;
    // The text is parsed as a double and then rounded. Infinity is rejected even though it parses.
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    // nearbyint uses the current rounding mode, by default to nearest with ties to even: "12.6"
    // gives 13 and "2.5" gives 2.
    const double r = std::nearbyint(d);
    // The range check applies to the rounded value, so 2147483647.4 passes and 2147483647.6 fails.
    // On any failure *out is left untouched.
    if (r < -2147483648.0 || r > 2147483647.0)
        return false;
    *out = static_cast<qint32>(r);
    return true;
}

bool textToBool(const QString &text, bool *out)
{
    const QString t = text.trimmed();
    // "true" and "false" match in any case.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *out = false;
        return true;
    }
    // Any other text must be a number, and any non-zero number counts as true: "0.0" gives false,
    // "-1" gives true, and "yes" fails with *out untouched.
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        return false;
    *out = d != 0.0;
    return true;
}

namespace {

// Single quotes where needed, as a POSIX shell and the desktops' command-line splitters read them.
QString shellQuoted(const QString &word)
{
    // A word made only of these characters passes unchanged. Anything else, the empty string
    // included, is wrapped in single quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:+=@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The shared tail of readStartupValues, reached on both pass-phrase paths.
void readRemaining(Settings &settings, StartupValues &v)
{
    v.unitsKM = readBool(settings, keys::UnitsKM);
    v.useMapPoint = readBool(settings, keys::UseMapPoint);
    v.emergencyDelay = readInt(settings, keys::EmergencyDelay);
    v.usePanicKey = readBool(settings, keys::UsePanicKey);
    v.panicKey = readInt(settings, keys::PanicKey);
    // desktopShortcut stays empty while the stored text is empty, so "not yet asked" stays apart
    // from false.
    if (!readText(settings, keys::DesktopShortcut).isEmpty())
        v.desktopShortcut = readBool(settings, keys::DesktopShortcut);
    v.quickTexts = QuickTexts::read(settings);
}

} // namespace

// Example: program /opt/k/kavrel with home "/h/x y" gives env 'KAVREL_HOME=/h/x y' /opt/k/kavrel
// --panic. An empty home gives just the program and --panic.
QString panicCommandLine(const QString &program, const QString &kavrelHome)
{
    QString line = shellQuoted(program) + QStringLiteral(" --panic");
    if (!kavrelHome.isEmpty())
        line = QStringLiteral("env ") + shellQuoted(QStringLiteral("KAVREL_HOME=") + kavrelHome) + u' ' + line;
    return line;
}

void readFontSettings(Settings &settings, StartupValues &v)
{
    v.fontSize = readInt(settings, keys::FontSize);
    v.touchKeyboard = readBool(settings, keys::TouchKeyboard);
    v.notify = readBool(settings, keys::Notify);
    // Dark from the first window on.
    v.nightMode = nightModeFrom(readText(settings, keys::NightMode));
}

void readStartupValues(Settings &settings, const SecretCodec &codec, const QString &perUserFolder,
                       StartupValues &v, const Reporter &report)
{
    // fail only reports; the field being read keeps the caller's value.
    const auto fail = [&](const QString &why) {
        if (report)
            report(QStringLiteral("<ERROR> Main (%1)").arg(why));
    };
    v.messageID = readInt(settings, keys::MessageID);
    v.settingsPassword = readText(settings, keys::SettingsPassword);

    // The port is read as 32 bits. A value outside qint16, such as 40000, is reported as Overflow
    // and comPort is left unchanged.
    const qint32 port = readInt(settings, keys::ComPort);
    if (port < -32768 || port > 32767)
        fail(QStringLiteral("Overflow"));
    else
        v.comPort = static_cast<qint16>(port);

    qint32 speed = 0;
    // ComSpeed, AutomaticIP and UseCOM are converted from their text, so unconvertible text is
    // reported as "Type mismatch" instead of being taken as a default.
    if (textToInt32(readText(settings, keys::ComSpeed), &speed))
        v.comSpeed = speed;
    else
        fail(QStringLiteral("Type mismatch"));

    v.overlapped = readBool(settings, keys::Overlapped);

    bool flag = false;
    if (textToBool(readText(settings, keys::AutomaticIP), &flag))
        v.automaticIP = flag;
    else
        fail(QStringLiteral("Type mismatch"));
    if (textToBool(readText(settings, keys::UseCOM), &flag))
        v.useCOM = flag;
    else
        fail(QStringLiteral("Type mismatch"));

    // A device path opened instead of the port number's mapping (a pty in tests).
    v.device = readText(settings, keys::Device);

    // The file name is joined to perUserFolder with no separator added, so the folder must end
    // with one. Both the default and the stored value are expanded.
    const QString defaultMsgFile = ExpandEnvironment(perUserFolder + QStringLiteral("kavrel_messages.txt"));
    v.msgFile = ExpandEnvironment(readText(settings, keys::MsgFile, defaultMsgFile));

    v.ipAddress = readText(settings, keys::IpAddress);
    v.ipPort = readInt(settings, keys::IpPort);
    const QString plain = readText(settings, keys::PlainPassphrase);

    // A pass phrase found in plain text is encoded once and never stored in plain again.
    // The plain copy goes only once the encoded one is safely in the file; until then
    // this run uses the plain value.
    if (!plain.isEmpty()) {
        if (WriteSettingPass(settings, codec, keys::Passphrase, plain, report)) {
            writeSetting(settings, keys::PlainPassphrase, QString());
        } else {
            v.passphrase = plain.trimmed();
            // The early return skips GetSettingPass, so the encoded key is not read in this run.
            return readRemaining(settings, v);
        }
    }
    // Reached when there was no plain copy or it was encoded successfully; the pass phrase is
    // decoded from its encoded key through the codec.
    v.passphrase = GetSettingPass(settings, codec, keys::Passphrase, report);
    readRemaining(settings, v);
}


// Copies the seven link fields, so it is meaningful only after readStartupValues has filled them.
LinkSettings linkSettingsFrom(const StartupValues &values)
{
    LinkSettings link;
    link.useCOM = values.useCOM;
    link.comPort = values.comPort;
    link.comSpeed = values.comSpeed;
    link.overlapped = values.overlapped;
    link.device = values.device;
    link.ipAddress = values.ipAddress;
    link.ipPort = values.ipPort;
    return link;
}

} // namespace kavrel
