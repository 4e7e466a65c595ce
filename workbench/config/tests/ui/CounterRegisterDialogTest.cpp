// The counters and LIFO/FIFO registers dialogs offscreen: wrapping navigation, a refused
// instance, the values stored standalone.
#include "workbench/config/tests/ui/ConfigUiFixture.h"

#include "workbench/config/CConfigWindowModel.h"
#include "workbench/config/CCounterDlg.h"

namespace {

class CounterRegisterDialogTest : public ConfigUiTest {
protected:
    // Adds the window to the fixture's request. Both fields are set together because the kind and
    // instance alone describe a standalone dialog.
    CConfigDialogRequest inWindow(CConfigWindowModel& window, CConfigViewModel::Kind kind, int instance)
    {
        CConfigDialogRequest r = request(kind, instance);
        r.inWindow = true;
        r.window = &window;
        return r;
    }
};

// The last instance is 15 for counters and 3 for registers. Counters start there, so Next gives 0
// and two Previous clicks give 15, then 14. Registers start at 0, so Next gives 1 and two Previous
// clicks give 0, then 3.
TEST_F(CounterRegisterDialogTest, NavigationWrapsAtBothEnds)
{
    CConfigWindowModel window(application(), access.get());
    struct Case {
        CConfigViewModel::Kind kind;
        int start;
        int instanceId, previousId, nextId;
        const char* afterNext;
        const char* afterPreviousTwice;
        const char* screenshot;
    };
    const Case cases[] = {
        {CConfigViewModel::Counters, 15, IDC_COUNTER_INSTANCE, IDC_COUNTER_PREVIOUS, IDC_COUNTER_NEXT, "0", "14",
         "config-counters.png"},
        {CConfigViewModel::Registers, 0, IDC_REGISTER_INSTANCE, IDC_REGISTER_PREVIOUS, IDC_REGISTER_NEXT, "1", "3",
         "config-registers.png"},
    };
    for (const Case& c : cases) {
        // Capturing c by reference works because the driver runs inside the openConfigDialog call
        // of the same iteration.
        dialogs.queue([&c](CDialog& d) {
            d.button(c.nextId)->click();
            EXPECT_EQ(textOf(d, c.instanceId), c.afterNext);
            d.button(c.previousId)->click();
            d.button(c.previousId)->click();
            EXPECT_EQ(textOf(d, c.instanceId), c.afterPreviousTwice);
            screenshot(&d, c.screenshot);
            d.button(IDOK)->click();
        });
        // The result tells whether something changed, not which button closed the dialog: moving
        // between instances and pressing OK gives false.
        EXPECT_FALSE(openConfigDialog(inWindow(window, c.kind, c.start))) << c.kind;
    }
    EXPECT_EQ(dialogs.runs().size(), 2u);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(CounterRegisterDialogTest, CounterSixteenIsRefusedAndThePresetStoredStandalone)
{
    set("%C4.SP", 12);
    CConfigDialogResult result;
    dialogs.queue([this](CDialog& d) {
        retype(d, IDC_COUNTER_INSTANCE, "4");
        EXPECT_EQ(textOf(d, IDC_COUNTER_PRESET), "12");
        // The text arrives one character at a time: the 1 is accepted, the 6 is refused with
        // message 1750, and counter 1 is left showing.
        retype(d, IDC_COUNTER_INSTANCE, "16");
        EXPECT_EQ(textOf(d, IDC_COUNTER_INSTANCE), "1");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        // Counter 4 has to be selected again, because the refusal left the dialog on counter 1 and
        // the preset would be stored there.
        retype(d, IDC_COUNTER_INSTANCE, "4");
        retype(d, IDC_COUNTER_PRESET, "9999");
        d.button(IDOK)->click();
    });
    EXPECT_TRUE(openConfigDialog(request(CConfigViewModel::Counters, 0, &result)));
    EXPECT_TRUE(result.closedWithOk);
    EXPECT_EQ(result.instance, 4);
    EXPECT_EQ(read("%C4.SP"), 9999u);
    // Without a window the dialog completes its own transaction, so none may be left open.
    EXPECT_FALSE(transactionOpen());
}

// A stored type of 1 is shown as LIFO and 0 as FIFO, so choosing FIFO must turn the 1 into 0.
TEST_F(CounterRegisterDialogTest, RegisterTypeShownAndChangedStandalone)
{
    set("%R2.TYP", 1);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_REGISTER_INSTANCE, "2");
        EXPECT_TRUE(checked(d, IDC_REGISTER_LIFO));
        EXPECT_FALSE(checked(d, IDC_REGISTER_FIFO));
        d.button(IDC_REGISTER_FIFO)->click();
        d.button(IDOK)->click();
    });
    EXPECT_TRUE(openConfigDialog(request(CConfigViewModel::Registers, 0)));
    EXPECT_EQ(read("%R2.TYP"), 0u);
}

}  // namespace
