#include "CoreWithSimulator.h"
#include "Desktop.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "Messages.h"
#include "TextMessaging.h"
#include "UnsentJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kavrel;

namespace {

class NoDesktop final : public Desktop {
public:
    bool openFile(const QString &, QString *) override { return true; }
    bool startProgram(const QString &, const QStringList &) override { return true; }
    bool programInstalled(const QString &) const override { return false; }
};

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(UnsentJournal, KeepsTheTextAndItsNumberUntilCleared)
{
    QTemporaryDir dir;
    test::LogLines log;
    UnsentJournal journal(dir.filePath("unsent_message.json"), log.fn());
    EXPECT_FALSE(journal.load().has_value()); // nothing left: nothing said
    const QString text = QString::fromUtf8("Need fuel, \"now\"\r\nat km 7 \xc3\xa9");
    journal.keep({text, 42, {}});
    const QDateTime queued(QDate(2026, 12, 15), QTime(14, 2, 7, 250));
    journal.keep({text + "!", 43, queued}); // the newer one replaces it
    const auto e = journal.load();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, text + "!");
    EXPECT_EQ(e->messageID, 43);
    EXPECT_EQ(e->queuedSince, queued);
    journal.keep({text, 44, {}});
    EXPECT_FALSE(journal.load()->queuedSince.isValid());
    journal.clear();
    EXPECT_FALSE(QFile::exists(journal.path()));
    EXPECT_FALSE(journal.load().has_value());
    EXPECT_TRUE(log.lines.isEmpty());
    // No stray temporary files beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

struct CorruptRow {
    const char *name;
    QByteArray content;
};

void PrintTo(const CorruptRow &row, std::ostream *os)
{
    *os << row.name;
}

class CorruptJournal : public ::testing::TestWithParam<CorruptRow> {};

TEST_P(CorruptJournal, IsSetAsideWithOneWarning)
{
    QTemporaryDir dir;
    test::LogLines log;
    const QString path = dir.filePath("unsent_message.json");
    writeFile(path, GetParam().content);
    UnsentJournal journal(path, log.fn());
    EXPECT_FALSE(journal.load().has_value());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("<WARNING> Unsent message journal '" + path + "'")) << log.lines[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
    QFile bad(path + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), GetParam().content); // kept as it was, for whoever looks
    // The next start finds nothing and says nothing.
    EXPECT_FALSE(journal.load().has_value());
    EXPECT_EQ(log.lines.size(), 1);
    // And a good journal written later is read again.
    journal.keep({"Hello", 5, {}});
    EXPECT_EQ(journal.load()->text, "Hello");
}

QByteArray binary()
{
    QByteArray b;
    for (int i = 0; i < 512; ++i)
        b.append(static_cast<char>((i * 37) & 0xff));
    return b;
}

// A journal written before the queued time was kept reads as a text not yet queued.
TEST(UnsentJournal, AnOlderJournalWithoutTheQueuedTimeStillLoads)
{
    QTemporaryDir dir;
    test::LogLines log;
    const QString path = dir.filePath("unsent_message.json");
    writeFile(path, R"({"messageID":42,"text":"Need fuel"})");
    const auto e = UnsentJournal(path, log.fn()).load();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, "Need fuel");
    EXPECT_EQ(e->messageID, 42);
    EXPECT_FALSE(e->queuedSince.isValid());
    EXPECT_TRUE(log.lines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CorruptJournal,
    ::testing::Values(CorruptRow{"empty", QByteArray()},
                      CorruptRow{"truncated", QByteArray(R"({"messageID":42,"text":"Need fu)")},
                      CorruptRow{"binary", binary()},
                      CorruptRow{"huge", "{\"messageID\":42,\"text\":\"" + QByteArray(1 << 20, 'a') + "\"}"},
                      CorruptRow{"not_an_object", QByteArray("[42,\"Need fuel\"]")},
                      CorruptRow{"number_as_text", QByteArray(R"({"messageID":"42","text":"Need fuel"})")},
                      CorruptRow{"number_zero", QByteArray(R"({"messageID":0,"text":"Need fuel"})")},
                      CorruptRow{"number_fraction", QByteArray(R"({"messageID":4.5,"text":"Need fuel"})")},
                      CorruptRow{"no_text", QByteArray(R"({"messageID":42})")},
                      CorruptRow{"blank_text", QByteArray(R"({"messageID":42,"text":"   "})")},
                      CorruptRow{"text_too_long", "{\"messageID\":42,\"text\":\"" + QByteArray(256, 'a') + "\"}"},
                      CorruptRow{"queued_not_a_time", QByteArray(R"({"messageID":42,"text":"Need fuel","queuedSince":"soon"})")},
                      CorruptRow{"queued_as_number", QByteArray(R"({"messageID":42,"text":"Need fuel","queuedSince":1})")},
                      CorruptRow{"queued_null", QByteArray(R"({"messageID":42,"text":"Need fuel","queuedSince":null})")}),
    [](const auto &row) { return std::string(row.param.name); });

// The journal follows a text's life in the compose logic.
class JournalledCompose : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};
    UnsentJournal journal{dir.filePath("unsent_message.json"), log.fn()};

    void SetUp() override
    {
        text.textPending = [this](const UnsentJournal::Entry &e) { journal.keep(e); };
        text.textSettled = [this] { journal.clear(); };
        messaging.messageID = 41;
        text.textEdited("Need fuel");
        text.SendClick();
    }
    bool kept() const { return QFile::exists(journal.path()); }
};

