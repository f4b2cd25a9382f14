#pragma once

#include "NightSchedule.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

class ComposeView;
class EmergencyWiring;
class HistoryView;
class IpLink;
class MainWindow;
class ProgramCore;
class SecretCodec;
class SerialLink;
class Settings;
class Sounds;
class SerialPort;
struct LinkSettings;
struct StartupValues;

// What the options dialog reads and re-applies.
struct OptionsParts {
    MainWindow &window;
    Settings &settings;
    const SecretCodec &codec;
    StartupValues &values;
    LinkSettings &link;
    ProgramCore &core;
    SerialPort &port;
    SerialLink &serial;
    IpLink &ip;
    EmergencyWiring *emergency;
    HistoryView *history;
    ComposeView *compose;
    Sounds &sounds;
    QString perUserFolder;
    std::function<void(const QString &)> report;
};

// View › Options...: shows `OptionsDialog` over the main window and joins its OK to the parts
// of the program it changes.
class OptionsWiring : public QObject {
    Q_OBJECT
public:
    OptionsWiring(OptionsParts parts, QObject *parent = nullptr);

    // The settings password dialogs, connected where they exist. Without `askPassword` a
    // password that is set cannot be given, and OK applies nothing.
    std::function<bool()> askPassword;
    std::function<void()> changePassword;
    // The map: whether one is ready, and its set-up after the map setting changed.
    std::function<bool()> mapReady;
    // GENERAL/Notify as OK stores it.
    std::function<void(bool on)> setNotify;
    // GENERAL/NightMode as OK stores it.
    std::function<void(NightMode mode)> setNightMode;
    std::function<void()> initMap;
    // GENERAL/UnitsKM as OK stores it, for a map that is shown.
    std::function<void()> unitsChanged;

    void show();
    // The program's own password dialogs, over the options dialog.
    void usePasswordDialogs();

private:
    OptionsParts m_parts;
};

} // namespace kavrel
