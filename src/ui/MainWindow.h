#pragma once

#include "MainLayout.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace kavrel {

class EventLog;
class EventLogView;
class SplitterBar;

// How the window is being closed: by the user, by the program itself, or by the system
// (session end, SIGTERM), which never asks.
enum class UnloadMode { User = 0, Program = 1, System = 2 };

// The window's state, numbered as the settings file keeps it.
enum class WindowShowState { Normal = 0, Minimised = 1, Maximised = 2 };

// The main window: its regions, commands and the geometry it records for the
// settings file. What happens on load, on the exit question and on unload is decided by
// the application; the window only forwards.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(EventLog &log);

    // Regions.
    QWidget *messagesCaption; // "Messages" caption bar
    QWidget *statusCaption; // "Status" caption bar
    QTextEdit *historyBox;
    QPlainTextEdit *composeBox;
    QPushButton *sendButton;
    QToolButton *quickButton; // the quick texts' drop-down, beside Send
    QLabel *composeNote; // characters left, characters the R72 cannot receive
    QTreeWidget *statusList;
    EventLogView *eventLog;
    QToolBar *toolbar;
    QWidget *statusPanels;
    QLabel *panel(const QString &name) const;

    // Toolbar buttons 1-9 in order (8 is the separator).
    QList<QAction *> toolbarButtons;

    // Menus and their items, by the names the commands are known by.
    QAction *menuItem(const QString &name) const;
    QMenu *menu(const QString &name) const;

    // Closing.
    std::function<bool(UnloadMode)> onQueryUnload; // false keeps the window open
    std::function<void()> onUnload;
    void closeWith(UnloadMode mode);
    // At unload: every other visible top-level window, the newest first.
    void closeOtherWindows();

    // Geometry kept for the settings file, in twips.
    WindowShowState lastNonMinimisedState() const { return m_lastState; }
    WindowShowState currentState() const;
    int normalWidth = 0;
    int normalHeight = 0;
    int normalLeft = 0;
    int normalTop = 0;
    void recordNormalPosition();
    void applyGeometry(int width, int height, int left, int top, WindowShowState state);
    // Back to the last state other than minimised.
    void restoreFromMinimised();

    double BarPosY = 915;
    double BarPosY2 = 2550;
    double BarPosX = 4000;
    double BarPosX2 = 3870;

    // The map's place in the layout, once the map exists.
    QWidget *Map = nullptr;
    bool mapReady = false;

    // Lays the regions out from the client size and the splitter positions; `sizeAll` also
    // puts the three bars in place.
    void doSize(bool sizeAll);
    LayoutInput layoutInput() const;
    const LayoutResult &layout() const { return m_layout; }
    std::function<void()> FitStatusColumn;

    // The toolbar's dispatch: button `index` (1-9) runs its menu command.
    void runToolbarButton(int index);

    // The splitter bars' drags, in the client area's pixels.
    enum class Bar { Lower, Upper, Vertical };
    void barPressed(Bar bar, QPoint inBar);
    void barMoved(Bar bar, QPoint inClient);
    void barReleased(Bar bar);
    bool dragging(Bar bar) const { return m_dragging[int(bar)]; }

    // The map's context menu, opened once the map's own click has finished.
    QTimer contextMenuTimer;

    QAction *aboutChoice;
    QAction *exitChoice;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool enabled);
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void recordLayout();

    QRect toPixels(const QRect &twips) const;

    QWidget *m_client = nullptr;
    SplitterBar *m_lowerBar = nullptr;
    SplitterBar *m_verticalBar = nullptr;
    SplitterBar *m_upperBar = nullptr;
    QWidget *m_ruleGray = nullptr;
    QWidget *m_ruleWhite = nullptr;
    LayoutResult m_layout;
    bool m_dragging[3] = {false, false, false};
    int m_grabOffset[3] = {0, 0, 0}; // twips within the bar at the press
    UnloadMode m_mode = UnloadMode::User;
    WindowShowState m_lastState = WindowShowState::Normal;
    bool m_unloaded = false;
};

} // namespace kavrel
