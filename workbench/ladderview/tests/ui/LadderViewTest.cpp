// The ladder view in the started package, offscreen: it opens in place of the instruction-list
// editor, scrolls by bar and keys, moves its cursor, marks rungs, edits an operand in place,
// cuts, pastes and undoes rungs through its commands, deletes the rung the rung editor hands
// back, and tells what it could not draw after the paint. With MZ_SCREENSHOT_DIR set it writes
// the pictures of the documentation there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/ladderview/CLadderView.h"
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

std::string text(long n) { return std::string(vqStatus(n).error(0)); }

}  // namespace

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
        ASSERT_TRUE(ls::applySymbols(*package.session->currentApplication()->GetObjList()));
        ls::showSomeAsList(*la.getRB());
    }
    void TearDown() override
    {
        ladderview::setHeaderEditor(nullptr);
        if (package.session) package.session->closeEditorWindows();
        ui::test::processEvents();
        boxes.clear();
        package.stop();
    }
    vqLineArray& la() { return *package.session->currentApplication()->GetLA(); }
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
        view->Invalidate();
        view->UpdateWindow();
        ui::test::processEvents();
    }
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
    static int slotOf(CLadder_View* view, int rung)
    {
        for (int i = 0; i <= view->editor().lastIndex(); ++i)
            if (view->editor().grid(i)->userRung == rung) return i;
        return -1;
    }
    std::string pane0() const { return package.frame->m_wndStatusBar.GetPaneText(0); }

    PackageUnderTest package;
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
};

TEST_F(LadderViewTest, OpensInPlaceOfTheListEditorAndForgetsItselfWhenClosed)
{
    package.frame->runCommand(ID_LIST_EDITOR);
    ui::test::processEvents();
    CMDIChildWnd* list = package.frame->listFrame;
    ASSERT_NE(list, nullptr);
    list->widget()->setGeometry(20, 15, 610, 430);
    ui::test::processEvents();
    package.frame->openLadderEditor();
    ui::test::processEvents();
    ASSERT_NE(package.frame->ladderFrame, nullptr);
    auto* view = dynamic_cast<CLadder_View*>(package.frame->ladderFrame->GetActiveView());
    ASSERT_NE(view, nullptr);
    ui::test::processEvents();
    EXPECT_EQ(package.frame->listFrame, nullptr);
    EXPECT_FALSE(package.frame->listEditorOpen);
    EXPECT_EQ(package.frame->ladderFrame->widget()->geometry(), QRect(20, 15, 610, 430));
    EXPECT_TRUE(package.frame->ladderViewOpen);
    EXPECT_EQ(package.frame->children().size(), 1u);
    EXPECT_EQ(package.frame->ladderFrame->GetWindowText(), text(5161));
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
    QTest::keyClick(view->widget(), Qt::Key_Down);
    EXPECT_EQ(ed.cursorRow(), 1);
    QTest::keyClick(view->widget(), Qt::Key_Down);
    EXPECT_EQ(ed.cursorRung(), 1);
    EXPECT_EQ(ed.cursorRow(), -1);

    // Page Down far enough shifts the rung window along the program.
    for (int k = 0; k < 25 && ed.grid(0)->userRung == 0; ++k) QTest::keyClick(view->widget(), Qt::Key_PageDown);
    EXPECT_GT(ed.grid(0)->userRung, 0);
    EXPECT_GT(ed.cursorRung(), 10);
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
    QTest::keyClick(view->widget(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(ed.markFirst(), 3);
    EXPECT_GT(ed.markLast(), 3);
    CRecordingDC dc;
    view->OnDraw(&dc);
    bool marked = false;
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
    const int andn = la().getRB()->hLine(ls::kLatch) + 5;
    ASSERT_EQ(line(andn), "ANDN%I0.1");
    const vqGridNode& cell = *view->editor().grid(0)->cell(1, 0);
    CPoint tl(cell.rect[0], cell.rect[1]);
    view->ClientToScreen(&tl);
    CRect seen;
    std::string given;
    int limit = 0;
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
    EXPECT_EQ(std::string(cell.label), "%I0.3");

    // A jump opens without the "%" and an expression without the operand limit.
    struct Case {
        int rung, x;
        int mode;
    } cases[] = {{ls::kJump, 10, 0}, {ls::kExpressions, 0, 2}};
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
    const int first = rb.hLine(1), last = rb.eLine(2);
    ed.extendDown(1, 1);
    ed.extendDown(2, 1);
    EXPECT_TRUE(package.frame->runCommand(ID_EDIT_CUT_VIEW));
    EXPECT_EQ(pane0(), text(5400));
    std::vector<std::string> cut = original;
    cut.erase(cut.begin() + (first - 1), cut.begin() + last);
    EXPECT_EQ(lines(), cut);
    EXPECT_EQ(ed.cursorRung(), 1);

    // Pasted before rung 3 of what is left.
    view->model().goToRung(3, 0);
    const int at = rb.hLine(3);
    EXPECT_TRUE(package.frame->runCommand(ID_EDIT_PASTE_VIEW));
    EXPECT_EQ(pane0(), text(5403));
    std::vector<std::string> pasted = cut;
    pasted.insert(pasted.begin() + (at - 1), original.begin() + (first - 1), original.begin() + last);
    EXPECT_EQ(lines(), pasted);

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
    std::vector<std::string> expected = lines();
    expected.erase(expected.begin() + (rb.hLine(5) - 1), expected.begin() + rb.eLine(5));
    package.session->returnRung = 5;
    package.session->deleteReturnRung = 1;
    package.frame->notifyEditors(1);
    paint(view);
    EXPECT_EQ(package.session->deleteReturnRung, 0);
    EXPECT_EQ(lines(), expected);
}

TEST_F(LadderViewTest, EditingAHeaderKeepsItsHeadKindAndNumber)
{
    ladderview::setHeaderEditor([](CWnd*, vqLadderGrid& grid, vqLineArray&) {
        grid.comment[0] = "NEW TITLE";
        return true;
    });
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const CRect band = view->editor().layout(0)->header->rect;
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(band.left + 30), unsigned(band.top + 5)));
    const auto now = lines();
    EXPECT_NE(std::find(now.begin(), now.end(), "%L1:"), now.end());
    EXPECT_NE(std::find(now.begin(), now.end(), "(*NEWTITLE*)"), now.end());
    vqLadderGrid g;
    la().getRB()->buildGrid(g, 0);
    EXPECT_EQ(g.headKind, vqLabelHead);
    EXPECT_EQ(g.headNumber, 1);
}

