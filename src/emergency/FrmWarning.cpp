/*
 * A modal dialog that shows EmergencyTrigger's countdown and lets the crew fire at once or close
 * it to cancel. The trigger keeps the caption, the label and the count; its countdownChanged
 * signal makes render copy them in, and layOut resizes the window around the wrapped label. The
 * first showEvent centres the dialog, focuses Close and starts the trigger counting. done tells
 * the trigger of every close, so a countdown still running ends with it.
 */
#include "FrmWarning.h"

#include "EmergencyTrigger.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kavrel {

namespace {

// Each button gets the same 1455 by 465 twip size and font; autoDefault makes Enter press
// whichever button has focus.
QPushButton *button(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw)
{
    QPushButton *b = placedButton(parent, text, name, leftTw, topTw, 1455, 465);
    b->setFont(arial(9.75));
    b->setAutoDefault(true);
    return b;
}

} // namespace

FrmWarning::FrmWarning(EmergencyTrigger &trigger, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint),
      m_trigger(trigger)
{
    setObjectName(QStringLiteral("frmWarning"));
    setWindowTitle(QStringLiteral("Emergency Trigger"));
    // The fixed height set here is replaced by layOut once the label's text is in place.
    setFixedSize(toPixelsX(4575, this), toPixelsY(1830, this));

    Label1 = new QLabel(QStringLiteral("Emergency Trigger "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(arial(12, true));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setAutoFillBackground(true);
    QPalette alert = Label1->palette();
    alert.setColor(QPalette::Window, QColor(192, 32, 32));
    alert.setColor(QPalette::WindowText, Qt::yellow);
    Label1->setPalette(alert);
    Label1->move(toPixelsX(120, this), toPixelsY(120, this));
    Label1->setFixedWidth(toPixelsX(4320, this));

    Label2 = new QLabel(QStringLiteral("Close this window to cancel trigger"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFont(arial(9.75));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setGeometry(toPixelsX(120, this), toPixelsY(720, this), toPixelsX(4335, this), toPixelsY(255, this));

    Command2 = button(this, QStringLiteral("Trigger &Now"), "Command2", 750, 1200);
    Command1 = button(this, QStringLiteral("Close"), "Command1", 2370, 1200);
    Command1->setDefault(true);
    // Command2 fires through the trigger, which closes this dialog after firing. Command1 just
    // rejects, and done carries the cancel.
    connect(Command2, &QPushButton::clicked, &m_trigger, &EmergencyTrigger::triggerNow);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_trigger, &EmergencyTrigger::countdownChanged, this, &FrmWarning::render);
    // The first render fills in the trigger's current caption and label before the dialog is
    // shown.
    render();
}

void FrmWarning::render()
{
    setWindowTitle(m_trigger.countdownCaption());
    Label1->setText(m_trigger.countdownLabel());
    layOut();
}

void FrmWarning::layOut()
{
    // The label's height follows its wrapped text at its fixed width, but never drops below one
    // line of its font.
    Label1->setFixedHeight(qMax(Label1->heightForWidth(Label1->width()), Label1->fontMetrics().height()));
    Label2->move(Label2->x(), Label1->geometry().bottom() + 1 + toPixelsY(200, this));
    // The buttons sit 120 twips below the hint's last pixel row, and the hint moves down with the
    // label.
    const int top = Label2->geometry().bottom() + 1 + toPixelsY(120, this);
    Command1->move(Command1->x(), top);
    Command2->move(Command2->x(), top);
    setFixedHeight(top + toPixelsY(600, this));
}

void FrmWarning::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show centres the dialog and starts counting, because countdownLoaded resets
    // the count.
    if (m_loaded)
        return;
    m_loaded = true;
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Enter at once closes: a stray key press must cancel, never fire.
    Command1->setFocus();
    m_trigger.countdownLoaded();
}

void FrmWarning::done(int result)
{
    QDialog::done(result);
    // Runs on every close; the trigger then stops its timer and leaves the countdown without
    // logging.
    m_trigger.countdownUnloaded();
}

} // namespace kavrel
