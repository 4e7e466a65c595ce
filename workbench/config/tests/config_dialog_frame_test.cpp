// The dialog frame's transactions, navigation, range checks and the level and running checks,
// on a timer's four attributes in a real object list.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigDialogFrame.h"
#include "workbench/config/tests/config_fake_access.h"

namespace {

// Positions in the attribute list that timerDialog builds; both have to keep the same order.
enum { TYP, TB, SP, ADJ };

class DialogFrameTest : public ApplicationFixture {
protected:
    // The PLC object's image is the process's: a transaction a failed test left open is dropped.
    void TearDown() override
    {
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }

    // Builds a dialog frame without a window. The fields are set before init, which loads the
    // instance's values through them. inWindow tells whether the dialog belongs to an open
    // configuration window, whose transaction it then uses, or stands alone and needs its own. The
    // frames share the fixture's access, so recorded questions add up over a test.
    std::unique_ptr<CConfigDialogFrame> timerDialog(int instance, bool inWindow)
    {
        auto d = std::make_unique<CConfigDialogFrame>(
            "%TM", 31, std::vector<CConfigAttribute>{{".TYP", 0, 2}, {".TB", 0, 4}, {".SP", 0, 9999}, {".ADJ", 0, 1}});
        d->instance = instance;
        d->navigation = d->inWindow = inWindow;
        d->application = app.get();
        d->access = &access;
        d->init();
        return d;
    }
    // Reads through the object list, which also shows values written in a transaction that is
    // still open. Tests use this to look at pending changes.
    unsigned read(const char* name)
    {
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString(name), ref, 2, 0)) << name;
        return ref.getValueAsUInt();
    }
    // Stores a value in a transaction of its own, so it cannot be used while another one is open.
    void set(const char* name, unsigned value)
    {
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString(name), ref, 1, 0));
        ASSERT_TRUE(ref.write(vqValue(value, 0)));
        ASSERT_TRUE(objects().write(ref));
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // Whether a transaction is open: a second start is refused with message 3013.
    bool transactionOpen()
    {
        vqStatus st = objects().startConfigTransaction();
        if (st.code() == 3013) return true;
        EXPECT_TRUE(st);
        // The start was only a probe and has to be undone, or the next call would find the probe's
        // own transaction and report true.
        EXPECT_TRUE(objects().cancelConfigTransaction());
        return false;
    }
    // Unlike a one-time read, this leaves the boxes in place; a test that checks several steps
    // calls boxes.clear() between them.
    std::vector<long> shownIds() const
    {
        std::vector<long> ids;
        for (const vqMessageBoxRequest& r : boxes.asked()) ids.insert(ids.end(), r.ids.begin(), r.ids.end());
        return ids;
    }

    FakeAccess access;
    vqMessageBoxRecorder boxes;
};

// With nothing changed, OK skips the level question, the running check and the transaction alike,
// whether the dialog stands alone or not.
TEST_F(DialogFrameTest, OkWithoutAChangeClosesWithoutAQuestionOrATransaction)
{
    for (bool inWindow : {false, true}) {
        auto d = timerDialog(5, inWindow);
        EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Close);
        EXPECT_FALSE(d->modified());
        EXPECT_TRUE(access.questions.empty());
        EXPECT_EQ(access.runningChecks, 0);
        EXPECT_FALSE(d->ownsTransaction());
        EXPECT_FALSE(transactionOpen());
    }
    EXPECT_TRUE(boxes.asked().empty());
}

// The full path of a changed value in a dialog of its own: level question 2366, title update,
// write, running check, commit. Each step is counted once, and the value is read back after the
// transaction has ended.
TEST_F(DialogFrameTest, StandaloneOkChecksTheLevelThenCommitsItsOwnTransaction)
{
    auto d = timerDialog(5, false);
    d->valueChanged(SP, "321");
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Close);
    EXPECT_TRUE(d->modified());
    EXPECT_EQ(access.questions, std::vector<long>{2366});
    EXPECT_EQ(access.titles, 1);
    EXPECT_EQ(access.runningChecks, 1);
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%TM5.SP"), 321u);
}

// A refused level may drop only this dialog's edit. The window's transaction also holds the 77 of
// an earlier dialog, so cancelling it would lose work that was already accepted.
TEST_F(DialogFrameTest, RefusedLevelWritesNothingAndKeepsTheWindowsOtherChanges)
{
    ASSERT_TRUE(objects().startConfigTransaction());  // the window's
    {
        // The block ends the first dialog before the second starts; its change has to outlive it
        // in the window's transaction.
        auto other = timerDialog(2, true);
        other->valueChanged(SP, "77");
        ASSERT_EQ(other->ok(), CConfigDialogFrame::Outcome::Close);
    }
    auto d = timerDialog(5, true);
    const unsigned before = read("%TM5.SP");
    d->valueChanged(SP, "4321");
    // Queues one refusal. Once the queue is empty the level is granted, as for the first dialog
    // above.
    access.answers = {false};
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
    EXPECT_EQ(shownIds(), std::vector<long>{2367});
    EXPECT_EQ(d->value(SP), static_cast<long>(before));  // the edit is reloaded from the list
    EXPECT_EQ(read("%TM5.SP"), before);
    EXPECT_EQ(read("%TM2.SP"), 77u);  // the earlier dialog's change is still pending
    EXPECT_TRUE(transactionOpen());
    // A second OK after the refusal finds nothing to store and discards nothing.
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Close);
    EXPECT_EQ(read("%TM2.SP"), 77u);
    ASSERT_TRUE(objects().completeConfigTransaction());
    EXPECT_EQ(read("%TM2.SP"), 77u);
}

