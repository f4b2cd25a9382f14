/*
 * Rules for start-up and exit: keeping a saved window on screen, choosing the exit question,
 * parsing settings text leniently, building the panic command line, and reading the start-up
 * values. readStartupValues fills a StartupValues in one pass. Each bad port, speed or flag is
 * reported as an error line and leaves that field as it was. A plain-text IP pass phrase is moved
 * into its encoded key.
 */
#include "StartupRules.h"

#include "Paths.h"
#include "SecretEncoding.h"
#include "Settings.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kavrel {

WindowGeometry clampGeometry(WindowGeometry g, int screenWidth, int screenHeight)
{
    if (g.state < 0 || g.state > 2)
        g.state = 0;
    if (g.width < 1000)
        g.width = 1000;
    if (g.height < 500)
        g.height = 500;
    // Caps left at screenWidth - 480 and top at screenHeight - 750; on a 1920 by 1080 screen, left
    // is at most 1440 and top at most 330.
    if (g.left > screenWidth - 480)
        g.left = screenWidth - 480;
    if (g.top > screenHeight - 750)
        g.top = screenHeight - 750;
    // These run after the caps, so they win. A 1000-wide window at left -700 reaches only 300
    // pixels in; it moves to left -520, so 480 pixels show.
    if (g.left + g.width < 480)
        g.left = 480 - g.width;
    if (g.top + g.height < 480)
        g.top = 480 - g.height;
    return g;
}

WindowGeometry fitToScreen(WindowGeometry g, const ScreenArea &a)
{
    // An area of zero or negative size leaves the geometry unchanged; the floors below keep
    // clampGeometry's 1000 by 500 minimum.
    if (a.width <= 0 || a.height <= 0)
        return g;
    const int maxWidth = std::max(1000, a.width - a.frameWidth);
    const int maxHeight = std::max(500, a.height - a.frameHeight);
    g.width = std::min(g.width, maxWidth);
    g.height = std::min(g.height, maxHeight);
    // The whole frame inside the area, the top-left corner winning.
    g.left = std::min(g.left, a.left + a.width - (g.width + a.frameWidth));
    g.top = std::min(g.top, a.top + a.height - (g.height + a.frameHeight));
    g.left = std::max(g.left, a.left);
    g.top = std::max(g.top, a.top);
    return g;
}

QString exitPromptText(bool historyWaiting, bool composeEnabled, bool fileTimerRunning)
{
    // The checks run in priority order: unwritten history first, then an enabled compose box, then
    // a running file timer; cancelling the message is the last case.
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
    // Parsing as a double accepts text such as "12.6" or "1e3"; empty, non-numeric, NaN and
    // infinite text fail.
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    // Rounds under the current rounding mode, by default halves to even: "2.5" gives 2 and "3.5"
    // gives 4. The range check then rejects anything outside qint32, such as "3e9".
    const double r = std::nearbyint(d);
    if (r < -2147483648.0 || r > 2147483647.0)
        return false;
    *out = static_cast<qint32>(r);
    return true;
}

bool textToBool(const QString &text, bool *out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *out = false;
        return true;
    }
    // Any other text must be a number, nonzero meaning true: "-1" gives true, "0.0" gives false,
    // and "yes" fails, leaving *out untouched.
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
    // Words made only of these characters need no quoting; an empty word does not match and
    // becomes ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:+=@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

void readRemaining(Settings &settings, StartupValues &v)
{
    v.unitsKM = settings.GetSettingBool(QStringLiteral("GENERAL"), QStringLiteral("UnitsKM"), true);
    v.useMapPoint = settings.GetSettingBool(QStringLiteral("MAPS"), QStringLiteral("UseMapPoint"), false);
    v.emergencyDelay = settings.GetSettingInt(QStringLiteral("EMERGENCY"), QStringLiteral("Delay"), 5);
    v.usePanicKey = settings.GetSettingBool(QStringLiteral("EMERGENCY"), QStringLiteral("UsePanicKey"), true);
    v.panicKey = settings.GetSettingInt(QStringLiteral("EMERGENCY"), QStringLiteral("Key"), 7);
    // Only a non-empty stored value replaces desktopShortcut, so an absent key keeps whatever the
    // caller put there.
    if (!settings.GetSettingStr(QStringLiteral("EMERGENCY"), QStringLiteral("DesktopShortcut"), QString()).isEmpty())
        v.desktopShortcut = settings.GetSettingBool(QStringLiteral("EMERGENCY"), QStringLiteral("DesktopShortcut"), false);
}

} // namespace

