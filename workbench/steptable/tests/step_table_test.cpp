// The Grafcet step table: its buttons, their figures, selection and choice offline, and the
// active steps read from the simulated controller through the real road.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/program/tests/application_fixture.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/PlcRoadSuite.h"
#include "tests/support/SimController.h"
#include "workbench/steptable/CGrafcetStepTableDlg.h"

namespace {

using Step = CGrafcetStepTableDlg::StepLine;

// The figures one button draws.
std::vector<CRecordingDC::Call> drawn(CGrafcetStepTableDlg& d, int index)
{
    // The recording context stands in for a screen, so the drawing can be checked as a list of
    // calls instead of pixels. The 40 by 40 rectangle leaves room for the insets of 6 and 7.
    CRecordingDC dc;
    DRAWITEMSTRUCT di;
    di.CtlID = CGrafcetStepTableDlg::idOfIndex(index);
    di.pDC = &dc;
    di.rcItem = CRect(0, 0, 40, 40);
    d.OnDrawItem(int(di.CtlID), &di);
    return dc.calls();
}

int count(const std::vector<CRecordingDC::Call>& calls, const std::string& op)
{
    // Counts the calls of one kind, such as "Rectangle"; their order and arguments are not looked
    // at.
    int n = 0;
    for (const auto& c : calls)
        if (c.op == op) ++n;
    return n;
}

// Runs the dialog on step lines given by the test. A driver queued in dialogs works on the open
// dialog while DoModal is still running.
class StepTableTest : public ApplicationFixture {
protected:
    int run(CGrafcetStepTableDlg& d, std::vector<Step> steps, int used)
    {
        // Fills the same fields that open would, but bypasses open and readStepLines, so the steps
        // need not match the program text that was loaded.
        d.program = app->GetLA();
        d.stepLines = std::move(steps);
        d.usedStepCount = used;
        return d.DoModal();
    }
    ui::test::ModalDialogHook dialogs;
};

TEST_F(StepTableTest, UsedStepsBecomeButtonsInOneRowWithTheInitialStepFramedTwice)
{
    load(*app, {"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2"});
    // Queued before the dialog is run, because DoModal returns only once the dialog has ended.
    dialogs.queue([](CDialog& dlg) {
        auto& d = static_cast<CGrafcetStepTableDlg&>(dlg);
        EXPECT_EQ(d.shownCount(), 3);
        EXPECT_EQ(d.rows(), 1);
        EXPECT_FALSE(d.animating());
        EXPECT_EQ(d.GetWindowText(), vqStatus(5416).error(0).charText());
        // Buttons follow step numbers in ascending order, without room for the missing ones: step
        // 12 is on button 2.
        const int steps[3] = {0, 5, 12};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d.button(k).step, steps[k]);
            EXPECT_TRUE(d.GetDlgItem(int(CGrafcetStepTableDlg::idOfIndex(k)))->IsWindowEnabled());
        }
        EXPECT_EQ(d.button(1).line, 3) << "the first of two lines of step 5";
        EXPECT_FALSE(d.GetDlgItem(int(CGrafcetStepTableDlg::idOfIndex(3)))->IsWindowEnabled());
        // The selected initial step: red frame and text, an inner frame, its number.
        const auto first = drawn(d, 0);
        // One rectangle for the outer frame and one for the initial step.
        EXPECT_EQ(count(first, "Rectangle"), 2);
        EXPECT_EQ(count(first, "SelectPen"), 2) << "the red pen and back";
        ASSERT_EQ(count(first, "DrawText"), 1);
        const auto second = drawn(d, 1);
        EXPECT_EQ(count(second, "Rectangle"), 1);
        EXPECT_EQ(count(second, "FillRect"), 0) << "not active";
        for (const auto& c : second) {
            if (c.op == "DrawText") {
                EXPECT_EQ(c.text, "5");
            }
        }
        EXPECT_TRUE(drawn(d, 3).empty()) << "a button without a step draws nothing";
        // Ends the dialog, so that DoModal in run can return.
        dlg.SendMessage(WM_CLOSE, 0, 0);
    });
    CGrafcetStepTableDlg d;
    run(d, {{1, 0, true}, {3, 5, false}, {5, 12, false}, {6, 5, false}}, 3);
}

TEST_F(StepTableTest, SixtyThreeStepsShowTheFirstSixtyTwo)
{
    std::vector<Step> steps;
    // Step s stands on line s + 1, and step 0 is the initial one. Steps 0 to 62 are 63 in all, one
    // more than there are buttons.
    for (int s = 0; s <= 62; ++s) steps.push_back({s + 1, s, s == 0});
    dialogs.queue([](CDialog& dlg) {
        auto& d = static_cast<CGrafcetStepTableDlg&>(dlg);
        EXPECT_EQ(d.shownCount(), 62);
        EXPECT_EQ(d.rows(), 7);
        // With no gap in the numbers, button index and step number agree here; step 62 is the one
        // left out.
        EXPECT_EQ(d.button(61).step, 61);
        dlg.SendMessage(WM_CLOSE, 0, 0);
    });
    CGrafcetStepTableDlg d;
    run(d, steps, 63);
}

