// The configuration window's transaction: validate, cancel and close, with the dialogs it opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigWindowModel.h"
#include "workbench/config/tests/config_fake_access.h"

namespace {

using Answer = CConfigAccess::Answer;
// The field number under which the timer dialog takes a change of the preset.
enum { SP = 2 };

// Read by the hook at each call, not when the hook is installed, so a test can switch the failure
// on and off around a single step.
bool failCompletion = false;

// Runs a window model against an application with a scripted access object in place of real
// dialogs. Tests queue the replies, act on the window, then check which questions were asked,
// whether a transaction is still open and what %TM5.SP holds.
class ConfigWindowTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        // Starts from the hooks already in place and replaces one, so the others keep working as
        // before.
        vqPlcHooks hooks = vqPLCObjectList::plcHooks();
        // While the switch is set, detaching reports status 3020 and the controller object is not
        // touched. Otherwise the call goes through to the real detach.
        hooks.detachConfiguration = [](vqPlc& p) {
            if (failCompletion) return vqStatus(3020);
            return p.DetachConfiguration();
        };
        vqPLCObjectList::setPlcHooks(hooks);
        failCompletion = false;
        before = read("%TM5.SP");
    }
    void TearDown() override
    {
        failCompletion = false;
        // A test that stops early may leave a transaction open. It is cancelled before the base
        // class tears down, while the application is still there; the pointer is null if the
        // set-up failed.
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }
    // Within an open transaction this returns the pending value, so a changed reading alone does
    // not prove that the change was completed. Tests therefore check transactionOpen() as well.
    unsigned read(const char* name)
    {
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString(name), ref, 2, 0)) << name;
        return ref.getValueAsUInt();
    }
    // Finds out by trying to start a transaction: code 3013 means one is already open. If the
    // start succeeds, the probe has opened one itself and must cancel it, or it would leave behind
    // the very state it tests for.
    bool transactionOpen()
    {
        vqStatus st = objects().startConfigTransaction();
        if (st.code() == 3013) return true;
        EXPECT_TRUE(st);
        EXPECT_TRUE(objects().cancelConfigTransaction());
        return false;
    }
    // Edits %TM5's preset in its dialog, goes to %TM6 with Next and leaves with Cancel.
    void editTimer5(CConfigWindowModel& w, const char* preset)
    {
        // A fatal assertion in this helper leaves only the helper. The calling test carries on
        // with its own checks.
        ASSERT_TRUE(w.view().show(CConfigViewModel::Timers));
        // Showing the timers selects instance 0, so five steps down reach %TM5.
        for (int i = 0; i < 5; ++i) w.view().down();
        std::unique_ptr<CConfigDialogFrame> d = w.dialogForEdit();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->instance, 5);
        d->valueChanged(SP, preset);
        // Moving on keeps the edit of %TM5, so the Cancel that follows applies to %TM6 alone and
        // the new preset survives.
        d->next();
        EXPECT_EQ(d->instance, 6);
        d->cancel();
        // The finished dialog has to be handed back to the window. After this the window counts as
        // changed and its table shows the new preset.
        w.dialogClosed(*d);
    }

    // Holds the scripted replies and records the questions. It is a fixture member, so it outlives
    // the window models that keep its address.
    FakeAccess access;
    vqMessageBoxRecorder boxes;
    // The preset of %TM5 ahead of any edit, the value expected again whenever changes are dropped.
    unsigned before = 0;
};

// The transaction opens with the window's construction, even if nothing is edited, so both ways
// out have to end it.
TEST_F(ConfigWindowTest, WithoutAChangeValidateAndCancelCloseAtOnce)
{
    for (int validate : {1, 0}) {
        CConfigWindowModel w(app.get(), &access);
        EXPECT_TRUE(transactionOpen());
        EXPECT_TRUE(validate ? w.validate() : w.cancel());
        EXPECT_FALSE(w.isOpen());
        EXPECT_FALSE(transactionOpen());
    }
    // With nothing to apply or lose, neither way asks a question or looks at whether the
    // controller is running.
    EXPECT_TRUE(access.asked.empty());
    EXPECT_TRUE(access.questions.empty());
    EXPECT_EQ(access.runningChecks, 0);
}

TEST_F(ConfigWindowTest, AChangeKeptThroughNextAndCancelIsShownAndValidated)
{
    CConfigWindowModel w(app.get(), &access);
    editTimer5(w, "4321");
    EXPECT_TRUE(w.changed());
    // The blanks on both sides make the search match the whole number and not digits inside a
    // longer one.
    EXPECT_NE(w.view().lines()[5].find(" 4321 "), std::string::npos) << w.view().lines()[5];
    EXPECT_EQ(w.view().currentInstance(), 0);  // the table was shown again
    access.replies = {Answer::Ok};
    EXPECT_TRUE(w.validate());
    EXPECT_EQ(access.asked, std::vector<long>{2414});
    EXPECT_EQ(access.runningChecks, 1);
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%TM5.SP"), 4321u);
    EXPECT_TRUE(app->Modified());
}