QString panicCommandLine(const QString &program, const QString &kavrelHome)
{
    QString line = shellQuoted(program) + QStringLiteral(" --panic");
    if (!kavrelHome.isEmpty())
        line = QStringLiteral("env ") + shellQuoted(QStringLiteral("KAVREL_HOME=") + kavrelHome) + u' ' + line;
    return line;
}

void readFontSettings(Settings &settings, StartupValues &v)
{
    v.fontSize = settings.GetSettingInt(QStringLiteral("GENERAL"), QStringLiteral("FontSize"), 10);
    v.touchKeyboard = settings.GetSettingBool(QStringLiteral("GENERAL"), QStringLiteral("TouchKeyboard"), false);
    v.notify = settings.GetSettingBool(QStringLiteral("GENERAL"), QStringLiteral("Notify"), true);
}

void readStartupValues(Settings &settings, const SecretCodec &codec, const QString &perUserFolder,
                       StartupValues &v, const Reporter &report)
{
    const auto fail = [&](const QString &why) {
        if (report)
            report(QStringLiteral("<ERROR> Main (%1)").arg(why));
    };
    const QString general = QStringLiteral("GENERAL");
    const QString r72 = QStringLiteral("R72");
    const QString ip = QStringLiteral("IP");

    v.messageID = settings.GetSettingInt(QStringLiteral("MSG"), QStringLiteral("ID"), 1);
    v.settingsPassword = settings.GetSettingStr(general, QStringLiteral("Settings"), QString());

    const qint32 port = settings.GetSettingInt(r72, QStringLiteral("Port"), 1);
    // A port outside qint16 is reported as Overflow, and comPort keeps its earlier value.
    if (port < -32768 || port > 32767)
        fail(QStringLiteral("Overflow"));
    else
        v.comPort = static_cast<qint16>(port);

    qint32 speed = 0;
    // Speed is read as text so that a non-numeric value can be reported; the two flags below work
    // the same way.
    if (textToInt32(settings.GetSettingStr(r72, QStringLiteral("Speed"), QStringLiteral("9600")), &speed))
        v.comSpeed = speed;
    else
        fail(QStringLiteral("Type mismatch"));

    v.overlapped = settings.GetSettingBool(r72, QStringLiteral("Overlapped"), true);

    bool flag = false;
    if (textToBool(settings.GetSettingStr(ip, QStringLiteral("Automatic"), QStringLiteral("True")), &flag))
        v.automaticIP = flag;
    else
        fail(QStringLiteral("Type mismatch"));
    if (textToBool(settings.GetSettingStr(r72, QStringLiteral("UseCOM"), QStringLiteral("False")), &flag))
        v.useCOM = flag;
    else
        fail(QStringLiteral("Type mismatch"));

    // A device path opened instead of the port number's mapping (a pty in tests).
    v.device = settings.GetSettingStr(r72, QStringLiteral("Device"), QString(), 255);

    // The path the options dialog accepts is up to 255 characters: read it whole.
    const QString defaultMsgFile = ExpandEnvironment(perUserFolder + QStringLiteral("kavrel_messages.txt"));
    v.msgFile = ExpandEnvironment(settings.GetSettingStr(general, QStringLiteral("MsgFile"), defaultMsgFile, 255));

    v.ipAddress = settings.GetSettingStr(ip, QStringLiteral("Address"), QStringLiteral("192.168.0.1"));
    v.ipPort = settings.GetSettingInt(ip, QStringLiteral("Port"), 4004);
    const QString plain = settings.GetSettingStr(ip, QStringLiteral("Passphrase"), QString());

    // A pass phrase found in plain text is encoded once and never stored in plain again.
    // The plain copy goes only once the encoded one is safely in the file; until then
    // this run uses the plain value.
    if (!plain.isEmpty()) {
        if (WriteSettingPass(settings, codec, ip, QStringLiteral("Pass"), plain, report)) {
            settings.WriteSetting(ip, QStringLiteral("Passphrase"), QString());
        } else {
            v.passphrase = plain.trimmed();
            // This path skips GetSettingPass, so the run uses the trimmed plain phrase, and the
            // plain key stays for the next start to encode.
            return readRemaining(settings, v);
        }
    }
    v.passphrase = GetSettingPass(settings, codec, ip, QStringLiteral("Pass"), QString(), report);
    readRemaining(settings, v);
}


} // namespace kavrel
