#include "MainWindow.h"

#include "EventLogView.h"
#include "Paths.h"
#include "Twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kavrel {

namespace {

QLabel *captionBar(const QString &text, const char *name, QWidget *parent)
{
    auto *bar = new QLabel(text, parent);
    bar->setObjectName(QLatin1String(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    bar->setFont(f);
    bar->setFrameShape(QFrame::Panel);
    bar->setFrameShadow(QFrame::Sunken);
    bar->setFixedHeight(toPixelsY(300, parent));
    bar->setContentsMargins(toPixelsX(90, parent) - 2, 0, 0, 0);
    return bar;
}

} // namespace

MainWindow::MainWindow(EventLog &log)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(AppTitle));

    auto *upper = new QWidget;
    upper->setObjectName(QStringLiteral("upperRegion"));
    auto *col = new QVBoxLayout(upper);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(toPixelsY(60, this));

    auto *messages = new QWidget;
    auto *mcol = new QVBoxLayout(messages);
    mcol->setContentsMargins(0, 0, 0, 0);
    mcol->setSpacing(0);
    mcol->addWidget(captionBar(QStringLiteral("Messages"), "Picture1", this));
    RichTextBox1 = new QTextEdit;
    RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
    RichTextBox1->setReadOnly(true);
    mcol->addWidget(RichTextBox1, 1);
    auto *compose = new QHBoxLayout;
    compose->setSpacing(1);
    Text1 = new QPlainTextEdit;
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFixedHeight(toPixelsY(735, this));
    Command1 = new QPushButton(QStringLiteral("&Send"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFixedSize(toPixelsX(975, this), toPixelsY(735, this));
    Command1->setEnabled(false); // sending comes with text messaging
    compose->addWidget(Text1, 1);
    compose->addWidget(Command1);
    mcol->addLayout(compose);
    composeNote = new QLabel;
    composeNote->setObjectName(QStringLiteral("composeNote"));
    composeNote->setVisible(false);
    mcol->addWidget(composeNote);

    auto *status = new QWidget;
    auto *scol = new QVBoxLayout(status);
    scol->setContentsMargins(0, 0, 0, 0);
    scol->setSpacing(0);
    scol->addWidget(captionBar(QStringLiteral("Status"), "Picture2", this));
    ListView2 = new QTreeWidget;
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setRootIsDecorated(false);
    scol->addWidget(ListView2, 1);

    auto *upperSplit = new QSplitter(Qt::Vertical);
    upperSplit->setObjectName(QStringLiteral("Frame3"));
    upperSplit->addWidget(messages);
    upperSplit->addWidget(status);
    upperSplit->setStretchFactor(0, 3);
    upperSplit->setStretchFactor(1, 2);
    col->addWidget(upperSplit);

    List1 = new EventLogView(log);

    auto *outer = new QSplitter(Qt::Vertical);
    outer->setObjectName(QStringLiteral("Frame1"));
    outer->addWidget(upper);
    outer->addWidget(List1);
    outer->setStretchFactor(0, 4);
    outer->setStretchFactor(1, 1);
    setCentralWidget(outer);

    buildToolbar();
    buildMenus();
    buildStatusBar();
}

QAction *MainWindow::addItem(QMenu *menu, const char *name, const QString &caption, bool enabled)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    return a;
}

void MainWindow::buildMenus()
{
    // Commands whose work comes with later features stay disabled until then.
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    addItem(file, "mnuFileSend", QStringLiteral("&Send File"), false);
    exitChoice = addItem(file, "exitChoice", QStringLiteral("E&xit"), true);
    connect(exitChoice, &QAction::triggered, this, [this] { closeWith(UnloadMode::Program); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    addItem(view, "mnuViewMessages", QStringLiteral("&Message History"), false);
    addItem(view, "mnuViewWifi", QStringLiteral("&Select Wi-Fi Network"), false);
    addItem(view, "optionsChoice", QStringLiteral("&Options..."), false);

    QMenu *reporting = menuBar()->addMenu(QStringLiteral("&Reporting"));
    reporting->setObjectName(QStringLiteral("mnuReporting"));
    addItem(reporting, "emgChoice", QStringLiteral("&Activate Emergency"), false);

    QMenu *map = menuBar()->addMenu(QStringLiteral("&Map"));
    map->setObjectName(QStringLiteral("mnuMap"));
    addItem(map, "mnuMapZoomIn", QStringLiteral("Zoom &In"), true);
    addItem(map, "mnuMapZoomOut", QStringLiteral("Zoom &Out"), true);
    map->addSeparator()->setObjectName(QStringLiteral("mnuMapBlank"));
    addItem(map, "mnuMapCurrent", QStringLiteral("&Go To Current Location"), true);
    QAction *follow = addItem(map, "mnuMapFollow", QStringLiteral("&Follow Me"), true);
    follow->setCheckable(true);
    map->menuAction()->setVisible(false); // only while a map is ready

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    aboutChoice = addItem(help, "aboutChoice", QStringLiteral("&About..."), true);

    // Never in the menu bar: opened over the map as a context menu.
    auto *mapClick = new QMenu(QStringLiteral("MapClick"), this);
    mapClick->setObjectName(QStringLiteral("mnuMapClick"));
    addItem(mapClick, "mnuMapClickRoute", QStringLiteral("Calculate Route to Here"), true);
    addItem(mapClick, "mnuMapClickUpdate", QStringLiteral("Recalculate Route"), true);
    addItem(mapClick, "mnuMapClickClear", QStringLiteral("Clear Route"), true);
}

void MainWindow::buildToolbar()
{
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Button {
        const char *caption;
        const char *tip;
        bool toggle;
        bool mapOnly;
    };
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
    int index = 1;
    for (const Button &b : buttons) {
        QAction *a = b.caption ? Toolbar1->addAction(QLatin1String(b.caption)) : Toolbar1->addSeparator();
        a->setObjectName(QStringLiteral("Button%1").arg(index++));
        if (b.caption) {
            a->setToolTip(QLatin1String(b.tip));
            a->setCheckable(b.toggle);
            a->setEnabled(false); // each command arrives with its feature
        }
        a->setVisible(!b.mapOnly);
        toolbarButtons << a;
    }
}

void MainWindow::buildStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    const char *names[] = {"message", "IP", "COM", "tx", "rx"};
    for (const char *name : names) {
        auto *l = new QLabel(StatusBar1);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(qstrcmp(name, "tx") == 0 || qstrcmp(name, "rx") == 0 ? 24 : 60);
        if (qstrcmp(name, "message") == 0)
            statusBar()->addWidget(l, 1);
        else
            statusBar()->addPermanentWidget(l);
    }
}

QLabel *MainWindow::panel(const QString &name) const
{
    return StatusBar1->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
}

QAction *MainWindow::menuItem(const QString &name) const
{
    return findChild<QAction *>(name);
}

QMenu *MainWindow::menu(const QString &name) const
{
    return findChild<QMenu *>(name);
}

void MainWindow::closeWith(UnloadMode mode)
{
    m_mode = mode;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const UnloadMode mode = m_mode;
    m_mode = UnloadMode::User;
    if (m_unloaded) {
        event->accept();
        return;
    }
    if (onQueryUnload && !onQueryUnload(mode)) {
        event->ignore();
        return;
    }
    m_unloaded = true;
    if (onUnload)
        onUnload();
    event->accept();
}

int MainWindow::currentState() const
{
    if (isMinimized())
        return 1;
    if (isMaximized())
        return 2;
    return 0;
}

void MainWindow::recordNormalPosition()
{
    if (currentState() != 0)
        return;
    normalLeft = toTwipsX(x(), this);
    normalTop = toTwipsY(y(), this);
}

void MainWindow::recordLayout()
{
    const int state = currentState();
    if (state == 1)
        return;
    m_lastState = state;
    if (state == 0 && isVisible()) {
        normalWidth = toTwipsX(width(), this);
        normalHeight = toTwipsY(height(), this);
        normalLeft = toTwipsX(x(), this);
        normalTop = toTwipsY(y(), this);
    }
}

void MainWindow::applyGeometry(int width, int height, int left, int top, int state)
{
    normalWidth = width;
    normalHeight = height;
    normalLeft = left;
    normalTop = top;
    resize(toPixelsX(width, this), toPixelsY(height, this));
    move(toPixelsX(left, this), toPixelsY(top, this));
    m_lastState = state == 2 ? 2 : 0;
    if (state == 2)
        setWindowState(Qt::WindowMaximized);
    else if (state == 1)
        setWindowState(Qt::WindowMinimized);
    else
        setWindowState(Qt::WindowNoState);
}

void MainWindow::restoreFromMinimised()
{
    if (!isMinimized())
        return;
    setWindowState(m_lastState == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    recordLayout();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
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
