// The ladder view connected to the simulated controller through the real road (the network
// library, dfrrlkd on a pty, the link): an operand typed in place and the rungs cut, pasted and
// undone reach the controller's program as they reach the PC's.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/vqStatus.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/ladderview/CListRungDlg.h"
#include "workbench/search/CSearchDialogs.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/ShellIds.h"

using namespace mztest;

namespace {

const std::vector<std::string> kProgram = {"LD %I0.0", "ANDN %I0.1", "ST %Q0.0", "LD %I0.2",
                                           "ST %Q0.1", "LD %I0.3",   "ST %Q0.2", "END"};

class LadderOnline : public PackageOnlineSuite {
protected:
    LadderOnline() : PackageOnlineSuite("ladder_online_") {}

    void SetUp() override
    {
        // The module is registered before the base SetUp, and the frame is touched after it.
        // ASSERT_NO_FATAL_FAILURE stops here when the base could not start, since a fatal failure
        // in a called function ends that function alone and the next line would use a missing
        // frame.
        ladderview::registerModule();
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        frame->widget()->resize(1000, 760);
    }
    void TearDown() override
    {
        // The session is null when SetUp stopped early, so it is tested first. The editor windows
        // are closed and pending events run while the session still exists, before the base class
        // takes everything down.
        if (session) session->closeEditorWindows();
        ui::test::processEvents();
        PackageOnlineSuite::TearDown();
    }
    // A built application downloaded to the empty controller, online.
    void connect(const std::vector<std::string>& program = kProgram)
    {
        ASSERT_NO_FATAL_FAILURE(newBuiltApplication(program));
        ASSERT_NO_FATAL_FAILURE(connectOverwriting());
        ASSERT_TRUE(session->currentApplication()->GetLA()->connected());
    }
    // Gives the active view, or null when no ladder frame came up or its view is of another class.
    // The resize and the forced paint matter to callers: they click on cells by their rect, which
    // the paint places for the window's present size.
    CLadder_View* openLadder()
    {
        frame->openLadderEditor();
        ui::test::processEvents();
        auto* view = frame->ladderFrame ? dynamic_cast<CLadder_View*>(frame->ladderFrame->GetActiveView()) : nullptr;
        if (!view) return nullptr;
        frame->ladderFrame->widget()->resize(900, 640);
        ui::test::processEvents();
        view->Invalidate();
        view->UpdateWindow();
        ui::test::processEvents();
        return view;
    }
    // Lines are compared without their spaces, so "ANDN %I0.1" in kProgram reads back as
    // "ANDN%I0.1" from the PC and from the controller alike.
    std::vector<std::string> pcLines() const { return programLines(false); }
    // Drives the view's timer 1 by hand instead of waiting for real ticks. The condition is tested
    // before each tick, so one already true costs nothing, and once more after the last. With 2000
    // ticks of 2 ms sleep it gives up after a little over 4 seconds at the earliest, leaving the
    // link's threads time to answer.
    bool tickUntil(CLadder_View* view, const std::function<bool()>& done)
    {
        for (int tick = 0; tick < 2000; ++tick) {
            if (done()) return true;
            ui::test::fireTimer(view, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // A driver must be queued before the action that opens its dialog, because that action does
    // not return until the modal dialog has ended.
    ui::test::ModalDialogHook dialogs;
};

}  // namespace

TEST_F(LadderOnline, AnOperandTypedInPlaceRewritesTheControllersLine)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(controllerProgram()[1], "ANDN%I0.1");
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_INPLACE_EDIT)->SetWindowText("%I0.3");
        d.OnOK();
    });
    const vqGridNode& cell = *view->editor().grid(0)->cell(1, 0);
    const int x = (cell.rect[0] + cell.rect[2]) / 2, y = (cell.rect[1] + cell.rect[3]) / 2;
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(x), unsigned(y)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(pcLines()[1], "ANDN%I0.3");
    EXPECT_EQ(controllerProgram()[1], "ANDN%I0.3");
    EXPECT_EQ(controllerProgram(), pcLines());
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderOnline, MarkedRungsCutPasteAndUndoInTheControllerToo)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    const auto original = pcLines();
    ASSERT_EQ(controllerProgram(), original);

    ed.extendDown(1, 1);
    ASSERT_TRUE(frame->runCommand(ID_EDIT_CUT_VIEW));
    std::vector<std::string> cut = original;
    // The erased range is half-open: indices 3 and 4, "LD%I0.2" and "ST%Q0.1", which are rung 1.
    // Six lines remain.
    cut.erase(cut.begin() + 3, cut.begin() + 5);
    EXPECT_EQ(pcLines(), cut);
    EXPECT_EQ(controllerProgram(), cut);

    view->model().goToRung(2, 0);  // before END
    ASSERT_TRUE(frame->runCommand(ID_EDIT_PASTE_VIEW));
    std::vector<std::string> pasted = cut;
    // In the six lines left, END has index 5, so the two cut lines go in there and END moves to
    // index 7. The lines are taken from the original because the cut copy no longer has them.
    pasted.insert(pasted.begin() + 5, original.begin() + 3, original.begin() + 5);
    EXPECT_EQ(pcLines(), pasted);
    EXPECT_EQ(controllerProgram(), pasted);

    // One undo takes back the paste and leaves the cut in force, so both programs must equal the
    // cut list and not the original.
    ASSERT_TRUE(frame->runCommand(ID_EDIT_UNDO_VIEW));
    EXPECT_EQ(pcLines(), cut);
    EXPECT_EQ(controllerProgram(), cut);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderOnline, NothingChangesWhileTheControllerRuns)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    sim_->setRunning(true);
    const auto before = controllerProgram();
    view->editor().extendDown(1, 1);
    // The command counts as handled, hence true, although the cut is refused. The refusal shows as
    // message 5164 in the status bar and as unchanged lines on both sides.
    ASSERT_TRUE(frame->runCommand(ID_EDIT_CUT_VIEW));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), std::string(vqStatus(5164).error(0)));
    EXPECT_EQ(controllerProgram(), before);
    EXPECT_EQ(pcLines(), before);
    sim_->setRunning(false);
}

