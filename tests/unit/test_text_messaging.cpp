#include "Desktop.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "Messages.h"
#include "TextMessaging.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

class RecordingDesktop final : public Desktop {
public:
    QStringList installed;
    QStringList started;
    bool openFile(const QString &, QString *) override { return true; }
    bool startProgram(const QString &p, const QStringList &) override
    {
        started << p;
        return true;
    }
    bool programInstalled(const QString &p) const override { return installed.contains(p); }
};

// The process-wide default locale for one test.
struct DefaultLocale {
    QLocale saved;
    explicit DefaultLocale(const QLocale &l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

class Compose : public ::testing::Test {
protected:
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    RecordingDesktop desktop;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};

    void type(const QString &t) { text.textEdited(t); }
};

TEST_F(Compose, SendMakesTheTextPendingUnderTheNextNumber)
{
    messaging.messageID = 41;
    EXPECT_FALSE(text.buttonEnabled());
    type("  Need fuel  ");
    EXPECT_TRUE(text.buttonEnabled());
    text.SendClick();
    EXPECT_EQ(log.lines, QStringList{"<Send> Text Message"});
    EXPECT_EQ(messaging.pendingText, "Need fuel");
    EXPECT_EQ(messaging.nextSendTime, clock.t);
    EXPECT_EQ(messaging.messageID, 42);
    EXPECT_FALSE(text.composeEnabled());
    EXPECT_EQ(text.composeText(), "Sending: Need fuel");
    EXPECT_EQ(text.buttonCaption(), "&Cancel");
    EXPECT_TRUE(text.buttonEnabled());
    EXPECT_FALSE(text.sendFileEnabled());
    EXPECT_TRUE(transport.sent.isEmpty()); // the polling tick transmits
}

TEST_F(Compose, BlanksOnlySendNothing)
{
    QSignalSpy focus(&text, &TextMessaging::focusCompose);
    type("    ");
    text.SendClick();
    EXPECT_TRUE(text.composeText().isEmpty());
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_TRUE(messaging.pendingText.isEmpty());
    EXPECT_EQ(focus.count(), 1);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(Compose, NumberWrapsAndTextIsCapped)
{
    messaging.messageID = 16777215;
    type(QString(300, 'a'));
    EXPECT_EQ(text.composeText().size(), 255);
    text.SendClick();
    EXPECT_EQ(messaging.messageID, 1);
}

TEST_F(Compose, CancelStopsRetransmissionAndGivesTheTextBack)
{
    messaging.messageID = 9;
    type("Withdraw me");
    text.SendClick();
    QSignalSpy focus(&text, &TextMessaging::focusCompose);
    text.SendClick();
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::cancelMessage(10)});
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_EQ(text.composeText(), "Withdraw me");
    EXPECT_EQ(text.buttonCaption(), "&Send");
    ASSERT_EQ(focus.count(), 1);
    EXPECT_TRUE(focus.at(0).at(0).toBool()); // whole text selected
    // Withdrawn: no longer due, but still pending so that a late "sent" is recorded.
    EXPECT_FALSE(messaging.nextSendTime.isValid());
    EXPECT_EQ(messaging.pendingText, "Withdraw me");
    EXPECT_TRUE(messaging.withdrawn);
    text.SendClick(); // a new text is not withdrawn
    EXPECT_FALSE(messaging.withdrawn);
}

TEST_F(Compose, CancelWithTheLinkDownSendsNothing)
{
    transport.open = false;
    type("x");
    text.SendClick();
    text.SendClick();
    EXPECT_TRUE(transport.sent.isEmpty());
    EXPECT_TRUE(text.composeEnabled());
}

TEST_F(Compose, SentResultEmptiesTheBoxOnlyForTheTextItShows)
{
    type("one");
    text.SendClick();
    text.textSent("other");
    EXPECT_FALSE(text.composeEnabled());
    text.textSent("one");
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_TRUE(text.composeText().isEmpty());
    EXPECT_EQ(text.buttonCaption(), "&Send");

    // After a Cancel the user edits the text: a late "sent" must not wipe the edit.
    type("two");
    text.SendClick();
    text.SendClick();
    type("two, edited");
    text.textSent("two");
    EXPECT_EQ(text.composeText(), "two, edited");
}

TEST_F(Compose, WhatCannotBeSentIsToldBeforeAndShownAsSentAfter)
{
    const QString typed = QString::fromUtf8("Fuel 5€ – Łódź");
    QSignalSpy views(&text, &TextMessaging::viewChanged);
    type(typed);
    EXPECT_EQ(views.count(), 1); // the button and the note changed
    EXPECT_EQ(text.composeNote(), QString::fromUtf8("The R72 receives \"?\" for: € – Ł ź"));
    EXPECT_TRUE(text.buttonEnabled()); // told, not blocked
    text.SendClick();
    const QString sent = QString::fromUtf8("Fuel 5? ? ?ód?");
    EXPECT_EQ(messaging.pendingText, sent);
    EXPECT_EQ(text.composeText(), "Sending: " + sent);
    EXPECT_TRUE(text.composeNote().isEmpty());
    // A Cancel hands back the text as typed, to mend it.
    text.SendClick();
    EXPECT_EQ(text.composeText(), typed);
    text.SendClick();
    text.textSent(sent);
    EXPECT_TRUE(text.composeEnabled());
    EXPECT_TRUE(text.composeText().isEmpty());
    EXPECT_TRUE(text.composeNote().isEmpty());
}

