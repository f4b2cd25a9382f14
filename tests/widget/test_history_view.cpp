/*
 * Checks how HistoryView renders MessageHistory into a QTextEdit and how that view passes typing
 * and focus on to its compose box. The fixture lays out the view, the compose box and a spare line
 * edit in one shown, active window, so real focus changes work. The layout takes ownership of the
 * three widgets. Every message goes through history.addRichText, which writes the file in the
 * temporary directory and leaves the view with a heading block plus one block per body line, so
 * the tests read the result block by block.
 */
#include "Fakes.h"
#include "HistoryView.h"
#include "MessageHistory.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

class HistoryViewTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::LogLines log;
    QTemporaryDir dir;
    MessageHistory history{clock, log.fn(), dir.filePath("kavrel_messages.txt")};
    QWidget window;
    QTextEdit *view = new QTextEdit;
    QPlainTextEdit *compose = new QPlainTextEdit;
    QLineEdit *other = new QLineEdit;
    HistoryView renderer{history, view, compose};

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(compose);
        layout->addWidget(other);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QTextBlock block(int n) const { return view->document()->findBlockByNumber(n); }
    QTextBlock lastBlock() const { return view->document()->lastBlock(); }
    // This is 200 twips at the view's horizontal DPI, with 1440 twips to the inch; at 96 dpi that
    // is 13.33 pixels.
    qreal bodyIndent() const { return 200.0 * view->logicalDpiX() / 1440.0; }
    // The character format of the block's first fragment, which is where the renderer's styling is
    // read.
    static QTextCharFormat format(const QTextBlock &b) { return b.begin().fragment().charFormat(); }
    QString heading(const QString &sender) const
    {
        // Uses the fake clock and the same time formatting as the history, so the expected heading
        // matches whatever the locale prints.
        const QString time = historyTimeOfDay(clock.now().time(), QLocale());
        return sender.isEmpty() ? "Sent at " + time + ":"
                                : "Received from " + sender + " at " + time + ":";
    }
};