namespace {

// Both values read the same with red and blue swapped, so the comparison does not depend on the
// byte order of a colour.
constexpr int kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// The fill colour painted over a cell's element, -1 when none.
int fillOf(const CRecordingDC& dc, const vqGridNode& cell)
{
    int colour = -1;
    // The arguments are left, top, right, bottom and colour. The element's fill is known by its
    // inset of exactly 6 at each side, and by lying strictly between the cell's top and bottom: a
    // cell from x 100 to 150 gives a fill from 106 to 144. When several match, the last one wins,
    // as it is painted over the others.
    for (const auto& c : dc.callsOf("FillRect"))
        if (c.args.size() == 5 && c.args[0] == int(cell.rect[0]) + 6 && c.args[2] == int(cell.rect[2]) - 6 &&
            c.args[1] > int(cell.rect[1]) && c.args[3] < int(cell.rect[3]))
            colour = c.args[4];
    return colour;
}

// Whether the forced mark's stem was drawn in the cell.
bool forcedMark(const CRecordingDC& dc, const vqGridNode& cell)
{
    // The stem's starting point is recomputed from the cell's geometry: a seventh of the grid
    // width from the left, and a little below the wire, which runs 11 above the cell's bottom. The
    // match is exact, so a change to where the mark is drawn has to be made here too.
    const int x = int(cell.rect[0]) + vqLadderGrid::gridNodeX / 7;
    const int wire = int(cell.rect[3]) - 3 - 8;
    for (const auto& c : dc.callsOf("MoveTo"))
        if (c.args == std::vector<int>{x, wire + vqLadderGrid::gridNodeY / 10 + 2}) return true;
    return false;
}

// Looks for a part of the text in any recorded call, wherever it was drawn. It is not tied to a
// cell, so the text searched for should be one that nothing else in the window shows.
bool drewText(const CRecordingDC& dc, const std::string& part)
{
    for (const auto& c : dc.calls())
        if (c.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(LadderOnline, AnimationFillsContactsAndCoilsAndShowsForcedMarksAndBlockValues)
{
    // Twelve channels on module 0, output 1 (channel 4 + 1) forced.
    std::array<uint8_t, 16> table{};
    table[4] = 12;
    table[5] = 0x10;
    // 0x20 is bit 5, which is channel 5 counted from 0, that is output 1 after the first four
    // channels.
    table[8] = 0x20;
    sim_->setForcingTable(0, table);
    sim_->setObject(141, 0, 0, 0, 1);  // %I0.0 on, %I0.1 off
    sim_->setObject(142, 0, 0, 0, 1);  // %Q0.0 on
    sim_->setObject(104, 7, 10, 0, 1234);
    // Rung 0 gives 1 and 0 to a plain and a closed contact, so both should pass. Rung 1 has %M7
    // off in front of the forced output, and rung 2 holds the block whose %MW10 must appear as
    // 1234. The simulator's values are set beforehand, so the first reading already finds them.
    connect({"LD %I0.0", "ANDN %I0.1", "ST %Q0.0", "LD %M7", "ST %Q0.1", "LD %I0.3", "[ %MW1 := %MW10 ]", "END"});
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    ASSERT_TRUE(frame->commandState(ID_ANIMATION).enabled);
    ASSERT_TRUE(frame->runCommand(ID_ANIMATION));
    ASSERT_TRUE(ed.animating());
    EXPECT_TRUE(view->HasTimer(1));
    EXPECT_EQ(view->GetDocument()->GetTitle(), std::string(vqStatus(5162).error(0)));
    EXPECT_EQ(view->firstAnimatedRung(), 0);
    EXPECT_GE(view->lastAnimatedRung(), 2);
    EXPECT_GT(ed.animationTable().itemCount(), 0);

    // The window's grids are built again on a reload: the cells are looked up each time.
    auto cell = [&](int slot, int column) -> const vqGridNode& { return *ed.grid(slot)->cell(column, 0); };
    // Painting before the first values have arrived would not show them, so the test waits for the
    // table to become valid before it judges colours.
    ASSERT_TRUE(tickUntil(view, [&] { return ed.animationTable().valuesValid != 0; }));
    CRecordingDC dc;
    view->OnDraw(&dc);
    EXPECT_EQ(fillOf(dc, cell(0, 0)), kGreen);
    EXPECT_EQ(fillOf(dc, cell(0, 1)), kGreen) << "a closed contact over 0 passes";
    EXPECT_EQ(fillOf(dc, cell(0, 10)), kGreen);
    // White means an element with a known value of 0. It differs from -1, which would mean that no
    // fill was painted at all.
    EXPECT_EQ(fillOf(dc, cell(1, 0)), kWhite);
    EXPECT_TRUE(forcedMark(dc, cell(1, 10)));
    EXPECT_FALSE(forcedMark(dc, cell(0, 10)));
    EXPECT_TRUE(drewText(dc, "1234"));

    // The values follow the controller.
    sim_->setBit(5, 7, true);
    // Each try paints into a new recording. The calls add up in a recording, so a reused one would
    // still hold the text and fills of earlier paints.
    ASSERT_TRUE(tickUntil(view, [&] {
        CRecordingDC now;
        view->OnDraw(&now);
        return fillOf(now, cell(1, 0)) == kGreen;
    }));

    // A program change reloads the window and the values come back; a notice of communication
    // closed elsewhere (argument 0) leaves the animation on.
    frame->notifyEditors(1);
    frame->notifyEditors(4, 0);
    EXPECT_TRUE(ed.animating());
    EXPECT_TRUE(view->HasTimer(1));
    // The colour and the block's value must be found in one and the same paint, so values that
    // came back for just part of the window do not pass.
    ASSERT_TRUE(tickUntil(view, [&] {
        CRecordingDC now;
        view->OnDraw(&now);
        return fillOf(now, cell(1, 0)) == kGreen && drewText(now, "1234");
    }));

    // Off: no fill, mark or value any more, and the elements are no longer registered.
    ASSERT_TRUE(frame->runCommand(ID_ANIMATION));
    EXPECT_FALSE(ed.animating());
    EXPECT_FALSE(view->HasTimer(1));
    EXPECT_EQ(view->firstAnimatedRung(), -1);
    EXPECT_EQ(view->GetDocument()->GetTitle(), std::string(vqStatus(5161).error(0)));
    CRecordingDC off;
    view->OnDraw(&off);
    // With animation off the answer is -1, no fill, and not white: the elements go back to their
    // plain drawing rather than showing as 0.
    EXPECT_EQ(fillOf(off, cell(0, 0)), -1);
    EXPECT_FALSE(forcedMark(off, cell(1, 10)));
    EXPECT_FALSE(drewText(off, "1234"));
    EXPECT_EQ(ed.animationTable().itemCount(), 0);

    // Communication closing switches it off with its timer.
    ASSERT_TRUE(frame->runCommand(ID_ANIMATION));
    ASSERT_TRUE(view->HasTimer(1));
    session->disconnect();
    ui::test::processEvents();
    EXPECT_FALSE(ed.animating());
    EXPECT_FALSE(view->HasTimer(1));
    EXPECT_EQ(view->GetDocument()->GetTitle(), std::string(vqStatus(5161).error(0)));
}

TEST_F(LadderOnline, ReplaceAllReachesTheControllersProgram)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    // The driver presses the replace-all button through its command message and does not call
    // OnOK. %I0.2 stands in one line of kProgram, index 3, so the report must carry the count as
    // "<1>".
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_FIND_TEXT)->SetWindowText("%I0.2");
        d.edit(IDC_REPLACE_TEXT)->SetWindowText("%I0.5");
        d.SendMessage(WM_COMMAND, IDC_REPLACE_ALL_FIRST);
    });
    ASSERT_TRUE(frame->runCommand(ID_EDIT_REPLACE_VIEW));
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2761});
    EXPECT_NE(boxes.asked()[0].text.find("<1>"), std::string::npos);
    EXPECT_EQ(pcLines()[3], "LD%I0.5");
    EXPECT_EQ(controllerProgram(), pcLines());
}

