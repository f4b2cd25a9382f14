#include "Theme.h"

#include <QApplication>
#include <QPixmapCache>

namespace kavrel {

namespace {

ThemeColours dayColours()
{
    ThemeColours c;
    // The desktop's palette as Qt's own style gives it; the windows' colours below.
    c.window = QColor(239, 239, 239);
    c.windowText = Qt::black;
    c.base = Qt::white;
    c.alternateBase = QColor(247, 247, 247);
    c.text = Qt::black;
    c.button = QColor(239, 239, 239);
    c.buttonText = Qt::black;
    c.highlight = QColor(48, 140, 198);
    c.highlightedText = Qt::white;
    c.toolTipBase = QColor(255, 255, 220);
    c.toolTipText = Qt::black;
    c.link = QColor(0, 0, 255);
    c.placeholderText = QColor(0, 0, 0, 128);
    c.disabledText = QColor(190, 190, 190);
    c.light = Qt::white;
    c.midlight = QColor(202, 202, 202);
    c.mid = QColor(184, 184, 184);
    c.dark = QColor(159, 159, 159);
    c.shadow = QColor(118, 118, 118);
    c.edgeLight = Qt::white;
    c.edgeShadow = QColor(128, 128, 128);
    c.historyText = Qt::black;
    c.historyReceived = AlarmBackground;
    c.logBase = Qt::white;
    c.logText = Qt::black;
    c.statusText = Qt::black;
    c.statusAlarm = AlarmBackground;
    c.statusInContact = QColor(176, 255, 176);
    c.statusSearching = QColor(255, 255, 176);
    c.statusLost = QColor(255, 128, 128);
    c.findNoMatch = QColor(255, 200, 200);
    c.findMatch = QColor(255, 240, 120);
    c.findCurrent = QColor(255, 150, 50);
    c.findMatchText = Qt::black;
    c.warningText = QColor(200, 0, 0);
    return c;
}

// Dark greys with light text; the meaning-colours keep their hue in deep shades, the text on
// them stays light.
ThemeColours nightColours()
{
    ThemeColours c;
    c.window = QColor(0x20, 0x23, 0x26);
    c.windowText = QColor(0xdc, 0xdf, 0xe3);
    c.base = QColor(0x16, 0x18, 0x1b);
    c.alternateBase = QColor(0x1d, 0x20, 0x24);
    c.text = QColor(0xe4, 0xe6, 0xea);
    c.button = QColor(0x2c, 0x30, 0x34);
    c.buttonText = QColor(0xdc, 0xdf, 0xe3);
    c.highlight = QColor(0x2f, 0x5a, 0x8c);
    c.highlightedText = Qt::white;
    c.toolTipBase = QColor(0x2c, 0x30, 0x34);
    c.toolTipText = QColor(0xdc, 0xdf, 0xe3);
    c.link = QColor(0x8a, 0xb4, 0xf8);
    c.placeholderText = QColor(0x9a, 0x9e, 0xa4);
    c.disabledText = QColor(0x8a, 0x8e, 0x94);
    c.light = QColor(0x44, 0x49, 0x4f);
    c.midlight = QColor(0x36, 0x3a, 0x3f);
    c.mid = QColor(0x26, 0x29, 0x2d);
    c.dark = QColor(0x12, 0x14, 0x16);
    c.shadow = Qt::black;
    c.edgeLight = QColor(0x4a, 0x4f, 0x55);
    c.edgeShadow = QColor(0x10, 0x12, 0x14);
    c.historyText = c.text;
    c.historyReceived = QColor(0xff, 0x9e, 0x9e);
    c.logBase = c.base;
    c.logText = c.text;
    c.statusText = c.text;
    c.statusAlarm = QColor(0xff, 0xa8, 0xa8);
    c.statusInContact = QColor(0x1c, 0x45, 0x26);
    c.statusSearching = QColor(0x4a, 0x42, 0x14);
    c.statusLost = QColor(0x5c, 0x1c, 0x1c);
    c.findNoMatch = QColor(0x5c, 0x1c, 0x1c);
    c.findMatch = QColor(0x6b, 0x5a, 0x10);
    c.findCurrent = QColor(0x9a, 0x52, 0x10);
    c.findMatchText = Qt::white;
    c.warningText = QColor(0xff, 0x9e, 0x9e);
    return c;
}

} // namespace

namespace {

QPalette makeNightPalette()
{
    const ThemeColours &c = themeColours(ThemeMode::Night);
    QPalette p(c.buttonText, c.button, c.light, c.dark, c.mid, c.text, Qt::white, c.base, c.window);
    p.setColor(QPalette::WindowText, c.windowText);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Midlight, c.midlight);
    p.setColor(QPalette::Shadow, c.shadow);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::ToolTipBase, c.toolTipBase);
    p.setColor(QPalette::ToolTipText, c.toolTipText);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.link);
    p.setColor(QPalette::PlaceholderText, c.placeholderText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, c.window);
    p.setColor(QPalette::Disabled, QPalette::Button, c.window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.mid);
    return p;
}

} // namespace

const ThemeColours &themeColours(ThemeMode mode)
{
    static const ThemeColours day = dayColours();
    static const ThemeColours night = nightColours();
    return mode == ThemeMode::Night ? night : day;
}

QPalette nightPalette()
{
    // One palette for the life of the program: the styles cache their drawings by palette, and
    // a new one at every switch would fill their caches anew each time.
    static const QPalette palette = makeNightPalette();
    return palette;
}

Theme &Theme::instance()
{
    static Theme theme;
    return theme;
}

void Theme::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    if (!m_haveDayPalette) {
        m_dayPalette = QApplication::palette();
        m_haveDayPalette = true;
    }
    m_mode = mode;
    // The style keeps its drawings by palette, and the widgets' palettes are made anew at each
    // switch: what the cache holds would never be drawn again, yet stay until it is full.
    QPixmapCache::clear();
    QApplication::setPalette(mode == ThemeMode::Night ? nightPalette() : m_dayPalette);
    emit changed(mode);
}

} // namespace kavrel
