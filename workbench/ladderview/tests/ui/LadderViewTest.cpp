// The ladder view in the started package, offscreen: it opens in place of the instruction-list
// editor, scrolls by bar and keys, moves its cursor, marks rungs, edits an operand in place,
// cuts, pastes and undoes rungs through its commands, deletes the rung the rung editor hands
// back, and tells what it could not draw after the paint. With MZ_SCREENSHOT_DIR set it writes
// the pictures of the documentation there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/ladderview/CListRungDlg.h"
#include "workbench/search/CSearchDialogs.h"
#include "workbench/shell/CAnimation.h"
#include "plc/vqPlcImage.h"
#include "workbench/ladderview/tests/LadderSample.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"

#include <QImage>
#include <QRect>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace ladderinfo;
namespace ls = laddersample;

namespace {

// Turns a message number into its text, so that titles and status lines are compared with the
// message table and not with copied wording.
std::string text(long n) { return std::string(vqStatus(n).error(0)); }

}  // namespace

// Each test starts a package of its own, offline, with the sample program loaded and no editor
// open. A test opens the view itself, which lets it change the program or the settings first.
class LadderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listeditor::registerModule();
        config::registerModule();
        ladderview::registerModule();
        ASSERT_TRUE(package.start("ladderview_"));
        package.session->profile().setInteger("AutoOpenEditor", 0);
        package.frame->widget()->resize(1000, 760);
        ASSERT_TRUE(package.session->newApplication());
        vqLineArray& la = *package.session->currentApplication()->GetLA();
        const std::vector<std::string> program = ls::program();
        la.clearApplication();
        for (size_t k = 0; k < program.size(); ++k) {
            vqString t(program[k].c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        // With the symbols in place the cells show names where an operand has one: the tests
        // expect "START" and "STOP" as labels. Some rungs are then switched to list text, which
        // gives the text box tests something to open.
        ASSERT_TRUE(ls::applySymbols(*package.session->currentApplication()->GetObjList()));
        ls::showSomeAsList(*la.getRB());
    }
    void TearDown() override
    {
        // The header editor is set for the whole module, not for one view. It is taken out here so
        // that the one a test installs does not reach the next test.
        ladderview::setHeaderEditor(nullptr);
        if (package.session) package.session->closeEditorWindows();
        ui::test::processEvents();
        boxes.clear();
        package.stop();
    }
    vqLineArray& la() { return *package.session->currentApplication()->GetLA(); }
    // Returns null when the frame or its active view is not of the ladder classes. The view comes
    // back at a fixed frame size, with the focus and already painted, so its cells can be clicked
    // at once.
    CLadder_View* openLadder()
    {
        package.frame->openLadderEditor();
        ui::test::processEvents();
        auto* frame = dynamic_cast<CLadder_Frm*>(package.frame->ladderFrame);
        if (!frame) return nullptr;
        auto* view = dynamic_cast<CLadder_View*>(frame->GetActiveView());
        if (!view) return nullptr;
        frame->widget()->resize(900, 640);
        view->SetFocus();
        ui::test::processEvents();
        paint(view);
        return view;
    }
    static void paint(CLadder_View* view)
    {
        // Invalidate and UpdateWindow force the paint now, and the events are run after it so that
        // work left for after the paint is finished when this returns.
        view->Invalidate();
        view->UpdateWindow();
        ui::test::processEvents();
    }
    // Takes a line number as hLine gives it, counted from 1. The list from lines() counts from 0,
    // which is why the tests subtract one from hLine there and not here.
    std::string line(int i)
    {
        vqString t;
        la()[i].text(t, 0, 0, 0);
        return unspaced(t);
    }
    std::vector<std::string> lines() { return package.programLines(); }
    // The centre of a cell as the last paint placed it.
    static CPoint centre(CLadder_View* view, int slot, int x, int y)
    {
        const vqGridNode& c = *view->editor().grid(slot)->cell(x, y);
        return CPoint((c.rect[0] + c.rect[2]) / 2, (c.rect[1] + c.rect[3]) / 2);
    }
    // The view holds a window of grids, not the whole program, so a rung number has to be turned
    // into a slot. The search includes lastIndex itself, and -1 means that the rung is outside the
    // window.
    static int slotOf(CLadder_View* view, int rung)
    {
        for (int i = 0; i <= view->editor().lastIndex(); ++i)
            if (view->editor().grid(i)->userRung == rung) return i;
        return -1;
    }
    std::string pane0() const { return package.frame->m_wndStatusBar.GetPaneText(0); }
    // Another program in place of the sample.
    void load(const std::vector<std::string>& program)
    {
        la().clearApplication();
        for (size_t k = 0; k < program.size(); ++k) {
            vqString t(program[k].c_str());
            if (k == 0) la().replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la().insert(t, la().NumLines() + 1);
        }
    }
    // The rung and the line of the cell under the cursor.
    static std::pair<int, int> cursorPlace(CLadder_View* view)
    {
        CLadderEditor& ed = view->editor();
        const int slot = slotOf(view, ed.cursorRung());
        // A cursor row below 0 means the rung's header, which has no cell to read. Then, or when
        // the rung is not in the window, the line is given as 0, which is no valid line number.
        if (slot < 0 || ed.cursorRow() < 0) return {ed.cursorRung(), 0};
        return {ed.cursorRung(), int(ed.grid(slot)->cell(ed.cursorColumn(), ed.cursorRow())->info)};
    }

    PackageUnderTest package;
    // Message boxes are recorded here with their ids and text instead of waiting for a user.
    // queueAnswer sets the reply to one that is still to come.
    ui::test::MessageBoxHook boxes;
    // Drivers run in the order they were queued, one for each dialog opened, and runs() keeps the
    // template and the result of each.
    ui::test::ModalDialogHook dialogs;
};