TEST_F(ConfigWindowTest, ClosingAfterAChangeAsksAndCancelKeepsEverything)
{
    const struct {
        Answer answer;
        bool closed;
        // 0 means that the value read before the window opened must be back.
        unsigned value;  // %TM5.SP afterwards
    } cases[] = {{Answer::Cancel, false, 4321}, {Answer::No, true, 0}, {Answer::Yes, true, 4321}};
    // The order matters: Cancel and No both end with the old preset, so each pass starts from it.
    // Yes comes last because it keeps 4321 for good.
    for (const auto& c : cases) {
        const unsigned start = read("%TM5.SP");
        CConfigWindowModel w(app.get(), &access);
        editTimer5(w, "4321");
        access.asked.clear();
        access.replies = {c.answer};
        EXPECT_EQ(w.close(), c.closed);
        EXPECT_EQ(access.asked, std::vector<long>{2410});
        EXPECT_EQ(w.isOpen(), !c.closed);
        EXPECT_EQ(read("%TM5.SP"), c.value ? c.value : start);
        EXPECT_EQ(transactionOpen(), !c.closed);
        if (!c.closed) {
            EXPECT_TRUE(w.changed());
            EXPECT_NE(w.view().lines()[5].find(" 4321 "), std::string::npos);
            // Cancel left the window and its transaction open. Closing again with No drops the
            // edit, so the next pass can open a transaction of its own.
            access.replies = {Answer::No};
            EXPECT_TRUE(w.close());
        }
        EXPECT_FALSE(transactionOpen());
    }
}

// Both refusals must leave the window usable: the same edit is validated successfully at the end
// without being entered again.
TEST_F(ConfigWindowTest, ValidateRefusesWhileRunningAndWithoutTheLevel)
{
    CConfigWindowModel w(app.get(), &access);
    editTimer5(w, "4321");
    access.running = true;
    EXPECT_FALSE(w.validate());
    EXPECT_TRUE(access.asked.empty());  // nothing asked while the controller runs
    access.running = false;
    access.questions.clear();
    // One negative answer refuses question 2366, and validation has to stop there although the
    // confirmation would be accepted.
    access.answers = {false};
    access.replies = {Answer::Ok};
    EXPECT_FALSE(w.validate());
    EXPECT_EQ(access.questions, std::vector<long>{2366});
    EXPECT_TRUE(transactionOpen());
    EXPECT_EQ(read("%TM5.SP"), 4321u);  // still pending, nothing dropped
    access.replies = {Answer::Ok};
    EXPECT_TRUE(w.validate());
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%TM5.SP"), 4321u);
}

TEST_F(ConfigWindowTest, AFailedCompletionIsShownThenAsksWhetherToCloseAnyway)
{
    // Through Validate and OK, or through closing and Yes.
    for (bool byValidate : {true, false})
        for (Answer anyway : {Answer::Cancel, Answer::Ok}) {
            // All four combinations get a new window. That works because each pass ends with no
            // open transaction and the old preset restored.
            CConfigWindowModel w(app.get(), &access);
            editTimer5(w, "4321");
            // Set after the edit and cleared right after the closing call, so only the completion
            // fails and the later cancel uses the real detach.
            failCompletion = true;
            boxes.clear();
            access.asked.clear();
            // The replies are used in order: the first confirms the validation or the closing, the
            // second answers question 3333 on closing after the failure.
            access.replies = {byValidate ? Answer::Ok : Answer::Yes, anyway};
            const bool closed = byValidate ? w.validate() : w.close();
            failCompletion = false;
            ASSERT_FALSE(boxes.asked().empty());
            EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{3020});
            EXPECT_EQ(access.asked, (std::vector<long>{byValidate ? 2414L : 2410L, 3333L}));
            EXPECT_EQ(closed, anyway == Answer::Ok);
            if (!closed) {
                EXPECT_TRUE(w.isOpen());
                EXPECT_TRUE(w.changed());
                EXPECT_TRUE(transactionOpen());
                // After a refusal to close, the edit is still pending, so cancelling needs a
                // confirmation, answered here with Ok.
                access.replies = {Answer::Ok};
                EXPECT_TRUE(w.cancel());
            }
            EXPECT_FALSE(transactionOpen());
            // Closing anyway does not save the edit: after a failed completion the old preset is
            // back with either answer.
            EXPECT_EQ(read("%TM5.SP"), before);
        }
}

// The inner scope destroys the window with an edit pending and no closing call, so its destructor
// alone has to cancel the transaction.
TEST_F(ConfigWindowTest, NoTransactionOutlivesTheWindow)
{
    {
        CConfigWindowModel w(app.get(), &access);
        editTimer5(w, "4321");
    }
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%TM5.SP"), before);
}

TEST_F(ConfigWindowTest, EditOpensTheDialogOfTheListKindOnShow)
{
    CConfigWindowModel w(app.get(), &access);
    EXPECT_FALSE(w.dialogForEdit());  // before any object command
    const struct {
        CConfigViewModel::Kind kind;
        const char* name;  // of the instance the dialog opens on
    } cases[] = {
        {CConfigViewModel::Timers, "%TM0"}, {CConfigViewModel::Counters, "%C0"}, {CConfigViewModel::Registers, "%R0"}};
    for (const auto& c : cases) {
        // Showing a kind selects its first instance, which is why the expected names all end in 0.
        w.view().show(c.kind);
        std::unique_ptr<CConfigDialogFrame> d = w.dialogForEdit();
        ASSERT_TRUE(d) << c.name;
        EXPECT_STREQ(d->objectName().charText(), c.name);
        EXPECT_TRUE(d->inWindow);
        EXPECT_TRUE(d->navigation);
    }
    // Drums is not a list kind and has no selected instance, so there is nothing to open a dialog
    // on.
    w.view().show(CConfigViewModel::Drums);
    EXPECT_FALSE(w.dialogForEdit());
}

}  // namespace
