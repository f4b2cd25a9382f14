/*
 * Builds a fixed-size Wi-Fi selection dialog with widgets placed in twips, and renders it entirely
 * from a WifiDialogModel. Each changed signal from the model re-runs render, which copies the
 * labels, button states and row list into the widgets. User actions go back to the model as calls:
 * button clicks, row clicks and arrow-key moves, Enter in the list, and Escape or the close box.
 * The m_rendering flag stops render's own current-item changes from being sent back as clicks.
 */
#include "Form3.h"

#include "Twips.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

namespace kavrel {

namespace {

QColor colour(const LabelColour &c)
{
    return QColor(c.r, c.g, c.b);
}

} // namespace

Form3::Form3(WifiDialogModel &model, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_model(model)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Select Wi-Fi Network"));
    setFont(arial(9.75));
    // 5655 by 5505 twips: about 377 by 367 pixels at 96 DPI, where one pixel is 15 twips.
    setFixedSize(toPixelsX(5655, this), toPixelsY(5505, this));
    // Converts a twip rectangle to pixels at this dialog's DPI; left 120 at 96 DPI becomes x = 8.
    const auto place = [this](QWidget *w, int left, int top, int width, int height) {
        w->setGeometry(toPixelsX(left, this), toPixelsY(top, this), toPixelsX(width, this), toPixelsY(height, this));
    };
    Label1 = new QLabel(QStringLiteral("State:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    // Label1 keeps its text's natural size and is only moved, while the other widgets get fixed
    // twip boxes.
    Label1->adjustSize();
    Label1->move(toPixelsX(120, this), toPixelsY(120, this));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The state lines quote network names that any access point nearby may broadcast.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFont(arial(9.75, true));
    place(Label2, 720, 120, 3255, 255);
    Command2 = new QPushButton(QStringLiteral("Disconnect"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Not auto-default, so keyboard focus does not make this the button that Enter presses.
    Command2->setAutoDefault(false);
    place(Command2, 4080, 120, 1455, 465);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextFormat(Qt::PlainText);
    Label3->setFont(arial(9.75, true));
    place(Label3, 120, 390, 3855, 255);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setHeaderLabels({QStringLiteral("Trailer"), QStringLiteral("Signal")});
    ListView1->header()->setStretchLastSection(false);
    place(ListView1, 120, 720, 5415, 4095);
    // Before the viewport has a width, the whole widget width is used; otherwise the frame is
    // taken off both sides.
    const int inner = ListView1->viewport()->width() > 0 ? ListView1->width() - 2 * ListView1->frameWidth()
                                                          : ListView1->width();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Column 0 takes three quarters, and column 1 the rest less a scroll bar and 6 pixels: with
    // inner 360 and bar 16, the widths are 270 and 360 - 270 - 16 - 6 = 68.
    ListView1->setColumnWidth(0, inner * 3 / 4);
    ListView1->setColumnWidth(1, inner - inner * 3 / 4 - bar - 6);
    // Filtered so that Enter in the list becomes connectSelected before the tree handles the key.
    ListView1->installEventFilter(this);
    Command1 = new QPushButton(QStringLiteral("Connect"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    place(Command1, 120, 4920, 1455, 465);
    cmdOK = new QPushButton(QStringLiteral("Close"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(false);
    place(cmdOK, 4080, 4920, 1455, 465);

    connect(Command1, &QPushButton::clicked, &m_model, &WifiDialogModel::connectSelected);
    connect(Command2, &QPushButton::clicked, &m_model, &WifiDialogModel::disconnectClicked);
    connect(cmdOK, &QPushButton::clicked, &m_model, &WifiDialogModel::closeClicked);
    connect(ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // The row's position in the tree is the model's row index, because render keeps the two in
        // the same order.
        m_model.rowClicked(ListView1->indexOfTopLevelItem(item));
    });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Arrow keys choose a row as a click does.
        if (!m_rendering && item)
            m_model.rowClicked(ListView1->indexOfTopLevelItem(item));
    });
    connect(&m_model, &WifiDialogModel::changed, this, &Form3::render);
    // Filled once at construction, so the dialog shows the model's state before any changed signal
    // arrives.
    render();
}

void Form3::render()
{
    // Held for the whole render, so setCurrentItem below does not call rowClicked back into the
    // model.
    m_rendering = true;
    Label2->setText(m_model.label2);
    Command2->setEnabled(m_model.command2Enabled);
    Label3->setText(m_model.label3);
    QPalette p = Label3->palette();
    p.setColor(QPalette::WindowText, colour(m_model.label3Colour));
    Label3->setPalette(p);
    Command1->setEnabled(m_model.command1Enabled);
    Command1->setText(m_model.command1Caption);

    // Surplus items are removed from the bottom, existing ones are rewritten in place and missing
    // ones appended, so item i always shows rows[i].
    while (ListView1->topLevelItemCount() > m_model.rows.size())
        delete ListView1->takeTopLevelItem(ListView1->topLevelItemCount() - 1);
    for (qsizetype i = 0; i < m_model.rows.size(); ++i) {
        const WifiRow &row = m_model.rows.at(i);
        QTreeWidgetItem *item = ListView1->topLevelItem(int(i));
        if (!item)
            item = new QTreeWidgetItem(ListView1);
        item->setText(0, row.text);
        item->setText(1, row.signalText);
        // row.grey is one value used for red, green and blue alike.
        const QColor grey(row.grey, row.grey, row.grey);
        QFont f = ListView1->font();
        f.setBold(row.bold);
        for (int c = 0; c < 2; ++c) {
            item->setForeground(c, grey);
            item->setFont(c, f);
        }
        // The row's tag rides in UserRole on column 0.
        item->setData(0, Qt::UserRole, row.tag);
    }
    // A negative or out-of-range selection clears both the selection and the current item.
    if (m_model.selected >= 0 && m_model.selected < ListView1->topLevelItemCount()) {
        ListView1->setCurrentItem(ListView1->topLevelItem(m_model.selected));
    } else {
        ListView1->clearSelection();
        ListView1->setCurrentItem(nullptr);
    }
    m_rendering = false;
}

void Form3::reject()
{
    // Does not call QDialog::reject, so Escape and the close box leave closing to the model's
    // closeClicked.
    m_model.closeClicked();
}

void Form3::showEvent(QShowEvent *event)
{
    // Centred on its screen's available area, or on the primary screen's when it has none yet,
    // each time it is shown.
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool Form3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_model.connectSelected();
            // Consumed, so the tree does not also act on the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kavrel
