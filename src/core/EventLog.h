#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

namespace kavrel {

class Clock;
class Sounds;

// Folds line breaks and runs of blanks so that any text fits on one log line.
QString oneLine(const QString &text);

// The event log's lines and its scroll rule, without a widget. The list box only renders
// what this decides; `addLine` is the one way for every part of the program to report.
class EventLog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLines = 200;

    EventLog(const Clock &clock, Sounds &sounds, QObject *parent = nullptr);

    void addLine(const QString &text);

    const QStringList &lines() const { return m_lines; }
    void clear();

    // While false, "<ERROR>" lines are also offered to the splash window.
    void setMainWindowVisible(bool visible) { m_mainWindowVisible = visible; }

    // Every finished line (stamp included) also goes here, for KAVREL_LOG.
    void setMirror(std::function<void(const QString &)> mirror) { m_mirror = std::move(mirror); }

    // The view reports the user's selection (-1 for none) and the focus changes.
    void setSelectedIndex(int index) { m_selected = index; }
    int selectedIndex() const { return m_selected; }
    bool logAutoScroll() const { return m_logAutoScroll; }
    void focusGained();
    void focusLost();

    // Time stamp "yyyy/mm/dd hh:mm:ss " with the locale's separators.
    QString stamp() const;

signals:
    void lineAppended(const QString &line);
    // The oldest line went; a view scrolled away from the top moves up one line with it.
    void oldestRemoved();
    // Show the newest line and clear the selection.
    void followNewest();
    void selectionMoved(int index);
    void cleared();
    void errorBeforeShown(const QString &text);

private:
    const Clock &m_clock;
    Sounds &m_sounds;
    QStringList m_lines;
    int m_selected = -1;
    bool m_logAutoScroll = false;
    bool m_mainWindowVisible = false;
    std::function<void(const QString &)> m_mirror;
    QChar m_dateSep;
    QChar m_timeSep;
};

} // namespace kavrel
