// The options dialog's logic: Load, Defaults, OK's checks in their order, what OK stores and
// in which order, and what it sets up again.
#include "OptionsEnv.h"
#include "SerialPort.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kavrel;
using test::OptionsEnv;
using Box = OptionsForm::Box;

namespace {

// Load turns each program value into its box: numbers become text, flags stay flags, and the key
// number becomes a list position.
TEST(OptionsLoad, FillsTheControlsFromTheProgramValues)
{
    OptionsEnv env;
    env.values.msgFile = "/data/history.txt";
    env.link.comSpeed = 19200;
    env.link.overlapped = false;
    env.link.comPort = 4;
    env.link.device = "/dev/serial/by-id/usb-FTDI-if00-port0";
    env.values.passphrase = "pass word";
    // 1500 is shown unchanged, although OK later clamps the delay to 999; Load itself applies no
    // range checks.
    env.values.emergencyDelay = 1500; // hand-edited: shown as it is
    env.values.automaticIP = false;
    env.link.useCOM = true;
    env.values.unitsKM = false;
    env.values.panicKey = 12;
    env.values.useMapPoint = true;
    env.values.usePanicKey = false;
    env.values.fontSize = 14;
    env.values.touchKeyboard = true;
    env.values.notify = false;
    env.ports = {{"ttyUSB0", "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-if00-port0", "FTDI FT232R USB UART"}};
    OptionsForm &f = env.load();

    EXPECT_EQ(f.historyFile, "/data/history.txt");
    EXPECT_EQ(f.comSpeed, "19200");
    EXPECT_FALSE(f.overlapped);
    EXPECT_EQ(f.comPort, "4");
    EXPECT_EQ(f.serialDevice, "/dev/serial/by-id/usb-FTDI-if00-port0");
    EXPECT_EQ(f.passphrase, "pass word");
    EXPECT_EQ(f.panicDelay, "1500");
    EXPECT_FALSE(f.findAutomatically);
    EXPECT_TRUE(f.useSerialPort);
    EXPECT_FALSE(f.unitsKM);
    // Key number 12 shows at position 11 because positions count from 0 and key numbers from 1.
    // The F1 row below, where position 0 is stored as Key=1, shows the same offset.
    EXPECT_EQ(f.panicKeyIndex, 11);
    EXPECT_TRUE(f.showMap);
    EXPECT_FALSE(f.usePanicKey);
    EXPECT_EQ(f.fontSize, "14");
    EXPECT_TRUE(f.touchKeyboard);
    EXPECT_FALSE(f.notify);
    EXPECT_EQ(f.tab(), 1);
    ASSERT_EQ(f.ports().size(), 1);
    // A plain load logs nothing and, with no settings file written yet, leaves the file empty.
    EXPECT_TRUE(env.log.lines.isEmpty());
    EXPECT_TRUE(env.file().isEmpty()); // Load stores nothing
}

TEST(OptionsLoad, AKeyOutsideTheListIsReportedAndOkStoresF7)
{
    OptionsEnv env;
    env.link.useCOM = true;
    env.commOpen = true;
    env.values.panicKey = 0;
    OptionsForm &f = env.load();
    // Key 0 has no place in the list, so Load chooses no item (-1) and logs one error line instead
    // of refusing.
    EXPECT_EQ(f.panicKeyIndex, -1);
    EXPECT_EQ(env.log.lines, QStringList{"<ERROR> optionsLoad (Invalid property value)"});
    // With no key chosen, OK falls back to 7, which the panic call of
    // UnchangedSerialLinkAppliesTheRestInOrder names as F7.
    ASSERT_TRUE(f.apply());
    EXPECT_EQ(env.values.panicKey, 7);
    EXPECT_TRUE(env.file().contains("Key=7"));
}

TEST(OptionsSerial, SaysWhichDeviceTheLinkOpens)
{
    // Expected texts are built with SerialPort::devicePath, so the rows follow whatever path a
    // port number maps to on this platform.
    const struct {
        const char *port;
        const char *device;
        QString expected;
    } rows[] = {
        {"3", "", "Opens " + SerialPort::devicePath(3) + " (COM port 3)"},
        {" 12 ", "  ", "Opens " + SerialPort::devicePath(12) + " (COM port 12)"},
        {"3", " /dev/serial/by-id/usb-FTDI-if00-port0 ",
         "Opens /dev/serial/by-id/usb-FTDI-if00-port0; the COM port number is not used"},
        {"0", "/dev/ttyACM0", "Opens /dev/ttyACM0; the COM port number is not used"},
        {"0", "", ""}, // no port: nothing to say until the number is one
        {"x", "", ""},
    };
    // Both boxes are trimmed. A non-blank device path wins and the port number is then ignored,
    // even 0. With no device, port 0 or a port that is not a number gives no hint at all.
    for (const auto &r : rows) {
        OptionsEnv env;
        OptionsForm &f = env.load();
        f.comPort = r.port;
        f.serialDevice = r.device;
        EXPECT_EQ(f.serialInUse(), r.expected) << r.port << "|" << r.device;
    }
}

TEST(OptionsTabs, EachTabShowsItsFrame)
{
    OptionsEnv env;
    OptionsForm &f = env.load();
    // Clicks 1 to 4 show that tab. A click outside that range, 7 or 0, shows tab 3 rather than
    // leaving tab 4 up.
    for (const auto &[click, shown] : {std::pair{2, 2}, {1, 1}, {3, 3}, {4, 4}, {7, 3}, {0, 3}}) {
        f.tabClick(click);
        EXPECT_EQ(f.tab(), shown) << click;
    }
}

TEST(OptionsDefaults, OnlySpeedAndFontSizeAndNothingStored)
{
    OptionsEnv env;
    env.link.comSpeed = 19200;
    env.values.fontSize = 14;
    OptionsForm &f = env.load();
    f.comPort = "9";
    f.panicDelay = "30";
    f.historyFile = "/elsewhere.txt";
    int redraws = 0;
    QObject::connect(&f, &OptionsForm::viewChanged, [&] { ++redraws; });
    // Defaults resets only the speed box to 9600 and the font size box to 10, and redraws once
    // through viewChanged. It neither writes the file nor changes program values, and the other
    // edits stay in their boxes.
    f.restoreDefaults();
    EXPECT_EQ(f.comSpeed, "9600");
    EXPECT_EQ(f.fontSize, "10");
    EXPECT_EQ(f.comPort, "9");
    EXPECT_EQ(f.panicDelay, "30");
    EXPECT_EQ(f.historyFile, "/elsewhere.txt");
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(env.file().isEmpty());
    EXPECT_EQ(env.link.comSpeed, 19200);
    EXPECT_EQ(env.values.fontSize, 14);
}

// Each check in turn: the first that fails names its box, shows the R72 tab and stops
// before anything is stored or applied; entries that pass are written back normalised.
TEST(OptionsOK, ChecksInOrder)
{
    // Each row edits a freshly loaded form, presses OK once, then checks the four boxes that OK
    // may rewrite.
    struct Row {
        const char *name;
        std::function<void(OptionsForm &)> edit;
        const char *warning; // empty: accepted
        // Box is only compared for refused rows; accepted rows fill it with ComPort, and nothing
        // checks it.
        Box box;
        const char *port, *speed, *delay, *font; // the boxes afterwards
    };
    // The rows give the order. The pass phrase is checked first, and only when the serial port is
    // not used. Then the port must be 1 to 255, then the speed at most 115200. Leading blanks and
    // zeros leave the port before the speed check, so "007" is already "7" when speed 0 fails.
    // Speed reads its leading number, so "19200,8N1" is 19200. Delay is clamped to 0..999. Font
    // size is clamped to 6..30, with a non-number read as 6. A non-numeric delay keeps its text.
    const Row rows[] = {
        {"blank pass phrase in IP mode", [](OptionsForm &f) { f.passphrase = "   "; }, "Please enter Passphrase",
         Box::Passphrase, "1", "9600", "5", "10"},
        {"blank pass phrase before a bad port", [](OptionsForm &f) { f.passphrase.clear(); f.comPort = "0"; },
         "Please enter Passphrase", Box::Passphrase, "0", "9600", "5", "10"},
        {"serial mode takes a blank pass phrase",
         [](OptionsForm &f) { f.passphrase.clear(); f.useSerialPort = true; }, "", Box::ComPort, "1", "9600", "5",
         "10"},
        {"port 0", [](OptionsForm &f) { f.comPort = "0"; }, "Invalid Port Number Entered", Box::ComPort, "0", "9600",
         "5", "10"},
        {"port 256", [](OptionsForm &f) { f.comPort = "256"; }, "Invalid Port Number Entered", Box::ComPort, "256",
         "9600", "5", "10"},
        {"port abc", [](OptionsForm &f) { f.comPort = "abc"; }, "Invalid Port Number Entered", Box::ComPort, "abc",
         "9600", "5", "10"},
        {"port before speed", [](OptionsForm &f) { f.comPort = "0"; f.comSpeed = "0"; }, "Invalid Port Number Entered",
         Box::ComPort, "0", "0", "5", "10"},
        {"port 255, leading blanks and zeros go", [](OptionsForm &f) { f.comPort = " 0255"; }, "", Box::ComPort, "255",
         "9600", "5", "10"},
        {"speed 0, port written back first", [](OptionsForm &f) { f.comPort = "007"; f.comSpeed = "0"; },
         "Invalid Speed Entered", Box::ComSpeed, "7", "0", "5", "10"},
        {"speed 115201", [](OptionsForm &f) { f.comSpeed = "115201"; }, "Invalid Speed Entered", Box::ComSpeed, "1",
         "115201", "5", "10"},
        {"speed fast", [](OptionsForm &f) { f.comSpeed = "fast"; }, "Invalid Speed Entered", Box::ComSpeed, "1",
         "fast", "5", "10"},
        {"speed 115200", [](OptionsForm &f) { f.comSpeed = "115200"; }, "", Box::ComPort, "1", "115200", "5", "10"},
        {"speed 19200,8N1 is 19200", [](OptionsForm &f) { f.comSpeed = "19200,8N1"; }, "", Box::ComPort, "1", "19200",
         "5", "10"},
        {"delay -5", [](OptionsForm &f) { f.panicDelay = "-5"; }, "", Box::ComPort, "1", "9600", "0", "10"},
        {"delay 1500", [](OptionsForm &f) { f.panicDelay = "1500"; }, "", Box::ComPort, "1", "9600", "999", "10"},
        {"delay abc stays, stored 0", [](OptionsForm &f) { f.panicDelay = "abc"; }, "", Box::ComPort, "1", "9600",
         "abc", "10"},
        {"font 40", [](OptionsForm &f) { f.fontSize = "40"; }, "", Box::ComPort, "1", "9600", "5", "30"},
        {"font x", [](OptionsForm &f) { f.fontSize = "x"; }, "", Box::ComPort, "1", "9600", "5", "6"},
        {"font 3", [](OptionsForm &f) { f.fontSize = "3"; }, "", Box::ComPort, "1", "9600", "5", "6"},
    };
    for (const Row &r : rows) {
        OptionsEnv env;
        OptionsForm &f = env.load();
        r.edit(f);
        const bool accepted = f.apply();
        // A warning whose first character is not the terminator is non-empty, so the row expects
        // OK to refuse.
        const bool refused = *r.warning;
        EXPECT_EQ(accepted, !refused) << r.name;
        EXPECT_EQ(f.comPort, r.port) << r.name;
        EXPECT_EQ(f.comSpeed, r.speed) << r.name;
        EXPECT_EQ(f.panicDelay, r.delay) << r.name;
        EXPECT_EQ(f.fontSize, r.font) << r.name;
        // A refusal leaves everything as Load found it: one warning, focus on one box, the R72 tab
        // (2), no program calls and nothing in the file. The link port and the pass phrase keep
        // the environment's starting values.
        if (refused) {
            EXPECT_EQ(env.warnings, QStringList{r.warning}) << r.name;
            EXPECT_EQ(env.focused, QList<Box>{r.box}) << r.name;
            EXPECT_EQ(f.tab(), 2) << r.name;
            EXPECT_TRUE(env.calls.isEmpty()) << r.name;
            EXPECT_TRUE(env.file().isEmpty()) << r.name;
            EXPECT_EQ(env.link.comPort, 1) << r.name;
            EXPECT_EQ(env.values.passphrase, "r72-secret") << r.name;
        } else {
            // An accepted OK closes the dialog, seen as the hide call.
            EXPECT_TRUE(env.warnings.isEmpty()) << r.name;
            EXPECT_TRUE(env.calls.contains("hide")) << r.name;
        }
    }
}

TEST(OptionsOK, StoredValuesFollowTheBoxes)
{
    struct Row {
        const char *name;
        std::function<void(OptionsForm &)> edit;
        const char *key; // a line the file must hold afterwards
    };
    // Stored values are the clamped or normalised ones shown in the boxes, not the typed text. The
    // exceptions are a non-numeric delay, stored as 0, and no chosen key, stored as 7. The history
    // path is stored trimmed.
    const Row rows[] = {
        {"delay -5", [](OptionsForm &f) { f.panicDelay = "-5"; }, "Delay=0"},
        {"delay 1500", [](OptionsForm &f) { f.panicDelay = "1500"; }, "Delay=999"},
        {"delay abc", [](OptionsForm &f) { f.panicDelay = "abc"; }, "Delay=0"},
        {"font 40", [](OptionsForm &f) { f.fontSize = "40"; }, "FontSize=30"},
        {"font x", [](OptionsForm &f) { f.fontSize = "x"; }, "FontSize=6"},
        {"speed 19200,8N1", [](OptionsForm &f) { f.comSpeed = "19200,8N1"; }, "Speed=19200"},
        {"port 007", [](OptionsForm &f) { f.comPort = "007"; }, "Port=7"},
        {"key F1", [](OptionsForm &f) { f.panicKeyIndex = 0; }, "Key=1"},
        {"no key chosen", [](OptionsForm &f) { f.panicKeyIndex = -1; }, "Key=7"},
        {"history path trimmed", [](OptionsForm &f) { f.historyFile = "  /tmp/h.txt  "; }, "MsgFile=/tmp/h.txt"},
    };
    for (const Row &r : rows) {
        OptionsEnv env;
        OptionsForm &f = env.load();
        r.edit(f);
        ASSERT_TRUE(f.apply()) << r.name;
        // Matching the key together with its newline checks the whole value, so a line such as
        // Delay=09 would not satisfy Delay=0.
        EXPECT_TRUE(env.file().contains(QByteArray(r.key) + "\n")) << r.name << "\n" << env.file().toStdString();
    }
}

TEST(OptionsOK, WritesEveryKeyInItsOrder)
{
    OptionsEnv env;
    OptionsForm &f = env.load();
    f.useSerialPort = true;
    f.comPort = "3";
    f.comSpeed = "19200";
    f.overlapped = false;
    f.serialDevice = " /dev/serial/by-id/usb-FTDI-if00-port0 ";
    f.passphrase = " wifi pass ";
    f.historyFile = "/data/h.txt";
    f.unitsKM = false;
    f.showMap = true;
    f.panicKeyIndex = 1;
    f.usePanicKey = false;
    f.panicDelay = "12";
    f.fontSize = "14";
    f.touchKeyboard = true;
    f.notify = false;
    f.nightMode = NightMode::Auto;
    // Only the pass phrase is stored encoded, and it is trimmed first: the expected text encodes
    // "wifi pass" without the blanks typed around it. Flags are written as True or False and the
    // night mode by its name.
    ASSERT_TRUE(f.apply());

    // Each section is made by its first key, and keys follow in the order written.
    const QByteArray expected = "[IP]\n"
                                "Pass="
                                + env.codec.EncodePass("wifi pass").toLatin1()
                                + "\n"
                                  "Automatic=True\n"
                                  "[R72]\n"
                                  "UseCom=True\n"
                                  "Port=3\n"
                                  "Speed=19200\n"
                                  "Overlapped=False\n"
                                  "Device=/dev/serial/by-id/usb-FTDI-if00-port0\n"
                                  "[GENERAL]\n"
                                  "MsgFile=/data/h.txt\n"
                                  "UnitsKM=False\n"
                                  "FontSize=14\n"
                                  "TouchKeyboard=True\n"
                                  "Notify=False\n"
                                  "NightMode=Auto\n"
                                  "[MAPS]\n"
                                  "UseMapPoint=True\n"
                                  "[EMERGENCY]\n"
                                  "Key=2\n"
                                  "UsePanicKey=False\n"
                                  "Delay=12\n";
    // Line ends become \n and blank lines are dropped, so the comparison covers only keys,
    // sections and their order.
    EXPECT_EQ(env.file().replace("\r\n", "\n").replace("\n\n", "\n"), expected);

    // The program-wide values are the ones stored.
    EXPECT_TRUE(env.link.useCOM);
    EXPECT_EQ(env.link.comPort, 3);
    EXPECT_EQ(env.link.comSpeed, 19200);
    EXPECT_FALSE(env.link.overlapped);
    EXPECT_EQ(env.link.device, "/dev/serial/by-id/usb-FTDI-if00-port0");
    EXPECT_EQ(env.values.passphrase, "wifi pass");
    EXPECT_EQ(env.values.msgFile, "/data/h.txt");
    EXPECT_FALSE(env.values.unitsKM);
    EXPECT_TRUE(env.values.useMapPoint);
    EXPECT_EQ(env.values.panicKey, 2);
    EXPECT_FALSE(env.values.usePanicKey);
    EXPECT_EQ(env.values.emergencyDelay, 12);
    EXPECT_EQ(env.values.fontSize, 14);
    EXPECT_TRUE(env.values.touchKeyboard);
    EXPECT_FALSE(env.values.notify);
    EXPECT_EQ(env.values.nightMode, NightMode::Auto);
    // The second copy of the port and mode must match the link's copy after OK.
    EXPECT_EQ(env.values.comPort, 3);
    EXPECT_TRUE(env.values.useCOM);
    // The calls run in this order: display settings, then hide, then the panic key with its delay,
    // flag and key name. Next comes the map set-up, since the map setting changed. Last the link
    // restarts in serial order, because the serial port was switched on.
    EXPECT_EQ(env.calls, (QStringList{"unitsKM 0", "history /data/h.txt", "touchKeyboard 1", "notify 0", "font 14", "hide",
                                      "panic 12 0 F2", "initMap", "disconnected", "tryUDP", "tryCOM"}));
    EXPECT_TRUE(env.log.lines.isEmpty()) << env.log.lines.join('\n').toStdString();
}

TEST(OptionsOK, KeysAlreadyInTheFileKeepTheirPlaceAndSpelling)
{
    OptionsEnv env;
    QFile ini(env.settings.path());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A hand-written file holds a comment line, a [WINDOW] section, UseCOM spelled in capitals and
    // a [MSG] section that the dialog does not write.
    ini.write("; kept\n[WINDOW]\nFormState=0\n[R72]\nUseCOM=False\nPort=1\n[MSG]\nID=41\n");
    ini.close();
    OptionsForm &f = env.load();
    f.useSerialPort = true;
    ASSERT_TRUE(f.apply());
    const QByteArray file = env.file();
    // Keys are matched without regard to case. UseCOM is updated where it stands and no second
    // UseCom line is added, while the lines before it and the other sections stay as they were.
    EXPECT_TRUE(file.startsWith("; kept\n[WINDOW]\nFormState=0\n[R72]\nUseCOM=True\nPort=1\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("[MSG]\nID=41\n"));
    EXPECT_EQ(file.count("UseCom"), 0);
}

TEST(OptionsOK, HistoryPathExpandedForUseAndEmptyMeansTheDefault)
{
    qputenv("KAVREL_OPTIONS_TEST", "/srv/crew");
    OptionsEnv env;
    OptionsForm &f = env.load();
    f.historyFile = " %KAVREL_OPTIONS_TEST%/h.txt ";
    ASSERT_TRUE(f.apply());
    // The file keeps the %NAME% form as typed, only trimmed, while the program value and the
    // history call get the expanded path.
    EXPECT_TRUE(env.file().contains("MsgFile=%KAVREL_OPTIONS_TEST%/h.txt\n"));
    EXPECT_EQ(env.values.msgFile, "/srv/crew/h.txt");
    EXPECT_TRUE(env.calls.contains("history /srv/crew/h.txt"));

    OptionsForm &again = env.load();
    again.historyFile = "  ";
    ASSERT_TRUE(again.apply());
    // A blank history box makes the program value the environment's default history file.
    EXPECT_EQ(env.values.msgFile, env.defaultMsgFile);
    qunsetenv("KAVREL_OPTIONS_TEST");
}

// What OK sets up again: the link only when something about it changed (or a serial link is
// not open), the map when it is switched or no map is ready to be left alone.
TEST(OptionsOK, LinkAndMapDecisions)
{
    struct Row {
        const char *name;
        bool useCOM, commOpen, mapReady, useMapPoint;
        std::function<void(OptionsForm &)> edit;
        bool linkChanged, mapChanged;
        QStringList tail; // the calls after the panic key
    };
    const auto none = [](OptionsForm &) {};
    // Both orders begin by dropping the current link. A serial link is then tried UDP first and
    // serial last, an IP link the other way round.
    const QStringList serialOrder{"disconnected", "tryUDP", "tryCOM"};
    const QStringList ipOrder{"disconnected", "tryCOM", "tryUDP"};
    // The link is compared by value: port "01" equals 1 and a device of blanks equals none, so
    // neither restarts it. A serial link that is not open, or IP mode while the port is still
    // open, restarts it with nothing edited. With the map off, a map that is not ready is set up;
    // with it on, it is left alone. Units, font, key, delay and touch keyboard on their own
    // restart neither.
    const Row rows[] = {
        {"serial, open, unchanged", true, true, true, false, none, false, false, {}},
        {"serial, open, unchanged, no map ready", true, true, false, false, none, false, true, {"initMap"}},
        {"serial, not open", true, false, true, false, none, true, false, serialOrder},
        {"IP, unchanged", false, false, true, false, none, false, false, {}},
        {"IP while the port is still open", false, true, true, false, none, true, false, ipOrder},
        {"IP to serial", false, false, true, false, [](OptionsForm &f) { f.useSerialPort = true; }, true, false,
         serialOrder},
        {"serial to IP", true, true, true, false, [](OptionsForm &f) { f.useSerialPort = false; }, true, false,
         ipOrder},
        {"port", true, true, true, false, [](OptionsForm &f) { f.comPort = "2"; }, true, false, serialOrder},
        {"same port written otherwise", true, true, true, false, [](OptionsForm &f) { f.comPort = "01"; }, false, false,
         {}},
        {"speed", true, true, true, false, [](OptionsForm &f) { f.comSpeed = "4800"; }, true, false, serialOrder},
        {"overlapped", true, true, true, false, [](OptionsForm &f) { f.overlapped = false; }, true, false, serialOrder},
        {"device", true, true, true, false, [](OptionsForm &f) { f.serialDevice = "/dev/ttyACM0"; }, true, false,
         serialOrder},
        {"device with blanks only", true, true, true, false, [](OptionsForm &f) { f.serialDevice = " "; }, false,
         false, {}},
        {"find automatically", false, false, true, false, [](OptionsForm &f) { f.findAutomatically = false; }, true,
         false, ipOrder},
        {"map switched on", true, true, true, false, [](OptionsForm &f) { f.showMap = true; }, false, true,
         {"initMap"}},
        {"map switched off", true, true, true, true, [](OptionsForm &f) { f.showMap = false; }, false, true,
         {"initMap"}},
        {"map left on", true, true, false, true, none, false, false, {}},
        {"units, font, key and delay only", true, true, true, false,
         [](OptionsForm &f) {
             f.unitsKM = false;
             f.fontSize = "12";
             f.panicKeyIndex = 2;
             f.panicDelay = "9";
             f.touchKeyboard = true;
         },
         false, false, {}},
    };
    for (const Row &r : rows) {
        OptionsEnv env;
        // Both copies of the mode start equal, as after a normal load, so only the row's edit can
        // make them differ.
        env.link.useCOM = env.values.useCOM = r.useCOM;
        env.commOpen = r.commOpen;
        env.mapReady = r.mapReady;
        env.values.useMapPoint = r.useMapPoint;
        OptionsForm &f = env.load();
        r.edit(f);
        ASSERT_TRUE(f.apply()) << r.name;
        EXPECT_EQ(f.linkChanged(), r.linkChanged) << r.name;
        EXPECT_EQ(f.mapChanged(), r.mapChanged) << r.name;
        const qsizetype panic = env.calls.indexOf(QRegularExpression("panic .*")); // whole-entry match
        ASSERT_GE(panic, 0) << r.name << " " << env.calls.join('|').toStdString();
        EXPECT_EQ(env.calls.mid(panic + 1), r.tail) << r.name;
    }
}

TEST(OptionsOK, UnchangedSerialLinkAppliesTheRestInOrder)
{
    OptionsEnv env;
    env.link.useCOM = env.values.useCOM = true;
    env.commOpen = true;
    env.mapReady = true;
    OptionsForm &f = env.load();
    ASSERT_TRUE(f.apply());
    // With nothing edited on an open serial link and a ready map, OK stops after the panic call.
    // The values are the environment's defaults: km units, font 10, and delay 5 with the panic key
    // on and F7.
    EXPECT_EQ(env.calls, (QStringList{"unitsKM 1", "history " + env.defaultMsgFile, "touchKeyboard 0", "notify 1", "font 10", "hide",
                                      "panic 5 1 F7"}));
}

TEST(OptionsOK, SettingsPasswordGuardsEverything)
{
    struct Row {
        const char *name;
        QString password;
        bool answer;
        int asks;
        bool applied;
    };
    // A stored password makes OK ask once before any check. A false answer refuses without a
    // warning, stores nothing and keeps the edits in the boxes. An empty password skips the
    // question.
    const Row rows[] = {
        {"no password: not asked", "", false, 0, true},
        {"right password", "pbkdf2$stored", true, 1, true},
        {"wrong or cancelled", "pbkdf2$stored", false, 1, false},
    };
    for (const Row &r : rows) {
        OptionsEnv env;
        env.values.settingsPassword = r.password;
        env.passwordAnswer = r.answer;
        OptionsForm &f = env.load();
        // The edits touch the file, a program value and the link, so a refusal shows on each.
        f.comPort = "5";
        f.fontSize = "20";
        f.useSerialPort = true;
        EXPECT_EQ(f.apply(), r.applied) << r.name;
        EXPECT_EQ(env.passwordAsks, r.asks) << r.name;
        if (r.applied) {
            EXPECT_EQ(env.link.comPort, 5) << r.name;
            EXPECT_TRUE(env.file().contains("Port=5")) << r.name;
        } else {
            EXPECT_TRUE(env.calls.isEmpty()) << r.name;
            EXPECT_TRUE(env.file().isEmpty()) << r.name;
            EXPECT_TRUE(env.warnings.isEmpty()) << r.name;
            EXPECT_EQ(env.link.comPort, 1) << r.name;
            EXPECT_FALSE(env.link.useCOM) << r.name;
            EXPECT_EQ(env.values.fontSize, 10) << r.name;
            // The entries stay for another try.
            EXPECT_EQ(f.comPort, "5") << r.name;
            EXPECT_EQ(f.fontSize, "20") << r.name;
        }
    }
}

TEST(OptionsOK, AFailingWriteIsOneLineAndTheRestStillApplies)
{
    OptionsEnv env;
    // A folder where the file should be: every write fails, not as a refusal.
    ASSERT_TRUE(QDir().mkpath(env.settings.path()));
    OptionsForm &f = env.load();
    // A write failure does not refuse OK: apply still returns true and the values are used for
    // this run.
    ASSERT_TRUE(f.apply());
    const QStringList errors = env.log.lines.filter(QRegularExpression("^<ERROR> optionsOK \\("));
    EXPECT_EQ(errors.size(), 1) << env.log.lines.join('\n').toStdString(); // all keys but the encoded one, at once
    EXPECT_EQ(env.log.lines.filter("<ERROR> WriteSettingPass (").size(), 1);
    EXPECT_TRUE(env.calls.contains("hide")); // applied for this run all the same
}

TEST(OptionsPassword, ChangeButtonOpensTheDialogWhenThereIsOne)
{
    OptionsEnv env;
    OptionsForm &f = env.load();
    EXPECT_TRUE(f.canChangePassword());
    // In this environment the change button only opens the password dialog. Its one call is
    // changePassword, and nothing is stored.
    f.changeSettingsPassword();
    EXPECT_EQ(env.calls, QStringList{"changePassword"});
}

} // namespace
