#include "Desktop.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "Gazetteer.h"
#include "Messages.h"
#include "PlaceFixture.h"
#include "PositionInsert.h"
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

// Reporting › Insert My Position, on the compose logic with a small place-name file.
class InsertPosition : public Compose {
protected:
    test::PlaceFixture placeFile;
    Gazetteer places{placeFile.path};
    DeviceStatus status;
    GpsFix fix;
    bool unitsKM = true;
    PositionInsert position{text, status, fix, &places, clock, [this] { return unitsKM; }};

    InsertPosition()
    {
        clock.t = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 30), Qt::UTC);
        status.connected = true;
        fix.valid = true;
        fix.latitude = 31.69; // 12 km NE of Kandahār
        fix.longitude = 65.8;
    }
};

const QString NearKandahar = QStringLiteral("31.6900 N 65.8000 E (12 km NE of Kandahar) at 14:05 UTC");

TEST_F(InsertPosition, GoesInAtTheCaretOrInPlaceOfTheSelection)
{
    QSignalSpy views(&text, &TextMessaging::viewChanged);
    type("At  now");
    views.clear();
    EXPECT_EQ(position.insertMyPosition(3, 3), 3 + NearKandahar.size());
    EXPECT_EQ(text.composeText(), "At " + NearKandahar + " now");
    EXPECT_EQ(views.count(), 1);
    EXPECT_TRUE(text.composeNote().isEmpty());

    type("At XX now");
    EXPECT_EQ(position.insertMyPosition(5, 3), 3 + NearKandahar.size()); // a selection made backwards
    EXPECT_EQ(text.composeText(), "At " + NearKandahar + " now");
    // The local time zone does not matter, nor where the caret is said to be beyond the text.
    clock.t = clock.t.toOffsetFromUtc(-5 * 3600);
    type("");
    EXPECT_EQ(position.insertMyPosition(0, 99), NearKandahar.size());
    EXPECT_EQ(text.composeText(), NearKandahar);
}

TEST_F(InsertPosition, WithoutAFixNothingGoesInAndTheNoteSaysWhy)
{
    type("Where?");
    fix.valid = false;
    EXPECT_EQ(position.insertMyPosition(6, 6), std::nullopt);
    EXPECT_EQ(text.composeText(), "Where?");
    EXPECT_EQ(text.composeNote(), "No GPS fix");
    // The note stays until the crew types on.
    type("Where?!");
    EXPECT_TRUE(text.composeNote().isEmpty());

    // A valid report from a unit that no longer answers is not where it is now.
    fix.valid = true;
    status.connected = false;
    EXPECT_EQ(position.insertMyPosition(0, 0), std::nullopt);
    EXPECT_EQ(text.composeNote(), "No GPS fix");
    status.connected = true;
    EXPECT_TRUE(position.insertMyPosition(0, 0).has_value());
    EXPECT_TRUE(text.composeNote().isEmpty());
}

TEST_F(InsertPosition, APositionThatDoesNotFitIsLeftOutWhole)
{
    const int room = TextMessaging::MaxLength - int(NearKandahar.size());
    type(QString(room + 1, u'x'));
    EXPECT_EQ(position.insertMyPosition(2, 2), std::nullopt);
    EXPECT_EQ(text.composeText(), QString(room + 1, u'x'));
    EXPECT_EQ(text.composeNote(), QStringLiteral("No room for the position (%1 characters, %2 left)")
                                      .arg(NearKandahar.size())
                                      .arg(NearKandahar.size() - 1));
    // In place of a selection it fits, up to the last character.
    EXPECT_EQ(position.insertMyPosition(0, 1), NearKandahar.size());
    EXPECT_EQ(text.composeText().size(), TextMessaging::MaxLength);
    EXPECT_TRUE(text.composeText().startsWith(NearKandahar + "x"));
    EXPECT_FALSE(text.composeNote().startsWith("No room"));
}

TEST_F(InsertPosition, ThePlaceGoesOutInItsAsciiFormInTheChosenUnit)
{
    fix.latitude = 47.34; // 3 km S of Zürich
    fix.longitude = 8.55;
    EXPECT_EQ(position.positionText(), QStringLiteral("47.3400 N 8.5500 E (3.0 km S of Zurich) at 14:05 UTC"));
    unitsKM = false;
    EXPECT_EQ(position.positionText(), QStringLiteral("47.3400 N 8.5500 E (1.8 mi S of Zurich) at 14:05 UTC"));
    position.insertMyPosition(0, 0);
    EXPECT_TRUE(msg::unsendable(text.composeText()).isEmpty());
    EXPECT_EQ(msg::asSent(text.composeText()), text.composeText());

    // Without place names: the position alone.
    PositionInsert bare{text, status, fix, nullptr, clock, [] { return true; }};
    EXPECT_EQ(bare.positionText(), QStringLiteral("47.3400 N 8.5500 E at 14:05 UTC"));
}

TEST_F(InsertPosition, NothingGoesInWhileATextIsBeingSent)
{
    type("Fuel");
    text.SendClick();
    EXPECT_EQ(position.insertMyPosition(0, 0), std::nullopt);
    EXPECT_EQ(text.composeText(), "Sending: Fuel");
    EXPECT_TRUE(text.composeNote().isEmpty());
}

} // namespace
