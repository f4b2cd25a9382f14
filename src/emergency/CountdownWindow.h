#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavrel {

class EmergencyTrigger;

// The countdown window: shows the trigger's countdown and lets the crew fire at once or
// cancel. Closing it by any means cancels the countdown.
class CountdownWindow : public QDialog {
    Q_OBJECT
public:
    CountdownWindow(EmergencyTrigger &trigger, QWidget *owner);

    QLabel *countdownLabel;
    QLabel *cancelHint;
    QPushButton *closeButton;
    QPushButton *triggerNowButton;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void render();
    void layOut();

    EmergencyTrigger &m_trigger;
    bool m_loaded = false;
};

} // namespace kavrel
