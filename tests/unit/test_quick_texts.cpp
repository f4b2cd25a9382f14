// Quick texts: which preset goes into the compose box and when the crew is asked first; how
// the presets are read and written, so that a default the crew emptied stays empty.
#include "Desktop.h"
#include "FakeTransport.h"
#include "Fakes.h"
#include "OptionsEnv.h"
#include "QuickTexts.h"
#include "TextMessaging.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// The nine slots as read when the settings file has no quick-text keys: four sentences, then five
// empty slots.
const QStringList Defaults = {"All well, continuing as planned.", "Stopped. Will report when moving again.",
                              "Running late. Will report.", "Need assistance, not urgent.", "", "", "", "", ""};

// Presets are read through a lambda at each call, so a test may change presets after construction;
// the question callback records each question and returns whatever answer currently gives.
struct QuickRig {
    MessagingState messaging;
    test::FakeTransport transport;
    test::FakeClock clock;
    test::LogLines log;
    test::RecordingSounds sounds;
    test::NoDesktop desktop;
    TextMessaging text{messaging, transport, clock, log.fn(), sounds, desktop};
    QStringList presets = Defaults;
    QStringList asked;
    std::function<bool()> answer = [] { return true; };
    QuickTexts quick{text, [this] { return presets; }, [this](const QString &q) {
                         asked << q;
                         return answer();
                     }};
};

// The rows show when use asks: only when it would replace non-blank text that differs from the
// preset. Slot 10, past the last, reports EmptySlot with the same note as an empty slot. A
// 301-character preset is cut to 255 with none left, and characters the unit cannot receive stay
// in the box with a note naming them.
TEST(QuickTexts, UseFillsTheBoxAskingOnlyBeforeReplacingTyping)
{
    const QString longText = QString(150, 'a') + u' ' + QString(150, 'b');
    struct Row {
        const char *name;
        QString typed;
        QString preset; // in slot 5
        int slot;
        bool yes;
        bool asks;
        QuickTexts::Result result;
        QString box;
        QString note;
    };
    using R = QuickTexts::Result;
    const Row rows[] = {
        {"empty box", "", "", 1, false, false, R::Filled, Defaults[0], ""},
        {"blanks only", "   ", "", 3, false, false, R::Filled, Defaults[2], ""},
        {"the same text again", Defaults[1], "", 2, false, false, R::Filled, Defaults[1], ""},
        {"typing, Yes", "Fuel at", "", 4, true, true, R::Filled, Defaults[3], ""},
        {"typing, No", "Fuel at", "", 4, false, true, R::Declined, "Fuel at", ""},
        {"empty slot", "Fuel at", "", 5, true, false, R::EmptySlot, "Fuel at",
         "Quick text 5 is empty (View > Options > Quick Texts)"},
        {"no slot 10", "", "", 10, true, false, R::EmptySlot, "", "Quick text 10 is empty (View > Options > Quick Texts)"},
        {"over-long preset: cut as a paste is", "", longText, 5, false, false, R::Filled, longText.left(255), "0 characters left"},
        {"beyond the code page: sent with \"?\", as typed text", "", QString::fromUtf8("Stau \u2192 sp\u00e4ter"), 5, false,
         false, R::Filled, QString::fromUtf8("Stau \u2192 sp\u00e4ter"), QString::fromUtf8("The R72 receives \"?\" for: \u2192")},
    };
    for (const Row &row : rows) {
        // A fresh rig per row keeps one row's typing and answers out of the next.
        QuickRig r;
        r.presets[4] = row.preset;
        r.answer = [&row] { return row.yes; };
        // Stands for the crew typing into the compose box before the quick text is chosen.
        r.text.textEdited(row.typed);
        EXPECT_EQ(r.quick.use(row.slot), row.result) << row.name;
        EXPECT_EQ(r.asked.size(), row.asks ? 1 : 0) << row.name;
        EXPECT_EQ(r.text.composeText(), row.box) << row.name;
        EXPECT_EQ(r.text.composeNote(), row.note) << row.name;
    }
}

TEST(QuickTexts, TheQuestionNamesTheSlotAndItsText)
{
    QuickRig r;
    r.text.textEdited("Fuel at");
    r.quick.use(3);
    EXPECT_EQ(r.asked, QStringList{"Replace the unsent text in the message box with quick text 3?\n\nRunning late. Will report."});
}

// While a text is being sent the box takes nothing; and a text that went out while the
// question was open is not overwritten by the Yes.
TEST(QuickTexts, NothingGoesInWhileTheBoxIsBusy)
{
    QuickRig r;
    r.text.textEdited("Fuel at");
    r.answer = [&r] {
        r.text.SendClick();
        return true;
    };
    EXPECT_EQ(r.quick.use(1), QuickTexts::Result::Busy);
    EXPECT_EQ(r.text.composeText(), "Sending: Fuel at");
    EXPECT_FALSE(r.quick.available());
    r.asked.clear();
    EXPECT_EQ(r.quick.use(2), QuickTexts::Result::Busy);
    EXPECT_TRUE(r.asked.isEmpty());
    EXPECT_EQ(r.text.composeText(), "Sending: Fuel at");
}

