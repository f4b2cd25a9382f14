#include "Desktop.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "TextMessaging.h"
#include "UnsentJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    journal.keep(text, 42);
    journal.keep(text + "!", 43); // the newer one replaces it
    const auto e = journal.load();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, text + "!");
    EXPECT_EQ(e->messageID, 43);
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
    journal.keep("Hello", 5);
    EXPECT_EQ(journal.load()->text, "Hello");
}

QByteArray binary()
{
    QByteArray b;
    for (int i = 0; i < 512; ++i)
        b.append(static_cast<char>((i * 37) & 0xff));
    return b;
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
                      CorruptRow{"text_too_long", "{\"messageID\":42,\"text\":\"" + QByteArray(256, 'a') + "\"}"}),
    [](const auto &info) { return std::string(info.param.name); });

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
        text.textPending = [this](const QString &t, qint32 id) { journal.keep(t, id); };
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

TEST_F(JournalledCompose, SentClearsIt)
{
    text.textSent("Need fuel");
    EXPECT_FALSE(kept());
}

TEST_F(JournalledCompose, AnotherTextSentLeavesIt)
{
    text.textSent("Something else");
    EXPECT_TRUE(kept());
}

TEST_F(JournalledCompose, CancelClearsIt)
{
    text.SendClick();
    EXPECT_FALSE(kept());
}

TEST_F(JournalledCompose, RejectionClearsIt)
{
    text.textRejected();
    EXPECT_FALSE(kept());
}

TEST(RestoreUnsent, PutsTheTextBackUnsent)
{
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};
    int pending = 0;
    text.textPending = [&](const QString &, qint32) { ++pending; };
    text.restoreUnsent("Need fuel", 42);
    EXPECT_EQ(text.composeText(), "Need fuel");
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_EQ(text.buttonCaption(), "&Send");
    EXPECT_EQ(log.lines, QStringList{"<INFO> Unsent message restored"});
    EXPECT_TRUE(messaging.pendingText.isEmpty());
    EXPECT_FALSE(messaging.nextSendTime.isValid());
    EXPECT_TRUE(transport.sent.isEmpty());
    EXPECT_EQ(pending, 0);
    // Sent by the crew, it goes under the next number.
    text.SendClick();
    EXPECT_EQ(messaging.messageID, 43);
    EXPECT_EQ(pending, 1);
}

} // namespace
