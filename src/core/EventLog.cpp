/*
 * Builds the event log's time-stamped single-line entries and the selection and scroll state a
 * view renders through signals. The constructor reads the locale's date and time separators once.
 * addLine folds the text, beeps on "<ERROR>" and "<WARNING>" prefixes, appends the stamped line,
 * drops the oldest past MaxLines while keeping the selection on the same line, then decides
 * whether the view follows the newest line. Focus changes from the view switch auto-scroll.
 */
#include "EventLog.h"

#include "Clock.h"
#include "Sounds.h"

#include <QLocale>

namespace kavrel {

namespace {

// Takes the first character that is not a letter, digit, blank or quote mark, so a format such as
// "dd.MM.yyyy" gives '.'; a format with no such character gives the fallback.
QChar separatorIn(const QString &format, QChar fallback)
{
    for (QChar c : format) {
        if (!c.isLetterOrNumber() && !c.isSpace() && c != u'\'')
            return c;
    }
    return fallback;
}

} // namespace

QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    bool stop = false;
    // CR becomes ". " once per run of breaks and blanks, LF and spaces become one space, so
    // "a\r\nb" gives "a. b" and "a  \n b" gives "a b".
    for (QChar c : text) {
        switch (c.unicode()) {
        case 13:
            if (!stop) {
                out += QLatin1String(". ");
                blank = stop = true;
            }
            break;
        case ' ':
            if (!blank && !stop) {
                out += u' ';
                blank = true;
            }
            break;
        case 10:
            if (!blank) {
                out += u' ';
                blank = true;
            }
            break;
        default:
            out += c;
            blank = stop = false;
        }
    }
    return out;
}

EventLog::EventLog(const Clock &clock, Sounds &sounds, QObject *parent)
    : QObject(parent), m_clock(clock), m_sounds(sounds)
{
    const QLocale locale = QLocale::system();
    m_dateSep = separatorIn(locale.dateFormat(QLocale::ShortFormat), u'/');
    m_timeSep = separatorIn(locale.timeFormat(QLocale::ShortFormat), u':');
}

QString EventLog::stamp() const
{
    const QDateTime now = m_clock.now();
    const QDate d = now.date();
    const QTime t = now.time();
    // The year is padded to four digits and the other fields to two, so month 3 is written "03".
    return QStringLiteral("%1%2%3%4%5 %6%7%8%9%10 ")
        .arg(d.year(), 4, 10, QChar(u'0'))
        .arg(m_dateSep)
        .arg(d.month(), 2, 10, QChar(u'0'))
        .arg(m_dateSep)
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(m_timeSep)
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(m_timeSep)
        .arg(t.second(), 2, 10, QChar(u'0'));
}

void EventLog::addLine(const QString &text)
{
    const QString folded = oneLine(text);

    if (folded.startsWith(QLatin1String("<ERROR>"))) {
        m_sounds.beepInformation();
        if (!m_mainWindowVisible)
            emit errorBeforeShown(folded);
    }
    if (folded.startsWith(QLatin1String("<WARNING>")))
        m_sounds.beepWarning();

    const QString line = stamp() + folded;
    m_lines.append(line);
    emit lineAppended(line);
    if (m_mirror)
        m_mirror(line);

    // A selection on the removed first line becomes 0, the new first line. Any higher index drops
    // by one so it stays on the same text. With no selection it stays -1.
    if (m_lines.size() > MaxLines) {
        if (m_selected == 0)
            m_selected = 1;
        m_lines.removeFirst();
        if (m_selected > 0)
            --m_selected;
        emit oldestRemoved();
        emit selectionMoved(m_selected);
    }

    // The user is reading an older line unless one of these holds.
    if (m_logAutoScroll || m_selected < 0 || m_selected == m_lines.size() - 2) {
        m_selected = -1;
        emit followNewest();
    }
}

void EventLog::clear()
{
    m_lines.clear();
    m_selected = -1;
    emit cleared();
}

void EventLog::focusGained()
{
    m_logAutoScroll = false;
}

void EventLog::focusLost()
{
    m_logAutoScroll = true;
    m_selected = -1;
    emit followNewest();
}

} // namespace kavrel
