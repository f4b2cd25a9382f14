/*
 * Builds the three-page Options dialog from twip sizes converted to pixels and keeps it in step
 * with OptionsForm both ways. The user's edits, toggles and tab changes are written straight into
 * the form's fields, while the form's viewChanged signal makes render() copy every field back into
 * the widgets. m_rendering is raised during render so the toggles, index and tab changes it causes
 * are not written back. Text boxes carry a TypingLimit and an event filter that selects their text
 * when they are entered by keyboard. OK closes only when the form's OK() agrees.
 */
#include "Form2.h"

#include "PromptDialogs.h"
#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>
#include <QValidator>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// A typing limit that, unlike QLineEdit's maximum length, leaves a longer value put in by
// the program as it is (a stored delay of 1500 shows as 1500): only growing past the
// limit is refused.
class TypingLimit final : public QValidator {
public:
    // The validator is owned by the edit and follows its length on every textChanged, so a value
    // already past the limit stays acceptable while it is shortened.
    TypingLimit(QLineEdit *edit, int limit) : QValidator(edit), m_limit(limit)
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_size = t.size(); });
    }
    // Before the program puts a text in, so that it is not refused.
    void allow(const QString &text) { m_size = qMax(m_size, text.size()); }
    State validate(QString &input, int &) const override
    {
        // With limit 3 and a stored 1500, m_size is 4, so 1500 and 150 both pass; once shortened
        // to 150, m_size follows to 3 and typing 1500 again is refused.
        return input.size() <= m_limit || input.size() <= m_size ? Acceptable : Invalid;
    }

private:
    int m_limit;
    qsizetype m_size = 0;
};

// A tooltip reads its text as markup when it looks like markup; a device name must not.
QString plainTip(const QString &text)
{
    // The text is escaped into rich text, so markup characters in it show as themselves;
    // WhiteSpaceNoWrap keeps a long name on one line.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

// One line that keeps both ends of a long device name in view; the whole of it is the tip.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel()
    {
        // The Ignored width lets the layout give the label less than its text needs, so eliding
        // decides what fits instead of the text widening the fixed-size dialog.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }
    void setFullText(const QString &text)
    {
        m_full = text;
        setToolTip(plainTip(text));
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refresh();
    }

private:
    // Elided from the full text each time, not from what is shown, so a wider label gets the
    // hidden characters back.
    void refresh() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(0, width()))); }
    QString m_full;
};

QGroupBox *group(const QString &caption, QWidget *parent)
{
    return new QGroupBox(caption, parent);
}

// Group contents kept close together: the window's size is fixed.
template <typename L>
L *compact(L *layout, const QWidget *w)
{
    layout->setContentsMargins(toPixelsX(90, w), toPixelsY(45, w), toPixelsX(90, w), toPixelsY(45, w));
    layout->setSpacing(toPixelsY(45, w));
    return layout;
}

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

void setText(QLineEdit *edit, const QString &text)
{
    // Unchanged text is left alone, so the caret and selection of a box being typed in survive the
    // render that follows the user's own edit.
    if (edit->text() == text)
        return;
    // Only boxes with a TypingLimit are widened; raising its size first lets a stored value longer
    // than the limit count as acceptable, and the user may then shorten it.
    if (auto *limit = dynamic_cast<TypingLimit *>(const_cast<QValidator *>(edit->validator())))
        limit->allow(text);
    edit->setText(text);
}

} // namespace

