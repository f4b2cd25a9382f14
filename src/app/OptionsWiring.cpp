/*
 * Opens the options dialog from its menu item and gives the dialog's form a set of hooks through
 * which an accepted OK reaches the core, the views, the links and the optional map and password
 * callbacks. The constructor enables the item and connects it to show. Each show builds fresh
 * hooks that refer into m_parts, so the parts must outlive this object.
 */
#include "OptionsWiring.h"

#include "ComposeView.h"
#include "EmergencyWiring.h"
#include "HistoryView.h"
#include "IpLink.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "OptionsForm.h"
#include "PasswordDialogs.h"
#include "Paths.h"
#include "ProgramCore.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "SerialPorts.h"
#include "StartupRules.h"

#include <QAction>
#include <QApplication>

namespace kavrel {

OptionsWiring::OptionsWiring(OptionsParts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts))
{
    // The action is used without a null check, so the main window must provide an item named
    // optionsChoice.
    QAction *choice = m_parts.window.menuItem(QStringLiteral("optionsChoice"));
    choice->setEnabled(true);
    connect(choice, &QAction::triggered, this, &OptionsWiring::show);
}

void OptionsWiring::usePasswordDialogs()
{
    OptionsParts &p = m_parts;
    // They open over the options dialog, which is the modal window then.
    askPassword = [&p] {
        return SettingsPasswordDialog::ask(p.values.settingsPassword, p.sounds, QApplication::activeModalWidget());
    };
    changePassword = [&p] {
        ChangePasswordDialog dialog(p.settings, p.values.settingsPassword, p.sounds, p.report,
                                    QApplication::activeModalWidget());
        dialog.exec();
    };
}

void OptionsWiring::show()
{
    OptionsParts &p = m_parts;
    OptionsHooks h;
    // A forwarder is installed only when the member is set at this show, and it calls the member
    // when the form uses it, so with none connected the form gets no password hook at all.
    if (askPassword)
        h.askPassword = [this] { return askPassword(); };
    if (changePassword)
        h.changePassword = [this] { changePassword(); };
    h.serialPortOpen = [&p] { return p.port.isOpen(); };
    h.mapReady = [this] { return mapReady && mapReady(); };
    h.listPorts = [] { return SerialPorts().list(); };
    h.setUnitsKM = [this, &p](bool km) {
        p.core.statusList.setUnitsKM(km);
        // The map's scale bar and Go To's limit follow at once, not at its next set-up.
        if (unitsChanged)
            unitsChanged();
    };
    h.setHistoryPath = [&p](const QString &path) { p.core.history.setPath(path); };
    h.setTouchKeyboard = [&p](bool on) { p.core.text.setTouchKeyboard(on); };
    h.setNotify = [this](bool on) {
        if (setNotify)
            setNotify(on);
    };
    h.setNightMode = [this](NightMode mode) {
        if (setNightMode)
            setNightMode(mode);
    };
    // A view that has not been made is skipped; the history view also resizes the text it already
    // holds and returns the caret to the end.
    h.applyFontSize = [&p](int points) {
        if (p.compose)
            p.compose->setFontSize(points);
        if (p.history) {
            p.history->setFontSize(points);
            p.history->applyFontSizeToAll();
            p.history->moveCaretToEnd();
        }
    };
    h.configurePanicKey = [&p](qint32 delay, bool use, qint32 key) {
        if (p.emergency)
            p.emergency->configure(delay, use, key);
    };
    h.initMap = [this] {
        if (initMap)
            initMap();
    };
    h.setDisconnected = [&p] { p.core.status.connected = false; };
    h.tryCOM = [&p] { p.serial.tryCOM(); };
    h.tryUDP = [&p] { p.ip.tryUDP(); };

    // The form gets the same default message file that start-up reading uses: perUserFolder plus
    // kavrel_messages.txt, with environment variables expanded.
    OptionsForm form(p.values, p.link, p.settings, p.codec, ExpandEnvironment(p.perUserFolder + QStringLiteral("kavrel_messages.txt")),
                     std::move(h), p.report);
    OptionsDialog dialog(form, p.sounds, &p.window);
    // exec blocks until the dialog closes, and only an OK brings the main window back to the
    // front.
    if (dialog.exec() == QDialog::Accepted)
        p.window.activateWindow();
}

} // namespace kavrel
