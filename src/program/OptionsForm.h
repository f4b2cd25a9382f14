#pragma once

#include "LinkSettings.h"
#include "NightSchedule.h"
#include "QuickTexts.h"
#include "SerialPorts.h"
#include "Settings.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

class SecretCodec;
struct StartupValues;

// What the options dialog asks of the rest of the program. Empty hooks are skipped.
struct OptionsHooks {
    // The settings password dialog: true when the right password was given.
    std::function<bool()> askPassword;
    // "Change Settings Password"; the button is disabled without it.
    std::function<void()> changePassword;
    std::function<bool()> serialPortOpen;
    std::function<bool()> mapReady;
    std::function<QList<SerialPortEntry>()> listPorts;

    // Applied in this order by OK.
    std::function<void(bool km)> setUnitsKM;
    std::function<void(const QString &path)> setHistoryPath;
    std::function<void(bool on)> setTouchKeyboard;
    std::function<void(bool on)> setNotify;
    std::function<void(NightMode mode)> setNightMode;
    std::function<void(int points)> applyFontSize;
    std::function<void(qint32 delay, bool usePanicKey, qint32 key)> configurePanicKey;
    std::function<void()> initMap;
    std::function<void()> setDisconnected;
    std::function<void()> tryCOM;
    std::function<void()> tryUDP;
};

// The options dialog (`OptionsDialog`) without a window: the controls' values, loading them,
// the tab strip, Defaults, and OK's checks, stores and re-applying. The widget renders these
// values and forwards what the user does.
class OptionsForm : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    // Typing limits of the text boxes (a longer value put in by `load` stays as it is).
    static constexpr int ComPortMax = 3;
    static constexpr int ComSpeedMax = 20;
    static constexpr int PanicDelayMax = 3;
    static constexpr int PassphraseMax = 32;
    static constexpr int HistoryFileMax = 255;
    static constexpr int SerialDeviceMax = 255;

    enum class Box { ComPort, ComSpeed, Passphrase };

    // `values` and `link` are the program-wide values the dialog shows and changes;
    // `defaultMsgFile` is what an empty history path stands for, as at start-up.
    OptionsForm(StartupValues &values, LinkSettings &link, Settings &settings, const SecretCodec &codec,
                QString defaultMsgFile, OptionsHooks hooks, Reporter report, QObject *parent = nullptr);

    // General tab.
    bool showMap = false;           // "Show Map"
    bool unitsKM = true;            // "km"; false: "miles"
    QString fontSize;               // "Font Size:"
    bool touchKeyboard = false;     // "Touch Keyboard"
    bool notify = true;             // "Desktop Notifications"
    NightMode nightMode = NightMode::Off; // "Night Mode:"
    bool usePanicKey = false;       // panic key "Enable"
    int panicKeyIndex = -1;         // panic key list position, 0 for "F1"; -1 none
    QString panicDelay;             // "Trigger Delay (sec):"
    // R72 tab.
    bool useSerialPort = false;     // "Serial Port"; false: "IP (Wi-Fi)"
    QString comPort;                // "COM Port"
    QString comSpeed;               // "COM Speed"
    bool overlapped = false;        // "Overlapped I/O", never shown: a Windows port mode; its value is kept
    QString passphrase;             // "WiFi Passphrase"
    bool findAutomatically = false; // hidden "Find Automatically"
    QString serialDevice;           // the serial device (R72/Device); empty: the COM port number's device
    // Files tab.
    QString historyFile;            // "Message History File"
    // Quick Texts tab: "Text 1" to "Text 9", as long as a typed text.
    QStringList quickTexts;
    static constexpr int QuickTextMax = QuickTexts::MaxLength;
    // What the compose box would say of the R72's code page for each non-empty text, one line
    // each; empty when every character can be sent.
    QString quickTextsNote() const;

    // Which device the serial link opens with the entries as they stand: the serial device
    // when one is set, else the COM port number's. Empty while the number is not a port.
    QString serialInUse() const;

    // The serial ports the system has, listed by `load`.
    const QList<SerialPortEntry> &ports() const { return m_ports; }
    // 1 "General", 2 "R72", 3 "Files", 4 "Quick Texts".
    int tab() const { return m_tab; }
    bool canChangePassword() const { return bool(m_hooks.changePassword); }

    void load();
    void tabClick(int tab);
    void restoreDefaults();
    void changeSettingsPassword();
    // True when everything was applied and the dialog closes.
    bool apply();

    // What `apply` decided on its last run.
    bool mapChanged() const { return m_mapChanged; }
    bool linkChanged() const { return m_linkChanged; }

signals:
    void viewChanged();
    // Focus the box with its whole text selected.
    void focusRequested(Box box);
    // A modal information message with the warning beep, over the dialog.
    void warning(const QString &text);
    // OK hides the dialog before the panic key, the map and the link are set up again.
    void hideRequested();

private:
    void refuse(int tab, Box box, const QString &text);
    void store(const QList<Settings::Entry> &entries);
    // Runs a hook that is set; what it throws becomes an error line and OK goes on.
    template <typename Hook, typename... Args>
    void call(const Hook &hook, Args &&...args);

    StartupValues &m_values;
    LinkSettings &m_link;
    Settings &m_settings;
    const SecretCodec &m_codec;
    QString m_defaultMsgFile;
    OptionsHooks m_hooks;
    Reporter m_report;
    QList<SerialPortEntry> m_ports;
    int m_tab = 1;
    bool m_mapChanged = false;
    bool m_linkChanged = false;
};

} // namespace kavrel
