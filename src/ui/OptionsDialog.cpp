/*
 * Builds the Options dialog's four tab pages and keeps their controls in step with an OptionsForm,
 * which holds the values and judges them. User edits go one way: each control's signal writes
 * straight into a form field. The form answers through viewChanged, which calls render() to
 * rewrite every control; m_rendering is raised meanwhile so the toggles and index changes render
 * causes are not written back. The form can also move focus, raise a warning or hide the dialog by
 * signal, and OK accepts only once the form's apply agrees. The constructor builds the pages
 * before wiring signals, because the wiring uses the boxes the builders create, and loads the form
 * before the first render.
 */
#include "OptionsDialog.h"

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
    // Parented to the edit, so it lives and dies with it; m_size follows the edit's current length
    // through textChanged, which fires for typed and program-set text alike.
    TypingLimit(QLineEdit *edit, int limit) : QValidator(edit), m_limit(limit)
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_size = t.size(); });
    }
    // Before the program puts a text in, so that it is not refused.
    void allow(const QString &text) { m_size = qMax(m_size, text.size()); }
    // Example with limit 3: a stored "1500" sets m_size to 4, so "1500" passes; deleting to "150"
    // drops m_size to 3, after which a fourth digit fails both tests and is refused.
    State validate(QString &input, int &) const override
    {
        return input.size() <= m_limit || input.size() <= m_size ? Acceptable : Invalid;
    }

private:
    int m_limit;
    // The length of the text now in the edit: a longer value already there may stay, but nothing
    // may grow beyond both it and m_limit.
    qsizetype m_size = 0;
};

// A tooltip reads its text as markup when it looks like markup; a device name must not.
QString plainTip(const QString &text)
{
    // Escapes markup characters and wraps the result as a non-wrapping paragraph, so a name
    // containing < or & shows literally.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

// One line that keeps both ends of a long device name in view; the whole of it is the tip.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel()
    {
        // An ignored horizontal policy lets the layout make the label narrower than its text, so
        // the text is shortened instead of widening the fixed-size dialog.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }
    void setFullText(const QString &text)
    {
        // Kept apart because text() holds only the shortened form.
        m_full = text;
        setToolTip(plainTip(text));
        setAccessibleName(text); // read whole, not as shortened on the screen
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // A new width needs a new shortening.
        refresh();
    }

private:
    // ElideMiddle puts the ellipsis in the middle, keeping both ends; the width is clamped at zero
    // before it is passed on.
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
    // Margins and spacing are given in twips and converted per axis: 90 across, 45 down.
    layout->setContentsMargins(toPixelsX(90, w), toPixelsY(45, w), toPixelsX(90, w), toPixelsY(45, w));
    layout->setSpacing(toPixelsY(45, w));
    return layout;
}

template <typename W>
W *named(W *w, const char *name)
{
    // Returns the same pointer with its own type, so creating, naming and assigning fit in one
    // expression.
    w->setObjectName(QLatin1String(name));
    return w;
}

// A field's caption: screen readers name the field by it, and its access key reaches it.
QLabel *buddyLabel(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    // The & in the caption's text becomes an access key that moves focus to the buddy field.
    label->setBuddy(field);
    return label;
}

void setText(QLineEdit *edit, const QString &text)
{
    // An unchanged box is left alone, so its caret and selection survive a re-render and
    // textChanged does not fire.
    if (edit->text() == text)
        return;
    // Raises the typing limit's allowance before the text goes in; the cast yields null for an
    // edit with some other validator or none, which are then set directly.
    if (auto *limit = dynamic_cast<TypingLimit *>(const_cast<QValidator *>(edit->validator())))
        limit->allow(text);
    edit->setText(text);
}

} // namespace

