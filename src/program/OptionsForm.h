#pragma once

#include "LinkSettings.h"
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
    std::function<bool()> commIsOpen;
    std::function<bool()> mapReady;
    std::function<QList<SerialPortEntry>()> listPorts;

    // Applied in this order by OK.
    std::function<void(bool km)> setUnitsKM;
    std::function<void(const QString &path)> setHistoryPath;
    std::function<void(bool on)> setTouchKeyboard;
    std::function<void(bool on)> setNotify;
    std::function<void(int points)> applyFontSize;
    std::function<void(qint32 delay, bool usePanicKey, qint32 key)> configurePanicKey;
    std::function<void()> initMap;
    std::function<void()> setDisconnected;
    std::function<void()> tryCOM;
    std::function<void()> tryUDP;
};

// The options dialog (`Form2`) without a window: the controls' values, Load, the tab strip,
// Defaults and OK's checks, stores and re-applying. The widget renders these values and
// forwards what the user does.
class OptionsForm : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    // Typing limits of the text boxes (a longer value put in by Load stays as it is).
    static constexpr int Text1Max = 3;
    static constexpr int Text2Max = 20;
    static constexpr int Text6Max = 3;
    static constexpr int Text24Max = 32;
    static constexpr int Text7Max = 255;
    static constexpr int DeviceMax = 255;

    enum class Box { Text1, Text2, Text24 };

    // `values` and `link` are the program-wide values the dialog shows and changes;
    // `defaultMsgFile` is what an empty history path stands for, as at start-up.
    OptionsForm(StartupValues &values, LinkSettings &link, Settings &settings, const SecretCodec &codec,
                QString defaultMsgFile, OptionsHooks hooks, Reporter report, QObject *parent = nullptr);

    // General tab.
    bool Check6 = false;  // "Show Map"
    bool Option3 = true;  // "km"; "miles" (`Option4`) is the other choice
    QString Text3;        // "Font Size:"
    bool Check3 = false;  // "Touch Keyboard"
    bool Check8 = true;   // "Desktop Notifications"
    bool Check7 = false;  // panic key "Enable"
    int Combo1 = -1;      // panic key list position, 0 for "F1"; -1 none
    QString Text6;        // "Trigger Delay (sec):"
    // R72 tab.
    bool Option1 = false; // "Serial Port"; "IP (Wi-Fi)" (`Option2`) is the other choice
    QString Text1;        // "COM Port"
    QString Text2;        // "COM Speed"
    bool Check2 = false;  // "Overlapped I/O", never shown: a Windows port mode; its value is kept
    QString Text24;       // "WiFi Passphrase"
    bool Check1 = false;  // hidden "Find Automatically"
    QString Combo2;       // the serial device (R72/Device); empty: the COM port number's device
    // Files tab.
    QString Text7;        // "Message History File"

    // Which device the serial link opens with the entries as they stand: the serial device
    // when one is set, else the COM port number's. Empty while the number is not a port.
    QString serialInUse() const;

    // The serial ports the system has, listed by Load.
    const QList<SerialPortEntry> &ports() const { return m_ports; }
    // 1 "General", 2 "R72", 3 "Files".
    int tab() const { return m_tab; }
    bool canChangePassword() const { return bool(m_hooks.changePassword); }

    void Load();
    void tabClick(int tab);
    void Defaults();
    void changeSettingsPassword();
    // True when everything was applied and the dialog closes.
    bool OK();

    // What OK decided on its last run.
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
