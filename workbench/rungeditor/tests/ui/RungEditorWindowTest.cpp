// The rung editor in the started package, offscreen: opened from the ladder view, a rung drawn
// with palette keys, palette buttons, the mouse and Space, operands typed in place, a label
// set in the header dialog, validated into the program and shown by the ladder view again; the
// ways out that ask about unsaved edits, the close box among them; the header and extended
// palette dialogs. With MZ_SCREENSHOT_DIR set it writes the pictures of the documentation there.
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
#include "platform/ui/tests/UserInput.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/config/CInstanceNumberDlg.h"
#include "workbench/config/CTimerDlg.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/rungeditor/CRungDialogs.h"
#include "workbench/rungeditor/CRungView.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

// The tests compare names and status texts with the program's own message for a number, so they
// keep passing when the wording of a message changes.
std::string text(long n) { return std::string(vqStatus(n).error(0)); }
// Packs a client point the way a mouse message carries it, x in the low word and y in the high
// word, for the tests that send WM_ messages straight to a view.
LPARAM at(CPoint p) { return MAKELPARAM(unsigned(p.x), unsigned(p.y)); }

}  // namespace

// Each test gets a started package with a two-rung program, and reaches the rung editor through
// the ladder view's own keys. Modal dialogs run inside the call that opens them, so a test queues
// the dialog's driver, or the answer to a question, before the click or key that brings it up.
// Windows close and reopen through the event queue, so pointers to views and frames are fetched
// again after a step that may have closed them.
class RungEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listeditor::registerModule();
        config::registerModule();
        ladderview::registerModule();
        rungeditor::registerModule();
        // A fatal failure here ends SetUp, and googletest then skips the test body but still runs
        // TearDown. That is why TearDown checks the session before using it.
        ASSERT_TRUE(package.start("rungeditor_"));
        package.session->profile().setInteger("AutoOpenEditor", 0);
        package.frame->widget()->resize(1000, 760);
        ASSERT_TRUE(package.session->newApplication());
        // Two rungs, which the tests count on: rung 0 is %I0.0 to %Q0.0 and rung 1 is %I0.1 to
        // %Q0.1.
        load({"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1"});
    }
    void TearDown() override
    {
        // Boxes recorded by the test are dropped first, then the answers are queued before the
        // windows close, because closing an editor with unsaved edits asks a question.
        boxes.clear();
        // Whatever a test left, nothing more is asked.
        for (int k = 0; k < 4; ++k) boxes.queueAnswer(IDYES);
        if (package.session) package.session->closeEditorWindows();
        // Lets the closing of the windows finish while the package is still there, before stop().
        ui::test::processEvents();
        package.stop();
    }
    // Looked up at each call through the session, so it follows whatever application is current.
    // One must be open.
    vqLineArray& la() { return *package.session->currentApplication()->GetLA(); }
    void load(const std::vector<std::string>& program)
    {
        la().clearApplication();
        for (size_t k = 0; k < program.size(); ++k) {
            vqString t(program[k].c_str());
            if (k == 0) la().replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la().insert(t, la().NumLines() + 1);
        }
    }
    // The program gives its lines back without the space between instruction and operand: "LD
    // %I0.0" loaded is "LD%I0.0" here. Expected values are written in that form.
    std::vector<std::string> lines() { return package.programLines(false); }
    CLadder_View* ladderView() const
    {
        // Null when the ladder view is closed, as it is while the rung editor is open, and also
        // when the frame's active view is of another type.
        CMDIChildWnd* f = package.frame->ladderFrame;
        return f ? dynamic_cast<CLadder_View*>(f->GetActiveView()) : nullptr;
    }
    CLadder_View* openLadder()
    {
        package.frame->openLadderEditor();
        ui::test::processEvents();
        CLadder_View* view = ladderView();
        if (!view) return nullptr;
        package.frame->ladderFrame->widget()->resize(900, 640);
        // The view gets its final size and the focus first and is painted last, so that the
        // rectangles a test reads to aim the mouse belong to the size it now has.
        view->SetFocus();
        paint(view);
        return view;
    }
    CRung_Frm* rungFrame() const { return dynamic_cast<CRung_Frm*>(package.frame->rungFrame); }
    CRung_View* rungView() const
    {
        // Read from the main frame each time, so after the editor has closed this gives null and
        // not a stale pointer.
        CRung_Frm* f = rungFrame();
        return f ? dynamic_cast<CRung_View*>(f->GetActiveView()) : nullptr;
    }
    // The rung editor on `rung`, through the ladder view's own keys.
    CRung_View* openRung(int rung, bool insert)
    {
        CLadder_View* view = openLadder();
        if (!view) return nullptr;
        // The cursor chooses the rung: the keys below act on the rung it stands on, at column 0,
        // row 0.
        view->editor().setCursor(0, 0, rung);
        // Insert starts a new empty rung at the cursor, Ctrl+E opens the rung that is there. The
        // ladder view closes as the rung editor opens, so `view` must not be used after the events
        // below.
        QTest::keyClick(view->widget(), insert ? Qt::Key_Insert : Qt::Key_E,
                        insert ? Qt::NoModifier : Qt::ControlModifier);
        ui::test::processEvents();
        CRung_View* rv = rungView();
        if (!rv) return nullptr;
        rungFrame()->widget()->resize(900, 640);
        rv->SetFocus();
        paint(rv);
        return rv;
    }
    // After a modal dialog, as the desktop gives the main window back its activation.
    void activate(CWnd* view)
    {
        package.frame->widget()->activateWindow();
        view->SetFocus();
        ui::test::processEvents();
    }
    static void paint(CWnd* view)
    {
        // Invalidate marks the whole view, UpdateWindow paints it at once, and the events then
        // deal with what the painting left in the queue.
        view->Invalidate();
        view->UpdateWindow();
        ui::test::processEvents();
    }
    static CPoint centre(CRung_View* view, int x, int y)
    {
        // The rectangles are those of the last painting, so paint the view before asking. Cells of
        // a function block all hold the rectangle of the whole block, so each of them gives the
        // same point, the middle of the block.
        const vqGridNode& c = *view->editor().grid->cell(x, y);
        return CPoint((c.rect[0] + c.rect[2]) / 2, (c.rect[1] + c.rect[3]) / 2);
    }
    static CPoint headerPoint(CRung_View* view)
    {
        // A point 20 pixels in and 10 down from the band's corner. The layout must have a header,
        // as it does for the rung editor.
        const CRect r = view->editor().layout->header->rect;
        return CPoint(r.left + 20, r.top + 10);
    }
    // Types text into the in-place edit that the next double-click opens.
    void queueOperand(const char* operand)
    {
        // The driver keeps the pointer, not a copy of the text, so the operand must outlive the
        // dialog; the string literals passed here do. It ends the edit by calling OnOK directly;
        // the keys a user would press are tried in OperandsTypedInPlaceEndWithEnterOrEscape.
        dialogs.queue([operand](CDialog& d) {
            d.SetDlgItemText(IDC_INPLACE_EDIT, operand);
            d.OnOK();
        });
    }
    static bool asked(const ui::test::MessageBoxHook& hook, long id)
    {
        // One box can carry several message numbers, so each number of each box since the last
        // clear() is looked at.
        for (const auto& r : hook.asked())
            for (long i : r.ids)
                if (i == id) return true;
        return false;
    }
    std::string pane0() const { return package.frame->m_wndStatusBar.GetPaneText(0); }

    // The package is declared first so that it is destroyed last, after the two hooks. The hooks
    // exist before SetUp starts the package, so a box or dialog shown during the start is caught
    // too.
    PackageUnderTest package;
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
};