TEST_F(LadderOnline, WhileTheControllerRunsEditsAndReplaceAreRefusedAndTheListRungStaysOpen)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    sim_->setRunning(true);
    const auto before = controllerProgram();
    const vqGridNode& cell = *view->editor().grid(0)->cell(1, 0);
    const int x = (cell.rect[0] + cell.rect[2]) / 2, y = (cell.rect[1] + cell.rect[3]) / 2;
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(x), unsigned(y)));
    // Unlike the cut, which reports 5164 in the status bar, the double-click and Replace each put
    // it in a message box, and neither gets as far as opening a dialog.
    ASSERT_TRUE(frame->runCommand(ID_EDIT_REPLACE_VIEW));
    EXPECT_TRUE(dialogs.runs().empty());
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5164});
    EXPECT_EQ(boxes.asked()[1].ids, std::vector<long>{5164});

    // The list rung editor opened before the run: OK says why and the dialog stays.
    sim_->setRunning(false);
    boxes.clear();
    bool open = false;
    // The controller is set running between the typing and OK, so the dialog meets the refusal at
    // the moment it commits. Whether it is still open is noted before OnCancel, which would end it
    // either way. The simulator is stopped again inside the driver because editListRung returns
    // only after the cancel.
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("LD %I0.7\r\nST %Q0.7\r\n");
        sim_->setRunning(true);
        d.OnOK();
        open = !d.isEnded();
        sim_->setRunning(false);
        d.OnCancel();
    });
    EXPECT_FALSE(view->editListRung(1));
    EXPECT_TRUE(open);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5164});
    EXPECT_EQ(controllerProgram(), before);
    EXPECT_EQ(pcLines(), before);
}