TEST_F(LadderViewTest, OpensInPlaceOfTheListEditorAndForgetsItselfWhenClosed)
{
    package.frame->runCommand(ID_LIST_EDITOR);
    ui::test::processEvents();
    CMDIChildWnd* list = package.frame->listFrame;
    ASSERT_NE(list, nullptr);
    // An uncommon position and size, so that finding the same geometry on the ladder frame shows
    // it was taken over from the list editor and is no default.
    list->widget()->setGeometry(20, 15, 610, 430);
    ui::test::processEvents();
    package.frame->openLadderEditor();
    ui::test::processEvents();
    ASSERT_NE(package.frame->ladderFrame, nullptr);
    auto* view = dynamic_cast<CLadder_View*>(package.frame->ladderFrame->GetActiveView());
    ASSERT_NE(view, nullptr);
    ui::test::processEvents();
    // The frame's pointer must be cleared along with the window, since others use it to tell
    // whether the editor is open.
    EXPECT_EQ(package.frame->listFrame, nullptr);
    EXPECT_FALSE(package.frame->listEditorOpen);
    EXPECT_EQ(package.frame->ladderFrame->widget()->geometry(), QRect(20, 15, 610, 430));
    EXPECT_TRUE(package.frame->ladderViewOpen);
    EXPECT_EQ(package.frame->children().size(), 1u);
    EXPECT_EQ(package.frame->ladderFrame->GetWindowText(), text(5161));
    // The rung builder keeps an open flag of its own beside the frame's. Both must go up on
    // opening and down on closing.
    EXPECT_EQ(la().getRB()->ladderViewOpen, 1);
    EXPECT_EQ(view->editor().grid(0)->userRung, 0);
    EXPECT_EQ(view->editor().lastIndex(), 18);  // 41 rungs: a window of 19

    package.frame->ladderFrame->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    EXPECT_EQ(package.frame->ladderFrame, nullptr);
    EXPECT_FALSE(package.frame->ladderViewOpen);
    EXPECT_EQ(la().getRB()->ladderViewOpen, 0);
}

TEST_F(LadderViewTest, ScrollsByBarAndKeysAndMovesTheCursorElementByElement)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    CLadderViewModel& m = view->model();
    EXPECT_TRUE(view->IsScrollBarShown(SB_VERT));

    // The bar: a line down moves the drawing one row and the cursor with it.
    view->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    // One line on the bar is one row of cells and not one rung, so rung 0 is still the first in
    // the window and just the offset moves.
    EXPECT_EQ(m.rowOffset, 1);
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 1);
    view->SendMessage(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(m.rowOffset, 0);

    // Keys: the cursor goes down into rung 0 and right over its cells.
    EXPECT_EQ(ed.cursorRow(), -1);
    QTest::keyClick(view->widget(), Qt::Key_Down);
    EXPECT_EQ(ed.cursorRung(), 0);
    EXPECT_EQ(ed.cursorRow(), 0);
    for (int x = 1; x <= 3; ++x) {
        QTest::keyClick(view->widget(), Qt::Key_Right);
        EXPECT_EQ(ed.cursorColumn(), x);
    }
    // Rung 0 has two rows: Down goes from row 0 to row 1, and the next Down leaves it for the
    // header of rung 1, where the row is -1 again.
    QTest::keyClick(view->widget(), Qt::Key_Down);
    EXPECT_EQ(ed.cursorRow(), 1);
    QTest::keyClick(view->widget(), Qt::Key_Down);
    EXPECT_EQ(ed.cursorRung(), 1);
    EXPECT_EQ(ed.cursorRow(), -1);

    // Page Down far enough shifts the rung window along the program.
    for (int k = 0; k < 25 && ed.grid(0)->userRung == 0; ++k) QTest::keyClick(view->widget(), Qt::Key_PageDown);
    EXPECT_GT(ed.grid(0)->userRung, 0);
    EXPECT_GT(ed.cursorRung(), 10);
    // The bar counts five positions for each rung before the window and adds the row offset inside
    // it: a window that starts at rung 10 with offset 3 stands at 53.
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 5 * ed.grid(0)->userRung + m.rowOffset);
    QTest::keyClick(view->widget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ed.cursorRung(), ls::kRungs);
    QTest::keyClick(view->widget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ed.cursorRung(), 0);
    EXPECT_EQ(ed.grid(0)->userRung, 0);
}