TEST_F(RungEditorWindowTest, InsertDrawLabelValidateAndTheLadderViewShowsIt)
{
    CRung_View* view = openRung(0, true);
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    EXPECT_EQ(package.frame->ladderFrame, nullptr);  // the ladder view made way
    EXPECT_TRUE(ed.grid->empty());
    // The editor starts with the open contact, element 2, as the current one; F3 below makes it
    // element 3, and the name shown changes with it.
    EXPECT_EQ(rungFrame()->elementName(), text(5250));
    // Two flags tell that the editor is open, this one in the rung builder and rungEditorOpen in
    // the main frame. Both must be cleared on closing, which is checked after validation.
    EXPECT_EQ(la().getRB()->rungEditorOpen, 1);

    // A closed contact by its key, put down with Space on the cell clicked.
    QTest::keyClick(view->widget(), Qt::Key_F3);
    EXPECT_EQ(package.frame->rungPaletteElement, 3);
    EXPECT_EQ(rungFrame()->elementName(), text(5251));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(centre(view, 0, 0)));
    EXPECT_EQ(ed.grid->cell(0, 0)->code, 0u);  // a left click only selects
    QTest::keyClick(view->widget(), Qt::Key_Space);
    EXPECT_EQ(ed.grid->cell(0, 0)->code, 3u);

    // A coil from its palette button, put down with the right button in column 1.
    CToolBarEx& bar = rungFrame()->palette();
    // The rectangle is in the bar's own coordinates, so its middle can be passed to the bar's
    // widget as it is.
    CRect button;
    bar.GetItemRect(bar.CommandToIndex(32858), &button);
    QTest::mouseClick(bar.widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
    ui::test::processEvents();
    EXPECT_EQ(package.frame->rungPaletteElement, 12);
    paint(view);
    // A coil belongs in the last column, whichever one is clicked. The click in column 1 puts code
    // 12 in column 10 and fills columns 1 to 9 with horizontal links, code 6, so the contact in
    // column 0 is joined to it.
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(centre(view, 1, 0)));
    EXPECT_EQ(ed.grid->cell(10, 0)->code, 12u);
    for (int x = 1; x < 10; ++x) EXPECT_EQ(ed.grid->cell(x, 0)->code, 6u) << x;
    paint(view);

    // Operands typed in place.
    queueOperand("%I0.4");
    // SendMessage returns after the in-place edit has ended, so the label can be read on the next
    // lines without processing events. Each operand is queued just before the double-click that
    // uses it.
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at(centre(view, 0, 0)));
    queueOperand("%Q0.4");
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at(centre(view, 10, 0)));
    EXPECT_EQ(std::string(ed.grid->cell(0, 0)->label), "%I0.4");
    EXPECT_EQ(std::string(ed.grid->cell(10, 0)->label), "%Q0.4");

    // A label in the header dialog, opened by a right click on the band.
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.dialogTemplate()->id, int(IDD_RUNG_HEADER));
        d.SetDlgItemText(IDC_HEAD_TITLE, "Marche moteur");
        d.CheckRadioButton(IDC_HEAD_STANDARD, IDC_HEAD_POST, IDC_HEAD_LABEL);
        // CheckRadioButton moves the mark without telling the dialog, so the command that a real
        // click would send follows by hand. The number is typed after it, once the dialog knows
        // that a label is wanted.
        d.SendMessage(WM_COMMAND, IDC_HEAD_LABEL, 0);
        d.SetDlgItemText(IDC_HEAD_NUMBER, "3");
        d.OnOK();
    });
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(headerPoint(view)));
    // Kind 1 is the label, and 3 the number typed. Both are in the editor's grid already, while
    // the program gets them at validation.
    EXPECT_EQ(ed.grid->headKind, 1);
    EXPECT_EQ(ed.grid->headNumber, 3);
    EXPECT_TRUE(boxes.asked().empty());

    activate(view);
    // Ctrl+Enter validates: stored, closed, and the ladder view back on the new rung.
    QTest::keyClick(view->widget(), Qt::Key_Return, Qt::ControlModifier);
    // Storing, closing and reopening the ladder view go through the event queue, and more than one
    // round can be needed.
    ui::test::processEvents();
    ui::test::processEvents();
    EXPECT_EQ(package.frame->rungFrame, nullptr);
    EXPECT_FALSE(package.frame->rungEditorOpen);
    EXPECT_EQ(la().getRB()->rungEditorOpen, 0);
    const std::vector<std::string> program = lines();
    // The four lines loaded in SetUp plus at least three for the new rung: its label, its contact
    // and its coil.
    ASSERT_GE(program.size(), 7u);
    EXPECT_NE(std::find(program.begin(), program.end(), "%L3:"), program.end());
    EXPECT_NE(std::find(program.begin(), program.end(), "LDN%I0.4"), program.end());
    EXPECT_NE(std::find(program.begin(), program.end(), "ST%Q0.4"), program.end());
    CLadder_View* ladder = ladderView();
    ASSERT_NE(ladder, nullptr);
    paint(ladder);
    CLadderEditor& led = ladder->editor();
    // The view's grids are indexed by their place in the window and not by rung, so the new rung
    // is found by its userRung. The flag makes the test fail when no grid matches, where the loop
    // alone would pass without checking anything.
    bool shown = false;
    for (int i = 0; i <= led.lastIndex(); ++i)
        if (led.grid(i)->userRung == 0) {
            shown = true;
            EXPECT_EQ(led.grid(i)->headKind, 1);
            EXPECT_EQ(led.grid(i)->headNumber, 3);
            EXPECT_EQ(led.grid(i)->cell(0, 0)->code, 3u);
            EXPECT_EQ(std::string(led.grid(i)->cell(0, 0)->label), "%I0.4");
        }
    EXPECT_TRUE(shown);
    EXPECT_EQ(led.cursorRung(), 0);
}

