/*
 * Builds the main window's regions as children of one client widget and places them by hand, in
 * twips, through doSizeLayout. A resize of the client reaches eventFilter, which runs doSize.
 * There, layoutInput gathers the measures and the stored splitter positions, doSizeLayout computes
 * the rectangles, and each region gets its geometry in pixels. The three splitter bars report
 * press, move and release back to the window, which updates BarPosY, BarPosY2 or BarPosX2 and lays
 * the regions out again. Menu items, toolbar buttons and status panels are looked up later by
 * object name. closeEvent lets a hook refuse the close and runs the unload hook once.
 */
#include "MainWindow.h"

#include "EventLogView.h"
#include "Paths.h"
#include "Theme.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace kavrel {

namespace {

// A caption bar ("Messages", "Status"): the text at (90, 30) twips on the button face, in an
// etched border. A label to screen readers, naming the region under it.
class CaptionBar final : public QLabel {
public:
    // The button-face background is filled automatically; paintEvent draws only the text and the
    // border on top of it.
    CaptionBar(const QString &text, const char *name, QWidget *parent) : QLabel(text, parent)
    {
        setObjectName(QLatin1String(name));
        setTextFormat(Qt::PlainText);
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(9);
        setFont(f);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    // `updatePic`.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QFontMetrics fm(font());
        // The offsets are converted from twips, and the ascent turns the top of the text into the
        // baseline that drawText expects.
        p.drawText(toPixelsX(90, this), toPixelsY(30, this) + fm.ascent(), text());
        const int w = width();
        const int h = height();
        // Two light rectangles and one shadow rectangle offset from them give the etched look.
        // Colours come from the current theme on every paint.
        p.setPen(Theme::current().edgeLight);
        p.drawRect(0, 0, w - 1, h - 1);
        p.drawRect(1, 1, w - 2, h - 2);
        p.setPen(Theme::current().edgeShadow);
        p.drawRect(0, 0, w - 2, h - 2);
    }
};

// A plain widget, not a frame: screen readers would announce a frame.
QWidget *ruleLine(QWidget *parent, const QColor &colour, const char *name)
{
    // Its only content is its Window colour, filled automatically; doSize gives it a height of one
    // pixel.
    auto *line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    return line;
}

} // namespace

// A splitter bar: only the gap between two regions shows it. A left-button drag moves it.
// A plain widget: no focus, and nothing a screen reader would take for a frame.
class SplitterBar final : public QWidget {
public:
    // A bar keeps a reference to its window and reports every mouse event there with its own Bar
    // value.
    SplitterBar(MainWindow &window, MainWindow::Bar bar, const char *name, Qt::CursorShape cursor, QWidget *parent)
        : QWidget(parent), m_window(window), m_bar(bar)
    {
        setObjectName(QLatin1String(name));
        setCursor(cursor);
    }

protected:
    // The press is reported in the bar's own coordinates, which barPressed keeps as the grab
    // offset.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_window.barPressed(m_bar, e->position().toPoint());
    }
    // A move is reported in the client's coordinates. barMoved ignores it unless a left-button
    // press began a drag.
    void mouseMoveEvent(QMouseEvent *e) override { m_window.barMoved(m_bar, mapTo(parentWidget(), e->position().toPoint())); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_window.barReleased(m_bar);
    }

private:
    MainWindow &m_window;
    MainWindow::Bar m_bar;
};