TEST_F(LadderOnline, AListRungInErrorIsNotCommittedAndTheDialogStaysForTheCorrection)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const auto before = controllerProgram();
    std::string log, reformatted;
    bool stayed = false;
    // The first OK carries a line in error and must leave the dialog open. The driver then
    // corrects the text in the same dialog and the second OK ends it, which is why one run is
    // expected although OK was pressed twice.
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("LD %I0.2\r\nLDX %M1\r\nST %Q0.1\r\n");
        d.OnOK();
        stayed = !d.isEnded();
        log = d.edit(IDC_LIST_RUNG_LOG)->GetWindowText();
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("LD %I0.2\r\nAND %M1\r\nST %Q0.1\r\n");
        d.OnOK();
    });
    EXPECT_TRUE(view->editListRung(1));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(log.empty());
    ASSERT_GE(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5136});
    EXPECT_EQ(dialogs.runs()[0].result, IDOK);
    std::vector<std::string> expected = before;
    // Rung 1 begins at index 3, so the new AND goes in at index 4, between "LD%I0.2" and
    // "ST%Q0.1". The rejected text must have left nothing behind in either program.
    expected.insert(expected.begin() + 4, "AND%M1");
    EXPECT_EQ(pcLines(), expected);
    EXPECT_EQ(controllerProgram(), expected);
}