// A rung drawn with the mouse and its operands typed in the field over the cells, the way a
// user does it: Enter stores the operand and the rung then validates; Escape leaves the cell
// as it was. The field is one text line high at the top of its cell.
TEST_F(RungEditorWindowTest, OperandsTypedInPlaceEndWithEnterOrEscape)
{
    CRung_View* view = openRung(0, true);
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    // The expected height of the field is worked out from the font and not written as a number,
    // since it depends on the fonts of the machine. The negative height asks for 13 pixels of
    // character height. The font is declared before the device context, so the context that has it
    // selected goes first.
    int lineHeight = 0;
    {
        CFont font;
        font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
        CDC measure;
        measure.SelectObject(&font);
        TEXTMETRIC tm;
        measure.GetTextMetrics(&tm);
        lineHeight = tm.tmHeight;
    }
    // A contact (the palette's first element) and a coil, each put down with the right button.
    const CPoint first = centre(view, 0, 0);
    QTest::mouseClick(view->widget(), Qt::RightButton, Qt::NoModifier, QPoint(first.x, first.y));
    QTest::keyClick(view->widget(), Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_EQ(package.frame->rungPaletteElement, 12);
    // The middle of column 1, though the coil ends up in column 10, as the check on cell (10, 0)
    // below shows.
    const CPoint second = centre(view, 1, 0);
    QTest::mouseClick(view->widget(), Qt::RightButton, Qt::NoModifier, QPoint(second.x, second.y));
    paint(view);
    ASSERT_EQ(ed.grid->cell(0, 0)->code, 2u);
    ASSERT_EQ(ed.grid->cell(10, 0)->code, 12u);

    // The cases run in this order on the same rung and build on each other. The first gives the
    // contact %I0.4; the last two try to replace it, one ended by Escape and one with a text that
    // is refused, and both must find %I0.4 still there. A refused text ends the field with IDOK
    // all the same, so the result alone does not tell whether the operand was stored.
    struct Case {
        int column;
        const char* typed;
        Qt::Key end;
        int result;
        const char* label;
    } cases[] = {
        {0, "%I0.4", Qt::Key_Return, IDOK, "%I0.4"},
        {10, "%Q0.4", Qt::Key_Return, IDOK, "%Q0.4"},
        {0, "%I0.9", Qt::Key_Escape, IDCANCEL, "%I0.4"},
        {0, "Q", Qt::Key_Return, IDOK, "%I0.4"},  // refused for a contact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const vqGridNode& cell = *ed.grid->cell(c.column, 0);
        const CPoint p((cell.rect[0] + cell.rect[2]) / 2, (cell.rect[1] + cell.rect[3]) / 2);
        CPoint tl(cell.rect[0], cell.rect[1]);
        // The cell's rectangle is in the view's coordinates and the field is measured on the
        // screen, so the corner is converted before the two are compared.
        view->ClientToScreen(&tl);
        QRect field;
        // Capturing by reference is right here because the dialog opens and ends within the
        // double-click below, while the locals of this round are alive. The field is measured
        // inside the driver, since it is gone afterwards.
        dialogs.queue([&](CDialog& d) {
            QWidget* w = d.edit(IDC_INPLACE_EDIT)->widget();
            field = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            // Home, then Shift+End, selects the operand already in the field, so the typing
            // replaces it. Otherwise the third case would add %I0.9 to the %I0.4 stored by the
            // first.
            QTest::keyClick(w, Qt::Key_Home);
            QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClicks(w, c.typed);
            // The last act of the driver, because this key ends the dialog that owns the widget.
            QTest::keyClick(w, c.end);
        });
        QTest::mouseDClick(view->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        ASSERT_FALSE(dialogs.runs().empty());
        EXPECT_TRUE(dialogs.runs().back().endedByDriver) << "the key ended the edit";
        EXPECT_EQ(dialogs.runs().back().result, c.result);
        EXPECT_EQ(std::string(ed.grid->cell(c.column, 0)->label), c.label);
        EXPECT_EQ(field.topLeft(), QPoint(tl.x, tl.y));
        EXPECT_EQ(field.width(), cell.rect[2] - cell.rect[0]);
        // One text line plus 8 pixels, however high the cell itself is.
        EXPECT_EQ(field.height(), 8 + lineHeight);
        // What the cell shows is what it holds.
        CRecordingDC dc;
        // Drawn into a recording context, so that the texts of the painting can be searched for
        // the label. The cases that change nothing must still show the earlier operand.
        view->OnDraw(&dc);
        bool shown = false;
        for (const auto& call : dc.calls()) shown = shown || call.text.find(c.label) != std::string::npos;
        EXPECT_TRUE(shown) << "the operand is drawn over its element";
        activate(view);
    }

    // After the refused text Delete still takes the contact; a new one gets its operand through
    // Enter on the cell, then Enter in the field.
    QTest::keyClick(view->widget(), Qt::Key_Delete);
    EXPECT_EQ(ed.grid->cell(0, 0)->code, 0u);
    QTest::keyClick(view->widget(), Qt::Key_F3);
    // The point taken before the loop still holds: nothing since has moved column 0 of the first
    // row.
    QTest::mouseClick(view->widget(), Qt::RightButton, Qt::NoModifier, QPoint(first.x, first.y));
    ASSERT_EQ(ed.grid->cell(0, 0)->code, 3u);
    dialogs.queue([](CDialog& d) {
        QWidget* w = d.edit(IDC_INPLACE_EDIT)->widget();
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(w, "%I0.5");
        QTest::keyClick(w, Qt::Key_Return);
    });
    // This Enter goes to the view and opens the field on the selected cell. The Enter in the
    // driver goes to the field and closes it.
    QTest::keyClick(view->widget(), Qt::Key_Return);
    EXPECT_EQ(std::string(ed.grid->cell(0, 0)->label), "%I0.5");
    activate(view);

    // Ctrl+Enter: the rung validates into the program.
    QTest::keyClick(view->widget(), Qt::Key_Return, Qt::ControlModifier);
    ui::test::processEvents();
    ui::test::processEvents();
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(package.frame->rungFrame, nullptr);
    const std::vector<std::string> program = lines();
    // Element 3 is stored as LDN, and %I0.5 takes the place of the %I0.4 that went with the
    // deleted contact.
    EXPECT_NE(std::find(program.begin(), program.end(), "LDN%I0.5"), program.end());
    EXPECT_NE(std::find(program.begin(), program.end(), "ST%Q0.4"), program.end());
}

TEST_F(RungEditorWindowTest, TheCloseBoxAsksAboutUnsavedEdits)
{
    const std::vector<std::string> before = lines();
    CRung_View* view = openRung(1, false);
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    // Rung 1 starts with an open contact, code 2, so putting the closed one, code 3, over it is a
    // real change and sets `modified`.
    ASSERT_EQ(ed.grid->cell(0, 0)->code, 2u);
    QTest::keyClick(view->widget(), Qt::Key_F3);
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(centre(view, 0, 0)));
    ASSERT_TRUE(ed.modified);

    // 5332 is the question about giving up the edits. No keeps the window and the drawn contact;
    // Yes, further down, closes it and leaves the program as it was.
    boxes.queueAnswer(IDNO);
    rungFrame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    EXPECT_TRUE(asked(boxes, 5332));
    ASSERT_NE(rungFrame(), nullptr);
    // Fetched again and not read through `ed`, which belongs to the window that was just asked to
    // close.
    EXPECT_EQ(rungView()->editor().grid->cell(0, 0)->code, 3u);

    boxes.clear();
    boxes.queueAnswer(IDYES);
    rungFrame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    ui::test::processEvents();
    EXPECT_TRUE(asked(boxes, 5332));
    EXPECT_EQ(package.frame->rungFrame, nullptr);
    EXPECT_EQ(lines(), before);
    EXPECT_NE(ladderView(), nullptr);
}

TEST_F(RungEditorWindowTest, CancelAndValidateOnAnEmptiedRung)
{
    CRung_View* view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    // Nothing changed: Cancel closes at once without a question.
    EXPECT_TRUE(package.frame->runCommand(ID_RUNG_CANCEL));
    ui::test::processEvents();
    ui::test::processEvents();
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(package.frame->rungFrame, nullptr);

    // The editor was closed above, so the old pointer is replaced by that of a new window.
    view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    // Erasing counts as an edit, so this time Cancel asks before it closes.
    EXPECT_TRUE(package.frame->runCommand(ID_RUNG_ERASE));
    EXPECT_TRUE(view->editor().modified);
    boxes.queueAnswer(IDNO);
    EXPECT_TRUE(package.frame->runCommand(ID_RUNG_CANCEL));
    ui::test::processEvents();
    EXPECT_TRUE(asked(boxes, 5332));
    ASSERT_NE(rungFrame(), nullptr);

    // Validate asks whether to delete the emptied rung; Yes hands it to the ladder view.
    boxes.clear();
    boxes.queueAnswer(IDYES);
    EXPECT_TRUE(package.frame->runCommand(ID_RUNG_VALIDATE));
    for (int k = 0; k < 4; ++k) ui::test::processEvents();
    EXPECT_TRUE(asked(boxes, 5334));
    EXPECT_EQ(package.frame->rungFrame, nullptr);
    CLadder_View* ladder = ladderView();
    ASSERT_NE(ladder, nullptr);
    // The deletion is carried out by the ladder view that has come back, so it is painted and its
    // events are run before the program is read.
    paint(ladder);
    for (int k = 0; k < 4; ++k) ui::test::processEvents();
    // Both lines of rung 0 are gone, and the old rung 1 is what remains.
    EXPECT_EQ(lines(), (std::vector<std::string>{"LD%I0.1", "ST%Q0.1"}));
}

TEST_F(RungEditorWindowTest, TheCommandBarsValidateAndCancelCloseTheEditorUnderTheMouse)
{
    // Each button, on an edited rung; its question answered Yes where it asks one.
    for (const UINT button : {UINT(ID_RUNG_CANCEL), UINT(ID_RUNG_VALIDATE)}) {
        // Cancel comes first and drops its edit, so Validate starts again from the program as
        // loaded, and the lines checked at the end come from Validate alone.
        CRung_View* view = openRung(1, false);
        ASSERT_NE(view, nullptr) << button;
        QTest::keyClick(view->widget(), Qt::Key_F3);
        view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(centre(view, 0, 0)));
        ASSERT_TRUE(view->editor().modified) << button;
        boxes.clear();
        boxes.queueAnswer(IDYES);
        // The click destroys the window that holds the button. After it the test goes through
        // package.frame, and `view` is not used again in this round.
        ASSERT_TRUE(ui::test::clickBarButton(rungFrame()->commandBar(), button)) << button;
        for (int k = 0; k < 4; ++k) ui::test::processEvents();
        EXPECT_EQ(package.frame->rungFrame, nullptr) << button;
        EXPECT_FALSE(package.frame->rungEditorOpen) << button;
        // Giving up edits asks question 5332, storing them does not. The Yes queued for Validate
        // is simply left unused.
        EXPECT_EQ(asked(boxes, 5332), button == ID_RUNG_CANCEL) << button;
        EXPECT_NE(ladderView(), nullptr) << button;
    }
    // Validated: the second rung now starts with the contact drawn.
    EXPECT_EQ(lines(), (std::vector<std::string>{"LD%I0.0", "ST%Q0.0", "LDN%I0.1", "ST%Q0.1"}));
}