// Builds every region, then the toolbar, menus and status bar. Nothing is placed until the
// client's first resize runs doSize.
MainWindow::MainWindow(EventLog &log)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QLatin1String(AppTitle));

    // Regions are placed by doSize, not by layouts.
    m_client = new QWidget;
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);

    // The bars first, so every other region lies in front of them.
    m_verticalBar = new SplitterBar(*this, Bar::Vertical, "verticalBar", Qt::SizeHorCursor, m_client);
    m_lowerBar = new SplitterBar(*this, Bar::Lower, "lowerBar", Qt::SizeVerCursor, m_client);
    m_upperBar = new SplitterBar(*this, Bar::Upper, "upperBar", Qt::SizeVerCursor, m_client);

    // The two one-pixel rules under the toolbar. The theme hook below recolours them, since their
    // colour is set only once here.
    m_ruleGray = ruleLine(m_client, Theme::current().edgeShadow, "ruleGray");
    m_ruleWhite = ruleLine(m_client, Theme::current().edgeLight, "ruleWhite");
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        const auto paint = [](QWidget *rule, const QColor &colour) {
            QPalette pal = rule->palette();
            pal.setColor(QPalette::Window, colour);
            rule->setPalette(pal);
        };
        paint(m_ruleGray, Theme::current().edgeShadow);
        paint(m_ruleWhite, Theme::current().edgeLight);
    });

    messagesCaption = new CaptionBar(QStringLiteral("Messages"), "messagesCaption", m_client);
    historyBox = new QTextEdit(m_client);
    historyBox->setObjectName(QStringLiteral("historyBox"));
    historyBox->setReadOnly(true);
    historyBox->setAccessibleName(QStringLiteral("Messages"));
    // Ties the caption to the box under it as its buddy.
    static_cast<QLabel *>(messagesCaption)->setBuddy(historyBox);
    composeBox = new QPlainTextEdit(m_client);
    composeBox->setObjectName(QStringLiteral("composeBox"));
    composeBox->setAccessibleName(QStringLiteral("Message to send"));
    // Left of Send, and before it in the Tab order.
    quickButton = new QToolButton(m_client);
    quickButton->setObjectName(QStringLiteral("quickButton"));
    quickButton->setText(QStringLiteral("&Quick"));
    quickButton->setPopupMode(QToolButton::InstantPopup);
    // The menu is empty here; the quick texts fill it.
    quickButton->setMenu(new QMenu(quickButton));
    quickButton->menu()->setObjectName(QStringLiteral("mnuQuick"));
    quickButton->setFocusPolicy(Qt::StrongFocus);
    quickButton->setEnabled(false); // filled by the quick texts
    sendButton = new QPushButton(QStringLiteral("&Send"), m_client);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setEnabled(false); // sending comes with text messaging
    // Over the foot of the history, so it never pushes the regions about.
    composeNote = new QLabel(m_client);
    composeNote->setObjectName(QStringLiteral("composeNote"));
    // Plain text, so the crew's own text is never read as markup.
    composeNote->setTextFormat(Qt::PlainText); // it quotes the crew's own text
    composeNote->setAutoFillBackground(true);
    composeNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    composeNote->setVisible(false);

    statusCaption = new CaptionBar(QStringLiteral("Status"), "statusCaption", m_client);
    statusList = new QTreeWidget(m_client);
    statusList->setObjectName(QStringLiteral("statusList"));
    statusList->setRootIsDecorated(false);
    statusList->setAccessibleName(QStringLiteral("Status"));
    static_cast<QLabel *>(statusCaption)->setBuddy(statusList);

    eventLog = new EventLogView(log);
    eventLog->setParent(m_client);
    eventLog->setAccessibleName(QStringLiteral("Event log"));

    // A resize of the client is the one event that lays the regions out (see eventFilter).
    m_client->installEventFilter(this);

    // The toolbar is built before the menus; its buttons reach their menu items only by name, when
    // clicked.
    buildToolbar();
    buildMenus();
    buildStatusBar();

    contextMenuTimer.setObjectName(QStringLiteral("contextMenuTimer"));
    contextMenuTimer.setSingleShot(true);
    // Single-shot with a 1 ms delay, so the menu opens only after the event loop has finished
    // handling the map's click.
    contextMenuTimer.setInterval(1);
    connect(&contextMenuTimer, &QTimer::timeout, this, [this] {
        // After the map's click has completed: the context menu at the mouse.
        // From the menu key the map has the focus but not the pointer: the menu opens at its centre.
        const bool byKey = Map && Map->hasFocus() && !Map->underMouse();
        if (QMenu *m = menu(QStringLiteral("mnuMapClick")))
            m->popup(byKey ? Map->mapToGlobal(Map->rect().center()) : QCursor::pos());
    });
}

// The object name is what menuItem and runToolbarButton look the action up by.
QAction *MainWindow::addItem(QMenu *menu, const char *name, const QString &caption, bool enabled)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    return a;
}

