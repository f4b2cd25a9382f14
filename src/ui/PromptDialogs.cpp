/*
 * Builds two small prompt windows with fixed design geometry that grow downward to fit their text.
 * YesNoDialog asks a question: its buttons, the Y and N keys, Escape and the close box all end in
 * answer(), which records responseYes and closes the dialog. Update applies the question's height
 * and defaultYes to the buttons, so it follows any change to them. NoticeDialog shows a message
 * with one OK button, either modally through exec() or as a window that returns at once. While it
 * exists it sets the screen pointer to an arrow and restores the saved pointer in its destructor.
 */
#include "PromptDialogs.h"

#include "Paths.h"
#include "Sounds.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace kavrel {

namespace {

QFont dialogFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    return f;
}

// Fixed width and centred text; fitLabel then sets the height from the text.
QLabel *wrappedLabel(QWidget *parent, const char *name, int leftTw, int topTw, int widthTw)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Prompts carry file names, device names and system errors: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->move(toPixelsX(leftTw, parent), toPixelsY(topTw, parent));
    label->setFixedWidth(toPixelsX(widthTw, parent));
    return label;
}

// A word-wrapped label sized to its text, as the prompts lay themselves out.
void fitLabel(QLabel *label)
{
    // Height of the wrapped text at the label's fixed width, never less than one line, so an empty
    // label still keeps its row.
    label->setFixedHeight(qMax(label->heightForWidth(label->width()), label->fontMetrics().height()));
}

// Buttons here are 1455 by 465 design units.
QPushButton *button(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw)
{
    return placedButton(parent, text, name, leftTw, topTw, 1455, 465);
}

constexpr Qt::WindowFlags DialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

} // namespace

YesNoDialog::YesNoDialog(QWidget *owner)
    : QDialog(owner, DialogFlags)
{
    setObjectName(QStringLiteral("yesNoDialog"));
    setFont(dialogFont());
    setWindowTitle(QLatin1String(AppTitle));
    setFixedSize(toPixelsX(3255, this), toPixelsY(1725, this));
    questionLabel = wrappedLabel(this, "questionLabel", 210, 240, 2805);
    questionLabel->setText(QStringLiteral("Are you sure you want to exit?"));
    fitLabel(questionLabel);
    yesButton = button(this, QStringLiteral("&Yes"), "yesButton", 120, 1080);
    noButton = button(this, QStringLiteral("&No"), "noButton", 1680, 1080);
    connect(yesButton, &QPushButton::clicked, this, [this] { answer(true); });
    connect(noButton, &QPushButton::clicked, this, [this] { answer(false); });
    // The window sees the keys before its buttons do.
    yesButton->installEventFilter(this);
    noButton->installEventFilter(this);
}

void YesNoDialog::Update()
{
    fitLabel(questionLabel);
    // Buttons sit 200 design units below the question; the window ends 600 units below the
    // buttons' top.
    const int top = questionLabel->geometry().bottom() + 1 + toPixelsY(200, this);
    yesButton->move(yesButton->x(), top);
    noButton->move(noButton->x(), top);
    setFixedHeight(top + toPixelsY(600, this));
    // Both take Enter while they have the focus; the default one takes it otherwise.
    yesButton->setAutoDefault(true);
    noButton->setAutoDefault(true);
    yesButton->setDefault(defaultYes);
    noButton->setDefault(!defaultYes);
}

void YesNoDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    (defaultYes ? yesButton : noButton)->setFocus();
}

void YesNoDialog::answer(bool yes)
{
    responseYes = yes;
    // responseYes is set before done(), so it is readable once exec() returns.
    done(yes ? QDialog::Accepted : QDialog::Rejected);
}

void YesNoDialog::reject()
{
    // Escape comes here; with cancelYes false it answers No and closes with Rejected.
    answer(cancelYes);
}

void YesNoDialog::closeEvent(QCloseEvent *event)
{
    // The close box answers like the cancel button; the window only hides.
    event->ignore();
    answer(cancelYes);
}

bool YesNoDialog::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Y:
        // Any modifier other than Shift passes the key on, so both y and Y answer, but Ctrl+Y does
        // not.
        if (event->modifiers() & ~Qt::ShiftModifier)
            return false;
        answer(true);
        return true;
    case Qt::Key_N:
        if (event->modifiers() & ~Qt::ShiftModifier)
            return false;
        answer(false);
        return true;
    default:
        return false;
    }
}

void YesNoDialog::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

bool YesNoDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Handled keys are consumed; all others go on to the watched button.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

NoticeDialog::NoticeDialog(QWidget *owner, Sounds &sounds, bool blocking)
    : QDialog(owner, DialogFlags), m_sounds(sounds), m_blocking(blocking)
{
    setObjectName(blocking ? QStringLiteral("noticeDialog") : QStringLiteral("otherUserNotice"));
    setFont(dialogFont());
    setWindowTitle(QLatin1String(AppTitle));
    setFixedSize(toPixelsX(5100, this), toPixelsY(1290, this));
    messageLabel = wrappedLabel(this, "messageLabel", 120, 240, 4860);
    fitLabel(messageLabel);
    okButton = button(this, QStringLiteral("Ok"), "okButton", 1823, 720);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // The pointer in force before construction is saved so the destructor can put it back.
    m_savedPointer = screenPointer();
    setScreenPointer(Qt::ArrowCursor);
}

NoticeDialog::~NoticeDialog()
{
    setScreenPointer(m_savedPointer);
}

void NoticeDialog::Update(bool beep)
{
    fitLabel(messageLabel);
    const int top = messageLabel->geometry().bottom() + 1 + toPixelsY(200, this);
    okButton->move(okButton->x(), top);
    setFixedHeight(top + toPixelsY(600, this));
    if (beep)
        m_sounds.beepWarning();
}

void NoticeDialog::fitWidthToWords()
{
    // A path has no place to wrap: widen the window to its longest word, within the screen.
    int widest = 0;
    const QFontMetrics fm = messageLabel->fontMetrics();
    for (const QString &word : messageLabel->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = qMax(widest, fm.horizontalAdvance(word) + fm.averageCharWidth());
    const int margin = messageLabel->x();
    // Used only when the dialog has no screen yet.
    int limit = 1024;
    if (const QScreen *s = screen())
        limit = s->availableGeometry().width();
    // The label never narrows and never exceeds the screen less a margin on each side. With width
    // 300, margin 8 and a 1024 screen, a widest word of 500 gives 500, and one of 1200 gives 1008.
    const int labelWidth = qBound(messageLabel->width(), widest, qMax(messageLabel->width(), limit - 2 * margin));
    // Unchanged width means nothing to move; since the lower bound is the current width, a later
    // shorter text never shrinks the window.
    if (labelWidth == messageLabel->width())
        return;
    messageLabel->setFixedWidth(labelWidth);
    setFixedWidth(labelWidth + 2 * margin);
    // Recentres OK in the widened window.
    okButton->move((width() - okButton->width()) / 2, okButton->y());
}

void NoticeDialog::showMessage(const QString &text, bool update, bool beep)
{
    messageLabel->setText(text);
    fitWidthToWords();
    fitLabel(messageLabel);
    // The design layout holds a line or two; a longer text must not run under the button.
    if (update || messageLabel->geometry().bottom() + 1 + toPixelsY(200, this) > okButton->y())
        Update(beep);
    if (m_blocking) {
        // Blocks until OK or the close box; the other branch returns at once and leaves the window
        // up.
        setWindowModality(Qt::ApplicationModal);
        exec();
    } else {
        show();
        raise();
    }
}

} // namespace kavrel