TEST_F(LadderViewTest, ShiftPageDownMarksRungsAndTheyArePaintedMarked)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    view->model().goToRung(3, 0);
    // The marking starts at the rung the cursor was on and grows with the page, so its first rung
    // stays 3 while the last depends on how many rungs fit.
    QTest::keyClick(view->widget(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(ed.markFirst(), 3);
    EXPECT_GT(ed.markLast(), 3);
    CRecordingDC dc;
    view->OnDraw(&dc);
    bool marked = false;
    // The last argument of a fill is its colour. One fill in the marking colour anywhere is
    // enough; the test does not say which rung it covers.
    for (const auto& c : dc.callsOf("FillRect")) marked = marked || c.args.back() == 0xFFFF00;
    EXPECT_TRUE(marked);
    // A click clears the marking.
    const CPoint p = centre(view, ed.currentIndex(), 0, 0);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    EXPECT_EQ(ed.markFirst(), -1);
}

TEST_F(LadderViewTest, DoubleClickOnAContactEditsItsOperandInPlace)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    // The sixth line of the rung. The check that follows makes sure the sample still has the
    // contact there, before the test relies on it.
    const int andn = la().getRB()->hLine(ls::kLatch) + 5;
    ASSERT_EQ(line(andn), "ANDN%I0.1");
    const vqGridNode& cell = *view->editor().grid(0)->cell(1, 0);
    CPoint tl(cell.rect[0], cell.rect[1]);
    // The dialog reports its position in screen coordinates and the cell in those of the view, so
    // the cell's corner is converted before the two are compared.
    view->ClientToScreen(&tl);
    CRect seen;
    std::string given;
    int limit = 0;
    // The driver copies what it sees into locals and the checks follow after the dialog has
    // closed. An ASSERT in here would leave just the driver, not the test.
    dialogs.queue([&](CDialog& d) {
        d.GetWindowRect(&seen);
        CEdit* field = d.edit(IDC_INPLACE_EDIT);
        ASSERT_NE(field, nullptr);
        given = field->GetWindowText();
        limit = field->GetLimitText();
        field->SetWindowText("%I0.3");
        d.OnOK();
    });
    const CPoint p = centre(view, 0, 1, 0);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_INPLACE_EDIT);
    EXPECT_EQ(dialogs.runs()[0].result, IDOK);
    EXPECT_EQ(seen.left, tl.x);
    EXPECT_EQ(seen.top, tl.y);
    EXPECT_EQ(seen.Width(), cell.rect[2] - cell.rect[0]);
    EXPECT_EQ(given, "STOP");  // the label as shown, with symbols
    EXPECT_EQ(limit, CInPlaceEditDlg::kOperandLimit);
    EXPECT_EQ(line(andn), "ANDN%I0.3");
    // Read through the reference taken before the edit, so the label in the existing grid must
    // have been renewed. It shows the address because the new operand goes by no symbol here,
    // unlike the old one.
    EXPECT_EQ(std::string(cell.label), "%I0.3");

    // A jump opens without the "%" and an expression without the operand limit.
    struct Case {
        int rung, x;
        int mode;
    } cases[] = {{ls::kJump, 10, 0}, {ls::kExpressions, 0, 2}};
    // The limit shows which mode the view chose: the jump in column 10 gets the operand limit, the
    // expression in column 0 the longer one. Cancelling keeps the program as it was for the next
    // case.
    for (const Case& c : cases) {
        view->model().goToRung(c.rung, 0);
        paint(view);
        const int slot = slotOf(view, c.rung);
        ASSERT_GE(slot, 0);
        int seenLimit = -1;
        dialogs.queue([&](CDialog& d) {
            seenLimit = d.edit(IDC_INPLACE_EDIT)->GetLimitText();
            d.OnCancel();
        });
        const CPoint q = centre(view, slot, c.x, 0);
        view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(q.x), unsigned(q.y)));
        EXPECT_EQ(seenLimit, c.mode == 2 ? CInPlaceEditDlg::kMaxText : CInPlaceEditDlg::kOperandLimit) << c.rung;
    }
    // RET opens nothing; a %MSG block is no configuration object.
    const size_t runs = dialogs.runs().size();
    view->model().goToRung(ls::kReturn, 0);
    paint(view);
    CPoint q = centre(view, slotOf(view, ls::kReturn), 10, 0);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(q.x), unsigned(q.y)));
    EXPECT_EQ(dialogs.runs().size(), runs);
    view->model().goToRung(ls::kMessage, 0);
    paint(view);
    q = centre(view, slotOf(view, ls::kMessage), 1, 1);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(q.x), unsigned(q.y)));
    ASSERT_FALSE(boxes.asked().empty());
    EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{2400});
}

TEST_F(LadderViewTest, DoubleClickOnABlockOpensItsConfigurationDialogAtItsInstance)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->model().goToRung(ls::kTimer, 0);
    paint(view);
    const int slot = slotOf(view, ls::kTimer);
    ASSERT_GE(slot, 0);
    dialogs.queue([](CDialog& d) { d.OnCancel(); });
    // The click lands in row 1 while the block's label sits in the cell of row 0. A block covers
    // more than one row, and a hit in its lower part has to lead to the same object.
    const CPoint p = centre(view, slot, 1, 1);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, 160);  // the timers' dialog, not the in-place edit
    EXPECT_EQ(std::string(view->editor().grid(slot)->cell(1, 0)->label), "%TM1");
    // A block whose dialog no module gives is edited in place.
    view->model().goToRung(ls::kStepCounter, 0);
    paint(view);
    dialogs.queue([](CDialog& d) { d.OnCancel(); });
    const CPoint q = centre(view, slotOf(view, ls::kStepCounter), 1, 1);
    // The same kind of click on the step counter must fall back to the in-place edit, so the
    // second run carries its template.
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(q.x), unsigned(q.y)));
    ASSERT_EQ(dialogs.runs().size(), 2u);
    EXPECT_EQ(dialogs.runs()[1].templateId, IDD_INPLACE_EDIT);
}

TEST_F(LadderViewTest, MarkedRungsCutPasteAndUndoThroughTheCommands)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    const auto original = lines();
    vqRungBuilder& rb = *la().getRB();
    // hLine is a rung's first line and eLine its last, both counted from 1 and both part of the
    // rung.
    const int first = rb.hLine(1), last = rb.eLine(2);
    ed.extendDown(1, 1);
    ed.extendDown(2, 1);
    EXPECT_TRUE(package.frame->runCommand(ID_EDIT_CUT_VIEW));
    EXPECT_EQ(pane0(), text(5400));
    std::vector<std::string> cut = original;
    cut.erase(cut.begin() + (first - 1), cut.begin() + last);
    EXPECT_EQ(lines(), cut);
    // With rungs 1 and 2 gone, the cursor stands on the rung that moved up into their place.
    EXPECT_EQ(ed.cursorRung(), 1);

    // Pasted before rung 3 of what is left.
    view->model().goToRung(3, 0);
    // Asked after the cut, when the rung builder already counts without the two rungs. A number
    // taken before it would point too far down.
    const int at = rb.hLine(3);
    EXPECT_TRUE(package.frame->runCommand(ID_EDIT_PASTE_VIEW));
    EXPECT_EQ(pane0(), text(5403));
    std::vector<std::string> pasted = cut;
    pasted.insert(pasted.begin() + (at - 1), original.begin() + (first - 1), original.begin() + last);
    EXPECT_EQ(lines(), pasted);

    // Undo takes back the paste alone, and the cut rungs stay out of the program.
    EXPECT_TRUE(package.frame->runCommand(ID_EDIT_UNDO_VIEW));
    EXPECT_EQ(pane0(), text(5410));
    EXPECT_EQ(lines(), cut);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderViewTest, TheRungTheRungEditorHandsBackIsTheOneDeleted)
{
    package.session->profile().setInteger("CloseLadderViewer", 0);
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    // The view stayed open, its cursor elsewhere, when the rung editor asked for rung 5 to go.
    view->model().goToRung(2, 0);
    vqRungBuilder& rb = *la().getRB();
    // Worked out before the notice, while hLine(5) and eLine(5) still describe the rung that is to
    // go.
    std::vector<std::string> expected = lines();
    expected.erase(expected.begin() + (rb.hLine(5) - 1), expected.begin() + rb.eLine(5));
    package.session->returnRung = 5;
    package.session->deleteReturnRung = 1;
    package.frame->notifyEditors(1);
    paint(view);
    // The request is cleared once carried out. Left standing, it would take the next rung 5 away
    // at a later paint.
    EXPECT_EQ(package.session->deleteReturnRung, 0);
    EXPECT_EQ(lines(), expected);
}

