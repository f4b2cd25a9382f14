#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

namespace kavrel {

enum class ThemeMode { Day, Night };

// Every colour the windows choose for themselves, in a day and a night set, so that each
// window takes them from one place and a test can read what the crew sees.
struct ThemeColours {
    // The application palette in the night set; by day the desktop's own palette stays.
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText;
    QColor toolTipBase, toolTipText, link, placeholderText, disabledText;
    QColor light, midlight, mid, dark, shadow;
    // The caption bars' etched edge and the rules under the toolbar.
    QColor edgeLight, edgeShadow;
    // History: headings and sent texts, received texts.
    QColor historyText, historyReceived;
    // Event log.
    QColor logBase, logText;
    // Status list: the lines, an active alarm line, and the list's background while the R72
    // is in contact, being searched for, or lost.
    QColor statusText, statusAlarm, statusInContact, statusSearching, statusLost;
    // Find bar: the field with no matches, the matches and the current one.
    QColor findNoMatch, findMatch, findCurrent, findMatchText;
    // A warning line in a dialog.
    QColor warningText;
};

// The alarm's own colours, the same day and night: the event log while the emergency
// trigger is on and the countdown's heading.
inline const QColor AlarmBackground(192, 32, 32);
inline const QColor AlarmText(255, 255, 0);

const ThemeColours &themeColours(ThemeMode mode);
// The night palette; by day the one the desktop gave the program.
QPalette nightPalette();

// The program's current set. Switching sets the application palette (every window and
// dialog follows it) and tells the windows that draw colours of their own.
class Theme : public QObject {
    Q_OBJECT
public:
    static Theme &instance();

    ThemeMode mode() const { return m_mode; }
    static const ThemeColours &current() { return themeColours(instance().m_mode); }
    void setMode(ThemeMode mode);

signals:
    void changed(kavrel::ThemeMode mode);

private:
    Theme() = default;
    ThemeMode m_mode = ThemeMode::Day;
    QPalette m_dayPalette;
    bool m_haveDayPalette = false;
};

} // namespace kavrel
