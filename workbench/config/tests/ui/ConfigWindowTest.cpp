// The configuration window offscreen in the started package: the timers table and its row
// selection, the header pane, editing a row through its dialog, and Validate, Cancel and
// closing with their questions, the transaction never left open.
#include "workbench/config/tests/ui/ConfigUiFixture.h"

#include <QTest>

#include "platform/ui/CDC.h"
#include "platform/ui/tests/UserInput.h"
#include "workbench/config/CConfigText.h"
#include "workbench/config/CConfigWindow.h"
#include "workbench/config/CCounterDlg.h"
#include "workbench/config/CTimerDlg.h"
#include "workbench/shell/CMz462Text.h"
#include "workbench/shell/ShellIds.h"

namespace {

// Drives the configuration window through its commands, keys, mouse messages and close box, and
// checks the table, the questions asked and the values left behind. Opening the window starts a
// transaction, dialogs opened from it write into that transaction, and the way the window closes
// decides whether the changes are completed or dropped. A test therefore reads a value both while
// the window is open and after it has gone. Answers and dialog callbacks are queued before the
// action that needs them, because boxes and dialogs run inside that action.
class ConfigWindowUiTest : public ConfigUiTest {
protected:
    void TearDown() override
    {
        // A window a failed test left open goes without its questions.
        if (CConfig_Frm* f = frame()) f->DestroyWindow();
        // Pending events run while the package still exists. The base TearDown then cancels a
        // transaction left open and stops the package.
        ui::test::processEvents();
        ConfigUiTest::TearDown();
    }
    // Null once the window has closed, which the tests use as their check for that. Fetch it again
    // after a close instead of keeping the pointer.
    CConfig_Frm* frame() const { return dynamic_cast<CConfig_Frm*>(package.frame->configFrame); }
    CConfig_View* view() const { return frame() ? frame()->configView() : nullptr; }
    // The window opened by its command, showing the kind of command.
    CConfig_View* open(UINT command = ID_CONFIG_TIMERS)
    {
        // A refused command gives null instead of a failure here, so callers must check the result
        // before using it.
        if (!package.frame->runCommand(ID_CONFIG_EDITOR)) return nullptr;
        ui::test::processEvents();
        if (!view()) return nullptr;
        // Command 0 skips this step and leaves the window open with no kind of table chosen.
        if (command && !package.frame->runCommand(command)) return nullptr;
        ui::test::processEvents();
        return view();
    }
    std::string header() const { return frame()->headerPane()->GetWindowText(); }
    // The y of row i's middle, in the view's client coordinates.
    int rowY(int row) const { return row * view()->cell().cy + view()->cell().cy / 2; }
    static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }
    void doubleClick(int row)
    {
        // A press followed by a double-click message, as Windows delivers them: the second press
        // arrives as WM_LBUTTONDBLCLK. The x of 5 only has to fall within the row.
        view()->SendMessage(WM_LBUTTONDOWN, 0, at(5, rowY(row)));
        view()->SendMessage(WM_LBUTTONDBLCLK, 0, at(5, rowY(row)));
    }
    // The row drawn inverted, -1 for none; every other row must be drawn on white.
    int invertedRow() const
    {
        // The view paints into a recorder instead of a screen, so the bar is found from the
        // drawing calls and not from the model's idea of the current row.
        CRecordingDC dc;
        view()->OnDraw(&dc);
        int row = -1;
        int background = int(RGB(255, 255, 255));
        std::string onOther;  // the first row drawn on another background
        // The background is running state: a fill or a SetBkColor holds for the text calls after
        // it, so the calls have to be walked in order.
        for (const auto& call : dc.calls()) {
            if (call.op == "FillSolidRect") {
                background = call.args[4];
                // Adding 1 allows for a fill that starts one pixel above its row. With cells 16
                // high, row 5 starts at 80, and both 79 and 80 give 5. A fill at -1 gives row 0.
                if (background == int(RGB(0, 0, 0))) row = (call.args[1] + 1) / view()->cell().cy;
            } else if (call.op == "SetBkColor") {
                background = call.args[0];
            } else if (call.op == "TextOut" && call.args[1] / view()->cell().cy != row &&
                       background != int(RGB(255, 255, 255)) && onOther.empty()) {
                // Text on the inverted row is exempt from this check. Only the first offender is
                // kept, and its text then shows up in the failure below.
                onOther = call.text;
            }
        }
        EXPECT_EQ(onOther, "");
        return row;
    }
};