// The window hints give a title bar with only a close button, and the fixed-size hint matches the
// setFixedSize below.
OptionsDialog::OptionsDialog(OptionsForm &form, Sounds &sounds, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint),
      m_form(form), m_sounds(sounds)
{
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(QStringLiteral("Options"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    setFont(f);
    // 6615 by 3615 twips, converted for this widget.
    setFixedSize(toPixelsX(6615, this), toPixelsY(3615, this));

    tabs = named(new QTabWidget(this), "tabs");
    // The tab bar is the control; the frame around the pages takes no focus of its own.
    tabs->setFocusPolicy(Qt::NoFocus);
    // The builders create the member boxes the connections below use, so they run first.
    generalPage = buildGeneral();
    r72Page = buildR72();
    filesPage = buildFiles();
    quickTextsPage = buildQuickTexts();
    tabs->addTab(generalPage, QStringLiteral("General"));
    tabs->addTab(r72Page, QStringLiteral("R72"));
    tabs->addTab(filesPage, QStringLiteral("Files"));
    tabs->addTab(quickTextsPage, QStringLiteral("Quick Texts"));
    // No caption here is markup, and the serial note quotes a device name.
    for (QLabel *l : findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);

    okButton = named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    cancelButton = named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    defaultsButton = named(new QPushButton(QStringLiteral("Defaults"), this), "defaultsButton");
    // Enter in a line edit then presses OK.
    okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(defaultsButton);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(toPixelsX(90, this), toPixelsY(90, this), toPixelsX(90, this), toPixelsY(90, this));
    column->setSpacing(toPixelsY(60, this));
    column->addWidget(tabs, 1);
    column->addLayout(buttons);
    // Tab follows the row of buttons from the left.
    QWidget::setTabOrder(defaultsButton, okButton);
    QWidget::setTabOrder(okButton, cancelButton);

    // The user's side: each edit goes to the form at once.
    const auto text = [this](QLineEdit *edit, QString OptionsForm::*field) {
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &t) { m_form.*field = t; });
    };
    text(comPortBox, &OptionsForm::comPort);
    text(comSpeedBox, &OptionsForm::comSpeed);
    text(fontSizeBox, &OptionsForm::fontSize);
    text(panicDelayBox, &OptionsForm::panicDelay);
    text(historyFileBox, &OptionsForm::historyFile);
    text(passphraseBox, &OptionsForm::passphrase);
    for (int i = 0; i < quickTextBoxes.size(); ++i)
        connect(quickTextBoxes[i], &QLineEdit::textEdited, this, [this, i](const QString &t) {
            // The note depends on the texts, so it is recomputed after each edit.
            m_form.quickTexts[i] = t;
            quickTextsNote->setText(m_form.quickTextsNote());
        });
    // toggled also fires for setChecked during render, hence the guard.
    const auto check = [this](QAbstractButton *box, bool OptionsForm::*field) {
        connect(box, &QAbstractButton::toggled, this, [this, field](bool on) {
            if (!m_rendering)
                m_form.*field = on;
        });
    };
    check(findAutomaticallyCheck, &OptionsForm::findAutomatically);
    check(overlappedCheck, &OptionsForm::overlapped);
    check(touchKeyboardCheck, &OptionsForm::touchKeyboard);
    check(notifyCheck, &OptionsForm::notify);
    check(showMapCheck, &OptionsForm::showMap);
    check(usePanicKeyCheck, &OptionsForm::usePanicKey);
    check(serialPortOption, &OptionsForm::useSerialPort);
    // Only km is wired: the two radio buttons share a parent and are auto-exclusive, so choosing
    // miles unchecks km and writes false. Serial Port and IP work the same way.
    check(kmOption, &OptionsForm::unitsKM);
    // The index is stored as it stands: 0 is F1, 11 is F12.
    connect(panicKeyList, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_rendering)
            m_form.panicKeyIndex = i;
    });
    connect(nightModeList, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index of -1 means no item is current and has no NightMode; other indexes map in the
        // list's order.
        if (!m_rendering && i >= 0)
            m_form.nightMode = NightMode(i);
    });
    // editTextChanged also fires for setEditText and item changes made by the program, hence the
    // guard.
    connect(serialDeviceBox, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!m_rendering)
            m_form.serialDevice = t;
    });
    // Picking a row puts its stored path, not the descriptive label, in the edit; the first row's
    // empty path clears it. The resulting editTextChanged reaches the handler above with
    // m_rendering false, so the form gets the path.
    connect(serialDeviceBox, &QComboBox::activated, this,
            [this](int i) { serialDeviceBox->setEditText(serialDeviceBox->itemData(i).toString()); });
    // Which device the link will open follows the port number and the device as they are typed.
    connect(comPortBox, &QLineEdit::textEdited, this, &OptionsDialog::renderSerialNote);
    connect(serialDeviceBox, &QComboBox::editTextChanged, this, &OptionsDialog::renderSerialNote);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) {
        // The form counts tabs from 1; render undoes this with tab() - 1.
        if (!m_rendering)
            m_form.tabClick(i + 1);
    });
    connect(okButton, &QPushButton::clicked, this, &OptionsDialog::okClick);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaultsButton, &QPushButton::clicked, &m_form, &OptionsForm::restoreDefaults);
    connect(changePasswordButton, &QPushButton::clicked, &m_form, &OptionsForm::changeSettingsPassword);

    // The form's side.
    connect(&m_form, &OptionsForm::viewChanged, this, &OptionsDialog::render);
    connect(&m_form, &OptionsForm::focusRequested, this, &OptionsDialog::focusBox);
    connect(&m_form, &OptionsForm::warning, this, &OptionsDialog::warn);
    connect(&m_form, &OptionsForm::hideRequested, this, &QWidget::hide);

    // Fills the form's fields before anything is shown.
    m_form.load();
    // The list shows what each port is; the box takes the name to store.
    m_rendering = true;
    serialDeviceBox->addItem(QStringLiteral("(none: the COM port number's device)"), QString());
    for (const SerialPortEntry &p : m_form.ports()) {
        // A port with a description shows it with its name in parentheses; otherwise its path
        // alone.
        const QString label = p.description.isEmpty() ? p.path() : p.description + QStringLiteral(" (") + p.name + QLatin1Char(')');
        serialDeviceBox->addItem(label, p.path());
        serialDeviceBox->setItemData(serialDeviceBox->count() - 1, p.path(), Qt::ToolTipRole);
    }
    // No row stays selected, and render then puts the form's device text in the edit.
    serialDeviceBox->setCurrentIndex(-1);
    m_rendering = false;
    render();
    // Set once here; nothing in this dialog updates it later.
    changePasswordButton->setEnabled(m_form.canChangePassword());

    // Centres on the owner's screen, or on the dialog's own when there is no owner.
    if (const QScreen *s = owner ? owner->screen() : screen())
        move(s->availableGeometry().center() - rect().center());
}