// Captions put the slot number after & as the Qt mnemonic and double any & in the text so it shows
// literally; the 70-character preset is shown as 59 characters plus an ellipsis.
TEST(QuickTexts, TheDropDownListsTheNonEmptyPresetsByNumber)
{
    QuickRig r;
    r.presets = {"", "Fuel & water low", "", "", "", "", "", "", QString(70, 'x')};
    const QList<QuickTexts::Entry> entries = r.quick.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].slot, 2);
    EXPECT_EQ(entries[0].caption, "&2  Fuel && water low");
    EXPECT_EQ(entries[1].slot, 9);
    EXPECT_EQ(entries[1].caption, "&9  " + QString(59, 'x') + QChar(0x2026));
    r.presets = QStringList(9, QString());
    EXPECT_TRUE(r.quick.entries().isEmpty());
}

// The quick-text keys in the settings file: a missing key reads as its default, an empty one stays
// empty, whatever the profile rules do with other keys.
TEST(QuickTextSettings, MissingKeysReadAsDefaultsEmptyOnesStayEmpty)
{
    struct Row {
        const char *name;
        QByteArray file;
        QStringList expected;
    };
    // Section and key are matched without regard to case ([quick], text1); an empty text1 stays
    // empty instead of falling back, and Text5 loses its outer blanks.
    QStringList emptied = Defaults;
    emptied[0] = "";
    emptied[4] = "Fuel stop";
    QStringList custom = Defaults;
    // 300 characters in the file read back as the first 255.
    custom[1] = QString(255, 'c');
    const Row rows[] = {
        {"no file", QByteArray(), Defaults},
        {"no section", "[GENERAL]\nFontSize=12\n", Defaults},
        {"one emptied, one added", "[quick]\ntext1=\nText5=  Fuel stop  \n", emptied},
        {"cut at 255 on reading", "[QUICK]\nText2=" + QByteArray(300, 'c') + "\n", custom},
    };
    for (const Row &row : rows) {
        test::OptionsEnv env;
        // A null file means no file is written at all, unlike an empty one.
        if (!row.file.isNull()) {
            QFile ini(env.settings.path());
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(row.file);
        }
        EXPECT_EQ(QuickTexts::read(env.settings), row.expected) << row.name;
    }
}

// OK on the options dialog writes only the slots whose text changed: an emptied default is
// written empty and stays empty at the next start; slots never edited keep their default and
// everything else in the file stays as it was.
TEST(QuickTextSettings, OkWritesOnlyChangedSlotsAndAnEmptiedDefaultStaysEmpty)
{
    test::OptionsEnv env;
    {
        QFile ini(env.settings.path());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A comment line, a custom Text3 and another section, so the test can check that all of
        // them survive the write.
        ini.write("; crew's own\n[QUICK]\nText3=Custom late\n[MSG]\nID=41\n");
    }
    env.values.quickTexts = QuickTexts::read(env.settings);
    OptionsForm &f = env.load();
    ASSERT_EQ(f.quickTexts.size(), QuickTexts::Slots);
    EXPECT_EQ(f.quickTexts[2], "Custom late");
    f.quickTexts[0] = "";
    // The newline becomes one space and the outer blanks are trimmed, giving "At the depot   now"
    // with its inner run kept.
    f.quickTexts[6] = "  At the depot \n now ";
    ASSERT_TRUE(f.apply());

    const QByteArray file = env.file();
    // Text3 stays where it was, the changed slots are appended after it inside [QUICK], and slot
    // 1's emptied default is written as an empty key so it does not revert.
    EXPECT_TRUE(file.startsWith("; crew's own\n[QUICK]\nText3=Custom late\nText1=\nText7=At the depot   now\n[MSG]\nID=41\n"))
        << file.toStdString();
    // Three keys only: slots left at their default are not written.
    EXPECT_EQ(file.count("Text"), 3);

    QStringList expected = Defaults;
    expected[0] = "";
    expected[2] = "Custom late";
    expected[6] = "At the depot   now";
    EXPECT_EQ(env.values.quickTexts, expected);
    // The next start.
    Settings again(env.settings.path(), {});
    EXPECT_EQ(QuickTexts::read(again), expected);
}

TEST(QuickTextSettings, TheOptionsNoteNamesTheTextsWithCharactersTheR72CannotReceive)
{
    test::OptionsEnv env;
    OptionsForm &f = env.load();
    EXPECT_EQ(f.quickTextsNote(), "");
    // é and Å pass; the note lists each slot with characters the unit cannot take by its 1-based
    // number, one line per slot, naming ☕, Ł and ź.
    f.quickTexts[1] = QString::fromUtf8("Caf\u00e9 \u2615");
    f.quickTexts[8] = QString::fromUtf8("\u00c5 \u0141\u00f3d\u017a");
    EXPECT_EQ(f.quickTextsNote(), QString::fromUtf8("Text 2: The R72 receives \"?\" for: \u2615\n"
                                                    "Text 9: The R72 receives \"?\" for: \u0141 \u017a"));
}

} // namespace