TEST_F(ConfigWindowUiTest, TimersTableWithItsTitleAndTheBarMovedByTheKeys)
{
    EXPECT_TRUE(package.frame->commandState(ID_CONFIG_EDITOR).enabled);
    CConfig_View* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(package.frame->configEditorOpen);
    // The command that opens the window is disabled while the window is open, so a second one
    // can't be started this way.
    EXPECT_FALSE(package.frame->commandState(ID_CONFIG_EDITOR).enabled);
    EXPECT_EQ(v->GetDocument()->GetTitle(), vqStatus(3346).error(0).charText());
    EXPECT_TRUE(transactionOpen());

    ASSERT_EQ(v->model()->view().lines().size(), 32u);
    EXPECT_NE(v->model()->view().lines()[5].find("%TM5"), std::string::npos);
    EXPECT_EQ(header(), CConfigText::messageText(3600).charText());
    EXPECT_EQ(invertedRow(), 0);

    v->SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(v->model()->view().currentInstance(), 1);
    EXPECT_EQ(invertedRow(), 1);
    v->SendMessage(WM_KEYDOWN, VK_UP);
    // The second step up has nowhere to go: from row 1 the first reaches row 0 and this one must
    // stay there.
    v->SendMessage(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(v->model()->view().currentInstance(), 0);
    EXPECT_EQ(invertedRow(), 0);
    screenshot(frame(), "config-window.png");
    // A click below the last row draws no bar and keeps the instance.
    v->SendMessage(WM_LBUTTONDOWN, 0, at(5, rowY(40)));
    EXPECT_EQ(v->model()->view().currentInstance(), 0);
    EXPECT_EQ(invertedRow(), -1);
    // The instance is still 0, but without a bar there is no row to edit. Code that tests only
    // currentInstance() would miss this state.
    EXPECT_FALSE(v->model()->view().canEdit());

    // The other list kinds have their own titles and rows.
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_TIMERS + 1));
    EXPECT_EQ(v->kind(), CConfigViewModel::Counters);
    EXPECT_EQ(v->model()->view().lines().size(), 16u);
    EXPECT_EQ(header(), CConfigText::messageText(3601).charText());
}