TEST_F(LadderViewTest, EditingAHeaderKeepsItsHeadKindAndNumber)
{
    // Stands in for the header dialog: it changes the first comment line and returns true for
    // accepted. The head's kind and number are not touched, so they have to survive the writing
    // back.
    ladderview::setHeaderEditor([](CWnd*, vqLadderGrid& grid, vqLineArray&) {
        grid.comment[0] = "NEW TITLE";
        return true;
    });
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const CRect band = view->editor().layout(0)->header->rect;
    // The point lies inside the header band, 30 to the right and 5 below its corner, so the
    // double-click meets the header and not a cell under it.
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(band.left + 30), unsigned(band.top + 5)));
    const auto now = lines();
    EXPECT_NE(std::find(now.begin(), now.end(), "%L1:"), now.end());
    EXPECT_NE(std::find(now.begin(), now.end(), "(*NEWTITLE*)"), now.end());
    vqLadderGrid g;
    // A new grid is built from the program lines, which shows that the label was really stored and
    // is not just left over in the view's own copy.
    la().getRB()->buildGrid(g, 0);
    EXPECT_EQ(g.headKind, vqLabelHead);
    EXPECT_EQ(g.headNumber, 1);
}

TEST_F(LadderViewTest, WhatCannotBeDrawnIsToldOnceAfterThePaint)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    // The code is spoiled in the view's grid, not in the program, to give the paint a cell it
    // cannot draw.
    view->editor().grid(1)->cell(5, 0)->code = 45;
    boxes.clear();
    paint(view);
    // The second paint meets the same bad cell. A single id in the list below shows that the
    // message is not repeated at each paint.
    paint(view);
    std::vector<long> ids;
    for (const auto& r : boxes.asked())
        for (long id : r.ids) ids.push_back(id);
    EXPECT_EQ(ids, std::vector<long>{6666});
}

TEST_F(LadderViewTest, TextRungsShowTheirLinesInABoxThatPassesClicksOn)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->model().goToRung(ls::kJumpAlone, 0);
    paint(view);
    const int slot = slotOf(view, ls::kJumpAlone);
    CClickEdit* box = view->textBox(slot);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(unspaced(box->GetWindowText().c_str()), "JMP%L1");
    CRect r;
    box->GetWindowRect(&r);
    CPoint p(r.left + 5, r.top + 5);
    view->ScreenToClient(&p);
    QWidget* target = box->widget();
    // In Qt the mouse events of a scrolling text widget arrive at its viewport, a child with this
    // name. The click goes there when such a child exists, otherwise to the box itself.
    if (auto* area = target->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"))) target = area;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(view->editor().cursorRung(), ls::kJumpAlone);
    EXPECT_EQ(view->editor().cursorRow(), 0);
    // The box hands the click on to the view's cursor and must not keep the focus, or the keys
    // that follow would go to the text instead of moving through the rungs.
    EXPECT_NE(CWnd::GetFocus(), box);
}

TEST_F(LadderViewTest, DisplayCommandsAreSavedAndReloadTheWindow)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    // The view is moved away from the start first, so that finding rung 0 in slot 0 afterwards
    // shows that the window was really loaded again.
    view->model().goToRung(5, 0);
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_TOGGLE_HEADER));
    EXPECT_EQ(ed.setting(kShowHeader), 0);
    EXPECT_EQ(ed.grid(0)->userRung, 0);  // loaded again from the first rung
    EXPECT_EQ(ed.layout(1)->headerPresent, 0);
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_THREE_LINES_AND));
    EXPECT_EQ(ed.setting(kLadderInformation), 1);
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_SHOW_ADDRESSES));
    EXPECT_EQ(ed.setting(kDisplaySymbols), 0);
    vqUserProfile& settings = package.session->profile();
    settings.setInteger("ShowGrid", 0);  // written again by the next command, with all the others
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_TOGGLE_GRID));
    // A second profile object on the same file is used for reading, so the values come from what
    // was saved and not from what the session holds in memory.
    vqUserProfile written("AppDefaults", "mz462.ini", "PATH");
    EXPECT_EQ(written.getInteger("ShowGrid", -1), 1);
    EXPECT_EQ(written.getInteger("ShowHeader", -1), 0);
    EXPECT_EQ(written.getInteger("LadderInformation", -1), 1);
    EXPECT_EQ(written.getInteger("DisplaySymbols", -1), 0);

    // Preferences changed elsewhere: read again, and the window follows.
    written.setInteger("ShowHeader", 1);
    package.frame->notifyEditors(2);
    EXPECT_EQ(ed.setting(kShowHeader), 1);
    // headerPresent is -1 when the header is shown and 0 when it is not, so testing it against 1
    // would fail.
    EXPECT_EQ(ed.layout(0)->headerPresent, -1);

    // Ladder/List on the cursor's rung, then everything back as ladder.
    view->model().goToRung(ls::kEdges, 0);
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_TOGGLE_LIST));
    EXPECT_TRUE(la().getRB()->showAsList(ls::kEdges));
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_SHOW_ALL_LADDER));
    EXPECT_FALSE(la().getRB()->showAsList(ls::kEdges));
    // The text rungs the sample set up at the start are turned back as well, not just the one
    // toggled a moment ago.
    EXPECT_FALSE(la().getRB()->showAsList(ls::kJumpAlone));
    // Animation needs a connected application.
    EXPECT_FALSE(package.frame->runCommand(ID_ANIMATION));
}

TEST_F(LadderViewTest, EnterEditsTheCellUnderTheCursor)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->editor().setCursor(0, 0, 0);
    paint(view);
    std::string given;
    dialogs.queue([&](CDialog& d) {
        given = d.edit(IDC_INPLACE_EDIT)->GetWindowText();
        d.OnCancel();
    });
    // Enter is sent as a character, and opens the same edit with the same label as a double-click
    // on the cell would.
    view->SendMessage(WM_CHAR, VK_RETURN);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(given, "START");
}