TEST_F(StepTableTest, KeysWrapAroundAndEnterOrADoubleClickChooses)
{
    const std::vector<Step> steps = {{2, 0, true}, {7, 5, false}, {9, 12, false}};
    dialogs.queue([](CDialog& dlg) {
        auto& d = static_cast<CGrafcetStepTableDlg&>(dlg);
        EXPECT_EQ(d.selection(), 0);
        // SendMessage hands the key straight to the dialog's window, so this part covers OnKeyDown
        // and not the routing of keys from a focused button.
        d.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
        EXPECT_EQ(d.selection(), 2);
        d.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(d.selection(), 0);
        d.SendMessage(WM_KEYDOWN, VK_END, 0);
        EXPECT_EQ(d.selection(), 2);
        EXPECT_TRUE(d.button(2).selected);
        EXPECT_FALSE(d.button(0).selected);
        d.SendMessage(WM_KEYDOWN, VK_HOME, 0);
        d.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
        d.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    CGrafcetStepTableDlg byKey;
    EXPECT_EQ(run(byKey, steps, 3), IDOK);
    EXPECT_EQ(byKey.chosenLine, 7);

    dialogs.queue([](CDialog& dlg) {
        // A single click only moves the selection; the dialog stays open for the double-click
        // below.
        dlg.button(int(CGrafcetStepTableDlg::idOfIndex(2)))->click();
        EXPECT_EQ(static_cast<CGrafcetStepTableDlg&>(dlg).selection(), 2);
        // A real double-click on the button.
        auto* b = dlg.button(int(CGrafcetStepTableDlg::idOfIndex(2)))->button();
        QTest::mouseDClick(static_cast<QWidget*>(b), Qt::LeftButton);
    });
    CGrafcetStepTableDlg byMouse;
    EXPECT_EQ(run(byMouse, steps, 3), IDOK);
    EXPECT_EQ(byMouse.chosenLine, 9);
}

// Where the keyboard sends a key: the widget with the focus, else the dialog's window.
QWidget* keyTarget(CDialog& d)
{
    QWidget* focus = QApplication::focusWidget();
    // Focus may be null or lie outside the dialog, and in both cases the key goes to the dialog's
    // own widget.
    return focus && d.widget()->isAncestorOf(focus) ? focus : d.widget();
}

// Sends real key events, so they pass through PreTranslateMessage, unlike the messages in the test
// above.
TEST_F(StepTableTest, KeysFromTheKeyboardMoveTheSelectionAndEnterChoosesIt)
{
    const std::vector<Step> steps = {{2, 0, true}, {7, 5, false}, {9, 12, false}};
    const struct {
        const char* name;
        std::vector<Qt::Key> keys;
        int selection;  // before the last key, Enter
        int chosenLine;
    } cases[] = {
        {"right twice", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}, 2, 9},
        {"right once", {Qt::Key_Right, Qt::Key_Return}, 1, 7},
        {"left wraps to the last", {Qt::Key_Left, Qt::Key_Return}, 2, 9},
        {"right wraps to the first", {Qt::Key_End, Qt::Key_Right, Qt::Key_Return}, 0, 2},
        {"end then left", {Qt::Key_End, Qt::Key_Left, Qt::Key_Return}, 1, 7},
        {"home", {Qt::Key_Right, Qt::Key_Home, Qt::Key_Return}, 0, 2},
        {"the keys that do nothing", {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Enter}, 0, 2},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure message from this pass.
        SCOPED_TRACE(c.name);
        // Capturing c by reference works because the driver runs inside this same pass, during run
        // below.
        dialogs.queue([&c](CDialog& dlg) {
            auto& d = static_cast<CGrafcetStepTableDlg&>(dlg);
            // k + 1 < size leaves the last key out: it closes the dialog, so the selection has to
            // be checked before it is sent.
            for (size_t k = 0; k + 1 < c.keys.size(); ++k) QTest::keyClick(keyTarget(d), c.keys[k]);
            EXPECT_EQ(d.selection(), c.selection);
            EXPECT_TRUE(d.button(c.selection).selected);
            QTest::keyClick(keyTarget(d), c.keys.back());
        });
        // A new dialog for each case, so that selection and chosenLine start from 0.
        CGrafcetStepTableDlg d;
        EXPECT_EQ(run(d, steps, 3), IDOK);
        EXPECT_TRUE(dialogs.runs().back().endedByDriver);
        EXPECT_EQ(d.chosenLine, c.chosenLine);
    }
}

TEST_F(StepTableTest, EscapeFromTheKeyboardLeavesTheTable)
{
    dialogs.queue([](CDialog& d) {
        // Where the keyboard sends it: the widget with the focus.
        QWidget* focus = QApplication::focusWidget();
        // The table does not take Escape for itself, so the key reaches the normal dialog handling
        // and ends in IDCANCEL.
        QTest::keyClick(focus && d.widget()->isAncestorOf(focus) ? focus : d.widget(), Qt::Key_Escape);
    });
    CGrafcetStepTableDlg d;
    EXPECT_EQ(run(d, {{2, 0, true}, {7, 5, false}}, 2), IDCANCEL);
    EXPECT_TRUE(dialogs.runs().back().endedByDriver);
    // Still the field's initial value, since only choose writes it.
    EXPECT_EQ(d.chosenLine, 0);
}

TEST_F(StepTableTest, AProgramWithoutStepsIsNotShown)
{
    // The compiler refuses every Grafcet form: such lines never carry a step.
    load(*app, {"=*= 0", "LD %I0.0", "-*- 5"});
    EXPECT_TRUE(CGrafcetStepTableDlg::readStepLines(*app->GetLA()).empty());
    // A value that no program line has, to show that open leaves the caller's variable alone when
    // it returns false.
    int line = -1;
    EXPECT_FALSE(CGrafcetStepTableDlg::open(app->GetLA(), line));
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5415});
    // The message takes the place of the table; the dialog is not run at all.
    EXPECT_TRUE(dialogs.runs().empty());
    EXPECT_EQ(line, -1);
}