// The refused step leaves instance, list and transaction alone and drops the edit, so "12" has to
// be entered again. The next attempt stores it and goes from 31 to 0; Previous goes back from 0 to
// 31.
TEST_F(DialogFrameTest, NextChecksTheLevelBeforeItWritesAndWrapsAround)
{
    auto d = timerDialog(31, false);
    d->valueChanged(SP, "12");
    access.answers = {false};
    d->next();
    EXPECT_EQ(d->instance, 31);  // refused: the instance does not move
    EXPECT_NE(read("%TM31.SP"), 12u);
    EXPECT_FALSE(d->ownsTransaction());
    d->valueChanged(SP, "12");
    d->next();
    EXPECT_EQ(d->instance, 0);
    EXPECT_EQ(read("%TM31.SP"), 12u);
    EXPECT_FALSE(transactionOpen());  // Next completed the dialog's own transaction
    d->previous();
    EXPECT_EQ(d->instance, 31);
    EXPECT_EQ(d->value(SP), 12);
    // Two questions for three moves: Previous had nothing to store and asked none.
    EXPECT_EQ(access.questions.size(), 2u);
}

// Next writes 250 for %TM5 into the window's transaction. Cancel then drops only the 9 that was
// typed for %TM6 and not yet stored. The 250 stays until the window cancels its transaction, which
// brings back the old value.
TEST_F(DialogFrameTest, InTheWindowCancelAfterNextKeepsWhatNextWrotePending)
{
    ASSERT_TRUE(objects().startConfigTransaction());
    const unsigned before = read("%TM5.SP");
    {
        auto d = timerDialog(5, true);
        d->valueChanged(SP, "250");
        d->next();
        EXPECT_EQ(d->instance, 6);
        d->valueChanged(SP, "9");
        EXPECT_EQ(d->cancel(), CConfigDialogFrame::Outcome::Close);
        // Still true after Cancel because Next has stored something, and the window has to know
        // about it.
        EXPECT_TRUE(d->modified());
        EXPECT_EQ(access.runningChecks, 0);  // the window checks once, at its Validate
    }
    EXPECT_EQ(read("%TM5.SP"), 250u);
    EXPECT_NE(read("%TM6.SP"), 9u);
    ASSERT_TRUE(objects().cancelConfigTransaction());
    EXPECT_EQ(read("%TM5.SP"), before);
}

// The first OK writes the values but may not commit while the controller runs, so the dialog stays
// and keeps its transaction. The second OK has no new edit, yet it must not take the short way
// out: it still has that transaction to complete.
TEST_F(DialogFrameTest, ARunningControllerKeepsTheDialogOpenUntilItStops)
{
    auto d = timerDialog(3, false);
    d->valueChanged(ADJ, "0");
    d->valueChanged(SP, "55");
    access.running = true;
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
    EXPECT_TRUE(d->ownsTransaction());
    access.running = false;
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Close);  // nothing new to store: it commits
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%TM3.SP"), 55u);
}

// The running controller leaves each dialog with an open transaction. The first one is ended by
// Cancel, the second by the destructor alone, and both have to roll back. A leftover would block
// every later start with 3013.
TEST_F(DialogFrameTest, NoTransactionOutlivesTheDialog)
{
    const unsigned before = read("%TM4.SP");
    access.running = true;
    {
        auto d = timerDialog(4, false);
        d->valueChanged(SP, "66");
        EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
        EXPECT_EQ(d->cancel(), CConfigDialogFrame::Outcome::Close);
    }
    EXPECT_FALSE(transactionOpen());
    {
        auto d = timerDialog(4, false);
        d->valueChanged(SP, "67");
        EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
    }  // ended without OK or Cancel
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%TM4.SP"), before);
}

