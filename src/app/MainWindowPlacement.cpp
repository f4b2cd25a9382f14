/*
 * Reads the form's saved state, size, position and four splitter positions into the window. The
 * size and position are clamped to the primary screen, raised to the window's minimum size and
 * fitted into the usable screen area before they are applied. placementEntries goes the other way:
 * it turns the window's normal geometry and splitters back into settings entries. Sizes and
 * positions are in twips. The frame allowance is 16 pixels across (two 8-pixel borders) and 40
 * down (a 32-pixel title plus an 8-pixel border).
 */
#include "MainWindowPlacement.h"

#include "MainWindow.h"
#include "SettingsSchema.h"
#include "StartupRules.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace kavrel {

namespace {

// Casting to float rounds to single precision, and 'g' with 7 digits prints it. For example,
// 1234.56789 becomes about 1234.5679 and is written as "1234.568".
QString twipsText(double v)
{
    // Splitter positions are kept with single precision.
    return QString::number(static_cast<double>(static_cast<float>(v)), 'g', 7);
}

} // namespace

void restorePlacement(MainWindow &w, Settings &settings)
{
    WindowGeometry g;
    g.state = readInt(settings, keys::FormState);
    g.width = readInt(settings, keys::FormWidth);
    g.height = readInt(settings, keys::FormHeight);
    g.left = readInt(settings, keys::FormLeft);
    g.top = readInt(settings, keys::FormTop);
    w.BarPosY = readInt(settings, keys::BarPosY);
    w.BarPosY2 = readInt(settings, keys::BarPosY2);
    w.BarPosX = readInt(settings, keys::BarPosX);
    w.BarPosX2 = readInt(settings, keys::BarPosX2);
    // Used only when there is no primary screen.
    QRect screen = QRect(0, 0, 1024, 768);
    QRect available = screen;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        screen = s->geometry();
        available = s->availableGeometry();
    }
    // The saved geometry is first clamped against the whole screen's size in twips.
    g = clampGeometry(g, toTwipsX(screen.width(), &w), toTwipsY(screen.height(), &w));
    // A typical frame until the window manager tells: 8-pixel borders, a 32-pixel title.
    ScreenArea area{toTwipsX(available.x(), &w), toTwipsY(available.y(), &w), toTwipsX(available.width(), &w),
                    toTwipsY(available.height(), &w), toTwipsX(16, &w), toTwipsY(40, &w)};
    // The window cannot be narrower than its toolbar and menus allow: fit what it will be.
    const QSize least = w.minimumSizeHint();
    // The size is raised here, before fitToScreen, so the fitting sees the size the window will
    // really take.
    g.width = qMax(g.width, toTwipsX(least.width(), &w));
    g.height = qMax(g.height, toTwipsY(least.height(), &w));
    g = fitToScreen(g, area);
    w.applyGeometry(g.width, g.height, g.left, g.top, WindowShowState(g.state));
}

QList<Settings::Entry> placementEntries(MainWindow &w)
{
    // Refreshes the normal* fields read below, so they hold the geometry at this moment.
    w.recordNormalPosition();
    return {
        settingEntry(keys::FormState, QString::number(int(w.currentState()))),
        settingEntry(keys::FormWidth, QString::number(w.normalWidth)),
        settingEntry(keys::FormHeight, QString::number(w.normalHeight)),
        settingEntry(keys::FormLeft, QString::number(w.normalLeft)),
        settingEntry(keys::FormTop, QString::number(w.normalTop)),
        settingEntry(keys::BarPosY, twipsText(w.BarPosY)),
        settingEntry(keys::BarPosY2, twipsText(w.BarPosY2)),
        settingEntry(keys::BarPosX, twipsText(w.BarPosX)),
        settingEntry(keys::BarPosX2, twipsText(w.BarPosX2)),
    };
}

} // namespace kavrel
