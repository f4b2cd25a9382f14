#pragma once

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QToolBar;
class QTreeWidget;

namespace kavrel {

class EventLog;
class EventLogView;

// How the window is being closed: by the user, by the program itself, or by the system
// (session end, SIGTERM), which never asks.
enum class UnloadMode { User = 0, Program = 1, System = 2 };

// The main window (`Form1`): its regions, commands and the geometry it records for the
// settings file. What happens on load, on the exit question and on unload is decided by
// the application; the window only forwards.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(EventLog &log);

    // Regions.
    QTextEdit *RichTextBox1;
    QPlainTextEdit *Text1;
    QPushButton *Command1;
    QLabel *composeNote; // characters left, characters the R72 cannot receive
    QTreeWidget *ListView2;
    EventLogView *List1;
    QToolBar *Toolbar1;
    QWidget *StatusBar1;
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

    // Geometry kept for the settings file, in twips; state 0 normal, 1 minimised, 2 maximised.
    int lastNonMinimisedState() const { return m_lastState; }
    int currentState() const;
    int normalWidth = 0;
    int normalHeight = 0;
    int normalLeft = 0;
    int normalTop = 0;
    void recordNormalPosition();
    void applyGeometry(int width, int height, int left, int top, int state);
    // Back to the last state other than minimised.
    void restoreFromMinimised();

    double BarPosY = 915;
    double BarPosY2 = 2550;
    double BarPosX = 4000;
    double BarPosX2 = 3870;

    QAction *aboutChoice;
    QAction *exitChoice;

protected:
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

    UnloadMode m_mode = UnloadMode::User;
    int m_lastState = 0;
    bool m_unloaded = false;
};

} // namespace kavrel