// With MZ_SCREENSHOT_DIR set, writes the picture of the animated ladder view.
TEST_F(LadderOnline, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    // An unset variable and an empty one both skip the test, so an ordinary run writes no files.
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    std::array<uint8_t, 16> table{};
    table[4] = 12;
    table[5] = 0x10;
    table[8] = 0x20;
    sim_->setForcingTable(0, table);
    sim_->setObject(141, 0, 0, 0, 1);
    sim_->setObject(142, 0, 0, 0, 1);
    sim_->setObject(104, 7, 10, 0, 1234);
    connect({"LD %I0.0", "ANDN %I0.1", "ST %Q0.0", "LD %M7", "ST %Q0.1", "LD %I0.3", "[ %MW1 := %MW10 ]", "END"});
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    frame->ladderFrame->widget()->setGeometry(0, 0, 900, 620);
    ASSERT_TRUE(frame->runCommand(ID_ANIMATION));
    // The values must be in before the forced repaint, or the picture would show the rungs without
    // them.
    ASSERT_TRUE(tickUntil(view, [&] { return view->editor().animationTable().valuesValid != 0; }));
    view->Invalidate();
    view->UpdateWindow();
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::saveScreenshot(frame, std::string(dir) + "/ladder-view-animation.png"));
}

TEST_F(LadderOnline, AListRungTheControllerRefusesKeepsTheDialogOpenForAnotherTry)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const auto before = controllerProgram();
    bool stayed = false;
    std::vector<std::string> meanwhile;
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("LD %I0.2\r\nAND %M1\r\nST %Q0.1\r\n");
        // The simulator is told to refuse just before OK. The second OK succeeds with the same
        // text and without any reset of the simulator, so the refusal is expected to hold for one
        // attempt.
        SimController::Misbehaviour refuse;
        refuse.reason = 8;
        refuse.code = 0x90;
        sim_->misbehave(refuse);
        d.OnOK();
        stayed = !d.isEnded();
        // Read while the dialog is still open, to show that the PC's program was put back at once
        // after the refusal and not merely at the end.
        meanwhile = pcLines();
        d.OnOK();
    });
    EXPECT_TRUE(view->editListRung(1));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.asked().size(), 1u);
    // Refused, the rung was as before in the program while the dialog stayed.
    EXPECT_EQ(meanwhile, before);
    std::vector<std::string> expected = before;
    expected.insert(expected.begin() + 4, "AND%M1");
    EXPECT_EQ(pcLines(), expected);
    EXPECT_EQ(controllerProgram(), expected);
}