// The pages are built before any connection, since the connections need their widgets, and Load
// runs only after the form's signals are connected so what it emits reaches this dialog.
Form2::Form2(OptionsForm &form, Sounds &sounds, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint),
      m_form(form), m_sounds(sounds)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Options"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    setFont(f);
    setFixedSize(toPixelsX(6615, this), toPixelsY(3615, this));

    TabStrip1 = named(new QTabWidget(this), "TabStrip1");
    fraGeneral = buildGeneral();
    fraR72 = buildR72();
    fraTrans = buildFiles();
    TabStrip1->addTab(fraGeneral, QStringLiteral("General"));
    TabStrip1->addTab(fraR72, QStringLiteral("R72"));
    TabStrip1->addTab(fraTrans, QStringLiteral("Files"));
    // No caption here is markup, and the serial note quotes a device name.
    for (QLabel *l : findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);

    Command1 = named(new QPushButton(QStringLiteral("OK"), this), "Command1");
    Command2 = named(new QPushButton(QStringLiteral("Cancel"), this), "Command2");
    Command3 = named(new QPushButton(QStringLiteral("Defaults"), this), "Command3");
    Command1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(toPixelsX(90, this), toPixelsY(90, this), toPixelsX(90, this), toPixelsY(90, this));
    column->setSpacing(toPixelsY(60, this));
    column->addWidget(TabStrip1, 1);
    column->addLayout(buttons);

    // The user's side: each edit goes to the form at once.
    const auto text = [this](QLineEdit *edit, QString OptionsForm::*field) {
        // textEdited fires only for the user's typing, not for setText, so these handlers need no
        // m_rendering guard, unlike the toggles below.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &t) { m_form.*field = t; });
    };
    text(Text1, &OptionsForm::Text1);
    text(Text2, &OptionsForm::Text2);
    text(Text3, &OptionsForm::Text3);
    text(Text6, &OptionsForm::Text6);
    text(Text7, &OptionsForm::Text7);
    text(Text24, &OptionsForm::Text24);
    const auto check = [this](QAbstractButton *box, bool OptionsForm::*field) {
        // toggled also fires for setChecked, hence the guard; of each radio pair only Option1 and
        // Option3 are linked, the other button being their opposite.
        connect(box, &QAbstractButton::toggled, this, [this, field](bool on) {
            if (!m_rendering)
                m_form.*field = on;
        });
    };
    check(Check1, &OptionsForm::Check1);
    check(Check2, &OptionsForm::Check2);
    check(Check3, &OptionsForm::Check3);
    check(Check8, &OptionsForm::Check8);
    check(Check6, &OptionsForm::Check6);
    check(Check7, &OptionsForm::Check7);
    check(Option1, &OptionsForm::Option1);
    check(Option3, &OptionsForm::Option3);
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_rendering)
            m_form.Combo1 = i;
    });
    // editTextChanged also fires for setEditText, so render and the list filling below are kept
    // out in the same way.
    connect(Combo2, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!m_rendering)
            m_form.Combo2 = t;
    });
    // The items show descriptions, but picking one puts its stored path in the edit text, which
    // the editTextChanged handler then stores in the form.
    connect(Combo2, &QComboBox::activated, this, [this](int i) { Combo2->setEditText(Combo2->itemData(i).toString()); });
    // Which device the link will open follows the port number and the device as they are typed.
    connect(Text1, &QLineEdit::textEdited, this, &Form2::renderSerialNote);
    connect(Combo2, &QComboBox::editTextChanged, this, &Form2::renderSerialNote);
    // The form counts tabs from 1: the first tab reports 1, and render subtracts one back.
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this](int i) {
        if (!m_rendering)
            m_form.tabClick(i + 1);
    });
    connect(Command1, &QPushButton::clicked, this, &Form2::okClick);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, &m_form, &OptionsForm::Defaults);
    connect(Command4, &QPushButton::clicked, &m_form, &OptionsForm::changeSettingsPassword);

    // The form's side.
    connect(&m_form, &OptionsForm::viewChanged, this, &Form2::render);
    connect(&m_form, &OptionsForm::focusRequested, this, &Form2::focusBox);
    connect(&m_form, &OptionsForm::warning, this, &Form2::warn);
    connect(&m_form, &OptionsForm::hideRequested, this, &QWidget::hide);

    m_form.Load();
    // The list shows what each port is; the box takes the name to store.
    m_rendering = true;
    // Adding the first item to an empty editable combo makes it current and puts its label in the
    // edit; m_rendering keeps that, and the clearing setCurrentIndex(-1), from overwriting the
    // form's stored device, which render() then puts back.
    Combo2->addItem(QStringLiteral("(none: the COM port number's device)"), QString());
    for (const SerialPortEntry &p : m_form.ports()) {
        // A port with description D and name N shows as "D (N)", or as its path when it has no
        // description; the item data and tooltip both hold the path.
        const QString label = p.description.isEmpty() ? p.path() : p.description + QStringLiteral(" (") + p.name + QLatin1Char(')');
        Combo2->addItem(label, p.path());
        Combo2->setItemData(Combo2->count() - 1, p.path(), Qt::ToolTipRole);
    }
    Combo2->setCurrentIndex(-1);
    m_rendering = false;
    render();
    Command4->setEnabled(m_form.canChangePassword());

    // Centred on the owner's screen, or on the dialog's own screen when there is no owner; with no
    // screen it stays where it is.
    if (const QScreen *s = owner ? owner->screen() : screen())
        move(s->availableGeometry().center() - rect().center());
}