TEST_F(ConfigWindowUiTest, HeaderPaneFollowsTheHorizontalScroll)
{
    CConfig_View* v = open();
    ASSERT_NE(v, nullptr);
    // Narrow enough for the table to scroll sideways.
    frame()->widget()->resize(200, 300);
    ui::test::processEvents();
    v->SendMessage(WM_SIZE);
    const std::string title = CConfigText::messageText(3600).charText();
    for (int i = 0; i < 3; ++i) v->SendMessage(WM_KEYDOWN, VK_RIGHT);
    // Each press of the right arrow scrolls by one cell width, so three presses move the table by
    // three characters.
    ASSERT_EQ(v->GetScrollPosition().x, 3 * v->cell().cx);
    // The pane doesn't scroll by pixels. Its text loses one leading character for each cell
    // scrolled, which keeps the titles above their columns.
    EXPECT_EQ(header(), title.substr(3));
    v->SendMessage(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(header(), title);
}

// Opening the window has already started a transaction, so even a Validate with nothing to commit
// must end it.
TEST_F(ConfigWindowUiTest, ValidateWithoutAChangeClosesSilently)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_VALIDATE));
    ui::test::processEvents();
    EXPECT_EQ(package.frame->configFrame, nullptr);
    EXPECT_FALSE(package.frame->configEditorOpen);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConfigWindowUiTest, EditOnTimerFiveNextCancelKeepsTheChangeThatValidateCommits)
{
    set("%TM5.SP", 10);
    // Clears the modified flag after set(), so the two checks further down see only what the
    // dialog and Validate do to it.
    application()->Modified(0);
    CConfig_View* v = open();
    ASSERT_NE(v, nullptr);
    dialogs.queue([this](CDialog& d) {
        EXPECT_EQ(textOf(d, IDC_TIMER_INSTANCE), "5");
        EXPECT_TRUE(d.GetDlgItem(IDC_TIMER_NEXT)->IsWindowVisible());
        retype(d, IDC_TIMER_PRESET, "4321");
        screenshot(&d, "config-timers.png");
        d.button(IDC_TIMER_NEXT)->click();
        // Moving to timer 6 has stored timer 5 in the window's transaction. The Cancel after it
        // must not take that back.
        EXPECT_EQ(textOf(d, IDC_TIMER_INSTANCE), "6");
        d.button(IDCANCEL)->click();
    });
    doubleClick(5);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_TRUE(v->model()->changed());
    EXPECT_NE(v->model()->view().lines()[5].find("4321"), std::string::npos) << v->model()->view().lines()[5];
    // The table already shows 4321, but the application does not count as modified until Validate
    // completes the transaction.
    EXPECT_EQ(application()->Modified(), 0);

    boxes.queueAnswer(IDOK);  // 2414: accept the changes and leave
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_VALIDATE));
    ui::test::processEvents();
    EXPECT_EQ(shownIds(), std::vector<long>{2414});
    EXPECT_EQ(package.frame->configFrame, nullptr);
    // Read after the window and its transaction have gone, so this is the committed value.
    EXPECT_EQ(read("%TM5.SP"), 4321u);
    EXPECT_NE(application()->Modified(), 0);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConfigWindowUiTest, ClosingAfterAChangeAsksAndKeepsOrDropsIt)
{
    set("%C2.SP", 8);
    CConfig_View* v = open(ID_CONFIG_TIMERS + 1);
    ASSERT_NE(v, nullptr);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_COUNTER_PRESET, "99");
        d.button(IDOK)->click();
    });
    doubleClick(2);
    ASSERT_EQ(dialogs.runs().size(), 1u);

    // The box is answered while SendMessage is still running, so the answer must be in the queue
    // before the close message goes out.
    boxes.queueAnswer(IDCANCEL);  // 2410: back to the window
    frame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(shownIds(), std::vector<long>{2410});
    EXPECT_EQ(boxes.asked()[0].type & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
    // The object list gives the pending 99 while the transaction is open. The committed 8 comes
    // back only when the transaction is cancelled below.
    EXPECT_EQ(read("%C2.SP"), 99u);
    EXPECT_TRUE(transactionOpen());

    boxes.queueAnswer(IDNO);  // 2410: drop the change
    frame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(read("%C2.SP"), 8u);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConfigWindowUiTest, KeepingTheWindowKeepsTheApplicationAndDestroyingItLeavesNoTransaction)
{
    set("%TM4.SP", 6);
    ASSERT_NE(open(), nullptr);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_TIMER_PRESET, "60");
        d.button(IDOK)->click();
    });
    // Rows count from 0, so four steps down select %TM4.
    for (int i = 0; i < 4; ++i) view()->SendMessage(WM_KEYDOWN, VK_DOWN);
    view()->SendMessage(WM_KEYDOWN, VK_RETURN);
    ASSERT_EQ(dialogs.runs().size(), 1u);

    boxes.queueAnswer(IDCANCEL);  // 2410 while the application closes
    package.session->pendingAction = 3;
    package.session->closeApplication();
    ui::test::processEvents();
    EXPECT_EQ(shownIds(), std::vector<long>{2410});
    // The Cancel answer stops the application from closing too, not just the window: the session
    // still counts it as open.
    EXPECT_EQ(package.session->openCount, 1);
    ASSERT_NE(frame(), nullptr);

    // Gone without its close message, as when every document closes at once.
    frame()->DestroyWindow();
    ui::test::processEvents();
    EXPECT_EQ(package.frame->configFrame, nullptr);
    EXPECT_FALSE(package.frame->configEditorOpen);
    EXPECT_FALSE(transactionOpen());
    // The 60 stored by the dialog was never completed, so destroying the window brings back the 6
    // set at the start.
    EXPECT_EQ(read("%TM4.SP"), 6u);
}

