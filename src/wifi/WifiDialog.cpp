/*
 * Shows a WifiDialogModel as a fixed-size Qt dialog and forwards the user's clicks and keys to it.
 * The constructor builds every widget once. Any `changed` signal from the model or the theme calls
 * `render`, which copies the model's fields into the widgets and reuses the list's items. While
 * `render` runs, `m_rendering` is set so that its own change of the current row is not reported
 * back to the model as a user's choice.
 */
#include "WifiDialog.h"

#include "Theme.h"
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

WifiDialog::WifiDialog(WifiDialogModel &model, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_model(model)
{
    setObjectName(QStringLiteral("WifiDialog"));
    setWindowTitle(QStringLiteral("Select Wi-Fi Network"));
    setFont(arial(9.75));
    // Every position and size is given in one unit and converted per axis against this widget, so
    // the layout scales with the screen's resolution.
    setFixedSize(toPixelsX(5655, this), toPixelsY(5505, this));
    const auto place = [this](QWidget *w, int left, int top, int width, int height) {
        w->setGeometry(toPixelsX(left, this), toPixelsY(top, this), toPixelsX(width, this), toPixelsY(height, this));
    };
    stateCaption = new QLabel(QStringLiteral("State:"), this);
    stateCaption->setObjectName(QStringLiteral("stateCaption"));
    stateCaption->setTextFormat(Qt::PlainText);
    // The caption is sized to its text and only moved; every other widget gets a full rectangle
    // through `place`.
    stateCaption->adjustSize();
    stateCaption->move(toPixelsX(120, this), toPixelsY(120, this));
    stateLabel = new QLabel(this);
    stateLabel->setObjectName(QStringLiteral("stateLabel"));
    // The state lines quote network names that any access point nearby may broadcast.
    stateLabel->setTextFormat(Qt::PlainText);
    stateLabel->setFont(arial(9.75, true));
    place(stateLabel, 720, 120, 3255, 255);
    disconnectButton = new QPushButton(QStringLiteral("Disconnect"), this);
    disconnectButton->setObjectName(QStringLiteral("disconnectButton"));
    // With auto-default off, no button becomes the default when it takes focus, so Enter in the
    // list reaches the event filter rather than pressing a button.
    disconnectButton->setAutoDefault(false);
    place(disconnectButton, 4080, 120, 1455, 465);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setFont(arial(9.75, true));
    place(messageLabel, 120, 390, 3855, 255);
    networkList = new QTreeWidget(this);
    networkList->setObjectName(QStringLiteral("networkList"));
    networkList->setAccessibleName(QStringLiteral("Wi-Fi networks"));
    networkList->setRootIsDecorated(false);
    networkList->setSelectionMode(QAbstractItemView::SingleSelection);
    networkList->setHeaderLabels({QStringLiteral("Trailer"), QStringLiteral("Signal")});
    networkList->header()->setStretchLastSection(false);
    place(networkList, 120, 720, 5415, 4095);
    // The usable width leaves out the frame on both sides once the viewport has a size. Column 0
    // gets three quarters of it. Column 1 gets the rest less the scroll bar and 6 pixels, so a
    // scroll bar adds no horizontal one: for an inner width of 400 and a 16-pixel bar, the columns
    // are 300 and 78.
    const int inner = networkList->viewport()->width() > 0 ? networkList->width() - 2 * networkList->frameWidth()
                                                            : networkList->width();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    networkList->setColumnWidth(0, inner * 3 / 4);
    networkList->setColumnWidth(1, inner - inner * 3 / 4 - bar - 6);
    networkList->installEventFilter(this);
    connectButton = new QPushButton(QStringLiteral("Connect"), this);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setAutoDefault(false);
    place(connectButton, 120, 4920, 1455, 465);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    place(closeButton, 4080, 4920, 1455, 465);

    connect(connectButton, &QPushButton::clicked, &m_model, &WifiDialogModel::connectSelected);
    connect(disconnectButton, &QPushButton::clicked, &m_model, &WifiDialogModel::disconnectClicked);
    connect(closeButton, &QPushButton::clicked, &m_model, &WifiDialogModel::closeClicked);
    // A click on the row that is already current still reaches the model, which
    // `currentItemChanged` alone would not report.
    connect(networkList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        m_model.rowClicked(networkList->indexOfTopLevelItem(item));
    });
    connect(networkList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Arrow keys choose a row as a click does.
        if (!m_rendering && item)
            m_model.rowClicked(networkList->indexOfTopLevelItem(item));
    });
    connect(&m_model, &WifiDialogModel::changed, this, &WifiDialog::render);
    connect(&Theme::instance(), &Theme::changed, this, &WifiDialog::render);
    render();
}

void WifiDialog::render()
{
    m_rendering = true;
    stateLabel->setText(m_model.stateText);
    disconnectButton->setEnabled(m_model.disconnectEnabled);
    messageLabel->setText(m_model.messageText);
    QPalette p = messageLabel->palette();
    p.setColor(QPalette::WindowText, colour(m_model.messageColour));
    messageLabel->setPalette(p);
    connectButton->setEnabled(m_model.connectEnabled);
    connectButton->setText(m_model.connectCaption);

    // Extra items are dropped from the end, and the remaining ones are updated in place by index.
    // New items are created only for rows beyond the current count.
    while (networkList->topLevelItemCount() > m_model.rows.size())
        delete networkList->takeTopLevelItem(networkList->topLevelItemCount() - 1);
    for (qsizetype i = 0; i < m_model.rows.size(); ++i) {
        const WifiRow &row = m_model.rows.at(i);
        QTreeWidgetItem *item = networkList->topLevelItem(int(i));
        if (!item)
            item = new QTreeWidgetItem(networkList);
        item->setText(0, row.text);
        item->setText(1, row.signalText);
        // The stronger the signal, the more the name stands out: darker by day, lighter at night.
        const int shade = Theme::instance().mode() == ThemeMode::Night ? 240 - row.grey * 3 / 5 : row.grey;
        const QColor grey(shade, shade, shade);
        QFont f = networkList->font();
        f.setBold(row.bold);
        for (int c = 0; c < 2; ++c) {
            item->setForeground(c, grey);
            item->setFont(c, f);
        }
        item->setData(0, Qt::UserRole, row.tag);
    }
    // A selection outside the current rows clears both the selection and the current item. With
    // `m_rendering` set, neither step calls `rowClicked`.
    if (m_model.selected >= 0 && m_model.selected < networkList->topLevelItemCount()) {
        networkList->setCurrentItem(networkList->topLevelItem(m_model.selected));
    } else {
        networkList->clearSelection();
        networkList->setCurrentItem(nullptr);
    }
    m_rendering = false;
}

// Escape and the title bar's close button go to the model's `closeClicked`, as the Close button
// does, instead of `QDialog::reject`.
void WifiDialog::reject()
{
    m_model.closeClicked();
}

void WifiDialog::showEvent(QShowEvent *event)
{
    // The dialog is centred on its own screen, or on the primary screen when it has none yet,
    // before it is shown.
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool WifiDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == networkList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return or Enter in the list connects to the selected network, and the key is consumed so
        // the dialog does not act on it too.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_model.connectSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kavrel