TEST_F(LadderViewTest, WhatCannotBeDrawnIsToldOnceAfterThePaint)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    view->editor().grid(1)->cell(5, 0)->code = 45;
    boxes.clear();
    paint(view);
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
    if (auto* area = target->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"))) target = area;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(view->editor().cursorRung(), ls::kJumpAlone);
    EXPECT_EQ(view->editor().cursorRow(), 0);
    EXPECT_NE(CWnd::GetFocus(), box);
}

TEST_F(LadderViewTest, DisplayCommandsAreSavedAndReloadTheWindow)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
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
    vqUserProfile written("AppDefaults", "mz462.ini", "PATH");
    EXPECT_EQ(written.getInteger("ShowGrid", -1), 1);
    EXPECT_EQ(written.getInteger("ShowHeader", -1), 0);
    EXPECT_EQ(written.getInteger("LadderInformation", -1), 1);
    EXPECT_EQ(written.getInteger("DisplaySymbols", -1), 0);

    // Preferences changed elsewhere: read again, and the window follows.
    written.setInteger("ShowHeader", 1);
    package.frame->notifyEditors(2);
    EXPECT_EQ(ed.setting(kShowHeader), 1);
    EXPECT_EQ(ed.layout(0)->headerPresent, -1);

    // Ladder/List on the cursor's rung, then everything back as ladder.
    view->model().goToRung(ls::kEdges, 0);
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_TOGGLE_LIST));
    EXPECT_TRUE(la().getRB()->showAsList(ls::kEdges));
    EXPECT_TRUE(package.frame->runCommand(ID_LADDER_SHOW_ALL_LADDER));
    EXPECT_FALSE(la().getRB()->showAsList(ls::kEdges));
    EXPECT_FALSE(la().getRB()->showAsList(ls::kJumpAlone));
    // Commands whose windows are other modules' stay unavailable.
    EXPECT_FALSE(package.frame->runCommand(ID_LADDER_INSERT_RUNG));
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
    view->SendMessage(WM_CHAR, VK_RETURN);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(given, "START");
}

TEST_F(LadderViewTest, WhileAnimatingEditsAndDeletesAreRefusedInABox)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    const auto before = lines();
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
    la().getRB()->rungEditorOpen = 1;
    view->SendMessage(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(pane0(), text(5336));
    la().getRB()->rungEditorOpen = 0;
    EXPECT_EQ(lines(), before);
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
}