QLineEdit *Form2::textBox(const char *name, int limit)
{
    auto *edit = named(new QLineEdit, name);
    // Each box gets its own TypingLimit, and this dialog filters its events for the
    // select-on-focus rule.
    edit->setValidator(new TypingLimit(edit, limit));
    edit->installEventFilter(this);
    return edit;
}

QWidget *Form2::buildGeneral()
{
    auto *page = named(new QWidget, "fraGeneral");
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    grid->setVerticalSpacing(0);

    auto *mapping = group(QStringLiteral("Mapping"), page);
    Check6 = named(new QCheckBox(QStringLiteral("Show Map")), "Check6");
    compact(new QVBoxLayout(mapping), this)->addWidget(Check6);

    auto *units = group(QStringLiteral("Display Units"), page);
    Option3 = named(new QRadioButton(QStringLiteral("km")), "Option3");
    Option4 = named(new QRadioButton(QStringLiteral("miles")), "Option4");
    auto *unitRow = compact(new QHBoxLayout(units), this);
    unitRow->addWidget(Option3);
    unitRow->addWidget(Option4);

    auto *messages = group(QStringLiteral("Messages"), page);
    Text3 = textBox("Text3", 255);
    Text3->setFixedWidth(toPixelsX(500, this));
    Check3 = named(new QCheckBox(QStringLiteral("Touch Keyboard")), "Check3");
    Check8 = named(new QCheckBox(QStringLiteral("Desktop Notifications")), "Check8");
    auto *msgGrid = compact(new QGridLayout(messages), this);
    msgGrid->addWidget(new QLabel(QStringLiteral("Font Size:")), 0, 0);
    msgGrid->addWidget(Text3, 0, 1);
    msgGrid->addWidget(Check3, 1, 0, 1, 2);
    msgGrid->addWidget(Check8, 2, 0, 1, 2);

    auto *panic = group(QStringLiteral("Emergency Panic Key"), page);
    Check7 = named(new QCheckBox(QStringLiteral("Enable")), "Check7");
    Combo1 = named(new QComboBox, "Combo1");
    // F1 to F12 sit at indices 0 to 11, and the form keeps the index, so F5 is stored as 4.
    for (int k = 1; k <= 12; ++k)
        Combo1->addItem(QStringLiteral("F%1").arg(k));
    Text6 = textBox("Text6", OptionsForm::Text6Max);
    Text6->setFixedWidth(toPixelsX(500, this));
    auto *panicRow = compact(new QHBoxLayout(panic), this);
    panicRow->addWidget(Check7);
    panicRow->addStretch(1);
    panicRow->addWidget(new QLabel(QStringLiteral("Panic Key")));
    panicRow->addWidget(Combo1);
    panicRow->addStretch(1);
    panicRow->addWidget(new QLabel(QStringLiteral("Trigger Delay (sec):")));
    panicRow->addWidget(Text6);

    Command4 = named(new QPushButton(QStringLiteral("Change Settings Password")), "Command4");

    grid->addWidget(mapping, 0, 0);
    grid->addWidget(units, 0, 1);
    grid->addWidget(messages, 0, 2);
    grid->addWidget(panic, 1, 0, 1, 3);
    grid->addWidget(Command4, 2, 2, Qt::AlignRight);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *Form2::buildR72()
{
    auto *page = named(new QWidget, "fraR72");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    auto *frame = group(QStringLiteral("R72 Connection"), page);
    outer->addWidget(frame);

    Option1 = named(new QRadioButton(QStringLiteral("Serial Port")), "Option1");
    Option2 = named(new QRadioButton(QStringLiteral("IP (Wi-Fi)")), "Option2");
    Text1 = textBox("Text1", OptionsForm::Text1Max);
    Text1->setFixedWidth(toPixelsX(500, this));
    Text2 = textBox("Text2", OptionsForm::Text2Max);
    Check2 = named(new QCheckBox(QStringLiteral("Overlapped I/O")), "Check2");
    // A Windows port mode that means nothing to a tty: not offered, its stored value kept.
    Check2->setVisible(false);
    Combo2 = named(new QComboBox, "Combo2");
    Combo2->setEditable(true);
    // NoInsert keeps typed names in the edit text only; they are never added to the list.
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->lineEdit()->setMaxLength(OptionsForm::DeviceMax);
    Combo2->lineEdit()->setPlaceholderText(QStringLiteral("the COM port number's device"));
    Combo2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo2->setMinimumContentsLength(20);
    auto *deviceLabel = new QLabel(QStringLiteral("Serial &Device"));
    deviceLabel->setBuddy(Combo2);
    serialNote = named(new ElidedLabel, "serialNote");
    Text24 = textBox("Text24", OptionsForm::Text24Max);
    Text24->setEchoMode(QLineEdit::Password);
    Text24->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Check1 = named(new QCheckBox(QStringLiteral("Find Automatically"), frame), "Check1");
    Check1->setVisible(false);

    auto *grid = new QGridLayout(frame);
    grid->addWidget(Option1, 0, 0, 1, 2);
    grid->addWidget(Option2, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("COM Port")), 1, 0);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("COM Speed")), 1, 2);
    grid->addWidget(Text2, 1, 3);
    grid->addWidget(deviceLabel, 2, 0);
    grid->addWidget(Combo2, 2, 1, 1, 3);
    grid->addWidget(serialNote, 3, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("WiFi Passphrase")), 4, 0);
    grid->addWidget(Text24, 4, 1, 1, 3);
    grid->addWidget(Check2, 5, 0, 1, 2);
    grid->setColumnStretch(3, 1);
    outer->addStretch(1);
    return page;
}

