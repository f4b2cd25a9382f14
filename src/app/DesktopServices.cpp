/*
 * Builds the desktop services around Qt's X connection, found once: the urgency callback, the
 * screen saver and the global key all use it, or get null when there is none.
 */
#include "DesktopServices.h"

#include "GnomeShortcuts.h"
#include "SystemScreenSaver.h"
#include "WindowAttention.h"
#include "XDisplay.h"
#include "XcbGlobalKey.h"

#include <QApplication>
#include <QWidget>

namespace kavrel {

DesktopServices::DesktopServices(const std::function<void(const QString &)> &report,
                                 std::function<QWidget *()> mainWindow)
    : xDisplay(QtXDisplay::find())
{
    attention = std::make_unique<WindowAttention>([this, mainWindow = std::move(mainWindow)](bool on) {
        QWidget *window = mainWindow();
        if (!window)
            return;
        // On X the urgency hint follows `on` both ways; without X only a request to turn it on has
        // any effect, through Qt's alert.
        if (xDisplay)
            setXWindowAttention(*xDisplay, xcb_window_t(window->winId()), on);
        else if (on)
            QApplication::alert(window, 0); // until the window is activated
    });
    screenSaver = std::make_unique<SystemScreenSaver>(report, xDisplay.get());
    globalKey = std::make_unique<XcbGlobalKey>(xDisplay.get());
}

DesktopServices::~DesktopServices() = default;

} // namespace kavrel
