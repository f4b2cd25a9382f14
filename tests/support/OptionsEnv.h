/*
 * A test fixture for the options dialog. Construct it, adjust `values`, `link`, the hook answers
 * or the settings file, then call load(). load() builds an OptionsForm over those objects, wires
 * its signals into `warnings`, `focused` and `calls`, and loads it. Tests then drive the form and
 * compare the recorded lists, and the raw bytes from file(), with what they expect.
 */
#pragma once

#include "Fakes.h"
#include "LinkSettings.h"
#include "OptionsForm.h"
#include "SecretEncoding.h"
#include "Settings.h"
#include "StartupRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace kavrel::test {

// The options dialog's logic over a settings file in a temporary folder, with program-wide
// values as start-up leaves them for an empty file, and hooks that record what OK applies.
struct OptionsEnv {
    QTemporaryDir dir;
    LogLines log;
    // The settings file and the message file both live in `dir`, so they are removed with the
    // fixture and never touch the user's own files.
    Settings settings{dir.path() + QStringLiteral("/Kavrel R72.ini"), log.fn()};
    SecretCodec codec{QByteArray(DefaultPassKey), log.fn()};
    StartupValues values;
    LinkSettings link;
    QString defaultMsgFile = dir.path() + QStringLiteral("/kavrel_messages.txt");

    // What the hooks saw, in order.
    QStringList calls;
    bool commOpen = false;
    bool mapReady = false;
    int passwordAsks = 0;
    bool passwordAnswer = true;
    QList<SerialPortEntry> ports;
    QStringList warnings;
    QList<OptionsForm::Box> focused;

    std::unique_ptr<OptionsForm> form;

    OptionsEnv()
    {
        values.fontSize = 10;
        values.msgFile = defaultMsgFile;
        // The start-up values and the live link settings get the same port, speed and mode, so the
        // dialog starts with the link agreeing with what start-up read.
        values.comPort = link.comPort = 1;
        values.comSpeed = link.comSpeed = 9600;
        values.overlapped = link.overlapped = true;
        values.automaticIP = true;
        values.useCOM = link.useCOM = false;
        values.unitsKM = true;
        values.emergencyDelay = 5;
        values.usePanicKey = true;
        values.panicKey = 7;
        values.passphrase = QStringLiteral("r72-secret");
    }

    // Every hook captures `this`. `form` is declared last, so it is destroyed before the fields
    // these lambdas write to.
    OptionsHooks hooks()
    {
        OptionsHooks h;
        // Counts each password prompt. Set `passwordAnswer` to false to act out a refused
        // password.
        h.askPassword = [this] {
            ++passwordAsks;
            return passwordAnswer;
        };
        h.changePassword = [this] { calls << QStringLiteral("changePassword"); };
        h.serialPortOpen = [this] { return commOpen; };
        h.mapReady = [this] { return mapReady; };
        h.listPorts = [this] { return ports; };
        h.setUnitsKM = [this](bool km) { calls << QStringLiteral("unitsKM %1").arg(km); };
        h.setHistoryPath = [this](const QString &p) { calls << QStringLiteral("history ") + p; };
        h.setTouchKeyboard = [this](bool on) { calls << QStringLiteral("touchKeyboard %1").arg(on); };
        h.setNotify = [this](bool on) { calls << QStringLiteral("notify %1").arg(on); };
        h.applyFontSize = [this](int n) { calls << QStringLiteral("font %1").arg(n); };
        // The key is recorded with an "F" prefix, so the start-up key 7 shows as "F7".
        h.configurePanicKey = [this](qint32 d, bool use, qint32 key) {
            calls << QStringLiteral("panic %1 %2 F%3").arg(d).arg(use).arg(key);
        };
        h.initMap = [this] { calls << QStringLiteral("initMap"); };
        h.setDisconnected = [this] { calls << QStringLiteral("disconnected"); };
        h.tryCOM = [this] { calls << QStringLiteral("tryCOM"); };
        h.tryUDP = [this] { calls << QStringLiteral("tryUDP"); };
        return h;
    }

    // A fresh dialog, loaded.
    OptionsForm &load()
    {
        // Replacing `form` destroys any earlier dialog, and its hooks go with it.
        form = std::make_unique<OptionsForm>(values, link, settings, codec, defaultMsgFile, hooks(), log.fn());
        // The signals are connected before form->load(), so warnings and focus requests raised
        // while loading are caught too.
        QObject::connect(form.get(), &OptionsForm::warning, [this](const QString &t) { warnings << t; });
        QObject::connect(form.get(), &OptionsForm::focusRequested, [this](OptionsForm::Box b) { focused << b; });
        QObject::connect(form.get(), &OptionsForm::hideRequested, [this] { calls << QStringLiteral("hide"); });
        form->load();
        return *form;
    }

    // Returns an empty array while the settings file does not exist, for example before anything
    // has been saved.
    QByteArray file() const
    {
        QFile f(settings.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace kavrel::test