void MainWindow::buildMenus()
{
    // The last argument is a command's state at start; the wiring enables the rest once their part is up.
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    addItem(file, "mnuFileSend", QStringLiteral("&Send File"), false);
    addItem(file, "mnuFileExport", QStringLiteral("&Export History..."), true);
    file->addSeparator();
    exitChoice = addItem(file, "exitChoice", QStringLiteral("E&xit"), true);
    // The mode reaches closeEvent, which passes it to onQueryUnload and then resets it.
    connect(exitChoice, &QAction::triggered, this, [this] { closeWith(UnloadMode::Program); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    addItem(view, "mnuViewMessages", QStringLiteral("&Message History"), false);
    addItem(view, "mnuViewWifi", QStringLiteral("&Select Wi-Fi Network"), false);
    addItem(view, "optionsChoice", QStringLiteral("&Options..."), false);
    view->addSeparator();
    QAction *night = addItem(view, "mnuViewNight", QStringLiteral("&Night Mode"), true);
    night->setCheckable(true);
    night->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));

    QMenu *reporting = menuBar()->addMenu(QStringLiteral("&Reporting"));
    reporting->setObjectName(QStringLiteral("mnuReporting"));
    addItem(reporting, "emgChoice", QStringLiteral("&Activate Emergency"), false);
    addItem(reporting, "mnuInsertPosition", QStringLiteral("Insert My &Position"), false)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    QMenu *map = menuBar()->addMenu(QStringLiteral("&Map"));
    map->setObjectName(QStringLiteral("mnuMap"));
    addItem(map, "mnuMapZoomIn", QStringLiteral("Zoom &In"), true);
    addItem(map, "mnuMapZoomOut", QStringLiteral("Zoom &Out"), true);
    map->addSeparator()->setObjectName(QStringLiteral("mnuMapBlank"));
    addItem(map, "mnuMapCurrent", QStringLiteral("&Go To Current Location"), true);
    QAction *follow = addItem(map, "mnuMapFollow", QStringLiteral("&Follow Me"), true);
    follow->setCheckable(true);
    addItem(map, "mnuMapPlaceNames", QStringLiteral("Place &Names"), true)->setCheckable(true);
    addItem(map, "mnuMapFindPlace", QStringLiteral("Find &Place..."), false)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    map->addSeparator();
    addItem(map, "mnuMapExportTrack", QStringLiteral("Export &Track..."), true);
    addItem(map, "mnuMapClearTrack", QStringLiteral("Clear Trac&k"), true);
    // The menu is built in full but hidden; the rest of the program shows it while a map is ready.
    map->menuAction()->setVisible(false); // only while a map is ready

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    aboutChoice = addItem(help, "aboutChoice", QStringLiteral("&About..."), true);

    // Never in the menu bar: opened over the map as a context menu.
    auto *mapClick = new QMenu(QStringLiteral("MapClick"), this);
    // Parented to the window, so menu() finds it through findChild even though it is never in the
    // menu bar.
    mapClick->setObjectName(QStringLiteral("mnuMapClick"));
    addItem(mapClick, "mnuMapClickRoute", QStringLiteral("Calculate &Route to Here"), true);
    addItem(mapClick, "mnuMapClickUpdate", QStringLiteral("Re&calculate Route"), true);
    addItem(mapClick, "mnuMapClickClear", QStringLiteral("C&lear Route"), true);
}

