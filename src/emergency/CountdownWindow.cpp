/*
 * Builds the modal countdown dialog and keeps it in step with EmergencyTrigger, which owns the
 * count. Each countdownChanged signal makes render copy the trigger's caption and label into the
 * window, then lay it out again around the wrapped label. The first show centres the window,
 * focuses Close and tells the trigger to start counting. However the dialog closes, done tells the
 * trigger the window is gone, and the trigger cancels a countdown that is still showing.
 */
#include "CountdownWindow.h"

#include "EmergencyTrigger.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kavrel {

namespace {

// Both buttons share one size of 1455 by 465 twips and one font; autoDefault lets the focused
// button answer Enter.
QPushButton *button(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw)
{
    QPushButton *b = placedButton(parent, text, name, leftTw, topTw, 1455, 465);
    b->setFont(arial(9.75));
    b->setAutoDefault(true);
    return b;
}

} // namespace

CountdownWindow::CountdownWindow(EmergencyTrigger &trigger, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint),
      m_trigger(trigger)
{
    setObjectName(QStringLiteral("CountdownWindow"));
    setWindowTitle(QStringLiteral("Emergency Trigger"));
    // This height is only a start: layOut replaces it once the label's text is known.
    setFixedSize(toPixelsX(4575, this), toPixelsY(1830, this));

    countdownLabel = new QLabel(QStringLiteral("Emergency Trigger "), this);
    countdownLabel->setObjectName(QStringLiteral("countdownLabel"));
    countdownLabel->setTextFormat(Qt::PlainText);
    countdownLabel->setFont(arial(12, true));
    // Word wrap lets a long countdown text grow downward; layOut then pushes the hint and the
    // buttons below it.
    countdownLabel->setWordWrap(true);
    countdownLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    countdownLabel->setAutoFillBackground(true);
    QPalette alert = countdownLabel->palette();
    alert.setColor(QPalette::Window, QColor(192, 32, 32));
    alert.setColor(QPalette::WindowText, Qt::yellow);
    countdownLabel->setPalette(alert);
    countdownLabel->move(toPixelsX(120, this), toPixelsY(120, this));
    countdownLabel->setFixedWidth(toPixelsX(4320, this));

    cancelHint = new QLabel(QStringLiteral("Close this window to cancel trigger"), this);
    cancelHint->setObjectName(QStringLiteral("cancelHint"));
    cancelHint->setTextFormat(Qt::PlainText);
    cancelHint->setFont(arial(9.75));
    cancelHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cancelHint->setGeometry(toPixelsX(120, this), toPixelsY(720, this), toPixelsX(4335, this), toPixelsY(255, this));

    triggerNowButton = button(this, QStringLiteral("Trigger &Now"), "triggerNowButton", 750, 1200);
    closeButton = button(this, QStringLiteral("Close"), "closeButton", 2370, 1200);
    closeButton->setDefault(true);
    // Trigger Now sets the trigger's count to zero and ticks at once, so the trigger fires and
    // then closes this window itself. Close only rejects, leaving the cancel to done.
    connect(triggerNowButton, &QPushButton::clicked, &m_trigger, &EmergencyTrigger::triggerNow);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_trigger, &EmergencyTrigger::countdownChanged, this, &CountdownWindow::render);
    // Rendering once here shows the trigger's current text before any tick arrives.
    render();
}

void CountdownWindow::render()
{
    setWindowTitle(m_trigger.countdownCaption());
    countdownLabel->setText(m_trigger.countdownLabel());
    layOut();
}

void CountdownWindow::layOut()
{
    // heightForWidth gives the wrapped text's height at the fixed width; the font's line height is
    // a floor, so an empty label still keeps one line.
    countdownLabel->setFixedHeight(qMax(countdownLabel->heightForWidth(countdownLabel->width()), countdownLabel->fontMetrics().height()));
    // geometry().bottom() is the label's last pixel row, so +1 is the first row below it, followed
    // by a 200-twip gap.
    cancelHint->move(cancelHint->x(), countdownLabel->geometry().bottom() + 1 + toPixelsY(200, this));
    const int top = cancelHint->geometry().bottom() + 1 + toPixelsY(120, this);
    closeButton->move(closeButton->x(), top);
    triggerNowButton->move(triggerNowButton->x(), top);
    // 600 twips below the buttons' top holds the 465-twip buttons plus a bottom margin.
    setFixedHeight(top + toPixelsY(600, this));
}

void CountdownWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later re-show must not centre the window again or call countdownLoaded, which would reset
    // the count to twice the delay.
    if (m_loaded)
        return;
    m_loaded = true;
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Enter at once closes: a stray key press must cancel, never fire.
    closeButton->setFocus();
    // Counting starts only once the window is visible, so the crew sees the full delay.
    m_trigger.countdownLoaded();
}

void CountdownWindow::done(int result)
{
    // The base class hides the dialog first; then the trigger stops its tick and, if its countdown
    // was still showing, drops it without firing.
    QDialog::done(result);
    m_trigger.countdownUnloaded();
}

} // namespace kavrel
