#pragma once

#include <QListWidget>

namespace kavrel {

class EventLog;

// The event log list box (`eventLog`): renders what EventLog decides and reports the user's
// selection and focus back to it.
class EventLogView : public QListWidget {
    Q_OBJECT
public:
    EventLogView(EventLog &log, QWidget *parent = nullptr);

    // Red with yellow text while the emergency trigger is on.
    void setAlarmColours(bool on);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    EventLog &m_log;
    bool m_syncing = false;
    bool m_alarm = false;
};

} // namespace kavrel