TEST_F(LadderViewTest, WhileAnimatingEditsAndDeletesAreRefusedInABox)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const auto before = lines();
    // The flag is set directly, so the refusal can be tested without a controller or running
    // values.
    view->editor().setSetting(kAnimating, 1);
    const CPoint p = centre(view, 0, 1, 0);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    view->SendMessage(WM_KEYDOWN, VK_DELETE);
    EXPECT_TRUE(dialogs.runs().empty());
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5216});
    EXPECT_EQ(boxes.asked()[1].ids, std::vector<long>{5216});
    // A rung editor at work: Delete says so in the status bar.
    view->editor().setSetting(kAnimating, 0);
    // The flag stands for an open rung editor. It is lowered again before the test ends, because
    // commands and keys are refused for as long as it is up.
    la().getRB()->rungEditorOpen = 1;
    view->SendMessage(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(pane0(), text(5336));
    la().getRB()->rungEditorOpen = 0;
    EXPECT_EQ(lines(), before);
}

// The operand field opened by a double-click, driven by the keyboard: one text line high at the
// top of its cell, Enter stores what was typed, Escape leaves the cell as it was.
TEST_F(LadderViewTest, InPlaceFieldOverItsCellTakesEnterAndEscape)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const int andn = la().getRB()->hLine(ls::kLatch) + 5;
    ASSERT_EQ(line(andn), "ANDN%I0.1");
    int lineHeight = 0;
    {
        CFont font;
        // The expected height is measured with this font, so it has to stay the same as the one
        // the dialog gives its field. The negative size asks for 13 as the height of the
        // characters; the line height read from the metrics can be larger.
        font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
        CDC measure;
        measure.SelectObject(&font);
        TEXTMETRIC tm;
        measure.GetTextMetrics(&tm);
        lineHeight = tm.tmHeight;
    }
    struct Case {
        Qt::Key end;
        int result;
        const char* stored;
    } cases[] = {{Qt::Key_Return, IDOK, "ANDN%I0.3"}, {Qt::Key_Escape, IDCANCEL, "ANDN%I0.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end == Qt::Key_Return ? "Enter" : "Escape");
        const vqGridNode& cell = *view->editor().grid(0)->cell(1, 0);
        CPoint tl(cell.rect[0], cell.rect[1]);
        view->ClientToScreen(&tl);
        QRect field;
        bool frameless = false;
        dialogs.queue([&](CDialog& d) {
            QWidget* w = d.edit(IDC_INPLACE_EDIT)->widget();
            // Taken in global coordinates while the dialog is open, to be compared with the cell's
            // corner on the screen.
            field = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            frameless = d.widget()->windowFlags().testFlag(Qt::FramelessWindowHint);
            // Home and then Shift+End select the whole text, so the keys typed next replace it
            // instead of adding to the label.
            QTest::keyClick(w, Qt::Key_Home);
            QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClicks(w, c.end == Qt::Key_Return ? "%I0.3" : "%I0.7");
            QTest::keyClick(w, c.end);
        });
        const CPoint p = centre(view, 0, 1, 0);
        // A real mouse event through the window system layer, where other tests send the message
        // directly, so the way from the widget to the view is covered as well.
        QTest::mouseDClick(view->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        ASSERT_FALSE(dialogs.runs().empty());
        // The driver never calls OnOK or OnCancel. The dialog must have ended through the key
        // alone while the driver was still running.
        EXPECT_TRUE(dialogs.runs().back().endedByDriver) << "the key ended the edit";
        EXPECT_EQ(dialogs.runs().back().result, c.result);
        EXPECT_EQ(field.topLeft(), QPoint(tl.x, tl.y));
        EXPECT_EQ(field.width(), cell.rect[2] - cell.rect[0]);
        // The field is one text line plus 8 high. The cell is taller, so a field stretched over
        // the whole cell would fail here.
        EXPECT_EQ(field.height(), 8 + lineHeight) << "one text line, not the cell's " << cell.rect[3] - cell.rect[1];
        EXPECT_TRUE(frameless);
        EXPECT_EQ(line(andn), c.stored);
        paint(view);
    }
}

TEST_F(LadderViewTest, InPlaceEditOpensWithItsModesText)
{
    const std::string tooLong(150, 'A');
    struct Case {
        int mode;
        const char* text;
        const char* shown;
        int limit;
        const char* typed;
        const char* accepted;
    } cases[] = {
        {1, "", "%", CInPlaceEditDlg::kOperandLimit, "%M12", "%M12"},    // an empty contact
        {0, "", "", CInPlaceEditDlg::kOperandLimit, "%L3", "%L3"},       // a jump or step opens empty
        {2, "%MW0 > 5", "%MW0 > 5", CInPlaceEditDlg::kMaxText, "", ""},  // an expression
        {2, "", "", CInPlaceEditDlg::kMaxText, tooLong.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        // The dialog is run by itself, without the view, because some of these starting texts are
        // easier to give it than to find in a program.
        CInPlaceEditDlg dlg;
        dlg.mode = c.mode;
        dlg.text = c.text;
        dlg.rect = CRect(100, 100, 150, 155);
        std::string shown;
        int limit = 0;
        dialogs.queue([&](CDialog& d) {
            CEdit* field = d.edit(IDC_INPLACE_EDIT);
            shown = field->GetWindowText();
            limit = field->GetLimitText();
            // On Windows an edit limit holds back typing but not text set by a program. The 150
            // letters therefore test what OK hands back: a null in accepted means that just the
            // length is checked.
            field->SetWindowText(c.typed);
            d.OnOK();
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(shown, c.shown) << c.mode;
        EXPECT_EQ(limit, c.limit) << c.mode;
        if (c.accepted) {
            EXPECT_EQ(dlg.text, c.accepted);
        } else {
            EXPECT_LE(dlg.text.size(), size_t(CInPlaceEditDlg::kMaxText));
        }
    }
}

TEST_F(LadderViewTest, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    package.frame->ladderFrame->widget()->setGeometry(0, 0, 960, 700);
    ui::test::processEvents();
    view->model().goToRung(0, 0);
    view->editor().setCursor(1, 0, 0);
    paint(view);
    ASSERT_TRUE(ui::test::saveScreenshot(package.frame, out + "/ladder-view.png"));

    view->model().goToRung(ls::kTimer, 0);
    // The two settings are switched on for this picture and off again after it, so the next
    // pictures show the usual drawing.
    view->editor().setSetting(kLadderInformation, 1);
    view->editor().setSetting(kShowGrid, 1);
    paint(view);
    ASSERT_TRUE(ui::test::saveScreenshot(package.frame, out + "/ladder-view-blocks.png"));
    view->editor().setSetting(kShowGrid, 0);
    view->editor().setSetting(kLadderInformation, 0);
    view->model().goToRung(ls::kShort, 0);
    paint(view);
    ASSERT_TRUE(ui::test::saveScreenshot(package.frame, out + "/ladder-view-text.png"));

    // The in-place edit over its contact: the frame's picture with the dialog's laid over it.
    view->model().goToRung(0, 0);
    paint(view);
    QImage picture;
    // Grabbed from inside the driver, since the dialog exists just while the double-click below is
    // being handled. The two windows are grabbed apart and the dialog is drawn at its own place,
    // found by converting its screen corner into the frame's coordinates.
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_INPLACE_EDIT)->SetWindowText("%I0.");
        d.widget()->show();
        ui::test::processEvents();
        picture = package.frame->widget()->grab().toImage();
        CRect r;
        d.GetWindowRect(&r);
        const QPoint origin = package.frame->widget()->mapFromGlobal(QPoint(r.left, r.top));
        QPainter painter(&picture);
        painter.drawPixmap(origin, d.widget()->grab());
        d.OnCancel();
    });
    const CPoint p = centre(view, 0, 1, 0);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QString::fromStdString(out + "/ladder-view-inplace.png")));

    // The list rung editor on a text rung after a check that found a wrong line.
    view->model().goToRung(ls::kSixLines, 0);
    paint(view);
    bool saved = false;
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_LIST_RUNG_TEXT)
            ->SetWindowText("LD %I1.3\r\nAND %I1.4\r\nOR %I1.5\r\nAND %I1.6\r\nANDN %I1.77\r\nST %M31\r\n");
        // OnValidate checks the text without closing the dialog, so the log is filled when the
        // picture is taken. The cancel afterwards leaves the rung unchanged.
        dynamic_cast<CListRungDlg&>(d).OnValidate();
        d.widget()->show();
        ui::test::processEvents();
        saved = ui::test::saveScreenshot(&d, out + "/list-rung-editor.png");
        d.OnCancel();
    });
    ASSERT_TRUE(package.frame->runCommand(ID_LADDER_EDIT_RUNG));
    EXPECT_TRUE(saved);
}