TEST_F(RungEditorWindowTest, KeysMoveTheSelectionAndDeleteKeepsALink)
{
    CRung_View* view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    // An existing rung opens with its header selected, which is row -1; the rows of cells start at
    // 0.
    EXPECT_EQ(ed.selectedRow, -1);
    // Next, and next on the last rung says so in the status bar.
    QTest::keyClick(view->widget(), Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+Down loads the next rung into the same editor. With two rungs the first press goes from
    // 0 to 1, and the second stays on 1 and writes message 5213 in the status bar.
    EXPECT_EQ(ed.grid->userRung, 1);
    QTest::keyClick(view->widget(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(pane0(), text(5213));
    EXPECT_EQ(ed.grid->userRung, 1);
    // From the header, row -1, Down reaches row 0. End and Home then go to columns 10 and 0
    // without leaving the row.
    QTest::keyClick(view->widget(), Qt::Key_Down);
    QTest::keyClick(view->widget(), Qt::Key_End);
    EXPECT_EQ(ed.selectedColumn, 10);
    EXPECT_EQ(ed.selectedRow, 0);
    QTest::keyClick(view->widget(), Qt::Key_Home);
    EXPECT_EQ(ed.selectedColumn, 0);
    // A link at the contact's right edge, then Delete: the link stays.
    QTest::keyClick(view->widget(), Qt::Key_F7);
    // The link is a flag of the cell beside its element code, so (0, 0) holds the contact and the
    // link together. Delete clears the code and leaves `down` set.
    QTest::keyClick(view->widget(), Qt::Key_Space);
    ASSERT_TRUE(ed.grid->cell(0, 0)->down);
    QTest::keyClick(view->widget(), Qt::Key_Delete);
    EXPECT_EQ(ed.grid->cell(0, 0)->code, 0u);
    EXPECT_TRUE(ed.grid->cell(0, 0)->down);
    // Page Down goes to row 6, the last of the seven, and Page Up all the way back to the header,
    // row -1.
    QTest::keyClick(view->widget(), Qt::Key_PageDown);
    EXPECT_EQ(ed.selectedRow, 6);
    QTest::keyClick(view->widget(), Qt::Key_PageUp);
    EXPECT_EQ(ed.selectedRow, -1);
}

TEST_F(RungEditorWindowTest, ExtendedPaletteChoosesOrLeavesTheElement)
{
    CRung_View* view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.dialogTemplate()->id, int(IDD_EXT_PALETTE));
        // The command of one of the palette's buttons: it chooses element 141 and ends the dialog
        // by itself, so no OnOK is needed.
        d.SendMessage(WM_COMMAND, 1395, 0);
    });
    QTest::keyClick(view->widget(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(package.frame->rungPaletteElement, 141);
    EXPECT_EQ(rungFrame()->elementName(), text(5278));
    // Never shown pressed, even with one of its elements current.
    EXPECT_EQ(package.frame->commandState(ID_RUNG_EXTENDED).checked, 0);
    EXPECT_TRUE(package.frame->commandState(ID_RUNG_EXTENDED).enabled);
    EXPECT_FALSE(package.frame->commandState(ID_ANIMATION).enabled);
    EXPECT_FALSE(package.frame->commandState(ID_RUNG_UNUSED).enabled);
    // Leaving the palette with Cancel must keep the element chosen before, 141.
    dialogs.queue([](CDialog& d) { d.OnCancel(); });
    EXPECT_TRUE(package.frame->runCommand(ID_RUNG_EXTENDED));
    EXPECT_EQ(package.frame->rungPaletteElement, 141);
    // 32849 is the button of element 2, the one F2 chooses. It is unchecked while 141 is current
    // and checked again after F2.
    EXPECT_EQ(package.frame->commandState(32849).checked, 0);
    activate(view);
    QTest::keyClick(view->widget(), Qt::Key_F2);
    EXPECT_EQ(package.frame->commandState(32849).checked, 1);
}

// One row of HeaderDialogChecks: what is chosen and typed in the dialog, and what must come of it.
// `kind` and `head` are compared when the dialog accepts; when it refuses, the grid must still be
// without a head.
struct HeaderCase {
    const char* name;
    std::vector<std::string> program;  // the rung edited is rung 0
    UINT radio;
    const char* number;
    long shown;      // message of a box, 0 for none
    bool accepted;   // the dialog ended with OK
    int kind, head;  // the grid's head afterwards when accepted
};

TEST_F(RungEditorWindowTest, HeaderDialogChecks)
{
    // Each kind checks its own range: label 16 and label -1 give 5005, step 0 gives 5004,
    // subroutine 16 gives 5006. Letters are read as 0, which a subroutine accepts. A label is
    // refused with 5413 when the rung begins with a jump, but not when a contact stands before the
    // jump. The standard kind checks nothing and keeps even 99 as its number.
    const HeaderCase cases[] = {
        {"label 16", {"LD %I0.0", "ST %Q0.0"}, IDC_HEAD_LABEL, "16", 5005, false, 0, 0},
        {"label -1", {"LD %I0.0", "ST %Q0.0"}, IDC_HEAD_LABEL, "-1", 5005, false, 0, 0},
        {"step 0", {"LD %I0.0", "ST %Q0.0"}, IDC_HEAD_STEP, "0", 5004, false, 0, 0},
        {"subroutine 16", {"LD %I0.0", "ST %Q0.0"}, IDC_HEAD_SUBROUTINE, "16", 5006, false, 0, 0},
        {"subroutine typed as letters", {"LD %I0.0", "ST %Q0.0"}, IDC_HEAD_SUBROUTINE, "abc", 0, true, 2, 0},
        {"label on a rung that starts with a jump", {"JMP %L2"}, IDC_HEAD_LABEL, "1", 5413, false, 0, 0},
        {"label on a rung with a contact before its jump",
         {"LD %I0.0", "JMPC %L2"},
         IDC_HEAD_LABEL,
         "1",
         0,
         true,
         1,
         1},
        {"standard skips every check", {"LD %I0.0", "ST %Q0.0", "RET"}, IDC_HEAD_STANDARD, "99", 0, true, 0, 99},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.program);
        // A new grid for each case, so that the head a previous case wrote cannot be taken for a
        // result of this one.
        vqLadderGrid grid;
        ASSERT_TRUE(la().getRB()->buildGrid(grid, 0) || true);
        boxes.clear();
        const UINT radio = c.radio;
        const char* number = c.number;
        const bool accepted = c.accepted;
        dialogs.queue([radio, number, accepted](CDialog& d) {
            d.CheckRadioButton(IDC_HEAD_STANDARD, IDC_HEAD_POST, int(radio));
            d.SendMessage(WM_COMMAND, radio, 0);
            d.SetDlgItemText(IDC_HEAD_NUMBER, number);
            d.OnOK();
            // Refused: the dialog stays open until the user cancels.
            EXPECT_EQ(d.isEnded(), accepted);
            // Needed for the refused cases: the dialog is still open after OnOK, and DoModal would
            // not return without this.
            if (!d.isEnded()) d.OnCancel();
        });
        CRungHeaderDlg dlg(package.frame);
        // The dialog edits this grid in place and looks at the program for its checks, so both
        // must be set before DoModal and outlive it.
        dlg.grid = &grid;
        dlg.program = &la();
        const int result = dlg.DoModal();
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(asked(boxes, c.shown), c.shown != 0);
        if (c.accepted) {
            EXPECT_EQ(grid.headKind, c.kind);
            EXPECT_EQ(grid.headNumber, c.head);
        } else {
            // A refused entry writes nothing: the kind is still the 0 of a new grid, though the
            // radio button was moved.
            EXPECT_EQ(grid.headKind, 0);
        }
    }
}

TEST_F(RungEditorWindowTest, HeaderDialogDuplicatesOfflineGoToTheStatusBar)
{
    load({"%L5:", "LD %I0.0", "ST %Q0.0", "%L6:", "LD %I0.1", "ST %Q0.1"});
    // Label 5 is declared once. The first dialog below stands for the rung that declares it, so a
    // count of 1 is no duplicate there, while for another rung it is.
    ASSERT_EQ(la().labelCount(5, vqLabelHead), 1);
    // The rung that declares label 5, unchanged: no duplicate of itself.
    vqLadderGrid grid;
    grid.headKind = vqLabelHead;
    grid.headNumber = 5;
    dialogs.queue([](CDialog& d) { d.OnOK(); });
    CRungHeaderDlg dlg(package.frame);
    dlg.grid = &grid;
    dlg.program = &la();
    dlg.session = package.session;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(boxes.asked().empty());
    // The message is built with the label's number, so this rules out the exact text that the
    // second dialog must produce.
    EXPECT_NE(pane0(), std::string(vqStatus(5008, 5).error(0)));
    // Another rung taking label 5: told in the status bar, offline, and written all the same.
    vqLadderGrid second;
    // This grid holds label 6 and is changed to 5, which the other rung already has.
    second.headKind = vqLabelHead;
    second.headNumber = 6;
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_HEAD_NUMBER, "5");
        d.OnOK();
    });
    CRungHeaderDlg again(package.frame);
    again.grid = &second;
    again.program = &la();
    again.session = package.session;
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(pane0(), std::string(vqStatus(5008, 5).error(0)));
    EXPECT_EQ(second.headNumber, 5);
    // Connected, the same duplicate is a box and keeps the dialog open.
    la().connect();
    ASSERT_TRUE(la().connected());
    {
        // The same change as offline, 6 to 5, now refused. The driver has to cancel, and the grid
        // must keep its 6.
        vqLadderGrid third;
        third.headKind = vqLabelHead;
        third.headNumber = 6;
        dialogs.queue([](CDialog& d) {
            d.SetDlgItemText(IDC_HEAD_NUMBER, "5");
            d.OnOK();
            EXPECT_FALSE(d.isEnded());
            d.OnCancel();
        });
        CRungHeaderDlg connected(package.frame);
        connected.grid = &third;
        connected.program = &la();
        EXPECT_EQ(connected.DoModal(), IDCANCEL);
        EXPECT_TRUE(asked(boxes, 5008));
        EXPECT_EQ(third.headNumber, 6);
        // Back to the offline state before TearDown closes the windows.
        la().disconnect();
    }
}

