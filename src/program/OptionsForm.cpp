/*
 * Backs the options dialog. load copies the program-wide StartupValues and LinkSettings into the
 * public control fields. apply checks those fields, writes them back, stores them in the settings
 * file and runs the hooks that re-apply them. apply stops at the first failed check through
 * refuse, which switches tab, focuses the box and warns; once the checks pass it returns true.
 * Hooks are optional, and call turns anything a hook throws into an error line so OK goes on.
 */
#include "OptionsForm.h"

#include "Paths.h"
#include "QuickTexts.h"
#include "SecretEncoding.h"
#include "SerialPort.h"
#include "Settings.h"
#include "SettingsSchema.h"
#include "StartupRules.h"

#include <limits>

namespace kavrel {

namespace {

// The whole text as a number, rounded; 0 when it is not one.
qint32 numericValue(const QString &text)
{
    // textToInt32 is given the whole text; a failed parse yields 0, which apply's port check then
    // rejects.
    qint32 n = 0;
    return textToInt32(text, &n) ? n : 0;
}

// The number the text starts with ("19200,8N1" gives 19200, "abc" 0), beyond 32 bits held
// at the end its sign points to.
qint64 leadingValue(const QString &text)
{
    qint32 n = 0;
    if (leadingInt32(text, &n))
        return n;
    // Reached only when leadingInt32 fails. A text starting with '-' gives the qint64 minimum and
    // any other text the maximum, so either lands outside a range such as 1..115200.
    return text.trimmed().startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                       : std::numeric_limits<qint64>::max();
}

} // namespace

OptionsForm::OptionsForm(StartupValues &values, LinkSettings &link, Settings &settings, const SecretCodec &codec,
                         QString defaultMsgFile, OptionsHooks hooks, Reporter report, QObject *parent)
    : QObject(parent), m_values(values), m_link(link), m_settings(settings), m_codec(codec),
      m_defaultMsgFile(std::move(defaultMsgFile)), m_hooks(std::move(hooks)), m_report(std::move(report))
{
}

void OptionsForm::load()
{
    // With no listPorts hook, the previous list stays.
    if (m_hooks.listPorts)
        m_ports = m_hooks.listPorts();
    historyFile = m_values.msgFile;
    comSpeed = QString::number(m_link.comSpeed);
    overlapped = m_link.overlapped;
    comPort = QString::number(m_link.comPort);
    serialDevice = m_link.device;
    passphrase = m_values.passphrase;
    panicDelay = QString::number(m_values.emergencyDelay);
    findAutomatically = m_values.automaticIP;
    useSerialPort = m_link.useCOM;
    unitsKM = m_values.unitsKM;
    // A hand-edited key outside F1-F12 has no place in the list (OK then stores F7).
    if (inBounds(keys::PanicKey, m_values.panicKey))
        panicKeyIndex = m_values.panicKey - 1;
    else if (m_report)
        m_report(QStringLiteral("<ERROR> optionsLoad (Invalid property value)"));
    showMap = m_values.useMapPoint;
    usePanicKey = m_values.usePanicKey;
    fontSize = QString::number(m_values.fontSize);
    touchKeyboard = m_values.touchKeyboard;
    notify = m_values.notify;
    quickTexts = m_values.quickTexts;
    // Padded to QuickTexts::Slots so every slot has a box; a longer list is kept as it is.
    while (quickTexts.size() < QuickTexts::Slots)
        quickTexts << QString();
    nightMode = m_values.nightMode;
    // Each load reopens on the General tab.
    m_tab = 1;
    emit viewChanged();
}

QString OptionsForm::serialInUse() const
{
    const QString device = serialDevice.trimmed();
    // A set device wins, whatever the COM port box says.
    if (!device.isEmpty())
        return QStringLiteral("Opens %1; the COM port number is not used").arg(device);
    const qint32 port = numericValue(comPort);
    // The same 1..255 range that apply demands; a number outside it gives an empty string.
    if (port < 1 || port > 255)
        return QString();
    return QStringLiteral("Opens %1 (COM port %2)").arg(SerialPort::devicePath(port)).arg(port);
}

void OptionsForm::tabClick(int tab)
{
    // A tab outside 1..4 falls back to 3, Files.
    m_tab = tab >= 1 && tab <= 4 ? tab : 3;
    emit viewChanged();
}

QString OptionsForm::quickTextsNote() const
{
    QStringList lines;
    for (int i = 0; i < quickTexts.size(); ++i) {
        const QString note = QuickTexts::note(quickTexts.at(i));
        if (!note.isEmpty())
            lines << QStringLiteral("Text %1: ").arg(i + 1) + note;
    }
    // Lines use the one-based slot number, so the third slot's note reads "Text 3: ...".
    return lines.join(u'\n');
}

void OptionsForm::restoreDefaults()
{
    // The hidden input and output file boxes are left out: nothing reads them.
    comSpeed = QStringLiteral("9600");
    // Only the speed and font size are reset; every other control keeps its value until OK.
    fontSize = QStringLiteral("10");
    emit viewChanged();
}

void OptionsForm::changeSettingsPassword()
{
    if (m_hooks.changePassword)
        m_hooks.changePassword();
}

void OptionsForm::refuse(int tab, Box box, const QString &text)
{
    m_tab = tab;
    emit viewChanged();
    emit focusRequested(box);
    emit warning(text);
}

void OptionsForm::store(const QList<Settings::Entry> &entries)
{
    QString error;
    bool refused = false;
    // A read-only file or folder is the user's choice; the values still apply to this run.
    if (!m_settings.writeRaw(entries, &error, &refused) && !refused && m_report)
        m_report(QStringLiteral("<ERROR> optionsOK (%1)").arg(error));
}

template <typename Hook, typename... Args>
void OptionsForm::call(const Hook &hook, Args &&...args)
{
    if (!hook)
        return;
    // Only std::exception is caught; any other thrown type propagates out of apply.
    try {
        hook(std::forward<Args>(args)...);
    } catch (const std::exception &e) {
        if (m_report)
            m_report(QStringLiteral("<ERROR> optionsOK (%1)").arg(QString::fromLocal8Bit(e.what())));
    }
}

bool OptionsForm::apply()
{
    m_mapChanged = false;
    m_linkChanged = false;

    // Asked first: nothing is applied without the settings password.
    if (!m_values.settingsPassword.isEmpty() && !(m_hooks.askPassword && m_hooks.askPassword()))
        return false;

    // Checks, in the order the user meets them; the first that fails is shown and nothing is
    // applied.
    if (!useSerialPort && passphrase.trimmed().isEmpty()) {
        refuse(2, Box::Passphrase, QStringLiteral("Please enter Passphrase"));
        return false;
    }
    const qint32 port = numericValue(comPort);
    if (port < 1 || port > 255) {
        refuse(2, Box::ComPort, QStringLiteral("Invalid Port Number Entered"));
        return false;
    }
    comPort = QString::number(port);
    const qint64 speed = leadingValue(comSpeed);
    if (speed < 1 || speed > 115200) {
        refuse(2, Box::ComSpeed, QStringLiteral("Invalid Speed Entered"));
        return false;
    }
    // The box is rewritten with the parsed number, so "19200,8N1" shows as 19200 after OK.
    comSpeed = QString::number(speed);
    const qint64 delay = leadingValue(panicDelay);
    // An out-of-range delay is not refused, only clamped into the box; the stored value is clamped
    // again below.
    if (!inBounds(keys::EmergencyDelay, delay))
        panicDelay = QString::number(bounded(keys::EmergencyDelay, delay));
    // The font size is clamped without a warning; text that is not a number is clamped from 0.
    fontSize = QString::number(bounded(keys::FontSize, numericValue(fontSize)));
    emit viewChanged();

    // The map.
    if (showMap && !m_values.useMapPoint) {
        m_values.useMapPoint = true;
        m_mapChanged = true;
    } else if (!showMap) {
        // With Show Map off, a map that is not ready still counts as a change, so initMap runs.
        if (!(m_hooks.mapReady && m_hooks.mapReady()))
            m_mapChanged = true;
        if (m_values.useMapPoint) {
            m_values.useMapPoint = false;
            m_mapChanged = true;
        }
    }

    m_values.unitsKM = unitsKM;
    call(m_hooks.setUnitsKM, m_values.unitsKM);

    // The serial line; the device is part of it.
    if (port != m_link.comPort) {
        // The checks above keep port within 1..255 and speed within 1..115200, so both narrowing
        // casts keep the value.
        m_link.comPort = static_cast<qint16>(port);
        m_linkChanged = true;
    }
    if (speed != m_link.comSpeed) {
        m_link.comSpeed = static_cast<qint32>(speed);
        m_linkChanged = true;
    }
    if (overlapped != m_link.overlapped) {
        m_link.overlapped = overlapped;
        m_linkChanged = true;
    }
    const QString device = serialDevice.trimmed();
    if (device != m_link.device) {
        m_link.device = device;
        m_linkChanged = true;
    }
    // StartupValues mirrors the link settings after every OK, whether they changed or not.
    m_values.comPort = m_link.comPort;
    m_values.comSpeed = m_link.comSpeed;
    m_values.overlapped = m_link.overlapped;
    m_values.device = m_link.device;

    // Stored as typed; used with %NAME% expanded, and empty means the default, as the next start
    // reads it.
    const QString msgFile = historyFile.trimmed();
    m_values.msgFile = msgFile.isEmpty() ? m_defaultMsgFile : ExpandEnvironment(msgFile);
    call(m_hooks.setHistoryPath, m_values.msgFile);

    // OK always reopens a serial link that is not open.
    const bool serialOpen = m_hooks.serialPortOpen && m_hooks.serialPortOpen();
    // For example, choosing serial while the port is closed sets useCOM and m_linkChanged even
    // when useCOM was already true, so tryCOM runs again.
    if (!useSerialPort) {
        // Leaving serial also counts as a change while the port is still open.
        if (serialOpen || m_link.useCOM) {
            m_link.useCOM = false;
            m_linkChanged = true;
        }
    } else if (!serialOpen || !m_link.useCOM) {
        m_link.useCOM = true;
        m_linkChanged = true;
    }
    m_values.useCOM = m_link.useCOM;

    if (findAutomatically != m_values.automaticIP) {
        m_values.automaticIP = findAutomatically;
        m_linkChanged = true;
    }

    m_values.passphrase = passphrase.trimmed();
    // Parsed again from the box, which the clamp above may have rewritten.
    const qint64 delayValue = leadingValue(panicDelay);
    m_values.emergencyDelay = static_cast<qint32>(bounded(keys::EmergencyDelay, delayValue));

    // The pass phrase encoded, then the rest in one rewrite of the file, in this order: all of
    // it or, on a failure, none of it and one line.
    WriteSettingPass(m_settings, m_codec, keys::Passphrase, m_values.passphrase, m_report);
    // An index of -1, left by load for a key outside the list, gives 0 here, which bounded brings
    // back into the PanicKey range.
    m_values.panicKey = bounded(keys::PanicKey, panicKeyIndex + 1);
    m_values.usePanicKey = usePanicKey;
    // fontSize was clamped above, so this reads the clamped number.
    m_values.fontSize = numericValue(fontSize);
    m_values.touchKeyboard = touchKeyboard;
    m_values.notify = notify;
    // changedEntries compares the old stored texts with the boxes before the boxes are normalised
    // and copied into m_values.
    QList<Settings::Entry> quick = QuickTexts::changedEntries(m_values.quickTexts, quickTexts);
    for (QString &text : quickTexts)
        text = QuickTexts::stored(text);
    m_values.quickTexts = quickTexts;
    m_values.nightMode = nightMode;
    store(QList<Settings::Entry>{
        settingEntry(keys::AutomaticIP, boolText(m_values.automaticIP)),
        settingEntry(keys::UseCOM, boolText(m_link.useCOM)),
        settingEntry(keys::MsgFile, msgFile),
        settingEntry(keys::ComPort, QString::number(m_link.comPort)),
        settingEntry(keys::ComSpeed, QString::number(m_link.comSpeed)),
        settingEntry(keys::Overlapped, boolText(m_link.overlapped)),
        settingEntry(keys::Device, m_link.device),
        settingEntry(keys::UseMapPoint, boolText(m_values.useMapPoint)),
        settingEntry(keys::UnitsKM, boolText(m_values.unitsKM)),
        settingEntry(keys::PanicKey, QString::number(m_values.panicKey)),
        settingEntry(keys::UsePanicKey, boolText(m_values.usePanicKey)),
        settingEntry(keys::EmergencyDelay, QString::number(m_values.emergencyDelay)),
        settingEntry(keys::FontSize, QString::number(m_values.fontSize)),
        settingEntry(keys::TouchKeyboard, boolText(m_values.touchKeyboard)),
        settingEntry(keys::Notify, boolText(m_values.notify)),
        settingEntry(keys::NightMode, nightModeText(m_values.nightMode)),
    } + quick);
    call(m_hooks.setTouchKeyboard, m_values.touchKeyboard);
    call(m_hooks.setNotify, m_values.notify);
    call(m_hooks.setNightMode, m_values.nightMode);

    call(m_hooks.applyFontSize, m_values.fontSize);
    emit hideRequested();
    call(m_hooks.configurePanicKey, m_values.emergencyDelay, m_values.usePanicKey, m_values.panicKey);
    if (m_mapChanged)
        call(m_hooks.initMap);
    if (m_linkChanged) {
        call(m_hooks.setDisconnected);
        // The transport being left is closed first.
        if (m_link.useCOM) {
            call(m_hooks.tryUDP);
            call(m_hooks.tryCOM);
        } else {
            call(m_hooks.tryCOM);
            call(m_hooks.tryUDP);
        }
    }
    return true;
}

} // namespace kavrel
