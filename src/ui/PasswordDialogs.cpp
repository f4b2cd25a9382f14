#include "PasswordDialogs.h"

#include "Settings.h"
#include "SettingsSchema.h"
#include "SettingsPassword.h"
#include "Sounds.h"
#include "Twips.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace kavrel {

namespace {

QFont arial(bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

QLabel *label(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw, int widthTw)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText); // a refusal may quote a system error
    l->setText(text);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(toPixelsX(leftTw, parent), toPixelsY(topTw, parent), toPixelsX(widthTw, parent),
                   toPixelsY(240, parent));
    return l;
}

// Red, bold, against the right edge; shown only while its complaint stands.
QLabel *errorLabel(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw, int widthTw)
{
    QLabel *l = label(parent, text, name, leftTw, topTw, widthTw);
    l->setFont(arial(true));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    l->hide();
    return l;
}

QLineEdit *passwordBox(QWidget *parent, const char *name, int leftTw, int topTw, int widthTw)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    box->setGeometry(toPixelsX(leftTw, parent), toPixelsY(topTw, parent), toPixelsX(widthTw, parent),
                     toPixelsY(315, parent));
    selectTextOnFocus(box);
    return box;
}

QPushButton *button(QWidget *parent, const QString &text, const char *name, int leftTw, int topTw)
{
    return placedButton(parent, text, name, leftTw, topTw, 1215, 435);
}

constexpr Qt::WindowFlags DialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Qt gives the focus before it delivers the mouse press, so the press cannot mark the box in
// time; the focus event's reason tells the same thing. Coming back from another window or a
// context menu leaves the caret where the user put it.
class SelectOnFocus final : public QObject {
public:
    explicit SelectOnFocus(QLineEdit *box)
        : QObject(box), m_box(box)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::FocusIn) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
            case Qt::OtherFocusReason:
                m_box->selectAll();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QLineEdit *m_box;
};

} // namespace

void selectTextOnFocus(QLineEdit *box)
{
    box->installEventFilter(new SelectOnFocus(box));
}

FrmPass::FrmPass(const QString &storedPassword, Sounds &sounds, QWidget *owner)
    : QDialog(owner, DialogFlags), m_stored(storedPassword), m_sounds(sounds)
{
    setObjectName(QStringLiteral("frmPass"));
    setFont(arial());
    setWindowTitle(QStringLiteral("Password"));
    setFixedSize(toPixelsX(4245, this), toPixelsY(1455, this));
    Label1 = label(this, QStringLiteral("Enter Password"), "Label1", 120, 135, 1800);
    Label2 = errorLabel(this, QStringLiteral("Invalid Password"), "Label2", 1920, 135, 2205);
    Text1 = passwordBox(this, "Text1", 120, 405, 4005);
    Command1 = button(this, QStringLiteral("OK"), "Command1", 1575, 870);
    Command2 = button(this, QStringLiteral("Cancel"), "Command2", 2910, 870);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &FrmPass::ok);
    connect(Command2, &QPushButton::clicked, this, &FrmPass::reject);
    connect(Text1, &QLineEdit::textChanged, Label2, &QLabel::hide);
}

bool FrmPass::ask(const QString &storedPassword, Sounds &sounds, QWidget *owner)
{
    if (storedPassword.isEmpty())
        return true;
    FrmPass dlg(storedPassword, sounds, owner);
    return dlg.exec() == QDialog::Accepted;
}

void FrmPass::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Pass.clear();
    Text1->clear();
    Label2->hide();
    Text1->setFocus();
}

void FrmPass::ok()
{
    const QString entry = Text1->text();
    QString error;
    if (verifySettingsPassword(m_stored, entry, &error)) {
        Pass = entry;
        accept();
        return;
    }
    if (!error.isEmpty()) {
        // Not a wrong password: the check itself could not be made.
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The password cannot be checked: %1").arg(error));
        return;
    }
    Label2->show();
    m_sounds.beepInformation();
    Text1->setFocus();
    Text1->selectAll();
}

void FrmPass::reject()
{
    // The close box and Escape come here as well.
    Pass.clear();
    QDialog::reject();
}

