// The package as it starts: every module registered, its commands available with an
// application open, each editor window opened, and the package ended with them still open.
#include "workbench/shell/tests/PackageFixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/vqUserProfile.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/Modules.h"
#include "workbench/shell/ShellIds.h"

namespace {

// Runs the whole package inside a test process and drives it by command ids and window messages.
// The fixture registers the modules, starts the package and leaves it without an application, so
// each test calls newApplication() itself. The message-box hook is a member, so it is there before
// SetUp and still there while TearDown stops the package.
struct PackageModules : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        workbench::registerModules();
        ASSERT_TRUE(start("modules_"));
        // With automatic opening off, a new application brings up no editor, so the windows the
        // tests find come from their own commands.
        session->profile().setInteger("AutoOpenEditor", 0);
    }
    void TearDown() override { stop(); }
    ui::test::MessageBoxHook boxes;
};

TEST_F(PackageModules, EveryEditorOpensFromItsCommandAndTheEndClosesThemAll)
{
    const std::vector<UINT> editors = {ID_LIST_EDITOR,   ID_CONFIG_EDITOR,    ID_DATA_EDITOR,
                                       ID_SYMBOL_EDITOR, ID_CROSS_REFERENCES, ID_ERROR_LIST};
    for (UINT id : editors) EXPECT_FALSE(frame->commandState(id).enabled) << id << " without an application";
    ASSERT_TRUE(session->newApplication());
    for (UINT id : {UINT(ID_FILE_PRINT_SETUP), UINT(ID_CONFIG_TIMERS)})
        EXPECT_TRUE(frame->commandState(id).enabled) << id;
    // Local to the test body, so this hook is gone before TearDown calls stop(), whereas the
    // message-box hook remains.
    ui::test::ModalDialogHook dialogs;
    // The cross references ask for their options first.
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    // Each state is read just before its command runs, so later editors are checked with the
    // earlier ones already open.
    for (UINT id : editors) {
        EXPECT_TRUE(frame->commandState(id).enabled) << id;
        frame->runCommand(id);
        ui::test::processEvents();
    }
    EXPECT_TRUE(frame->listEditorOpen);
    EXPECT_TRUE(frame->configEditorOpen);
    EXPECT_TRUE(frame->dataEditorOpen);
    EXPECT_TRUE(frame->symbolEditorOpen);
    // Cancel in the options dialog does not stop the window from opening.
    EXPECT_TRUE(frame->crossRefOpen);
    EXPECT_TRUE(frame->errorsOpen);
    // The child frames' Help reaches the main frame's.
    EXPECT_TRUE(frame->commandState(ID_HELP_INDEX).enabled);
    // The package ends with every window open: nothing is used after the session is gone.
}

}  // namespace

#include "workbench/ladderview/CLadderView.h"
#include "workbench/ladderview/tests/LadderSample.h"

namespace {

TEST_F(PackageModules, AStepCounterDoubleClickedInTheLadderViewTakesTheInstanceChosen)
{
    ASSERT_TRUE(session->newApplication());
    frame->widget()->resize(1000, 760);
    vqLineArray& la = *session->currentApplication()->GetLA();
    const std::vector<std::string> program = laddersample::program();
    la.clearApplication();
    for (size_t k = 0; k < program.size(); ++k) {
        vqString t(program[k].c_str());
        if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
        else la.insert(t, la.NumLines() + 1);
    }
    frame->openLadderEditor();
    ui::test::processEvents();
    auto* ladder = dynamic_cast<CLadder_Frm*>(frame->ladderFrame);
    ASSERT_NE(ladder, nullptr);
    auto* view = dynamic_cast<CLadder_View*>(ladder->GetActiveView());
    ASSERT_NE(view, nullptr);
    ladder->widget()->resize(900, 640);
    view->model().goToRung(laddersample::kStepCounter, 0);
    view->Invalidate();
    view->UpdateWindow();
    ui::test::processEvents();
    // Stays -1 when no loaded grid belongs to the wanted rung, and the assertion then ends the
    // test before the index is used.
    int slot = -1;
    for (int i = 0; i <= view->editor().lastIndex(); ++i)
        if (view->editor().grid(i)->userRung == laddersample::kStepCounter) slot = i;
    ASSERT_GE(slot, 0);
    const vqGridNode& cell = *view->editor().grid(slot)->cell(1, 1);
    // The middle of the cell: a rect of 100, 40, 180, 80 gives the point 140, 60.
    const CPoint p((cell.rect[0] + cell.rect[2]) / 2, (cell.rect[1] + cell.rect[3]) / 2);

    ui::test::ModalDialogHook dialogs;
    // Queued before the double-click, because SendMessage returns only once the modal dialog has
    // been answered.
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(1584, "3");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, 247);
    const auto lines = programLines(false);
    // Both checks are needed: the chosen instance is in the program, and the former one was
    // replaced, not kept beside it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BLK%SC3"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "BLK%SC1"), lines.end());

    // Insert rung opens the rung editor from the ladder view.
    EXPECT_EQ(frame->rungFrame, nullptr);
    frame->runCommand(ID_LADDER_INSERT_RUNG);
    ui::test::processEvents();
    EXPECT_NE(frame->rungFrame, nullptr);
    EXPECT_TRUE(frame->rungEditorOpen);
}

}  // namespace