TEST_F(LadderViewTest, CtrlEOnATextRungEditsItAsListTextAndOkStoresIt)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->model().goToRung(ls::kFiveLines, 0);
    paint(view);
    vqRungBuilder& rb = *la().getRB();
    const int first = rb.hLine(ls::kFiveLines), last = rb.eLine(ls::kFiveLines);
    ASSERT_EQ(last - first + 1, 5);
    const auto before = lines();
    std::string opened, log, reformatted;
    dialogs.queue([&](CDialog& d) {
        auto& dlg = dynamic_cast<CListRungDlg&>(d);
        opened = unspaced(d.edit(IDC_LIST_RUNG_TEXT)->GetWindowText().c_str());
        // Two things are tried at once: a small-letter instruction that must come back in
        // capitals, and LDX, which the check must report.
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("ld %I1.1\r\nAND %I1.2\r\nLDX %M9\r\nST %M30\r\n");
        dlg.OnValidate();
        log = d.edit(IDC_LIST_RUNG_LOG)->GetWindowText();
        reformatted = d.edit(IDC_LIST_RUNG_TEXT)->GetWindowText();
        d.OnOK();
    });
    QTest::keyClick(view->widget(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_LIST_RUNG);
    EXPECT_EQ(dialogs.runs()[0].result, IDOK);
    EXPECT_EQ(opened, "LD%I1.1\r\nAND%I1.2\r\nOR%I1.0\r\nANDN%I1.7\r\nST%M30\r\n");
    EXPECT_FALSE(log.empty());
    // The text as the program understood it: the instruction in capitals.
    EXPECT_EQ(unspaced(reformatted.substr(0, reformatted.find('\r')).c_str()), "LD%I1.1");
    // Offline the line in error is stored as it is, the rung's other lines in its place.
    std::vector<std::string> expected = before;
    // Five lines go out and four come in at the same place, so the lines behind the rung move up
    // by one and must otherwise be the same.
    expected.erase(expected.begin() + (first - 1), expected.begin() + last);
    const std::vector<std::string> rung = {"LD%I1.1", "AND%I1.2", "LDX%M9", "ST%M30"};
    expected.insert(expected.begin() + (first - 1), rung.begin(), rung.end());
    EXPECT_EQ(lines(), expected);
    // The window was built again on the rung.
    EXPECT_EQ(view->editor().cursorRung(), ls::kFiveLines);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderViewTest, ListRungEditorCancelledAfterChecksGivesTheRungBack)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->model().goToRung(ls::kSixLines, 0);
    const auto before = lines();
    dialogs.queue([&](CDialog& d) {
        auto& dlg = dynamic_cast<CListRungDlg&>(d);
        // Three checks in a row with texts of different length: one without a final line end, an
        // empty one and one with a blank line inside. Whatever they put into the program
        // meanwhile, Cancel must give back the six lines.
        for (const char* text : {"LD %I0.0\r\nST %Q0.0", "", "LD %M1\r\n\r\nST %M2\r\n"}) {
            d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText(text);
            dlg.OnValidate();
        }
        d.OnCancel();
    });
    // A double-click on the rung's text opens it as Edit rung does.
    paint(view);
    const CPoint p = centre(view, slotOf(view, ls::kSixLines), 0, 0);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(p.x), unsigned(p.y)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].result, IDCANCEL);
    EXPECT_EQ(lines(), before);
}