QLineEdit *OptionsDialog::textBox(const char *name, int limit)
{
    auto *edit = named(new QLineEdit, name);
    // Each box gets its own typing limit and this dialog as event filter, for select-on-focus.
    edit->setValidator(new TypingLimit(edit, limit));
    edit->installEventFilter(this);
    return edit;
}

QWidget *OptionsDialog::buildGeneral()
{
    auto *page = named(new QWidget, "generalPage");
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    grid->setVerticalSpacing(0);

    auto *mapping = group(QStringLiteral("Mapping"), page);
    showMapCheck = named(new QCheckBox(QStringLiteral("Show Map")), "showMapCheck");
    compact(new QVBoxLayout(mapping), this)->addWidget(showMapCheck);

    auto *units = group(QStringLiteral("Display Units"), page);
    kmOption = named(new QRadioButton(QStringLiteral("km")), "kmOption");
    milesOption = named(new QRadioButton(QStringLiteral("miles")), "milesOption");
    auto *unitRow = compact(new QHBoxLayout(units), this);
    unitRow->addWidget(kmOption);
    unitRow->addWidget(milesOption);

    auto *messages = group(QStringLiteral("Messages"), page);
    // 255 characters, limited like the other boxes through TypingLimit.
    fontSizeBox = textBox("fontSizeBox", 255);
    fontSizeBox->setFixedWidth(toPixelsX(500, this));
    touchKeyboardCheck = named(new QCheckBox(QStringLiteral("Touch Keyboard")), "touchKeyboardCheck");
    notifyCheck = named(new QCheckBox(QStringLiteral("Desktop Notifications")), "notifyCheck");
    auto *msgGrid = compact(new QGridLayout(messages), this);
    msgGrid->addWidget(buddyLabel(QStringLiteral("&Font Size:"), fontSizeBox), 0, 0);
    msgGrid->addWidget(fontSizeBox, 0, 1);
    msgGrid->addWidget(touchKeyboardCheck, 1, 0, 1, 2);
    msgGrid->addWidget(notifyCheck, 2, 0, 1, 2);

    auto *panic = group(QStringLiteral("Emergency Panic Key"), page);
    usePanicKeyCheck = named(new QCheckBox(QStringLiteral("Enable")), "usePanicKeyCheck");
    usePanicKeyCheck->setAccessibleDescription(QStringLiteral("Emergency Panic Key"));
    panicKeyList = named(new QComboBox, "panicKeyList");
    // Item k - 1 is Fk, matching the stored panicKeyIndex.
    for (int k = 1; k <= 12; ++k)
        panicKeyList->addItem(QStringLiteral("F%1").arg(k));
    panicDelayBox = textBox("panicDelayBox", OptionsForm::PanicDelayMax);
    panicDelayBox->setFixedWidth(toPixelsX(500, this));
    auto *panicRow = compact(new QHBoxLayout(panic), this);
    panicRow->addWidget(usePanicKeyCheck);
    panicRow->addStretch(1);
    panicRow->addWidget(buddyLabel(QStringLiteral("Panic &Key"), panicKeyList));
    panicRow->addWidget(panicKeyList);
    panicRow->addStretch(1);
    panicRow->addWidget(buddyLabel(QStringLiteral("Trigger De&lay (sec):"), panicDelayBox));
    panicRow->addWidget(panicDelayBox);

    changePasswordButton =
        named(new QPushButton(QStringLiteral("Change Settings &Password")), "changePasswordButton");

    // In the order of NightMode.
    nightModeList = named(new QComboBox, "nightModeList");
    // Both render and the index handler cast between list index and NightMode, so this order must
    // match the enum.
    nightModeList->addItems({QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto (dusk to dawn)")});
    auto *nightLabel = new QLabel(QStringLiteral("Night Mode:"));
    nightLabel->setBuddy(nightModeList);
    auto *nightRow = new QHBoxLayout;
    nightRow->addWidget(nightLabel);
    nightRow->addWidget(nightModeList);
    nightRow->addStretch(1);

    grid->addWidget(mapping, 0, 0);
    grid->addWidget(units, 0, 1);
    grid->addWidget(messages, 0, 2);
    grid->addWidget(panic, 1, 0, 1, 3);
    grid->addLayout(nightRow, 2, 0, 1, 2);
    grid->addWidget(changePasswordButton, 2, 2, Qt::AlignRight);
    // An empty stretching fourth row pushes the three rows to the top of the page.
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *OptionsDialog::buildR72()
{
    auto *page = named(new QWidget, "r72Page");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    auto *frame = group(QStringLiteral("R72 Connection"), page);
    outer->addWidget(frame);

    serialPortOption = named(new QRadioButton(QStringLiteral("Serial Port")), "serialPortOption");
    ipOption = named(new QRadioButton(QStringLiteral("IP (Wi-Fi)")), "ipOption");
    comPortBox = textBox("comPortBox", OptionsForm::ComPortMax);
    comPortBox->setFixedWidth(toPixelsX(500, this));
    comSpeedBox = textBox("comSpeedBox", OptionsForm::ComSpeedMax);
    overlappedCheck = named(new QCheckBox(QStringLiteral("Overlapped I/O")), "overlappedCheck");
    // A Windows port mode that means nothing to a tty: not offered, its stored value kept.
    overlappedCheck->setVisible(false);
    serialDeviceBox = named(new QComboBox, "serialDeviceBox");
    serialDeviceBox->setEditable(true);
    serialDeviceBox->setInsertPolicy(QComboBox::NoInsert);
    serialDeviceBox->lineEdit()->setMaxLength(OptionsForm::SerialDeviceMax);
    serialDeviceBox->lineEdit()->setPlaceholderText(QStringLiteral("the COM port number's device"));
    serialDeviceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    serialDeviceBox->setMinimumContentsLength(20);
    auto *deviceLabel = new QLabel(QStringLiteral("Serial &Device"));
    deviceLabel->setBuddy(serialDeviceBox);
    serialNote = named(new ElidedLabel, "serialNote");
    passphraseBox = textBox("passphraseBox", OptionsForm::PassphraseMax);
    passphraseBox->setEchoMode(QLineEdit::Password);
    passphraseBox->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    findAutomaticallyCheck =
        named(new QCheckBox(QStringLiteral("Find Automatically"), frame), "findAutomaticallyCheck");
    findAutomaticallyCheck->setVisible(false);

    auto *grid = new QGridLayout(frame);
    grid->addWidget(serialPortOption, 0, 0, 1, 2);
    grid->addWidget(ipOption, 0, 2, 1, 2);
    grid->addWidget(buddyLabel(QStringLiteral("COM &Port"), comPortBox), 1, 0);
    grid->addWidget(comPortBox, 1, 1);
    grid->addWidget(buddyLabel(QStringLiteral("COM &Speed"), comSpeedBox), 1, 2);
    grid->addWidget(comSpeedBox, 1, 3);
    grid->addWidget(deviceLabel, 2, 0);
    grid->addWidget(serialDeviceBox, 2, 1, 1, 3);
    grid->addWidget(serialNote, 3, 0, 1, 4);
    grid->addWidget(buddyLabel(QStringLiteral("&WiFi Passphrase"), passphraseBox), 4, 0);
    grid->addWidget(passphraseBox, 4, 1, 1, 3);
    grid->addWidget(overlappedCheck, 5, 0, 1, 2);
    // The last column takes the spare width, so the device and passphrase boxes spanning it widen.
    grid->setColumnStretch(3, 1);
    outer->addStretch(1);
    return page;
}

QWidget *OptionsDialog::buildFiles()
{
    auto *page = named(new QWidget, "filesPage");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    auto *frame = group(QStringLiteral("File Locations"), page);
    outer->addWidget(frame);
    outer->addStretch(1);
    historyFileBox = textBox("historyFileBox", OptionsForm::HistoryFileMax);
    auto *column = new QVBoxLayout(frame);
    column->addWidget(buddyLabel(QStringLiteral("Message &History File"), historyFileBox));
    column->addWidget(historyFileBox);
    return page;
}

QWidget *OptionsDialog::buildQuickTexts()
{
    auto *page = named(new QWidget, "quickTextsPage");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(toPixelsX(90, this), toPixelsY(60, this), toPixelsX(90, this), toPixelsY(60, this));
    auto *frame = group(QStringLiteral("Alt+1 to Alt+9, or Quick beside Send, in the main window"), page);
    outer->addWidget(frame);
    // Two columns of numbered boxes fit the dialog's fixed size; Tab goes down the first
    // column, then the second, as the numbers run.
    auto *grid = compact(new QGridLayout(frame), this);
    // Half the slots, rounded up. With 9 slots, Rows is 5: texts 1-5 fill columns 0-1, and text 7
    // (i = 6) lands in row 1, column 3.
    constexpr int Rows = (QuickTexts::Slots + 1) / 2;
    for (int i = 0; i < QuickTexts::Slots; ++i) {
        QLineEdit *box = textBox("quickTextBox", OptionsForm::QuickTextMax);
        // Replaces the shared name with a numbered one, so each box can be found on its own.
        box->setObjectName(QStringLiteral("quickTextBox%1").arg(i + 1));
        auto *label = new QLabel(QStringLiteral("Text &%1").arg(i + 1));
        label->setBuddy(box);
        grid->addWidget(label, i % Rows, 2 * (i / Rows));
        grid->addWidget(box, i % Rows, 2 * (i / Rows) + 1);
        // Chains each box after the previous one in number order, which takes Tab down the first
        // column and then the second.
        if (!quickTextBoxes.isEmpty())
            setTabOrder(quickTextBoxes.last(), box);
        quickTextBoxes << box;
    }
    // Only the box columns stretch; the labels keep their width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    quickTextsNote = named(new QLabel, "quickTextsNote");
    quickTextsNote->setWordWrap(true);
    outer->addWidget(quickTextsNote);
    outer->addStretch(1);
    return page;
}

void OptionsDialog::render()
{
    m_rendering = true;
    // The form's tab is counted from 1.
    tabs->setCurrentIndex(m_form.tab() - 1);
    showMapCheck->setChecked(m_form.showMap);
    (m_form.unitsKM ? kmOption : milesOption)->setChecked(true);
    setText(fontSizeBox, m_form.fontSize);
    touchKeyboardCheck->setChecked(m_form.touchKeyboard);
    notifyCheck->setChecked(m_form.notify);
    nightModeList->setCurrentIndex(int(m_form.nightMode));
    usePanicKeyCheck->setChecked(m_form.usePanicKey);
    panicKeyList->setCurrentIndex(m_form.panicKeyIndex);
    setText(panicDelayBox, m_form.panicDelay);
    (m_form.useSerialPort ? serialPortOption : ipOption)->setChecked(true);
    setText(comPortBox, m_form.comPort);
    setText(comSpeedBox, m_form.comSpeed);
    overlappedCheck->setChecked(m_form.overlapped);
    // Compared first so that a render caused by the user's own typing leaves the edit and its
    // caret alone.
    if (serialDeviceBox->currentText() != m_form.serialDevice)
        serialDeviceBox->setEditText(m_form.serialDevice);
    setText(passphraseBox, m_form.passphrase);
    findAutomaticallyCheck->setChecked(m_form.findAutomatically);
    setText(historyFileBox, m_form.historyFile);
    for (int i = 0; i < quickTextBoxes.size(); ++i)
        setText(quickTextBoxes[i], m_form.quickTexts.value(i));
    quickTextsNote->setText(m_form.quickTextsNote());
    renderSerialNote();
    m_rendering = false;
}

void OptionsDialog::renderSerialNote()
{
    // The form works out which device the link will open from the port number and device as they
    // now stand.
    const QString note = m_form.serialInUse();
    // serialNote is always created as an ElidedLabel in buildR72, so the cast holds; it also sets
    // the label's tip and accessible name.
    static_cast<ElidedLabel *>(serialNote)->setFullText(note);
    comPortBox->setToolTip(plainTip(note));
    serialDeviceBox->setToolTip(plainTip(note));
    // Said as text: the tip is markup.
    comPortBox->setAccessibleDescription(note);
    serialDeviceBox->setAccessibleDescription(note);
}

void OptionsDialog::focusBox(OptionsForm::Box box)
{
    // Any box other than the two COM boxes goes to the passphrase.
    QLineEdit *edit = box == OptionsForm::Box::ComPort    ? comPortBox
                      : box == OptionsForm::Box::ComSpeed ? comSpeedBox
                                                          : passphraseBox;
    edit->setFocus(Qt::OtherFocusReason);
    // Selected so the user can type over the value the form turned down.
    edit->selectAll();
}

void OptionsDialog::warn(const QString &text)
{
    // The notice has this dialog as its parent and is given the sounds.
    NoticeDialog info(this, m_sounds, true);
    info.showMessage(text, true, true);
}

void OptionsDialog::okClick()
{
    // When apply refuses, the dialog stays open with the edits kept.
    if (m_form.apply())
        accept();
}

bool OptionsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Select on focus: tabbing (or any move but a click) into a box selects its text, a click
    // puts the caret where the user clicked. Coming back from another window changes nothing.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Keyboard and program focus moves select all; a mouse press, a popup closing or the
        // window regaining activation leaves the caret where it is.
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                edit->selectAll();
    }
    // The event is not consumed, so the box still receives its focus as usual.
    return QDialog::eventFilter(watched, event);
}

} // namespace kavrel