void MainWindow::buildToolbar()
{
    // Its title is what screen readers and the toolbar's context menu call it.
    toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    // The overflow button, an arrow without a caption.
    if (auto *more = toolbar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More Commands"));
    // Fixed in place, as doSize takes the client area below it as given.
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct Button {
        const char *caption;
        const char *tip;
        bool toggle;
        bool mapOnly;
    };
    // Read together with icons by position, and runToolbarButton maps the same 1-based positions
    // to menu items. The entry without a caption becomes a separator and still uses position 8.
    static const Button buttons[] = {
        {"Messages", "Show message history", false, false},
        {"Select Wi-Fi", "Select Wi-Fi network", false, false},
        {"Send File", "Send file", false, false},
        {"Go To", "Go to my current location on map", false, true},
        {"Follow", "Follow me on map", true, true},
        {"Zoom Out", "Zoom out on map", false, true},
        {"Zoom In", "Zoom in on map", false, true},
        {nullptr, nullptr, false, true},
        {"Alarm", "Trigger alarm", true, false},
    };
    static const char *const icons[] = {"toolbar-messages", "toolbar-wifi", "toolbar-send-file", "toolbar-goto",
                                        "toolbar-follow", "toolbar-zoom-out", "toolbar-zoom-in", nullptr, "alarm-off"};
    int index = 1;
    for (const Button &b : buttons) {
        // addSeparator also returns an action, so the separator is named Button8 and is counted
        // like the rest.
        QAction *a = b.caption ? toolbar->addAction(QLatin1String(b.caption)) : toolbar->addSeparator();
        a->setObjectName(QStringLiteral("Button") + QString::number(index));
        if (const char *icon = icons[index - 1])
            a->setIcon(QIcon(QStringLiteral(":/icons/") + QLatin1String(icon) + QStringLiteral(".svg")));
        // The buttons run their menu commands, by position.
        if (b.caption)
            connect(a, &QAction::triggered, this, [this, index] { runToolbarButton(index); });
        // The lambda captured index before this increment, so the first button runs position 1.
        ++index;
        if (b.caption) {
            a->setToolTip(QLatin1String(b.tip));
            a->setCheckable(b.toggle);
            // Disabled here; the toolbar's own action triggers runToolbarButton, which also checks
            // the menu item.
            a->setEnabled(false); // each command arrives with its feature
        }
        // Map-only entries, the separator included, stay hidden until a map is shown.
        a->setVisible(!b.mapOnly);
        toolbarButtons << a;
    }
}

void MainWindow::buildStatusBar()
{
    statusPanels = statusBar();
    statusPanels->setObjectName(QStringLiteral("statusPanels"));
    // A panel of text reads as its text; the lamps, pictures only, by their names.
    const struct {
        const char *name;
        const char *tip;
        const char *spoken;
    } panels[] = {
        {"message", "Messages from the program", nullptr},
        {"IP", "Wi-Fi link to the R72", nullptr},
        {"COM", "Serial link to the R72", nullptr},
        {"tx", "Lights while the R72 transmits", "Transmit"},
        {"rx", "Lights while the R72 receives", "Receive"},
    };
    for (const auto &panel : panels) {
        const char *name = panel.name;
        auto *l = new QLabel(statusPanels);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText); // panels name devices and networks
        l->setToolTip(QLatin1String(panel.tip));
        if (panel.spoken)
            l->setAccessibleName(QLatin1String(panel.spoken));
        else
            l->setAccessibleDescription(QLatin1String(panel.tip));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // The two lamps get 24 pixels; the text panels get 60.
        l->setMinimumWidth(qstrcmp(name, "tx") == 0 || qstrcmp(name, "rx") == 0 ? 24 : 60);
        // Only the message panel stretches, on the left. The others sit at the right, in table
        // order.
        if (qstrcmp(name, "message") == 0)
            statusBar()->addWidget(l, 1);
        else
            statusBar()->addPermanentWidget(l);
    }
}

QLabel *MainWindow::panel(const QString &name) const
{
    // Only the status bar's direct children, which are the panels built in buildStatusBar.
    return statusPanels->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
}

QAction *MainWindow::menuItem(const QString &name) const
{
    // Searches the window's whole object tree by name, so it finds actions inside menus and the
    // toolbar.
    return findChild<QAction *>(name);
}

QMenu *MainWindow::menu(const QString &name) const
{
    return findChild<QMenu *>(name);
}

QRect MainWindow::toPixels(const QRect &t) const
{
    // Each of x, y, width and height is converted on its own axis.
    return QRect(toPixelsX(t.x(), this), toPixelsY(t.y(), this), toPixelsX(t.width(), this), toPixelsY(t.height(), this));
}