TEST_F(ConfigWindowUiTest, CancelAsksOnlyAfterAChange)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_CANCEL));
    ui::test::processEvents();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(boxes.asked().empty());

    set("%TM1.SP", 3);
    ASSERT_NE(open(), nullptr);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_TIMER_PRESET, "30");
        d.button(IDOK)->click();
    });
    view()->SendMessage(WM_KEYDOWN, VK_DOWN);
    view()->SendMessage(WM_KEYDOWN, VK_RETURN);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    // The first answer returns to the window with its change intact, which is why the second
    // Cancel command has to ask again.
    boxes.queueAnswer(IDCANCEL);  // 2411: keep the window
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_CANCEL));
    EXPECT_NE(frame(), nullptr);
    boxes.queueAnswer(IDOK);  // 2411: drop everything
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_CANCEL));
    ui::test::processEvents();
    EXPECT_EQ(frame(), nullptr);
    // The boxes were not cleared between the two attempts, so one 2411 from each is expected.
    EXPECT_EQ(shownIds(), (std::vector<long>{2411, 2411}));
    EXPECT_EQ(read("%TM1.SP"), 3u);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConfigWindowUiTest, EditOpensNothingBeforeAKindOrOnARowlessTable)
{
    CConfig_View* v = open(0);
    ASSERT_NE(v, nullptr);
    // The command itself counts as handled even though no dialog opens, so its result alone does
    // not show that anything was edited.
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_EDIT));
    EXPECT_TRUE(dialogs.runs().empty());
    // A kind without a table of its own here: no row to double-click or press Enter on.
    ASSERT_TRUE(package.frame->runCommand(32783));
    doubleClick(0);
    v->SendMessage(WM_KEYDOWN, VK_RETURN);
    EXPECT_TRUE(dialogs.runs().empty());
}

TEST_F(ConfigWindowUiTest, ProtectedApplicationAsksTheLevelAndARefusalDropsOnlyThatDialogsChange)
{
    set("%TM3.SP", 1);
    set("%TM5.SP", 2);
    CConfig_View* v = open();
    ASSERT_NE(v, nullptr);
    // Without a password nothing is asked.
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_TIMER_PRESET, "33");
        d.button(IDOK)->click();
    });
    // This change is stored before the password exists. It stays pending in the window's
    // transaction while the next dialog is refused.
    doubleClick(3);
    EXPECT_TRUE(boxes.asked().empty());

    // The password goes into the emulated controller's image while the window is already open, so
    // the level has to be checked at each store and not just at opening.
    setImagePassword("ABC");
    boxes.queueAnswer(IDCANCEL);  // 2366: stay at operator level
    dialogs.queue([this](CDialog& d) {
        retype(d, IDC_TIMER_PRESET, "55");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        // After the refusal the dialog stays open and its field shows the stored 2 again, not the
        // typed 55.
        EXPECT_EQ(textOf(d, IDC_TIMER_PRESET), "2");
        d.button(IDCANCEL)->click();
    });
    doubleClick(5);
    EXPECT_EQ(shownIds(), (std::vector<long>{2366, 2367}));
    EXPECT_EQ(read("%TM5.SP"), 2u);
    // Timer 3 keeps its pending 33. Undoing the refused store by cancelling the whole transaction
    // would lose it.
    EXPECT_EQ(read("%TM3.SP"), 33u);
    EXPECT_TRUE(v->model()->changed());

    // Validate asks the level again before completing.
    boxes.clear();
    boxes.queueAnswer(IDOK);      // 2414
    boxes.queueAnswer(IDCANCEL);  // 2366
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_VALIDATE));
    EXPECT_NE(frame(), nullptr);
    // The order matters: first whether to accept the changes, then the level, then the refusal.
    // The window and its transaction survive, so the changes can still be validated later.
    EXPECT_EQ(shownIds(), (std::vector<long>{2414, 2366, 2367}));
    EXPECT_TRUE(transactionOpen());
}

TEST_F(ConfigWindowUiTest, MainFrameCommandOpensTheDialogStandaloneWhileTheWindowIsClosed)
{
    EXPECT_TRUE(package.frame->commandState(ID_CONFIG_TIMERS).enabled);
    // A kind whose dialog is not registered here stays unavailable.
    if (!hasConfigDialog(CConfigViewModel::AppName)) {
        EXPECT_FALSE(package.frame->commandState(32783).enabled);
    }
    dialogs.queue([](CDialog& d) {
        // Opened on its own, the dialog edits a single instance, so there is no Next button to
        // step with.
        EXPECT_FALSE(d.GetDlgItem(IDC_COUNTER_NEXT)->IsWindowVisible());
        retype(d, IDC_COUNTER_PRESET, "7");
        d.button(IDOK)->click();
    });
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_TIMERS + 1));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_CONFIG_COUNTER);
    // The command names no instance, so counter 0 is edited. With no window open, OK completes the
    // change itself and leaves no transaction.
    EXPECT_EQ(read("%C0.SP"), 7u);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConfigWindowUiTest, MainFrameCommandWhileTheWindowIsOpenWritesIntoItsTransaction)
{
    set("%C1.SP", 4);
    CConfig_View* v = open();
    ASSERT_NE(v, nullptr);
    dialogs.queue([](CDialog& d) {
        EXPECT_TRUE(d.GetDlgItem(IDC_COUNTER_NEXT)->IsWindowVisible());
        // The dialog starts at counter 0, and one Next brings it to %C1.
        d.button(IDC_COUNTER_NEXT)->click();
        retype(d, IDC_COUNTER_PRESET, "40");
        d.button(IDOK)->click();
    });
    // The main frame's own handler, as when another window is active.
    ASSERT_TRUE(package.frame->CCmdTarget::OnCmdMsg(ID_CONFIG_TIMERS + 1, BN_CLICKED, nullptr));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_TRUE(v->model()->changed());
    // The table still shows timers although a counter was changed. Run through the window, the
    // same command would have switched the table to counters.
    EXPECT_EQ(v->kind(), CConfigViewModel::Timers);
    EXPECT_EQ(read("%C1.SP"), 40u);
    EXPECT_TRUE(transactionOpen());
    // Closing asks about it.
    boxes.queueAnswer(IDNO);
    frame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    // The question depends on the transaction as a whole, so a change to a kind the window isn't
    // showing is asked about as well.
    EXPECT_EQ(shownIds(), std::vector<long>{2410});
    EXPECT_EQ(read("%C1.SP"), 4u);
}