QWidget *Form2::buildFiles()
{
    auto *page = named(new QWidget, "fraTrans");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    auto *frame = group(QStringLiteral("File Locations"), page);
    outer->addWidget(frame);
    outer->addStretch(1);
    Text7 = textBox("Text7", OptionsForm::Text7Max);
    auto *column = new QVBoxLayout(frame);
    column->addWidget(new QLabel(QStringLiteral("Message History File")));
    column->addWidget(Text7);
    return page;
}

void Form2::render()
{
    m_rendering = true;
    // setCurrentIndex emits currentChanged, which m_rendering keeps from reaching tabClick.
    TabStrip1->setCurrentIndex(m_form.tab() - 1);
    Check6->setChecked(m_form.Check6);
    (m_form.Option3 ? Option3 : Option4)->setChecked(true);
    setText(Text3, m_form.Text3);
    Check3->setChecked(m_form.Check3);
    Check8->setChecked(m_form.Check8);
    Check7->setChecked(m_form.Check7);
    Combo1->setCurrentIndex(m_form.Combo1);
    setText(Text6, m_form.Text6);
    (m_form.Option1 ? Option1 : Option2)->setChecked(true);
    setText(Text1, m_form.Text1);
    setText(Text2, m_form.Text2);
    Check2->setChecked(m_form.Check2);
    // Compared first because setEditText moves the caret, which would disturb the typing that this
    // render answers.
    if (Combo2->currentText() != m_form.Combo2)
        Combo2->setEditText(m_form.Combo2);
    setText(Text24, m_form.Text24);
    Check1->setChecked(m_form.Check1);
    setText(Text7, m_form.Text7);
    // Rebuilt after every field is set, so the note matches the port and device just shown.
    renderSerialNote();
    m_rendering = false;
}

void Form2::renderSerialNote()
{
    const QString note = m_form.serialInUse();
    // The cast holds because buildR72 creates serialNote as an ElidedLabel.
    static_cast<ElidedLabel *>(serialNote)->setFullText(note);
    Text1->setToolTip(plainTip(note));
    Combo2->setToolTip(plainTip(note));
}

void Form2::focusBox(OptionsForm::Box box)
{
    // Any box other than Text1 or Text2 maps to Text24; selecting everything lets typing replace
    // the value at once.
    QLineEdit *edit = box == OptionsForm::Box::Text1 ? Text1 : box == OptionsForm::Box::Text2 ? Text2 : Text24;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void Form2::warn(const QString &text)
{
    FrmInfo info(this, m_sounds, true);
    info.showMessage(text, true, true);
}

void Form2::okClick()
{
    // When OK() returns false the dialog stays open with the user's edits.
    if (m_form.OK())
        accept();
}

bool Form2::eventFilter(QObject *watched, QEvent *event)
{
    // Select on focus: tabbing (or any move but a click) into a box selects its text, a click
    // puts the caret where the user clicked. Coming back from another window changes nothing.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                edit->selectAll();
    }
    // The filter never consumes the event, so the box still handles its own focus change after the
    // selection.
    return QDialog::eventFilter(watched, event);
}

} // namespace kavrel