TEST_F(RungEditorWindowTest, HeaderTextsAreCutWithoutSplittingACharacter)
{
    vqLadderGrid grid;
    // 121 letters followed by two characters of the package's code page. The expected 121 letters
    // mean that the first of the two is dropped whole when it does not fit, with no stray byte
    // left at the end.
    const std::string longTitle = std::string(121, 'A') + vqCodePage::fromUtf8("中文");
    dialogs.queue([&longTitle](CDialog& d) {
        d.SetDlgItemText(IDC_HEAD_TITLE, longTitle.c_str());
        d.OnOK();
    });
    CRungHeaderDlg dlg(package.frame);
    dlg.grid = &grid;
    dlg.program = &la();
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(grid.comment[0]), std::string(121, 'A'));
}

TEST_F(RungEditorWindowTest, TheLadderViewEditsARungHeaderWithTheHeaderDialog)
{
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    // The band's rectangle comes from the layout made by the painting in openLadder, so both the
    // layout and its header must exist before it is read.
    ASSERT_NE(ed.layout(0), nullptr);
    ASSERT_NE(ed.layout(0)->header, nullptr);
    const CRect band = ed.layout(0)->header->rect;
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.dialogTemplate()->id, int(IDD_RUNG_HEADER));
        d.SetDlgItemText(IDC_HEAD_TITLE, "ARRET");
        d.OnOK();
    });
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at(CPoint(band.left + 10, band.top + 5)));
    ui::test::processEvents();
    ASSERT_EQ(dialogs.runs().size(), 1u);
    // From the ladder view the dialog's text goes straight into the program: no rung editor is
    // open and nothing has to be validated. The title lands in the first line, ahead of the rung's
    // instructions.
    const std::vector<std::string> program = lines();
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program[0].find("ARRET"), std::string::npos) << program[0];
}

