/*
 * Drives the main window's history search and export the way the crew would, through key clicks,
 * menu items and the two callbacks the export command is given. The Window fixture builds
 * everything in member order: the message history writes to a file in its temporary directory,
 * HistoryView shows that history in the window's history box, and HistoryCommands owns the find
 * bar that the tests reach through bar. Each key goes to whichever widget has focus, so the
 * expected focus moves are part of what is checked.
 */
#include "EventLog.h"
#include "Fakes.h"
#include "HistoryCommands.h"
#include "HistoryFindBar.h"
#include "HistoryView.h"
#include "MainWindow.h"
#include "MessageHistory.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The main window with its history, the find bar and the export command, as the program
// wires them; the export's file dialog answers with `exportTo`.
struct Window {
    test::FakeClock clock;
    test::RecordingSounds sounds;
    test::LogLines lines;
    QTemporaryDir dir;
    EventLog log{clock, sounds};
    // Declared after dir and lines because members are built in declaration order and the history
    // needs both.
    MessageHistory history{clock, lines.fn(), dir.filePath("kavrel_messages.txt")};
    MainWindow w{log};
    HistoryView view{history, w.historyBox, w.composeBox};
    QString exportTo;
    QStringList asked, infos;
    // The first callback answers the export's file dialog: it records the suggested name and
    // returns exportTo, so an empty exportTo makes the command act as if the dialog was cancelled.
    HistoryCommands commands{w, history,
                             {[this](const QString &s) {
                                  asked << s;
                                  return exportTo;
                              },
                              [this](const QString &t) { infos << t; }, lines.fn()}};
    HistoryFindBar &bar = *commands.findBar();

    Window()
    {
        w.resize(900, 700);
        w.show();
        // Shown and active so that the Ctrl+F shortcut and focus changes behave as they do on
        // screen.
        QApplication::setActiveWindow(&w);
        w.composeBox->setFocus();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    }
    int highlighted() const { return int(w.historyBox->extraSelections().size()); }
};

TEST(HistoryFind, KeysOpenSearchStepAndClose)
{
    Window s;
    s.history.addRichText("Base", "Fuel low");
    // "fu" matches three times whatever the case: Fuel, fuel and FUEL. "fuel l" then fits only
    // "Fuel low", and two backspaces go back to "fuel" and its three matches.
    s.history.addRichText({}, "fuel ok, FUEL stop at noon");
    ASSERT_TRUE(s.bar.isHidden());

    s.key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(s.bar.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), s.bar.field());
    QTest::keyClicks(s.bar.field(), "fu");
    EXPECT_EQ(s.bar.countText(), "1 of 3");
    QTest::keyClicks(s.bar.field(), "el l");
    EXPECT_EQ(s.bar.countText(), "1 of 1");
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Backspace);
    EXPECT_EQ(s.bar.countText(), "1 of 3");
    EXPECT_EQ(s.highlighted(), 3);

    // F3 and Return step forward and Shift steps back, and both wrap: forward from 3 goes to 1,
    // and back from 1 goes to 3.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char *count;
    } steps[] = {
        {Qt::Key_F3, Qt::NoModifier, "2 of 3"},      {Qt::Key_Return, Qt::NoModifier, "3 of 3"},
        {Qt::Key_F3, Qt::NoModifier, "1 of 3"},      {Qt::Key_F3, Qt::ShiftModifier, "3 of 3"},
        {Qt::Key_Return, Qt::ShiftModifier, "2 of 3"},
    };
    for (const auto &step : steps) {
        s.key(step.key, step.mods);
        EXPECT_EQ(s.bar.countText(), step.count) << step.key;
    }

    // A text arriving while the bar is open counts at once; the place stays.
    s.history.addRichText("Base", "more fuel coming");
    EXPECT_EQ(s.bar.countText(), "2 of 4");

    QTest::keyClicks(s.bar.field(), "x");
    EXPECT_EQ(s.bar.countText(), "No matches");
    EXPECT_EQ(s.highlighted(), 0);
    s.bar.field()->clear();
    EXPECT_EQ(s.bar.countText(), "");

    QTest::keyClicks(s.bar.field(), "noon");
    s.key(Qt::Key_Escape);
    EXPECT_TRUE(s.bar.isHidden());
    EXPECT_EQ(s.highlighted(), 0);
    EXPECT_EQ(QApplication::focusWidget(), s.w.historyBox);

    // Ctrl+F again: the last search is back.
    s.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(s.bar.field()->text(), "noon");
    EXPECT_EQ(s.bar.countText(), "1 of 1");
}

TEST(HistoryFind, TheViewMenuOffersItWithItsShortcut)
{
    Window s;
    QMenu *view = s.w.menu("ViewMenu");
    ASSERT_NE(view, nullptr);
    const QList<QAction *> items = view->actions();
    const qsizetype at = items.indexOf(s.w.menuItem("mnuViewMessages"));
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, items.size());
    EXPECT_EQ(items[at + 1]->text(), "&Find in History...");
    EXPECT_EQ(items[at + 1]->shortcut(), QKeySequence(QKeySequence::Find));
}

TEST(HistoryExportCommand, WritesTheChosenFileAndTellsHowMany)
{
    Window s;
    QAction *exportItem = s.w.menuItem("mnuFileExport");
    ASSERT_NE(exportItem, nullptr);
    EXPECT_EQ(exportItem->text(), "&Export History...");

    // Nothing yet: said so, and no file dialog.
    exportItem->trigger();
    EXPECT_EQ(s.infos, QStringList{"No message history found"});
    EXPECT_TRUE(s.asked.isEmpty());

    s.history.addRichText("Base", "one");
    s.history.addRichText({}, "two");
    // The crew cancels the dialog: nothing happens.
    exportItem->trigger();
    EXPECT_EQ(s.asked, QStringList{"kavrel_messages.csv"});
    EXPECT_EQ(s.infos.size(), 1);

    s.exportTo = s.dir.filePath("mine.csv");
    exportItem->trigger();
    EXPECT_EQ(s.infos.last(), QString("2 records exported to '%1'.").arg(s.exportTo));
    EXPECT_TRUE(s.lines.lines.contains(QString("<INFO> Message history exported to '%1' (2 records)").arg(s.exportTo)));
    QFile f(s.exportTo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two records give three CRLF line ends, so the file holds one line besides the records.
    EXPECT_EQ(f.readAll().count("\r\n"), 3);

    // A file in a directory that does not exist cannot be written, and the same message goes to
    // the dialog and into the error log line.
    s.exportTo = s.dir.filePath("missing/mine.csv");
    exportItem->trigger();
    EXPECT_TRUE(s.infos.last().startsWith(QString("Could not write '%1'").arg(s.exportTo)));
    EXPECT_TRUE(s.lines.lines.contains(QString("<ERROR> Message history not exported (%1)").arg(s.infos.last())));
}

} // namespace