TEST_F(LadderViewTest, ATextRungOfMoreThanSixtyLinesIsLeftToTheListEditor)
{
    // The limit from both sides: 60 lines open the dialog, 61 do not. LD and ST make two, so count
    // - 2 AND lines lie between them, 58 for the first round; END is a rung of its own.
    for (int count : {60, 61}) {
        std::vector<std::string> program = {"LD %I0.0"};
        for (int k = 0; k < count - 2; ++k) program.push_back("AND %M1");
        program.push_back("ST %Q0.0");
        program.push_back("END");
        load(program);
        vqRungBuilder& rb = *la().getRB();
        // The command toggles, so it is given just when the rung is not list text yet. Given
        // without the test it could turn the rung back into ladder.
        if (!rb.showAsList(0)) rb.toggleListLadder(0);
        CLadder_View* view = openLadder();
        ASSERT_NE(view, nullptr);
        view->model().goToRung(0, 0);
        boxes.clear();
        dialogs.queue([](CDialog& d) { d.OnCancel(); });
        const size_t runs = dialogs.runs().size();
        ASSERT_TRUE(package.frame->runCommand(ID_LADDER_EDIT_RUNG));
        if (count == 60) {
            EXPECT_EQ(dialogs.runs().size(), runs + 1);
            EXPECT_TRUE(boxes.asked().empty());
        } else {
            EXPECT_EQ(dialogs.runs().size(), runs);
            ASSERT_EQ(boxes.asked().size(), 1u);
            // Too long a rung is answered with message 5183 and no dialog, so the driver queued
            // for this round is left unused.
            EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5183});
        }
        package.session->closeEditorWindows();
        ui::test::processEvents();
    }
}

TEST_F(LadderViewTest, InsertListWritesANewRungBeforeTheCursorsRung)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->model().goToRung(ls::kEdges, 0);
    const int at = la().getRB()->hLine(ls::kEdges);
    const auto before = lines();
    // Both start as "?" so that finding them empty proves the driver ran and read empty fields.
    std::string text = "?", log = "?";
    dialogs.queue([&](CDialog& d) {
        text = d.edit(IDC_LIST_RUNG_TEXT)->GetWindowText();
        log = d.edit(IDC_LIST_RUNG_LOG)->GetWindowText();
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("LD %I0.6\r\nST %Q0.7\r\n");
        d.OnOK();
    });
    ASSERT_TRUE(package.frame->runCommand(ID_LADDER_INSERT_LIST));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(log, "");
    std::vector<std::string> expected = before;
    // Line number at becomes index at - 1, so the two new lines stand directly in front of the
    // rung the cursor was on.
    expected.insert(expected.begin() + (at - 1), {"LD%I0.6", "ST%Q0.7"});
    EXPECT_EQ(lines(), expected);

    // On the insertion rung the new rung goes after the last line.
    view->model().goToRung(la().getRB()->numRungs(), 0);
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_LIST_RUNG_TEXT)->SetWindowText("LD %I0.5\r\nST %Q0.5");
        d.OnOK();
    });
    ASSERT_TRUE(package.frame->runCommand(ID_LADDER_INSERT_LIST));
    ASSERT_EQ(dialogs.runs().size(), 2u);
    // This text has no line end after its last line, and still both lines must be stored.
    expected.insert(expected.end(), {"LD%I0.5", "ST%Q0.5"});
    EXPECT_EQ(lines(), expected);

    // A rung editor at work: nothing opens and nothing is said.
    la().getRB()->rungEditorOpen = 1;
    ASSERT_TRUE(package.frame->runCommand(ID_LADDER_INSERT_LIST));
    la().getRB()->rungEditorOpen = 0;
    EXPECT_EQ(dialogs.runs().size(), 2u);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderViewTest, RungCommandsHandTheRungOverUnlessAnEditorWorks)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    vqRungBuilder& rb = *la().getRB();
    const int end = rb.numRungs();
    // editRung and insertMode are what a command must leave in the rung builder. As both are set
    // to -1 before each case, -1 here means that the command left them alone.
    struct Case {
        UINT command;
        int rung;
        int editRung, insertMode;
    } cases[] = {
        {ID_LADDER_INSERT_RUNG, end, end, 1},  // the insertion rung is handed over for an insert
        {ID_LADDER_EDIT_RUNG, end, -1, -1},    // and not for an edit
        {ID_LADDER_EDIT_RUNG, ls::kLatch, ls::kLatch, 0},
        {ID_LADDER_INSERT_RUNG, ls::kEdges, ls::kEdges, 1},
    };
    for (const Case& c : cases) {
        rb.editRung = -1;
        rb.insertMode = -1;
        view->model().goToRung(c.rung, 0);
        ASSERT_TRUE(package.frame->runCommand(c.command));
        EXPECT_EQ(rb.editRung, c.editRung) << c.command << " " << c.rung;
        EXPECT_EQ(rb.insertMode, c.insertMode) << c.command << " " << c.rung;
    }
    // A rung editor open: the words stay as they are.
    rb.rungEditorOpen = 1;
    rb.editRung = 3;
    view->model().goToRung(ls::kEdges, 0);
    ASSERT_TRUE(package.frame->runCommand(ID_LADDER_INSERT_RUNG));
    EXPECT_EQ(rb.editRung, 3);
    rb.rungEditorOpen = 0;
    EXPECT_TRUE(boxes.asked().empty());
}

namespace {

// %M3 in four places over three rungs.
const std::vector<std::string> kM3Program = {"LD %M3",   "ST %Q0.0", "LD %I0.0", "ANDN %M3", "ST %M3", "LD %I0.1",
                                             "ST %Q0.1", "LD %I0.2", "OR %M3",   "ST %Q0.2", "END"};

}  // namespace