TEST_F(JournalledCompose, SendKeepsTheTextAsTypedWithItsNumber)
{
    const auto e = journal.load();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, "Need fuel");
    EXPECT_EQ(e->messageID, 42);
}

// Only the end of this text's life takes the journal away.
struct EndRow {
    const char *name;
    void (*happens)(TextMessaging &);
    bool kept;
};

void PrintTo(const EndRow &row, std::ostream *os)
{
    *os << row.name;
}

class JournalAtTheEnd : public JournalledCompose, public ::testing::WithParamInterface<EndRow> {};

TEST_P(JournalAtTheEnd, IsClearedOnlyWhenThisTextIsDone)
{
    ASSERT_TRUE(kept());
    GetParam().happens(text);
    EXPECT_EQ(kept(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JournalAtTheEnd,
    ::testing::Values(EndRow{"Sent", [](TextMessaging &messaging) { messaging.textSent("Need fuel"); }, false},
                      EndRow{"AnotherTextSent", [](TextMessaging &messaging) { messaging.textSent("Something else"); }, true},
                      EndRow{"Cancelled", [](TextMessaging &messaging) { messaging.SendClick(); }, false},
                      EndRow{"Rejected", [](TextMessaging &messaging) { messaging.textRejected(); }, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(JournalledCompose, QueuedAndRenumberedAreKept)
{
    clock.t = clock.t.addSecs(3);
    text.textQueued();
    EXPECT_EQ(journal.load()->queuedSince, clock.t);
    // An "e": the text goes out again under the next number; a restart must go on from it.
    messaging.messageID = 43;
    text.textRenumbered();
    const auto e = journal.load();
    EXPECT_EQ(e->messageID, 43);
    EXPECT_FALSE(e->queuedSince.isValid());
    EXPECT_EQ(e->text, "Need fuel");
}

// The compose logic alone, as the program starts with a journal left by the last run.
class Restore : public ::testing::Test {
protected:
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};
    QList<UnsentJournal::Entry> kept;

    void SetUp() override
    {
        text.textPending = [this](const UnsentJournal::Entry &e) { kept << e; };
    }
};

TEST_F(Restore, ATextNotYetQueuedIsPendingAgainUnderItsOwnNumber)
{
    messaging.messageID = 42; // MSG/ID
    text.restoreUnsent({"Need fuel", 42, {}});
    EXPECT_EQ(log.lines, QStringList{"<INFO> Unsent message restored"});
    EXPECT_EQ(messaging.pendingText, "Need fuel");
    EXPECT_EQ(messaging.messageID, 42);
    EXPECT_EQ(messaging.nextSendTime, clock.t); // the next polling tick sends it
    EXPECT_FALSE(text.composeEnabled());
    EXPECT_EQ(text.composeText(), "Sending: Need fuel");
    EXPECT_EQ(text.buttonCaption(), "&Cancel");
    EXPECT_EQ(text.composeNote(), "Restored after a restart: not yet reported sent");
    EXPECT_TRUE(kept.isEmpty()); // the journal already says so
    EXPECT_TRUE(transport.sent.isEmpty());
    // The crew can still withdraw it, and gets it back to edit.
    text.SendClick();
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::cancelMessage(42)});
    EXPECT_EQ(text.composeText(), "Need fuel");
    EXPECT_TRUE(text.composeNote().isEmpty());
}

TEST_F(Restore, AQueuedTextIsNotSentAgain)
{
    const QDateTime queued = clock.t.addSecs(-30);
    text.restoreUnsent({"Need fuel", 42, queued.toUTC()});
    EXPECT_EQ(messaging.pendingText, "Need fuel");
    EXPECT_FALSE(messaging.nextSendTime.isValid());
    EXPECT_FALSE(text.composeEnabled());
    // Its late "sent" empties the box.
    text.textSent("Need fuel");
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_TRUE(text.composeText().isEmpty());
}

// Numbers never go back: MSG/ID or the kept number, whichever is later, across the wrap too.
TEST_F(Restore, TheTextGoesOnUnderTheLaterOfMsgIdAndTheKeptNumber)
{
    const struct {
        qint32 msgId;
        qint32 keptNumber;
        qint32 number;
    } rows[] = {{42, 42, 42}, {41, 42, 42}, {50, 42, 50}, {16777215, 1, 1}, {3, 16777214, 3}, {0, 42, 42}};
    for (const auto &r : rows) {
        MessagingState m;
        TextMessaging t{m, transport, clock, log.fn(), sounds, desktop};
        QList<UnsentJournal::Entry> rewritten;
        t.textPending = [&](const UnsentJournal::Entry &e) { rewritten << e; };
        m.messageID = r.msgId;
        t.restoreUnsent({"Need fuel", r.keptNumber, {}});
        EXPECT_EQ(m.messageID, r.number) << r.msgId << " " << r.keptNumber;
        // The journal follows a number that changed.
        if (r.number == r.keptNumber) {
            EXPECT_TRUE(rewritten.isEmpty()) << r.msgId;
        } else {
            ASSERT_EQ(rewritten.size(), 1) << r.msgId;
            EXPECT_EQ(rewritten[0].messageID, r.number);
            EXPECT_EQ(rewritten[0].text, "Need fuel");
        }
    }
}

// The program started twice against the same simulated unit: the first run ends without
// warning, with the settings file, the journal and the history file left on disk.
class Restarts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::FakeClock clock;
    test::RecordingSounds sounds;
    test::NoDesktop desktop;
    test::LogLines log;
    test::Wire wire;
    QStringList unitTrace;
    sim::Engine unit{[this](const QByteArray &b) {
                         if (wire.plugged)
                             wire.toProgram += b;
                     },
                     [this](const QString &l) { unitTrace << l; }};
    std::unique_ptr<Settings> settings;
    std::unique_ptr<UnsentJournal> journal;
    std::unique_ptr<ProgramCore> program;

    void SetUp() override
    {
        unit.advance(clock.t);
        start();
    }
    // As the program's start-up does it: MSG/ID first, then what the journal holds.
    void start()
    {
        program.reset();
        settings = std::make_unique<Settings>(dir.filePath("Kavrel R72.ini"), log.fn());
        journal = std::make_unique<UnsentJournal>(dir.filePath("unsent_message.json"), log.fn());
        program = std::make_unique<ProgramCore>(clock, *settings, wire, sounds, desktop, log.fn(),
                                                [](const QString &) {});
        program->history.setPath(dir.filePath("kavrel_messages.txt"));
        program->text.textPending = [this](const UnsentJournal::Entry &e) { journal->keep(e); };
        program->text.textSettled = [this] { journal->clear(); };
        program->messaging.messageID = settings->GetSettingInt("MSG", "ID", 1);
        if (const auto e = journal->load())
            program->text.restoreUnsent(*e);
    }
    // Killed: the unit's answers meanwhile go nowhere.
    void kill(double secondsDown)
    {
        program.reset();
        wire.plugged = false;
        for (int i = 0; i < qRound(secondsDown * 5); ++i) {
            clock.t = clock.t.addMSecs(200);
            unit.advance(clock.t);
            unit.feed({});
        }
        wire.plugged = true;
        wire.toProgram.clear();
        start();
    }
    void run(double seconds)
    {
        for (int i = 0; i < qRound(seconds * 5); ++i) {
            clock.t = clock.t.addMSecs(200);
            unit.advance(clock.t);
            deliver();
            program->tick();
            deliver();
        }
    }
    void deliver()
    {
        while (!wire.toUnit.isEmpty() || !wire.toProgram.isEmpty()) {
            unit.feed(std::exchange(wire.toUnit, {}));
            program->ProcessData(std::exchange(wire.toProgram, {}));
        }
    }
    void send(const QString &t)
    {
        program->text.textEdited(t);
        program->text.SendClick();
    }
    bool command(const QString &c)
    {
        QString reply;
        return unit.execute(c, &reply);
    }
    QByteArray historyFile() const
    {
        QFile f(dir.filePath("kavrel_messages.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Where the text stood when the program died.
struct KilledRow {
    const char *name;
    const char *unitWhileSending; // how the unit answers the first run
    // The unit reported it queued ("t"): after the restart its late "s" is recorded and the
    // text is not delivered again. Otherwise it goes out again under the same number.
    bool queued;
};

void PrintTo(const KilledRow &row, std::ostream *os)
{
    *os << row.name;
}

class RestartAfter : public Restarts, public ::testing::WithParamInterface<KilledRow> {};

TEST_P(RestartAfter, TheTextIsSentOnceUnderItsNumberAndRecordedOnce)
{
    const KilledRow &row = GetParam();
    run(2);
    ASSERT_TRUE(command(row.unitWhileSending));
    send("Need fuel");
    run(2);
    const qint32 number = program->messaging.messageID;
    ASSERT_EQ(wire.sent.count(msg::textMessage(number, "Need fuel")), 1);
    ASSERT_EQ(log.lines.contains("<MSG> Queued"), row.queued);
    ASSERT_EQ(journal->load()->queuedSince.isValid(), row.queued);

    ASSERT_TRUE(command("reply normal"));
    kill(5);
    EXPECT_FALSE(program->text.composeEnabled());
    EXPECT_EQ(program->text.composeText(), "Sending: Need fuel");
    run(40);
    EXPECT_EQ(wire.sent.count(msg::textMessage(number, "Need fuel")), row.queued ? 1 : 2);
    EXPECT_EQ(log.lines.count("<MSG> Sent"), 1);
    EXPECT_EQ(historyFile().count(" SENT---\r\nNeed fuel\r\n"), 1) << historyFile().constData();
    EXPECT_TRUE(program->text.composeEnabled());
    EXPECT_TRUE(program->text.composeText().isEmpty());
    EXPECT_FALSE(QFile::exists(journal->path()));

    // Send on the emptied box delivers nothing.
    program->text.SendClick();
    run(12);
    EXPECT_EQ(wire.sent.count(msg::textMessage(number + 1, "Need fuel")), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RestartAfter,
                         ::testing::Values(KilledRow{"QueuedByTheUnit", "reply-delay 40", true},
                                           KilledRow{"NeverAnswered", "reply silent", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// An "e" renumbers the text: the journal follows, and neither a restart nor the next text
// goes back to a number already used.
TEST_F(Restarts, NumbersNeverGoBackAfterARenumbering)
{
    run(2);
    program->messaging.messageID = 41;
    ASSERT_TRUE(command("reply silent")); // the "e" comes once, by hand below
    send("Need fuel");
    run(1);
    program->ProcessData(QByteArray("e\x1A" "42\x1A" "7\x03"));
    EXPECT_EQ(program->messaging.messageID, 43);
    EXPECT_EQ(journal->load()->messageID, 43); // before it is transmitted under 43
    EXPECT_EQ(settings->GetSettingInt("MSG", "ID", 0), 42);

    ASSERT_TRUE(command("reply normal"));
    kill(1);
    EXPECT_EQ(program->messaging.messageID, 43);
    run(6);
    EXPECT_EQ(wire.sent.count(msg::textMessage(43, "Need fuel")), 1);
    EXPECT_EQ(historyFile().count(" SENT---\r\nNeed fuel\r\n"), 1);
    send("Next");
    EXPECT_EQ(program->messaging.messageID, 44);
}

} // namespace