TEST_F(ConfigWindowUiTest, AfterAChangeThePalettesOkAndAnnAndTheCloseBoxCloseTheWindowOnTheAnswer)
{
    // The way out, the answer to its question, and whether the change is kept.
    const struct {
        UINT button;  // 0: the caption's close box
        int answer;
        long question;
        bool kept;
    } ways[] = {
        {ID_CONFIG_VALIDATE, IDOK, 2414, true},
        {ID_CONFIG_CANCEL, IDOK, 2411, false},
        {0, IDYES, 2410, true},
        {0, IDNO, 2410, false},
    };
    // Follows the value the application should hold. The first way types 11 and keeps it, the
    // second types 12 and drops it, the third types 12 and keeps it, and the fourth types 13 and
    // drops it, which leaves 12. Typing preset + 1 makes sure there is a change to ask about each
    // time.
    unsigned preset = 10;
    set("%TM5.SP", preset);
    for (const auto& way : ways) {
        const std::string what = std::to_string(way.button) + " " + std::to_string(way.answer);
        CConfig_View* v = open();
        ASSERT_NE(v, nullptr) << what;
        v->SetFocus();
        // Row 5 by the keys, its dialog by Enter, a new preset and the dialog's own OK button.
        const std::string typed = std::to_string(preset + 1);
        // The hook's list of runs grows over the whole loop, so each pass compares with the count
        // it started from.
        const size_t runs = dialogs.runs().size();
        dialogs.queue([&typed](CDialog& d) {
            retype(d, IDC_TIMER_PRESET, typed);
            EXPECT_TRUE(ui::test::clickButton(d.button(IDOK)));
        });
        // The window is opened anew on each pass with its bar on row 0, so five presses reach %TM5
        // every time.
        for (int i = 0; i < 5; ++i) QTest::keyClick(v->widget(), Qt::Key_Down);
        QTest::keyClick(v->widget(), Qt::Key_Return);
        ASSERT_EQ(dialogs.runs().size(), runs + 1) << what;
        EXPECT_EQ(dialogs.runs().back().result, IDOK) << what;
        ASSERT_TRUE(v->model()->changed()) << what;

        boxes.clear();
        boxes.queueAnswer(way.answer);
        // The else below pairs with this if although there are no braces: the assertion macro is
        // built so that it doesn't capture a following else.
        if (way.button) ASSERT_TRUE(ui::test::clickBarButton(frame()->palette(), way.button)) << what;
        else ASSERT_TRUE(ui::test::clickCaptionBox(frame(), QStyle::SC_TitleBarCloseButton)) << what;
        ui::test::processEvents();
        EXPECT_EQ(shownIds(), std::vector<long>{way.question}) << what;
        EXPECT_EQ(frame(), nullptr) << what;
        EXPECT_FALSE(package.frame->configEditorOpen) << what;
        // Checks the main frame's children as well, since a cleared configFrame pointer alone
        // would not show that the window has gone.
        EXPECT_TRUE(package.frame->children().empty()) << what;
        EXPECT_FALSE(transactionOpen()) << what;
        if (way.kept) ++preset;
        EXPECT_EQ(read("%TM5.SP"), preset) << what;
    }
}

}  // namespace
