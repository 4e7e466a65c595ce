// The timers dialog offscreen: its controls by id, standalone with a transaction of its own and
// inside the configuration window's, and the dialog registry that opens it.
#include "workbench/config/tests/ui/ConfigUiFixture.h"

#include "workbench/config/CConfigWindowModel.h"
#include "workbench/config/CTimerDlg.h"

namespace {

// Each test queues a lambda that plays the user while the modal dialog runs, then calls
// openConfigDialog and checks the outcome through read, the result struct and the transaction
// state. Message boxes raised in between are collected in boxes and compared by id through
// shownIds.
class TimerDialogTest : public ConfigUiTest {};

// Follows one edit from the controls to the stored attributes: preset 250 arrives in SP, the TOF
// button stores 1 in TYP and the 1 s button stores 2 in TB. No transaction may remain open after
// OK, because the standalone dialog opened its own.
TEST_F(TimerDialogTest, StandaloneShowsNoNavigationAndCommitsItsOwnTransactionOnOk)
{
    CConfigDialogResult result;
    dialogs.queue([this](CDialog& d) {
        EXPECT_FALSE(d.GetDlgItem(IDC_TIMER_PREVIOUS)->IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(IDC_TIMER_NEXT)->IsWindowEnabled());
        EXPECT_EQ(textOf(d, IDC_TIMER_INSTANCE), "0");
        EXPECT_TRUE(d.GetDlgItem(IDC_TIMER_1MS)->IsWindowEnabled());
        retype(d, IDC_TIMER_PRESET, "250");
        d.button(IDC_TIMER_TOF)->click();
        d.button(IDC_TIMER_1S)->click();
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_TRUE(openConfigDialog(request(CConfigViewModel::Timers, 0, &result)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_CONFIG_TIMER);
    EXPECT_TRUE(result.closedWithOk);
    EXPECT_EQ(read("%TM0.SP"), 250u);
    EXPECT_EQ(read("%TM0.TYP"), 1u);
    EXPECT_EQ(read("%TM0.TB"), 2u);
    EXPECT_FALSE(transactionOpen());
}

// Stores time base 4 on timer 5, where the 1 ms button is disabled yet must still be checked, so
// the stored setting stays visible. Going to instance 1 enables the button, and there it is
// unchecked. Cancelling must leave the window model unchanged.
TEST_F(TimerDialogTest, OneMillisecondOnlyForTheFirstTwoTimersAndTheStoredBaseStillChecked)
{
    set("%TM5.TB", 4);
    CConfigWindowModel window(application(), access.get());
    CConfigDialogRequest r = request(CConfigViewModel::Timers, 5);
    r.inWindow = true;
    r.window = &window;
    dialogs.queue([this](CDialog& d) {
        EXPECT_TRUE(d.GetDlgItem(IDC_TIMER_PREVIOUS)->IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(IDC_TIMER_1MS)->IsWindowEnabled());
        EXPECT_TRUE(checked(d, IDC_TIMER_1MS));
        retype(d, IDC_TIMER_INSTANCE, "1");
        EXPECT_TRUE(d.GetDlgItem(IDC_TIMER_1MS)->IsWindowEnabled());
        EXPECT_FALSE(checked(d, IDC_TIMER_1MS));
        d.button(IDCANCEL)->click();
    });
    EXPECT_FALSE(openConfigDialog(r));
    EXPECT_FALSE(window.changed());
}

TEST_F(TimerDialogTest, RefusedPresetsAndEmptyFieldsAreShownAndPutBack)
{
    set("%TM2.SP", 77);
    dialogs.queue([this](CDialog& d) {
        retype(d, IDC_TIMER_INSTANCE, "2");
        EXPECT_EQ(textOf(d, IDC_TIMER_PRESET), "77");
        // The fifth digit makes 10000: refused and the field shows the last valid preset.
        retype(d, IDC_TIMER_PRESET, "10000");
        EXPECT_EQ(textOf(d, IDC_TIMER_PRESET), "1000");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        // Emptied so that the next shownIds holds just the message of the following step.
        boxes.clear();
        // The 3 is accepted as it is typed. The 2 would make 32, which is refused, so the field
        // falls back to 3.
        retype(d, IDC_TIMER_INSTANCE, "32");
        EXPECT_EQ(textOf(d, IDC_TIMER_INSTANCE), "3");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        boxes.clear();
        // OK with an emptied preset: refused, the preset becomes 0 and the dialog stays.
        d.edit(IDC_TIMER_PRESET)->SetWindowText("");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_EQ(textOf(d, IDC_TIMER_PRESET), "0");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        d.button(IDCANCEL)->click();
    });
    EXPECT_FALSE(openConfigDialog(request(CConfigViewModel::Timers, 0)));
    // 1000 was typed for this timer before moving on, so finding 77 again shows that Cancel
    // dropped the whole standalone transaction.
    EXPECT_EQ(read("%TM2.SP"), 77u);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(TimerDialogTest, NextInTheWindowKeepsTheChangeAfterCancelAndMarksTheWindow)
{
    CConfigWindowModel window(application(), access.get());
    CConfigDialogRequest r = request(CConfigViewModel::Timers, 3);
    r.inWindow = true;
    r.window = &window;
    CConfigDialogResult result;
    r.result = &result;
    const unsigned typeBefore = read("%TM3.TYP");
    // 1 minus the stored flag gives the opposite setting, so the click below is a real change
    // whichever value the timer starts with.
    const unsigned adjust = 1 - read("%TM3.ADJ");
    dialogs.queue([this, adjust](CDialog& d) {
        d.button(adjust ? IDC_TIMER_ADJUST_YES : IDC_TIMER_ADJUST_NO)->click();
        // Next stores timer 3 and moves to 4. The Cancel that follows gives up timer 4 alone,
        // which is why openConfigDialog still returns true while closedWithOk is false.
        d.button(IDC_TIMER_NEXT)->click();
        EXPECT_EQ(textOf(d, IDC_TIMER_INSTANCE), "4");
        d.button(IDCANCEL)->click();
    });
    EXPECT_TRUE(openConfigDialog(r));
    EXPECT_FALSE(result.closedWithOk);
    EXPECT_EQ(result.instance, 4);
    EXPECT_TRUE(window.changed());
    // Pending in the window's transaction, every attribute of %TM3 written.
    EXPECT_EQ(read("%TM3.ADJ"), adjust);
    EXPECT_EQ(read("%TM3.TYP"), typeBefore);
    EXPECT_TRUE(transactionOpen());
}

TEST_F(TimerDialogTest, AKindWithoutADialogOpensNothing)
{
    EXPECT_FALSE(hasConfigDialog(CConfigViewModel::None));
    EXPECT_FALSE(openConfigDialog(request(CConfigViewModel::None, 0)));
    EXPECT_TRUE(dialogs.runs().empty());
}

}  // namespace