TEST(StepTableIds, IndexAndIdConvertBothWays)
{
    const struct {
        int index;
        UINT id;
    } cases[] = {{0, 1381}, {9, 1390}, {10, 1392}, {19, 1401}, {20, 1422}, {61, 1463}};
    // The cases are the first and last index of each of the three runs of ids, where an off-by-one
    // would show.
    for (const auto& c : cases) {
        EXPECT_EQ(CGrafcetStepTableDlg::idOfIndex(c.index), c.id);
        EXPECT_EQ(CGrafcetStepTableDlg::indexOfId(c.id), c.index);
    }
    // Both fallbacks lead to button 0: index 62 is one past the last button, and id 1391 lies in
    // the gap between the first two runs.
    EXPECT_EQ(CGrafcetStepTableDlg::idOfIndex(62), 1381u);
    EXPECT_EQ(CGrafcetStepTableDlg::indexOfId(1391), 0);
}

// The link to the simulated controller for the suite, the program connected to it.
class StepTableOnline : public mztest::PlcRoadSuiteOver<ApplicationFixture> {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; this macro also ends
        // the present one, so the program is not connected without a link.
        ASSERT_NO_FATAL_FAILURE(PlcRoadSuiteOver::SetUp());
        app->GetLA()->connect();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the program is disconnected before the base class takes down
        // its part.
        app->GetLA()->disconnect();
        PlcRoadSuiteOver::TearDown();
    }

    ui::test::ModalDialogHook dialogs;
};

TEST_F(StepTableOnline, TheActiveStepIsFilledAndFollowsTheController)
{
    load(*app, {"LD %I0.0", "ST %Q0.0"});
    std::array<uint8_t, 16> bits{};
    // Bit 5 of byte 0 is step 5, which is on button 1 because the steps are 0, 5 and 12.
    bits[0] = 1 << 5;
    sim_->setGrafcetBits(bits);
    // A plain pointer lets the driver change the controller's bits without capturing the fixture;
    // sim_ still owns the object while the dialog runs.
    mztest::SimController* sim = sim_.get();
    dialogs.queue([sim](CDialog& dlg) {
        auto& d = static_cast<CGrafcetStepTableDlg&>(dlg);
        EXPECT_TRUE(d.animating());
        EXPECT_EQ(d.GetWindowText(), vqStatus(5417).error(0).charText());
        // Fires the poll timer directly, so the test does not have to wait 100 ms.
        ASSERT_TRUE(ui::test::fireTimer(&d, CGrafcetStepTableDlg::kPollTimer));
        EXPECT_FALSE(d.button(0).active);
        EXPECT_TRUE(d.button(1).active);
        EXPECT_FALSE(d.button(2).active);
        // The fill is drawn for active steps alone, so one FillRect shows that the polled state
        // reaches the drawing.
        EXPECT_EQ(count(drawn(d, 1), "FillRect"), 1);
        // A picture is saved only when this environment variable names a folder.
        if (const char* dir = std::getenv("MZ_SCREENSHOT_DIR")) {
            EXPECT_TRUE(ui::test::saveScreenshot(&d, std::string(dir) + "/grafcet-step-table.png"));
        }
        // Starts from zeros, so step 5 goes off as step 12 comes on, and the next poll must clear
        // one button and set another.
        std::array<uint8_t, 16> next{};
        next[1] = 1 << 4;  // step 12
        sim->setGrafcetBits(next);
        ASSERT_TRUE(ui::test::fireTimer(&d, CGrafcetStepTableDlg::kPollTimer));
        EXPECT_FALSE(d.button(1).active);
        EXPECT_TRUE(d.button(2).active);
        dlg.SendMessage(WM_CLOSE, 0, 0);
    });
    CGrafcetStepTableDlg d;
    // Needed for the animation: OnInitDialog asks this program whether it is connected and starts
    // the timer only then.
    d.program = app->GetLA();
    d.stepLines = {{1, 0, true}, {2, 5, false}, {3, 12, false}};
    d.usedStepCount = 3;
    d.DoModal();
}

}  // namespace