TEST_F(Compose, CharactersLeftAreCountedAsTheLimitNears)
{
    const struct {
        int length;
        const char *note;
    } rows[] = {{1, ""}, {214, ""}, {215, "40 characters left"}, {254, "1 character left"}, {255, "0 characters left"},
                {300, "0 characters left"}};
    for (const auto &r : rows) {
        type(QString(r.length, u'a'));
        EXPECT_EQ(text.composeNote(), r.note) << r.length;
    }
    type(QString(250, u'a') + QString::fromUtf8("€"));
    EXPECT_EQ(text.composeNote(), QString::fromUtf8("The R72 receives \"?\" for: €   4 characters left"));
}

TEST_F(Compose, RejectedResultRunsTheCancelPath)
{
    messaging.messageID = 3;
    type("nope");
    text.SendClick();
    text.textRejected();
    EXPECT_EQ(transport.sent, QList<QByteArray>{msg::cancelMessage(4)});
    EXPECT_EQ(text.composeText(), "nope");
    text.textRejected(); // idle: nothing more
    EXPECT_EQ(transport.sent.size(), 1);
}

// Queued at the unit and not reported sent: after five minutes the box says since when,
// instead of an endless "Sending: ".
TEST_F(Compose, AQueuedTextSaysSinceWhenAfterFiveMinutes)
{
    DefaultLocale gb(QLocale("en_GB"));
    clock.t = QDateTime(QDate(2026, 12, 15), QTime(14, 2, 7));
    type("Need fuel");
    text.SendClick();
    clock.t = clock.t.addSecs(2);
    text.textQueued();
    QSignalSpy views(&text, &TextMessaging::viewChanged);
    clock.t = clock.t.addSecs(299);
    text.tick();
    EXPECT_EQ(text.composeText(), "Sending: Need fuel");
    clock.t = clock.t.addSecs(1);
    text.tick();
    EXPECT_EQ(text.composeText(), "Queued at the R72 since 14:02: Need fuel");
    EXPECT_FALSE(text.composeEnabled());
    EXPECT_EQ(text.buttonCaption(), "&Cancel");
    text.tick();
    EXPECT_EQ(views.count(), 1);
    // A second "t" does not move the time.
    text.textQueued();
    clock.t = clock.t.addSecs(120);
    text.tick();
    EXPECT_EQ(text.composeText(), "Queued at the R72 since 14:02: Need fuel");
    // Past midnight the day is named too.
    clock.t = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 30));
    text.tick();
    EXPECT_EQ(text.composeText(), "Queued at the R72 since 15/12/2026 14:02: Need fuel");
    // Under a new number it is being sent again.
    text.textRenumbered();
    EXPECT_EQ(text.composeText(), "Sending: Need fuel");
    clock.t = clock.t.addSecs(600);
    text.tick();
    EXPECT_EQ(text.composeText(), "Sending: Need fuel");
    text.textSent("Need fuel");
    EXPECT_TRUE(text.composeText().isEmpty());
}

TEST_F(Compose, ATextRestoredLongQueuedSaysSoAtOnce)
{
    DefaultLocale gb(QLocale("en_GB"));
    text.restoreUnsent({"Need fuel", 42, clock.t.addSecs(-600).toUTC()});
    EXPECT_EQ(text.composeText(), "Queued at the R72 since " + clock.t.addSecs(-600).toString("HH:mm") + ": Need fuel");
    EXPECT_EQ(text.composeNote(), "Restored after a restart: not yet reported sent");
}

TEST_F(Compose, AWithdrawnTextIsNotShownQueued)
{
    type("Need fuel");
    text.SendClick();
    text.SendClick(); // Cancel
    text.textQueued();
    clock.t = clock.t.addSecs(600);
    text.tick();
    EXPECT_EQ(text.composeText(), "Need fuel");
    EXPECT_TRUE(text.composeEnabled());
}

TEST_F(Compose, TouchKeyboardStartsOnlyWhenWantedAndInstalled)
{
    text.composeClicked();
    desktop.installed = {"florence", "onboard"};
    text.composeClicked();
    EXPECT_TRUE(desktop.started.isEmpty());
    text.setTouchKeyboard(true);
    text.composeClicked();
    EXPECT_EQ(desktop.started, QStringList{"onboard"});
}

TEST_F(Compose, MessageSound)
{
    text.playSounds();
    EXPECT_TRUE(sounds.played.isEmpty());
    text.setMessageSound("RIFF....WAVE");
    text.playSounds();
    EXPECT_EQ(sounds.played, QStringList{"wav"});
    EXPECT_TRUE(log.lines.isEmpty());

    // No sound card: one line a run, however many messages arrive.
    sounds.wavFailure = "No such device";
    for (int i = 0; i < 3; ++i)
        text.playSounds();
    EXPECT_EQ(sounds.played.size(), 4);
    EXPECT_EQ(log.lines, QStringList{"<ERROR> playSounds (No such device)"});
}

} // namespace