FrmNewPass::FrmNewPass(Settings &settings, QString &settingsPassword, Sounds &sounds,
                       std::function<void(const QString &)> report, QWidget *owner)
    : QDialog(owner, DialogFlags),
      m_settings(settings),
      m_settingsPassword(settingsPassword),
      m_sounds(sounds),
      m_report(std::move(report))
{
    setObjectName(QStringLiteral("frmNewPass"));
    setFont(arial());
    setWindowTitle(QStringLiteral("Change Password"));
    m_designHeight = toPixelsY(2655, this);
    setFixedSize(toPixelsX(4215, this), m_designHeight);
    Label1 = label(this, QStringLiteral("Old Password"), "Label1", 120, 120, 1815);
    Label4 = errorLabel(this, QStringLiteral("Invalid Old Password"), "Label4", 1935, 120, 2160);
    Text1 = passwordBox(this, "Text1", 120, 360, 3975);
    Label2 = label(this, QStringLiteral("New Password"), "Label2", 120, 765, 1815);
    Text2 = passwordBox(this, "Text2", 120, 1005, 3975);
    Label3 = label(this, QStringLiteral("Repeat New Password"), "Label3", 120, 1410, 1935);
    Label5 = errorLabel(this, QStringLiteral("Password Incorrect"), "Label5", 2055, 1410, 2040);
    Text3 = passwordBox(this, "Text3", 120, 1650, 3975);
    Command1 = button(this, QStringLiteral("OK"), "Command1", 1545, 2100);
    Command2 = button(this, QStringLiteral("Cancel"), "Command2", 2880, 2100);
    Command1->setDefault(true);
    // Below the buttons, out of sight until a change could not be stored.
    Label6 = errorLabel(this, QString(), "Label6", 120, 2655, 3975);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label6->setWordWrap(true);
    connect(Command1, &QPushButton::clicked, this, &FrmNewPass::ok);
    connect(Command2, &QPushButton::clicked, this, &FrmNewPass::reject);
    connect(Text1, &QLineEdit::textChanged, Label4, &QLabel::hide);
    connect(Text2, &QLineEdit::textChanged, Label5, &QLabel::hide);
    connect(Text3, &QLineEdit::textChanged, Label5, &QLabel::hide);
}

void FrmNewPass::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    for (QLineEdit *box : {Text1, Text2, Text3})
        box->clear();
    Label4->hide();
    Label5->hide();
    showFailure(QString());
    Text1->setFocus();
}

void FrmNewPass::refuse(QLabel *error, QLineEdit *box)
{
    error->show();
    box->setFocus();
    box->selectAll();
    m_sounds.beepInformation();
}

void FrmNewPass::showFailure(const QString &reason)
{
    Label6->setVisible(!reason.isEmpty());
    if (reason.isEmpty()) {
        setFixedHeight(m_designHeight);
        return;
    }
    Label6->setText(QStringLiteral("Password not changed: %1").arg(reason));
    Label6->setFixedHeight(qMax(Label6->heightForWidth(Label6->width()), Label6->fontMetrics().height()));
    Label6->move(Label6->x(), Command1->geometry().bottom() + 1 + toPixelsY(90, this));
    setFixedHeight(Label6->geometry().bottom() + 1 + toPixelsY(120, this));
}

void FrmNewPass::ok()
{
    showFailure(QString());
    QString checkError;
    if (!verifySettingsPassword(m_settingsPassword, Text1->text(), &checkError)) {
        if (!checkError.isEmpty()) {
            if (m_report)
                m_report(QStringLiteral("<ERROR> frmNewPass (%1)").arg(checkError));
            showFailure(checkError);
            m_sounds.beepInformation();
            return;
        }
        refuse(Label4, Text1);
        return;
    }
    if (Text2->text() != Text3->text()) {
        refuse(Label5, Text3);
        return;
    }
    // A password that is not in the file would quietly come back at the next start, so a
    // failure keeps the window open and the old password in force.
    QString error;
    bool refused = false;
    const QString stored = hashSettingsPassword(Text2->text(), &error);
    const bool written = error.isEmpty()
        && m_settings.writeRaw({settingEntry(keys::SettingsPassword, stored)}, &error, &refused);
    if (!written) {
        if (error.isEmpty())
            error = QStringLiteral("Unknown error");
        if (m_report)
            m_report(QStringLiteral("<ERROR> frmNewPass (%1)").arg(error));
        showFailure(error);
        m_sounds.beepInformation();
        return;
    }
    m_settingsPassword = stored;
    accept();
}

} // namespace kavrel