TEST_F(HistoryViewTest, HeadingPlainBodyBoldIndentedAndColoured)
{
    // Received text is red and sent text (empty sender) is black; a \r\n and a bare \n each start
    // a new body block.
    const struct {
        QString sender;
        QString body;
        int points;
        QColor bodyColour;
        QStringList bodyLines;
    } rows[] = {
        {"Server", "Hi", 10, QColor(192, 32, 32), {"Hi"}},
        {"", "Out", 14, QColor(Qt::black), {"Out"}},
        {"Server", "one\r\ntwo\nthree", 10, QColor(192, 32, 32), {"one", "two", "three"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.body.toStdString());
        renderer.setFontSize(r.points);
        const int before = view->document()->blockCount();
        history.addRichText(r.sender, r.body);

        // One heading block plus one block per body line, for example 1 + 3 for the third row.
        ASSERT_EQ(view->document()->blockCount(), before + 1 + r.bodyLines.size());
        const QTextBlock head = block(before);
        EXPECT_EQ(head.text(), heading(r.sender));
        EXPECT_EQ(head.blockFormat().leftMargin(), 0.0);
        EXPECT_EQ(format(head).fontWeight(), QFont::Normal);
        EXPECT_EQ(format(head).foreground().color(), QColor(Qt::black));
        EXPECT_EQ(format(head).fontPointSize(), r.points);
        for (int i = 0; i < r.bodyLines.size(); ++i) {
            const QTextBlock body = block(before + 1 + i);
            EXPECT_EQ(body.text(), r.bodyLines[i]);
            EXPECT_NEAR(body.blockFormat().leftMargin(), bodyIndent(), 0.01);
            EXPECT_EQ(format(body).fontWeight(), QFont::Bold);
            EXPECT_EQ(format(body).foreground().color(), r.bodyColour);
            EXPECT_EQ(format(body).fontPointSize(), r.points);
        }
        EXPECT_TRUE(view->textCursor().atEnd());
    }
}

TEST_F(HistoryViewTest, KeepsTheLast1000LinesAndTheFileKeepsAll)
{
    // The startup line reaches only the view. The file therefore counts 500 messages, each with
    // one ---\r\n: the Server one, the 497 numbered ones and the two added later.
    renderer.addLine("(Kavrel R72 started)");
    history.addRichText("Server", "first\r\nsecond\r\nthird");
    for (int i = 0; i < 497; ++i)
        history.addRichText("", QString("message %1").arg(i));
    ASSERT_EQ(view->document()->blockCount(), 1000);
    EXPECT_EQ(block(0).text(), "(Kavrel R72 started)");

    // This goes one past the limit: the oldest view block, the startup line, is dropped and the
    // Server heading moves to the top.
    history.addRichText("", "newest");
    EXPECT_EQ(view->document()->blockCount(), 1000);
    EXPECT_EQ(block(0).text(), heading("Server"));
    EXPECT_EQ(lastBlock().text(), "newest");

    // The cut can land inside a body: what remains keeps its indent and style.
    history.addRichText("", "newer still");
    EXPECT_EQ(view->document()->blockCount(), 1000);
    EXPECT_EQ(block(0).text(), "second");
    EXPECT_NEAR(block(0).blockFormat().leftMargin(), bodyIndent(), 0.01);
    EXPECT_EQ(format(block(0)).foreground().color(), QColor(192, 32, 32));
    EXPECT_TRUE(view->textCursor().atEnd());

    QFile file(history.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    EXPECT_EQ(all.count("---\r\n"), 500);
    EXPECT_TRUE(all.contains("first\r\nsecond\r\nthird\r\n"));
}

TEST_F(HistoryViewTest, FontSizeReappliesToTheWholeView)
{
    history.addRichText("Server", "Hi");
    renderer.setFontSize(16);
    // applyFontSizeToAll brings every non-empty block to the size set with setFontSize, and the
    // body keeps its bold weight.
    renderer.applyFontSizeToAll();
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        // An empty block has no fragment, so there is no format to check.
        if (!b.text().isEmpty()) {
            EXPECT_EQ(format(b).fontPointSize(), 16) << b.text().toStdString();
        }
    }
    EXPECT_EQ(format(lastBlock()).fontWeight(), QFont::Bold);
}

TEST_F(HistoryViewTest, TypingInTheViewGoesToTheComposeBox)
{
    // Printable characters up to 255 are appended to the draft. A character beyond 255 only moves
    // focus, and Enter moves focus without inserting anything. Ctrl+C, the arrow keys and a
    // disabled compose box all leave the key with the view.
    const struct {
        const char *name;
        bool composeEnabled;
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        QString composeAfter;
        bool focusMoves;
    } rows[] = {
        {"letter", true, Qt::Key_A, "a", Qt::NoModifier, "drafta", true},
        {"latin-1", true, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier,
         QString("draft") + QChar(0xE9), true},
        {"beyond 255", true, Qt::Key_unknown, QString(QChar(0x20AC)), Qt::NoModifier, "draft", true},
        {"enter", true, Qt::Key_Return, "\r", Qt::NoModifier, "draft", true},
        {"copy stays with the view", true, Qt::Key_C, "\x03", Qt::ControlModifier, "draft", false},
        {"arrow", true, Qt::Key_Up, "", Qt::NoModifier, "draft", false},
        {"compose disabled", false, Qt::Key_A, "a", Qt::NoModifier, "draft", false},
    };
    history.addRichText("Server", "Hi");
    const QString shown = view->toPlainText();
    for (const auto &r : rows) {
        compose->setPlainText("draft");
        // The caret starts at the front of the draft, so finding it at the end shows the typed
        // text went after the draft.
        QTextCursor start = compose->textCursor();
        start.movePosition(QTextCursor::Start);
        compose->setTextCursor(start);
        compose->setEnabled(r.composeEnabled);
        view->setFocus();
        ASSERT_TRUE(view->hasFocus()) << r.name;

        QKeyEvent press(QEvent::KeyPress, r.key, r.modifiers, r.text);
        QApplication::sendEvent(view, &press);

        EXPECT_EQ(compose->toPlainText(), r.composeAfter) << r.name;
        EXPECT_EQ(compose->hasFocus(), r.focusMoves) << r.name;
        if (r.focusMoves) {
            EXPECT_TRUE(compose->textCursor().atEnd()) << r.name;
        }
        // The view's own text never changes, whatever key arrives.
        EXPECT_EQ(view->toPlainText(), shown) << r.name;
    }
}

TEST_F(HistoryViewTest, LeavingTheViewMovesTheCaretToTheEnd)
{
    history.addRichText("Server", "Hi there");
    // Tab and mouse focus changes drop the selection and move the caret to the end; a popup or a
    // switch to another program keeps the selection.
    const struct {
        const char *name;
        Qt::FocusReason reason;
        bool toEnd;
    } rows[] = {
        {"tab", Qt::TabFocusReason, true},
        {"click", Qt::MouseFocusReason, true},
        {"context menu", Qt::PopupFocusReason, false},
        {"other program", Qt::ActiveWindowFocusReason, false},
    };
    for (const auto &r : rows) {
        QTextCursor selection = view->textCursor();
        selection.setPosition(1);
        selection.setPosition(5, QTextCursor::KeepAnchor);
        view->setTextCursor(selection);
        QFocusEvent out(QEvent::FocusOut, r.reason);
        QApplication::sendEvent(view, &out);
        EXPECT_EQ(view->textCursor().atEnd(), r.toEnd) << r.name;
        EXPECT_EQ(view->textCursor().hasSelection(), !r.toEnd) << r.name;
    }

    // And through a real focus change.
    view->setFocus();
    QTextCursor start = view->textCursor();
    start.movePosition(QTextCursor::Start);
    view->setTextCursor(start);
    other->setFocus();
    EXPECT_TRUE(view->textCursor().atEnd());
}

} // namespace