LayoutInput MainWindow::layoutInput() const
{
    LayoutInput in;
    // The client widget excludes the toolbar and status bar, so their heights stay 0 in the input.
    in.clientWidth = toTwipsX(m_client->width(), this);
    in.clientHeight = toTwipsY(m_client->height(), this);
    in.sendButtonWidth = 975;
    // At least 975 twips, or wider if the button's caption needs it.
    in.quickButtonWidth = qMax(975, toTwipsX(quickButton->sizeHint().width(), this));
    in.composeHeight = 735;
    in.scrollBar = toTwipsX(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), this);
    in.pixelX = toTwipsX(1, this);
    in.pixelY = toTwipsY(1, this);
    in.mapReady = mapReady;
    in.mapExists = Map != nullptr;
    in.barPosY = BarPosY;
    in.barPosY2 = BarPosY2;
    in.barPosX2 = BarPosX2;
    return in;
}

void MainWindow::doSize(bool sizeAll)
{
    // No layout while minimised; recordLayout still runs and leaves the recorded state unchanged.
    if (isMinimized())
        return recordLayout();
    m_layout = doSizeLayout(layoutInput());
    const LayoutResult &r = m_layout;
    const int ruleWidth = toPixelsX(r.ruleWidth, this);
    m_ruleGray->setGeometry(0, toPixelsY(r.ruleGrayY, this), ruleWidth, 1);
    m_ruleWhite->setGeometry(0, toPixelsY(r.ruleWhiteY, this), ruleWidth, 1);
    historyBox->setGeometry(toPixels(r.history));
    composeBox->setGeometry(toPixels(r.compose));
    quickButton->setGeometry(toPixels(r.quickButton));
    sendButton->setGeometry(toPixels(r.sendButton));
    statusList->setGeometry(toPixels(r.statusList));
    if (Map)
        Map->setGeometry(toPixels(r.map));
    // sizeAll is false while a bar is being dragged, so the bars stay put as the regions follow
    // the pointer; barReleased then places them.
    if (sizeAll) {
        m_verticalBar->setGeometry(toPixels(r.verticalBar));
        m_lowerBar->setGeometry(toPixels(r.lowerBar));
        m_upperBar->setGeometry(toPixels(r.upperBar));
    }
    messagesCaption->setGeometry(toPixels(r.messagesBar));
    statusCaption->setGeometry(toPixels(r.statusBar));
    const QRect history = toPixels(r.history);
    const int noteHeight = composeNote->sizeHint().height();
    // Laid over the bottom of the history, inset by one pixel on each side and as tall as its size
    // hint.
    composeNote->setGeometry(history.x() + 1, history.bottom() - noteHeight, qMax(0, history.width() - 2), noteHeight);
    if (FitStatusColumn)
        FitStatusColumn();
    eventLog->setGeometry(toPixels(r.eventLog));
    recordLayout();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The event is then passed on to the base class as well.
    if (watched == m_client && event->type() == QEvent::Resize)
        doSize(true);
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::barPressed(Bar bar, QPoint inBar)
{
    const int i = int(bar);
    m_dragging[i] = true;
    // Example: a press 4 pixels into the vertical bar stores about 60 twips when a pixel is 15
    // twips. Only the axis the bar moves along counts.
    m_grabOffset[i] = bar == Bar::Vertical ? toTwipsX(inBar.x(), this) : toTwipsY(inBar.y(), this);
}

void MainWindow::barMoved(Bar bar, QPoint inClient)
{
    const int i = int(bar);
    if (!m_dragging[i])
        return;
    const int clientHeight = toTwipsY(m_client->height(), this);
    const int y = toTwipsY(inClient.y(), this);
    switch (bar) {
    case Bar::Lower:
        // The stored value is the distance from the client's bottom. Example: clientHeight 8000,
        // pointer at 7000 and a grab offset of 30 give 1030.
        BarPosY = clientHeight - y + m_grabOffset[i];
        break;
    case Bar::Upper:
        // Measured from the top of the event log as last laid out, less the 60 between it and the
        // bar.
        BarPosY2 = clientHeight - m_layout.eventLog.height() - 60 - y + m_grabOffset[i];
        break;
    case Bar::Vertical:
        BarPosX2 = toTwipsX(inClient.x(), this) - m_grabOffset[i];
        break;
    }
    // The bars themselves are not moved during the drag (see doSize).
    doSize(false);
}

void MainWindow::barReleased(Bar bar)
{
    const int i = int(bar);
    if (!m_dragging[i])
        return;
    m_dragging[i] = false;
    // The horizontal bars keep the position the layout allowed; the vertical one keeps
    // what was dragged, which every layout clamps.
    if (bar == Bar::Lower)
        BarPosY = m_layout.eventLog.height() + 60;
    else if (bar == Bar::Upper)
        BarPosY2 = m_layout.statusList.height() + 360;
    doSize(true);
}

void MainWindow::runToolbarButton(int index)
{
    static const char *const commands[] = {"mnuViewMessages", "mnuViewWifi", "mnuFileSend", "mnuMapCurrent",
                                           "mnuMapFollow",    "mnuMapZoomOut", "mnuMapZoomIn", nullptr, "emgChoice"};
    // Position 8, the separator, has no command. So does any number outside 1 to 9.
    if (index < 1 || index > 9 || !commands[index - 1])
        return;
    QAction *item = menuItem(QLatin1String(commands[index - 1]));
    // A disabled or missing item does nothing.
    if (item && item->isEnabled())
        item->trigger();
}

void MainWindow::closeWith(UnloadMode mode)
{
    // Stored for the closeEvent that close() triggers.
    m_mode = mode;
    close();
}

void MainWindow::closeOtherWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Walked from the end. Only visible windows are closed, and this window is never one of them.
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget *other = windows.at(i);
        if (other != this && other->isVisible())
            other->close();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const UnloadMode mode = m_mode;
    // Reset at once, so any later close, such as one from the window frame, counts as User.
    m_mode = UnloadMode::User;
    // Once unloaded, further close requests are accepted without asking again, and onUnload is not
    // run twice.
    if (m_unloaded) {
        event->accept();
        return;
    }
    // The hook can refuse the close; without a hook, the close always goes ahead.
    if (onQueryUnload && !onQueryUnload(mode)) {
        event->ignore();
        return;
    }
    m_unloaded = true;
    if (onUnload)
        onUnload();
    event->accept();
}