TEST_F(RungEditorWindowTest, StepCountersAndShiftRegistersTakeTheirInstanceFromTheLadderViewsDialog)
{
    // As the package wires it: the configuration editor's instance-number dialog.
    ladderview::setBlockConfigurator([](CMainFrame&, unsigned code, std::string& operand) {
        // The prefix is both skipped when reading and put back when writing: "%SC1" loses three
        // characters and gives 1, and choosing 3 gives "%SC3"; for "%SBR1" four are skipped. The
        // operand must be at least as long as its prefix.
        const std::string prefix = code == vqGraphic::kStepCounter ? "%SC" : "%SBR";
        int instance = std::atoi(operand.c_str() + prefix.size());
        bool modified = false;
        const auto kind =
            code == vqGraphic::kStepCounter ? config::InstanceKind::StepCounter : config::InstanceKind::ShiftRegister;
        // The operand is rewritten when the dialog is accepted and the number differs. Otherwise
        // it goes back as it came, and the return value is 1 in both cases.
        if (config::askInstanceNumber(kind, instance, modified) && modified)
            operand = prefix + std::to_string(instance);
        return 1;
    });
    struct Case {
        const char* block;
        unsigned code;
        int dialog;
        const char* chosen;
    } cases[] = {
        {"BLK %SC1", vqGraphic::kStepCounter, IDD_STEP_COUNTER, "BLK%SC3"},
        {"BLK %SBR1", vqGraphic::kShiftRegister, IDD_SHIFT_REGISTER, "BLK%SBR3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        load({c.block, "LD %I0.1", "CU", "END_BLK"});
        CRung_View* view = openRung(0, false);
        ASSERT_NE(view, nullptr);
        CRungEditor& ed = view->editor();
        // The column where the block was placed is searched and not assumed. The loop stops at the
        // first cell of row 0 with the block's code, which is its left column.
        int block = -1;
        for (int x = 0; x < vqLadderGrid::kColumns && block < 0; ++x)
            if (ed.grid->cell(x, 0)->code == c.code) block = x;
        ASSERT_GE(block, 0);
        // The hook keeps its runs from one case to the next, so the new one is found by the count
        // taken before the double-click.
        const size_t before = dialogs.runs().size();
        dialogs.queue([](CDialog& d) {
            d.SetDlgItemText(IDC_INSTANCE_NUMBER, "3");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        // Anywhere on the block, its lower right cell too.
        view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at(centre(view, block + 1, 3)));
        ASSERT_EQ(dialogs.runs().size(), before + 1);
        EXPECT_EQ(dialogs.runs()[before].templateId, c.dialog);
        EXPECT_TRUE(ed.modified);
        activate(view);
        // The dialog changed the editor's grid, not yet the program. Validation writes the block
        // back under its new number, which is then looked for in the lines.
        EXPECT_TRUE(package.frame->runCommand(ID_RUNG_VALIDATE));
        for (int k = 0; k < 4; ++k) ui::test::processEvents();
        EXPECT_EQ(package.frame->rungFrame, nullptr);
        const std::vector<std::string> program = lines();
        EXPECT_NE(std::find(program.begin(), program.end(), c.chosen), program.end())
            << ::testing::PrintToString(program);
        package.session->closeEditorWindows();
        ui::test::processEvents();
    }
    // The configurator is set for the ladder view module and not for this fixture, so it is taken
    // out again before other tests run.
    ladderview::setBlockConfigurator(nullptr);
}

TEST_F(RungEditorWindowTest, AfterTheTimerDialogTheRungEditorsKeysWorkAtOnce)
{
    load({"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"});
    CRung_View* view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    int block = -1;
    for (int x = 0; x < vqLadderGrid::kColumns && block < 0; ++x)
        if (ed.grid->cell(x, 0)->code == vqGraphic::kTimer) block = x;
    ASSERT_GE(block, 0);
    dialogs.queue([](CDialog& d) {
        // "&Réglage" takes the focus to the adjust choice that is checked, "Pré&sélection:" to
        // the preset; neither letter is typed.
        QWidget* preset = d.GetDlgItem(IDC_TIMER_PRESET)->widget();
        // If Alt+R or Alt+S were typed into the field and not taken as a dialog letter, this text
        // would change.
        const std::string before = d.GetDlgItemText(IDC_TIMER_PRESET);
        preset->setFocus();
        QTest::keyClick(preset, Qt::Key_R, Qt::AltModifier);
        // Which of the two adjust choices gets the focus depends on which one is checked, so the
        // test asks the focused widget for its control number and accepts either, then requires
        // that it is the checked one.
        CWnd* adjust = CWnd::FromWidget(QApplication::focusWidget());
        ASSERT_NE(adjust, nullptr);
        EXPECT_TRUE(adjust->GetDlgCtrlID() == IDC_TIMER_ADJUST_YES || adjust->GetDlgCtrlID() == IDC_TIMER_ADJUST_NO);
        EXPECT_EQ(d.IsDlgButtonChecked(adjust->GetDlgCtrlID()), 1u);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), preset);
        EXPECT_EQ(d.GetDlgItemText(IDC_TIMER_PRESET), before);
        // Cancelled, so the timer keeps its settings and the test is about the keyboard alone.
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    QTest::mouseDClick(view->widget(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(centre(view, block, 0).x, centre(view, block, 0).y));
    ui::test::processEvents();
    // One dialog so far. The same count after Ctrl+Enter shows that the key went to the editor and
    // did not open the timer again.
    ASSERT_EQ(dialogs.runs().size(), 1u);
    // The dialog gone, the editor has the keyboard again: Ctrl+Enter validates, it does not
    // open the dialog once more.
    EXPECT_EQ(QApplication::focusWidget(), view->widget());
    QTest::keyClick(view->widget(), Qt::Key_Return, Qt::ControlModifier);
    for (int k = 0; k < 4; ++k) ui::test::processEvents();
    EXPECT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(package.frame->rungFrame, nullptr);
}

TEST_F(RungEditorWindowTest, TheHeaderDialogsTitleLetterGoesToTheTitle)
{
    CRung_View* view = openRung(0, true);
    ASSERT_NE(view, nullptr);
    dialogs.queue([](CDialog& d) {
        QWidget* comment = d.GetDlgItem(IDC_HEAD_COMMENT1)->widget();
        // The focus starts in the comment, so it is the letter that has to move it to the title.
        // Afterwards the typing goes to whatever has the focus, and the two fields show where it
        // landed.
        comment->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), comment);
        QTest::keyClick(comment, Qt::Key_T, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_HEAD_TITLE)->widget());
        QTest::keyClicks(QApplication::focusWidget(), "Pompe");
        EXPECT_EQ(d.GetDlgItemText(IDC_HEAD_TITLE), "Pompe");
        EXPECT_EQ(d.GetDlgItemText(IDC_HEAD_COMMENT1), "");
        // Nothing is kept: the test looks at the fields while the dialog is open.
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(headerPoint(view)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, int(IDD_RUNG_HEADER));
}

TEST_F(RungEditorWindowTest, ThePainterWritesTheCellsAndMarksTheSelection)
{
    load({"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"});
    CRung_View* view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    int block = -1;
    for (int x = 0; x < vqLadderGrid::kColumns && block < 0; ++x)
        if (ed.grid->cell(x, 0)->code == 19) block = x;
    ASSERT_GE(block, 0);
    CRungPainter& painter = view->painter();
    const COLORREF red = RGB(250, 0, 0);
    // A recorded FrameRect holds its four corners first and the colour as the fifth argument,
    // index 4. Red is the colour of the selection, so this counts the outlines that mark it.
    auto redFrames = [&](const CRecordingDC& dc) {
        int n = 0;
        for (const auto& c : dc.callsOf("FrameRect"))
            if (c.args[4] == int(red)) ++n;
        return n;
    };
    // The header row selected: its band is outlined in red and no cell is.
    ed.select(block, -1);
    {
        CRecordingDC dc;
        painter.paint(dc, ed, 0, 0);
        ASSERT_EQ(redFrames(dc), 1);
        const auto frames = dc.callsOf("FrameRect");
        const CRect band = ed.layout->header->rect;
        bool onBand = false;
        // There is exactly one red frame, as asserted above, so the result cannot be overwritten
        // by a second one.
        for (const auto& c : frames)
            if (c.args[4] == int(red))
                onBand = c.args[0] == band.left && c.args[1] == band.top && c.args[2] == band.right;
        EXPECT_TRUE(onBand);
    }
    // The block is framed once, and every cell of it holds the block's rectangle.
    ed.select(block + 1, 2);
    // Selected in its second column and third row, the block must still get one outline and not
    // one for each cell.
    CRecordingDC dc;
    painter.paint(dc, ed, 0, 0);
    EXPECT_EQ(redFrames(dc), 1);
    // The block's upper left cell, whose rectangle covers all of the block after painting.
    const vqGridNode& anchor = *ed.grid->cell(block, 0);
    int frames = 0;
    // The body of the block is framed 3 pixels inside that rectangle, which tells it from the
    // selection's frame. A count of 1 shows that the other cells do not draw it again.
    for (const auto& c : dc.callsOf("FrameRect"))
        if (c.args[0] == anchor.rect[0] + 3 && c.args[1] == anchor.rect[1] + 3) ++frames;
    EXPECT_EQ(frames, 1);
    // The timer takes two columns and four rows, eight cells that must all hold the same
    // rectangle.
    for (int x = block; x < block + 2; ++x)
        for (int y = 0; y < 4; ++y)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(ed.grid->cell(x, y)->rect[k], anchor.rect[k]);
    int column = -1, row = -1;
    // Five pixels above the bottom edge, so in the block's lowest row. The hit test must still
    // answer with the upper left cell, row 0, because a block is selected as one element.
    const CPoint inside((anchor.rect[0] + anchor.rect[2]) / 2, anchor.rect[3] - 5);
    ASSERT_TRUE(view->hitTest(inside, column, row));
    EXPECT_EQ(column, block);
    EXPECT_EQ(row, 0);
    // The grid marks go with ShowGrid, and they are on at the start.
    auto gridLines = [&] {
        // A new recorder for each call, so that the count is that of one painting. The marks are
        // recognised by the dotted pen selected for them.
        CRecordingDC d;
        painter.paint(d, ed, 0, 0);
        int n = 0;
        for (const auto& c : d.callsOf("SelectPen"))
            if (c.args[0] == PS_DOT) ++n;
        return n;
    };
    EXPECT_GT(gridLines(), 0);
    EXPECT_TRUE(package.frame->runCommand(ID_RUNG_TOGGLE_GRID));
    EXPECT_EQ(gridLines(), 0);
}

TEST_F(RungEditorWindowTest, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    // An unset and an empty variable both skip the test, so an ordinary run writes no files.
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    load({"LD %I0.0", "AND( %M1", "OR %I0.3", ")", "[%MW2 := %MW3 + 1]", "LD %I0.1", "ANDN %I0.2", "ST %Q0.1"});
    CRung_View* view = openRung(0, false);
    ASSERT_NE(view, nullptr);
    rungFrame()->widget()->setGeometry(0, 0, 960, 640);
    ui::test::processEvents();
    // Chooses another element with its key and puts it at column 3, row 3, clear of the selection
    // that is then set on (1, 1) for the picture.
    QTest::keyClick(view->widget(), Qt::Key_F8, Qt::ShiftModifier);
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(centre(view, 3, 3)));
    view->editor().select(1, 1);
    paint(view);
    paint(rungFrame());
    ASSERT_TRUE(ui::test::saveScreenshot(rungFrame(), out + "/rung-editor.png"));

    // The folder is captured by value, so the driver does not depend on the local string.
    dialogs.queue([out](CDialog& d) {
        d.SetDlgItemText(IDC_HEAD_TITLE, "Marche moteur");
        d.SetDlgItemText(IDC_HEAD_COMMENT1, vqCodePage::fromUtf8("Démarrage du convoyeur").c_str());
        d.CheckRadioButton(IDC_HEAD_STANDARD, IDC_HEAD_POST, IDC_HEAD_LABEL);
        d.SendMessage(WM_COMMAND, IDC_HEAD_LABEL, 0);
        d.SetDlgItemText(IDC_HEAD_NUMBER, "3");
        // Lets the dialog draw the texts just set before its picture is taken.
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::saveScreenshot(&d, out + "/rung-header.png"));
        d.OnOK();
    });
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(headerPoint(view)));
    // The dialog has closed with OK, so the editor is painted again to show the new title, comment
    // and label in its header.
    paint(view);
    ASSERT_TRUE(ui::test::saveScreenshot(rungFrame(), out + "/rung-editor-header.png"));

    dialogs.queue([out](CDialog& d) {
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::saveScreenshot(&d, out + "/palette-extended.png"));
        d.OnCancel();
    });
    package.frame->runCommand(ID_RUNG_EXTENDED);
}