// A value the catalogue refuses is reported and nothing of the instance is written.
TEST_F(DialogFrameTest, ARefusedValueIsShownAndNothingIsWritten)
{
    for (bool inWindow : {false, true}) {
        if (inWindow) {
            ASSERT_TRUE(objects().startConfigTransaction());
        }
        // The preset's upper limit is raised to 20000 here, so that 15000 passes the frame's own
        // check and is refused only when it is written to the object list.
        auto d = std::make_unique<CConfigDialogFrame>(
            "%TM", 31, std::vector<CConfigAttribute>{{".TYP", 0, 2}, {".TB", 0, 4}, {".SP", 0, 20000}});
        d->instance = 8;
        d->inWindow = inWindow;
        d->application = app.get();
        d->access = &access;
        d->init();
        const unsigned type = read("%TM8.TYP"), preset = read("%TM8.SP");
        // Picks a type other than the stored one (1 if it is 2, else 2). There is then a good
        // change beside the bad preset, and the test can show that it is not written either.
        d->valueChanged(TYP, type == 2 ? "1" : "2");
        EXPECT_EQ(d->valueChanged(SP, "15000"), "15000");
        boxes.clear();
        EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        EXPECT_EQ(read("%TM8.TYP"), type);
        EXPECT_EQ(read("%TM8.SP"), preset);
        d->cancel();
        if (inWindow) {
            ASSERT_TRUE(objects().cancelConfigTransaction());
        }
        // Ends the dialog before the check, so that the result also covers what its destructor
        // leaves behind.
        d.reset();
        EXPECT_FALSE(transactionOpen());
    }
}

// A refused text normally gives back the value before it: 10, then "12a", shows 10 again. A single
// blank gives 0 instead, and so does a refusal after an empty field, where there is no value to
// return to. An empty text is accepted for the moment as -1; it is refused only at OK. A sign is
// refused even when the number would be in range, as "+5" shows.
TEST_F(DialogFrameTest, TypedFieldsAreRangeChecked)
{
    struct Case {
        long start;  // the member before the text
        const char* text;
        bool refused;
        long member;
        const char* shown;
    } cases[] = {
        {10, "9999", false, 9999, "9999"}, {10, "0", false, 0, "0"},    {10, "10000", true, 10, "10"},
        {10, "-1", true, 10, "10"},        {10, "12a", true, 10, "10"}, {10, " ", true, 0, "0"},
        {10, "", false, -1, ""},           {-1, "x", true, 0, "0"},     {10, "99999999999999", true, 10, "10"},
        {10, "+5", true, 10, "10"},
    };
    auto d = timerDialog(1, false);
    for (const Case& c : cases) {
        // A start of -1 stands for an empty field, which is entered as an empty text. The boxes
        // are cleared afterwards so that only the tested text counts.
        d->valueChanged(SP, c.start == -1 ? std::string() : std::to_string(c.start));
        boxes.clear();
        EXPECT_EQ(d->valueChanged(SP, c.text), c.shown) << c.text;
        EXPECT_EQ(d->value(SP), c.member) << c.text;
        EXPECT_EQ(shownIds(), c.refused ? std::vector<long>{1750} : std::vector<long>{}) << c.text;
    }
}

// Typing in the instance field moves to another timer without storing. "7" loads its 700, "32" is
// refused and leaves 7 in place, and an empty text is accepted as instance -1 until OK.
TEST_F(DialogFrameTest, TheInstanceFieldLoadsDropsAndResets)
{
    set("%TM7.SP", 700);
    auto d = timerDialog(5, true);
    d->valueChanged(SP, "1");  // not stored: dropped by the move
    EXPECT_EQ(d->instanceChanged("7"), "7");
    EXPECT_EQ(d->instance, 7);
    EXPECT_EQ(d->value(SP), 700);
    EXPECT_EQ(d->instanceChanged("32"), "7");  // beyond the highest
    EXPECT_EQ(shownIds(), std::vector<long>{1750});
    EXPECT_EQ(d->instanceChanged(""), "");
    EXPECT_EQ(d->instance, -1);
    boxes.clear();
    // OK on an empty field: message 1750, instance 0 with its own values, the dialog stays.
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
    EXPECT_EQ(shownIds(), std::vector<long>{1750});
    EXPECT_EQ(d->instance, 0);
    EXPECT_EQ(d->value(SP), static_cast<long>(read("%TM0.SP")));
    // An empty value field is refused the same way at OK.
    d->valueChanged(TB, "");
    // The empty time base is turned into 0 and the dialog stays open, so the user sees the
    // replaced value before it can be stored.
    EXPECT_EQ(d->ok(), CConfigDialogFrame::Outcome::Stay);
    EXPECT_EQ(d->value(TB), 0);
}

// Symbol and attribute names follow the instance: moving from %TM9 to %TM10 must not leave the old
// symbol behind, and the name built for TYP changes with it.
TEST_F(DialogFrameTest, TheSymbolOfTheInstanceIsShown)
{
    vqString a("%TM9"), s("OVEN_DELAY"), c("");
    ASSERT_TRUE(objects().updateEntry(a, s, c));
    auto d = timerDialog(9, true);
    EXPECT_STREQ(d->symbol().charText(), "OVEN_DELAY");
    d->next();
    EXPECT_STREQ(d->symbol().charText(), "");
    EXPECT_STREQ(d->attributeName(TYP).charText(), "%TM10.TYP");
}

}  // namespace