WindowShowState MainWindow::currentState() const
{
    // Checked first, so a window both minimised and maximised counts as minimised.
    if (isMinimized())
        return WindowShowState::Minimised;
    if (isMaximized())
        return WindowShowState::Maximised;
    return WindowShowState::Normal;
}

void MainWindow::recordNormalPosition()
{
    if (currentState() != WindowShowState::Normal)
        return;
    // Only the position is stored, in twips; the size is left to recordLayout.
    normalLeft = toTwipsX(x(), this);
    normalTop = toTwipsY(y(), this);
}

void MainWindow::recordLayout()
{
    const WindowShowState state = currentState();
    // Leaves m_lastState unchanged, so restoring from minimised returns to the state before it.
    if (state == WindowShowState::Minimised)
        return;
    m_lastState = state;
    // The normal geometry is taken only from a visible window in its normal state, so a maximised
    // size never replaces it.
    if (state == WindowShowState::Normal && isVisible()) {
        normalWidth = toTwipsX(width(), this);
        normalHeight = toTwipsY(height(), this);
        normalLeft = toTwipsX(x(), this);
        normalTop = toTwipsY(y(), this);
    }
}

void MainWindow::applyGeometry(int width, int height, int left, int top, WindowShowState state)
{
    // The given values are stored as the normal geometry even when the window starts maximised or
    // minimised.
    normalWidth = width;
    normalHeight = height;
    normalLeft = left;
    normalTop = top;
    resize(toPixelsX(width, this), toPixelsY(height, this));
    move(toPixelsX(left, this), toPixelsY(top, this));
    // A window that starts minimised restores to its normal state.
    m_lastState = state == WindowShowState::Maximised ? WindowShowState::Maximised : WindowShowState::Normal;
    if (state == WindowShowState::Maximised)
        setWindowState(Qt::WindowMaximized);
    else if (state == WindowShowState::Minimised)
        setWindowState(Qt::WindowMinimized);
    else
        setWindowState(Qt::WindowNoState);
}

void MainWindow::restoreFromMinimised()
{
    if (!isMinimized())
        return;
    // Returns to whichever of Normal or Maximised was last recorded.
    setWindowState(m_lastState == WindowShowState::Maximised ? Qt::WindowMaximized : Qt::WindowNoState);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    recordLayout();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Moves of a hidden window are not recorded.
    if (isVisible())
        recordNormalPosition();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        recordLayout();
}

} // namespace kavrel
