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

QLabel *wrappedLabel(QWidget *parent, int leftTw, int topTw, int widthTw)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("Label1"));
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
    label->setFixedHeight(qMax(label->heightForWidth(label->width()), label->fontMetrics().height()));
}

QPushButton *button(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw)
{
    return placedButton(parent, text, name, leftTw, topTw, 1455, 465);
}

constexpr Qt::WindowFlags DialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

} // namespace

FrmYesNo::FrmYesNo(QWidget *owner)
    : QDialog(owner, DialogFlags)
{
    setObjectName(QStringLiteral("frmYesNo"));
    setFont(dialogFont());
    setWindowTitle(QLatin1String(AppTitle));
    setFixedSize(toPixelsX(3255, this), toPixelsY(1725, this));
    Label1 = wrappedLabel(this, 210, 240, 2805);
    Label1->setText(QStringLiteral("Are you sure you want to exit?"));
    fitLabel(Label1);
    Command1 = button(this, QStringLiteral("&Yes"), "Command1", 120, 1080);
    Command2 = button(this, QStringLiteral("&No"), "Command2", 1680, 1080);
    connect(Command1, &QPushButton::clicked, this, [this] { answer(true); });
    connect(Command2, &QPushButton::clicked, this, [this] { answer(false); });
    // The window sees the keys before its buttons do.
    Command1->installEventFilter(this);
    Command2->installEventFilter(this);
}

void FrmYesNo::Update()
{
    fitLabel(Label1);
    const int top = Label1->geometry().bottom() + 1 + toPixelsY(200, this);
    Command1->move(Command1->x(), top);
    Command2->move(Command2->x(), top);
    setFixedHeight(top + toPixelsY(600, this));
    // Both take Enter while they have the focus; the default one takes it otherwise.
    Command1->setAutoDefault(true);
    Command2->setAutoDefault(true);
    Command1->setDefault(defaultYes);
    Command2->setDefault(!defaultYes);
}

void FrmYesNo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    (defaultYes ? Command1 : Command2)->setFocus();
}

void FrmYesNo::answer(bool yes)
{
    responseYes = yes;
    done(yes ? QDialog::Accepted : QDialog::Rejected);
}

void FrmYesNo::reject()
{
    answer(cancelYes);
}

void FrmYesNo::closeEvent(QCloseEvent *event)
{
    // The close box answers like the cancel button; the window only hides.
    event->ignore();
    answer(cancelYes);
}

bool FrmYesNo::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Y:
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

void FrmYesNo::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

bool FrmYesNo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

FrmInfo::FrmInfo(QWidget *owner, Sounds &sounds, bool blocking)
    : QDialog(owner, DialogFlags), m_sounds(sounds), m_blocking(blocking)
{
    setObjectName(blocking ? QStringLiteral("frmInfo") : QStringLiteral("frmOther"));
    setFont(dialogFont());
    setWindowTitle(QLatin1String(AppTitle));
    setFixedSize(toPixelsX(5100, this), toPixelsY(1290, this));
    Label1 = wrappedLabel(this, 120, 240, 4860);
    fitLabel(Label1);
    Command1 = button(this, QStringLiteral("Ok"), "Command1", 1823, 720);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    m_savedPointer = screenPointer();
    setScreenPointer(Qt::ArrowCursor);
}

FrmInfo::~FrmInfo()
{
    setScreenPointer(m_savedPointer);
}

void FrmInfo::Update(bool beep)
{
    fitLabel(Label1);
    const int top = Label1->geometry().bottom() + 1 + toPixelsY(200, this);
    Command1->move(Command1->x(), top);
    setFixedHeight(top + toPixelsY(600, this));
    if (beep)
        m_sounds.beepWarning();
}

void FrmInfo::fitWidthToWords()
{
    // A path has no place to wrap: widen the window to its longest word, within the screen.
    int widest = 0;
    const QFontMetrics fm = Label1->fontMetrics();
    for (const QString &word : Label1->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = qMax(widest, fm.horizontalAdvance(word) + fm.averageCharWidth());
    const int margin = Label1->x();
    int limit = 1024;
    if (const QScreen *s = screen())
        limit = s->availableGeometry().width();
    const int labelWidth = qBound(Label1->width(), widest, qMax(Label1->width(), limit - 2 * margin));
    if (labelWidth == Label1->width())
        return;
    Label1->setFixedWidth(labelWidth);
    setFixedWidth(labelWidth + 2 * margin);
    Command1->move((width() - Command1->width()) / 2, Command1->y());
}

void FrmInfo::showMessage(const QString &text, bool update, bool beep)
{
    Label1->setText(text);
    fitWidthToWords();
    fitLabel(Label1);
    // The design layout holds a line or two; a longer text must not run under the button.
    if (update || Label1->geometry().bottom() + 1 + toPixelsY(200, this) > Command1->y())
        Update(beep);
    if (m_blocking) {
        setWindowModality(Qt::ApplicationModal);
        exec();
    } else {
        show();
        raise();
    }
}

} // namespace kavrel