TEST_F(LadderViewTest, FindStepsThroughEveryOccurrenceInLineOrder)
{
    load(kM3Program);
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    std::vector<std::pair<int, int>> places;
    // The text is typed in small letters and must still find %M3. OK closes this dialog and opens
    // the second one, which steps on, so two drivers are queued before the command.
    dialogs.queue([&](CDialog& d) {
        EXPECT_EQ(d.dialogTemplate()->id, IDD_FIND);
        d.edit(IDC_FIND_TEXT)->SetWindowText("%m3");
        d.OnOK();
    });
    dialogs.queue([&](CDialog& d) {
        // The first occurrence is already found when the second dialog opens, so its place is
        // noted before the first OK.
        places.push_back(cursorPlace(view));
        // Three steps reach the other occurrences and the fourth runs past the end, which closes
        // the dialog. The place is noted just while it is open, so the fourth step adds none.
        for (int k = 0; k < 4 && !dynamic_cast<CDialog&>(d).isEnded(); ++k) {
            d.OnOK();
            if (!d.isEnded()) places.push_back(cursorPlace(view));
        }
    });
    ASSERT_TRUE(package.frame->runCommand(ID_EDIT_FIND_VIEW));
    ASSERT_EQ(dialogs.runs().size(), 2u);
    EXPECT_EQ(dialogs.runs()[1].templateId, IDD_FIND_NEXT);
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 4}, {1, 5}, {3, 9}};
    EXPECT_EQ(places, expected);
    // Past the last one: the end is said and the dialog closes.
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2755});
}

TEST_F(LadderViewTest, ReplaceAllReportsTheCountAndTheOperatorIsRefused)
{
    load(kM3Program);
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_FIND_TEXT)->SetWindowText("%M3");
        d.edit(IDC_REPLACE_TEXT)->SetWindowText("%M4");
        d.SendMessage(WM_COMMAND, IDC_REPLACE_ALL_FIRST);
    });
    ASSERT_TRUE(package.frame->runCommand(ID_EDIT_REPLACE_VIEW));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2761});
    EXPECT_NE(boxes.asked()[0].text.find("<4>"), std::string::npos);
    const std::vector<std::string> replaced = {"LD%M4",   "ST%Q0.0", "LD%I0.0", "ANDN%M4", "ST%M4", "LD%I0.1",
                                               "ST%Q0.1", "LD%I0.2", "OR%M4",   "ST%Q0.2", "END"};
    EXPECT_EQ(lines(), replaced);
    // The view shows the program as it is now.
    paint(view);
    EXPECT_EQ(std::string(view->editor().grid(0)->cell(0, 0)->label), "%M4");

    // An application password the session does not hold: the operator level. Declining to go to
    // the administrator level refuses Replace before any dialog.
    plcimage::Image& image = plcimage::localImage();
    // Written straight into the controller image of the PC. The image is sealed again after each
    // such change, here and when the password is taken out below.
    std::memcpy(&image[plcimage::ident::kPassword], "ABC\0\0\0\0\0", 8);
    plcimage::seal(image);
    package.session->setPassword("");
    boxes.clear();
    // The reply is queued before the command, for the box that asks about changing the level.
    // Declining leaves the count of dialogs at the one from the first replacement.
    boxes.queueAnswer(IDCANCEL);
    ASSERT_TRUE(package.frame->runCommand(ID_EDIT_REPLACE_VIEW));
    EXPECT_EQ(dialogs.runs().size(), 1u);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5210});
    EXPECT_EQ(lines(), replaced);
    std::memset(&image[plcimage::ident::kPassword], 0, 8);
    plcimage::seal(image);

    // While animating: a beep and the status bar, no dialog.
    view->editor().setSetting(kAnimating, 1);
    boxes.clear();
    ASSERT_TRUE(package.frame->runCommand(ID_EDIT_REPLACE_VIEW));
    // Lowered right after the command and before the checks, so a failing check does not leave the
    // view animating.
    view->editor().setSetting(kAnimating, 0);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(pane0(), text(5412));
    EXPECT_EQ(dialogs.runs().size(), 1u);
}

TEST_F(LadderViewTest, StepTableOfAProgramWithoutStepsIsNotOpened)
{
    ASSERT_NE(openLadder(), nullptr);
    // The command itself is handled and returns true; the missing steps are told in a box with
    // message 5415 and no dialog opens.
    ASSERT_TRUE(package.frame->runCommand(ID_LADDER_GRAFCET_TABLE));
    EXPECT_TRUE(dialogs.runs().empty());
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5415});
}

TEST_F(LadderViewTest, AnimatedOperandsFollowThePaintedRungs)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    CAnimationTable& table = ed.animationTable();
    // The filler rungs after the subroutine store into %M10 to %M18.
    const int filler = ls::kReturn + 1;
    // No controller is needed here: the flag makes the paint register the operands of the rungs it
    // draws, and the table can be asked for them without any values.
    ed.setSetting(kAnimating, 1);
    paint(view);
    EXPECT_EQ(view->firstAnimatedRung(), 0);
    EXPECT_NE(table.findItem("%I0.0"), nullptr);
    EXPECT_EQ(table.findItem("%M12"), nullptr);
    // A name no element gives: it stays until the table is filled again. Row by row, the table
    // is filled again exactly when the first or last painted rung changes.
    int kept = 0, renewed = 0;
    for (int step = 0; step < 12; ++step) {
        const int first = view->firstAnimatedRung(), last = view->lastAnimatedRung();
        // A marker of the test's own. It is added before the scroll, so its presence afterwards
        // tells whether that paint filled the table again.
        table.addReference("%MW99");
        view->SendMessage(WM_VSCROLL, SB_LINEDOWN);
        paint(view);
        const bool same = view->firstAnimatedRung() == first && view->lastAnimatedRung() == last;
        EXPECT_EQ(table.findItem("%MW99") != nullptr, same) << step;
        (same ? kept : renewed) += 1;
        // Taken out after each step, so a marker that was kept cannot be mistaken for the one of
        // the next step.
        table.removeReference("%MW99");
    }
    // Both outcomes must have come up within the twelve rows. Otherwise a table that is filled at
    // each paint, or never, could pass the comparison above.
    EXPECT_GT(kept, 0);
    EXPECT_GT(renewed, 0);

    // The fillers count up from %M10, so the third of them, filler + 2, stores into %M12, the
    // operand that was missing from the table at the start.
    view->model().goToRung(filler + 2, 0);
    paint(view);
    EXPECT_GT(view->firstAnimatedRung(), 0);
    EXPECT_NE(table.findItem("%M12"), nullptr);
    ed.setSetting(kAnimating, 0);
}
