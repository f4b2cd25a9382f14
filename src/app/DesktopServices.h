#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace kavrel {

class DesktopShortcuts;
class SystemScreenSaver;
class WindowAttention;
class XcbGlobalKey;
class XDisplay;

// What the program asks of the desktop: Qt's X connection (for the panic key, the display
// wake and the window's urgency), the screen saver, the global key and, on GNOME, its
// shortcut settings. Made before the main window; `mainWindow` answers null until it exists.
struct DesktopServices {
    DesktopServices(const std::function<void(const QString &)> &report, std::function<QWidget *()> mainWindow);
    ~DesktopServices();

    std::unique_ptr<XDisplay> xDisplay;
    std::unique_ptr<WindowAttention> attention;
    std::unique_ptr<SystemScreenSaver> screenSaver;
    std::unique_ptr<XcbGlobalKey> globalKey;
    std::unique_ptr<DesktopShortcuts> shortcuts; // made by the panic key's desktop offer
};

} // namespace kavrel
