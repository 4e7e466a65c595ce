// The list editor offscreen in the started package, driven by keys and the mouse, checked by
// what its view draws and what the program holds.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/vqUserProfile.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlcImage.h"
#include "workbench/listeditor/CErrorsWnd.h"
#include "workbench/listeditor/CListEditor.h"
#include "workbench/listeditor/CListLineEdit.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/shell/ShellIds.h"

#include <QAction>
#include <QKeyEvent>
#include <QTest>

namespace {

// Gives the model's text for status number n, so that a test can name the expected pane text or
// title by number and not by wording. The characters are copied into the returned string while the
// local status still exists.
std::string messageText(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

}  // namespace

// Fixture for the list editor in a started package. Tests prepare the program through la() and
// fill(), open the editor by the shell's command, and then drive its widget with Qt key and mouse
// events. The input helpers process pending events before they return, so a check sees the
// finished state. The message box hook records the boxes asked and takes answers queued
// beforehand. Lines are numbered from 1, while rows and the vectors returned by the helpers count
// from 0.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listeditor::registerModule();
        ASSERT_TRUE(package.start("listview_"));
        package.session->profile().setInteger("AutoOpenEditor", 0);
        // The profile setting above is written before the application is made. Tests fill the
        // program first and then open the editor themselves through open().
        ASSERT_TRUE(package.session->newApplication());
    }
    void TearDown() override
    {
        // As the main frame's close does: the editors go before the session.
        if (package.session) package.session->closeEditorWindows();
        // The closing of the editors is carried through here, while the package is still up.
        ui::test::processEvents();
        boxes.clear();
        package.stop();
    }
    vqLineArray& la() { return *package.session->currentApplication()->GetLA(); }
    // n lines: pairs of LD/ST over inputs and outputs, so that every line compiles.
    void fill(int n)
    {
        la().clearApplication();
        for (int k = 1; k <= n; ++k) {
            const std::string t = (k % 2 ? "LD %I0." : "ST %Q0.") + std::to_string((k / 2) % 8);
            vqString text(t.c_str());
            if (k == 1) la().replaceLine(text, 1, vqLineArray::alwaysFALSE);
            else la().insert(text, la().NumLines() + 1);
        }
    }
    // Opens the editor the way a user does, by the shell's command, and picks up the frame that
    // registered itself in the main frame. Returns null if no list frame is there, so callers
    // assert on the result before they use it. The view gets the focus for the keys that follow.
    CList_View* open()
    {
        package.frame->runCommand(ID_LIST_EDITOR);
        ui::test::processEvents();
        auto* frame = dynamic_cast<CList_Frm*>(package.frame->listFrame);
        if (!frame) return nullptr;
        CList_View* v = frame->listView();
        if (v) {
            v->SetFocus();
            ui::test::processEvents();
        }
        return v;
    }
    // Reads line n, counted from 1, as the program stores it, with the blanks removed. An edit
    // still in progress does not show here; it is in the view's line()->buffer() until the line is
    // submitted.
    std::string text(int n)
    {
        vqString t;
        la()[n].text(t, 0, 1, 0);
        return unspaced(t);
    }
    // What the view draws in its rows: margin and text, in order.
    std::vector<std::string> drawn(CList_View* v)
    {
        CRecordingDC dc;
        v->OnDraw(&dc);
        std::vector<std::string> out;
        // A shown row adds two entries, its margin and then its text. Row r, counted from 0, is
        // therefore at 2 * r and 2 * r + 1: entry 5 is the text of the third shown row.
        for (const auto& c : dc.callsOf("TextOut")) out.push_back(c.text);
        return out;
    }
    void key(CList_View* v, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(v->widget(), k, m);
        ui::test::processEvents();
    }
    // A key with the text the desktop's platform gives it (Delete's is DEL, Backspace's BS),
    // which the offscreen key clicks leave empty.
    void keyWithText(CList_View* v, Qt::Key k, const char* text, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, m, QString::fromLatin1(text));
        // sendEvent delivers at once and takes no ownership, so both events can live on the stack.
        QCoreApplication::sendEvent(v->widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, m, QString::fromLatin1(text));
        QCoreApplication::sendEvent(v->widget(), &release);
        ui::test::processEvents();
    }
    void type(CList_View* v, const char* s)
    {
        QTest::keyClicks(v->widget(), s);
        ui::test::processEvents();
    }
    std::string pane() const { return package.frame->m_wndStatusBar.GetPaneText(0); }

    PackageUnderTest package;
    ui::test::MessageBoxHook boxes;
};

TEST_F(ListViewTest, OpensFromTheShellAndLeavesItsRegistrationWhenClosed)
{
    // More lines than the window can show, so that there is a vertical range to check.
    fill(300);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(package.frame->listEditorOpen);
    EXPECT_EQ(v->GetDocument()->GetTitle(), messageText(5153));
    EXPECT_GT(v->rowsShown(), 0);
    EXPECT_LT(v->rowsShown(), 300);
    EXPECT_TRUE(v->IsScrollBarShown(SB_VERT));
    int lo = 0, hi = 0;
    v->GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 300 + 1 - v->rowsShown());
    // The list frame's menu has the display switches.
    bool symbols = false;
    for (const auto& [id, text] : package.frame->menuCommands()) symbols = symbols || id == 32958;
    EXPECT_TRUE(symbols);
    // The shell's command is off while the editor is open.
    EXPECT_FALSE(package.frame->commandState(ID_LIST_EDITOR).enabled);

    package.frame->listFrame->SendMessage(WM_CLOSE);
    // The pointer, the open flag and the command state all have to go back after the close;
    // otherwise the shell could not open the editor a second time.
    ui::test::processEvents();
    EXPECT_EQ(package.frame->listFrame, nullptr);
    EXPECT_FALSE(package.frame->listEditorOpen);
    EXPECT_TRUE(package.frame->commandState(ID_LIST_EDITOR).enabled);
}

TEST_F(ListViewTest, DrawsMarginAndTextOfTheShownRowsOnly)
{
    fill(300);
    vqString comment("(* motor *)");
    la().insert(comment, 2);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    CRecordingDC dc;
    v->OnDraw(&dc);
    const auto texts = dc.callsOf("TextOut");
    ASSERT_EQ(texts.size(), size_t(2 * v->rowsShown()));
    EXPECT_EQ(texts[0].text, "   0  ");
    EXPECT_EQ(texts[0].args[0], 0);
    // Six margin characters of 8 pixels each.
    EXPECT_EQ(texts[1].args[0], 48) << "the text starts after the 6-character margin";
    EXPECT_EQ(unspaced(texts[1].text.c_str()), "LD%I0.0");
    EXPECT_EQ(texts[2].text.substr(0, 4), "----") << "a comment line has no controller number";
    // Entries 2 and 3 belong to the comment row, so entry 4 is the margin of the third row, two
    // row heights down.
    EXPECT_EQ(texts[4].text, "   1  ");
    EXPECT_EQ(texts[4].args[1], 2 * v->rowHeight());
    ASSERT_FALSE(dc.callsOf("SelectFont").empty());
}

TEST_F(ListViewTest, TypedLineCompilesAndEnterOpensTheNext)
{
    fill(300);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_Down);
    key(v, Qt::Key_Down);
    ASSERT_EQ(v->currentLine(), 3);
    key(v, Qt::Key_Insert);
    type(v, "LD %I0.1");
    EXPECT_EQ(v->line()->buffer(), "LD %I0.1");
    key(v, Qt::Key_Return);
    EXPECT_EQ(text(3), "LD%I0.1");
    // 300 lines, one opened by Insert and one opened by Enter.
    EXPECT_EQ(la().NumLines(), 302);
    EXPECT_EQ(v->currentLine(), 4);
    EXPECT_EQ(text(4), "") << "Enter opened an empty line below";
    EXPECT_EQ(v->line()->caretColumn(), 0);
    const auto rows = drawn(v);
    // Entries 4 and 5 are the third row. Two program lines stand above it, so its controller
    // number is 2.
    EXPECT_EQ(rows[4], "   2  ");
    EXPECT_EQ(unspaced(rows[5].c_str()), "LD%I0.1");
    // The caret stands at the text origin of the new line's row.
    EXPECT_EQ(v->GetCaretPos().x, 48);
    EXPECT_EQ(v->GetCaretPos().y, 3 * v->rowHeight());
}

TEST_F(ListViewTest, ABadLineShowsItsMarkItsMessageAndTheErrorsWindow)
{
    fill(300);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_Insert);
    type(v, "LD %Z9");
    key(v, Qt::Key_Down);
    // Offline the line is stored with its error and may be left.
    EXPECT_EQ(v->currentLine(), 2);
    // The margin is a number column of four characters followed by the mark, so the mark is looked
    // for from character 4 on.
    EXPECT_EQ(drawn(v)[0].substr(4), "? ");
    EXPECT_FALSE(pane().empty()) << "the model's message is in the status pane";
    const std::string message = pane();

    // The check runs before the window is opened, so that there is a log for it to draw.
    la().validate(0);
    package.frame->runCommand(ID_ERROR_LIST);
    ui::test::processEvents();
    ASSERT_NE(package.frame->errorsFrame, nullptr);
    EXPECT_TRUE(package.frame->errorsOpen);
    EXPECT_FALSE(package.frame->commandState(ID_ERROR_LIST).enabled);
    auto* errors = dynamic_cast<CErrors_View*>(package.frame->errorsFrame->GetActiveView());
    ASSERT_NE(errors, nullptr);
    CRecordingDC dc;
    errors->OnDraw(&dc);
    ASSERT_FALSE(errors->lines().empty());
    EXPECT_EQ(package.frame->errorsFrame->GetWindowText(), messageText(3347));

    // After a change of the program the errors window comes forward with the new log.
    package.frame->listFrame->MDIActivate();
    // The list frame has to be in front at this point. If the errors frame were still active from
    // its opening, the check after refreshEditors() would pass without showing anything.
    ui::test::processEvents();
    package.frame->refreshEditors();
    ui::test::processEvents();
    EXPECT_EQ(package.frame->MDIGetActive(), package.frame->errorsFrame);
    (void)message;
}

TEST_F(ListViewTest, WhileHeldABadLineKeepsTheCaretAndClosingReportsIt)
{
    fill(10);
    package.session->profile().setInteger("BehaveOnLine", 1);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    // The profile value was written before the editor opened, and the editor has to have read it.
    // With this value a bad line is held; in the test above it could be left.
    ASSERT_EQ(v->editor()->behaveOnline(), 1);
    type(v, "X");
    key(v, Qt::Key_Down);
    EXPECT_EQ(v->currentLine(), 1) << "the erroneous line is held";
    EXPECT_TRUE(v->line()->modified());

    // The window goes with the line still refused: the user is told in a box, not lost.
    boxes.clear();
    package.frame->listFrame->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    // The boxes were cleared just before the close, so this one can only come from closing.
    ASSERT_EQ(boxes.asked().size(), 1u) << "told once, in a box";
    EXPECT_EQ(package.frame->listFrame, nullptr);
}

TEST_F(ListViewTest, EnterAtTheLineLimitKeepsTheCaretAndTellsTheUser)
{
    // A program exactly at the line limit: changing a line still works, adding one does not.
    fill(8998);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_End);
    // Empties the line from its end. The bound of 40 ends the loop even if the buffer does not
    // shrink.
    for (int i = 0; i < 40 && !v->line()->buffer().empty(); ++i) key(v, Qt::Key_Backspace);
    type(v, "LD %I0.5");
    key(v, Qt::Key_Return);
    EXPECT_EQ(text(1), "LD%I0.5") << "the line itself is submitted";
    EXPECT_EQ(la().NumLines(), 8998);
    EXPECT_EQ(v->currentLine(), 1);
    EXPECT_EQ(pane(), messageText(5002));
    // Insert meets the same limit by another path and must not disturb the line just stored.
    key(v, Qt::Key_Insert);
    EXPECT_EQ(la().NumLines(), 8998);
    EXPECT_EQ(v->currentLine(), 1);
    EXPECT_EQ(text(1), "LD%I0.5");
}

TEST_F(ListViewTest, InsertCommandsAndTheBlock)
{
    fill(20);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_Insert);
    key(v, Qt::Key_F2);
    EXPECT_EQ(v->line()->buffer(), "LD ");
    EXPECT_EQ(v->line()->caretColumn(), 3);
    key(v, Qt::Key_Home);
    // Home put the caret at column 0, so the four characters go in front of the "LD " that F2
    // inserted.
    key(v, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(v->line()->buffer(), "%Q0.LD ") << "inserted at the caret, nothing replaced";

    // The block on a line with text: that line goes first, the block's three lines follow.
    v->line()->setCaretColumn(0);
    v->line()->load(1);
    key(v, Qt::Key_End);
    key(v, Qt::Key_Backspace);
    key(v, Qt::Key_Backspace);
    key(v, Qt::Key_Backspace);
    key(v, Qt::Key_Backspace);
    type(v, "LD %M1");
    key(v, Qt::Key_F9);
    EXPECT_EQ(text(1), "LD%M1");
    EXPECT_EQ(v->currentLine(), 2);
    EXPECT_EQ(v->line()->buffer(), "BLK ");
    // The caret waits right after "BLK ", where the name of the block is typed next, as in "BLK
    // %TM0".
    EXPECT_EQ(v->line()->caretColumn(), 4);
    EXPECT_EQ(text(3), "OUT_BLK");
    EXPECT_EQ(text(4), "END_BLK");
}

TEST_F(ListViewTest, ShiftDownAndADragSelectWholeLines)
{
    fill(300);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i) key(v, Qt::Key_Down);
    ASSERT_EQ(v->currentLine(), 5);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(v->editor()->selectionFirst(), 5);
    EXPECT_EQ(v->editor()->selectionLast(), 5);
    EXPECT_EQ(v->currentLine(), 5);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(v->editor()->selectionLast(), 7);
    EXPECT_EQ(v->currentLine(), 7);
    EXPECT_TRUE(package.frame->commandState(ID_EDIT_CUT_VIEW).enabled);
    // Selected rows are drawn red.
    CRecordingDC dc;
    v->OnDraw(&dc);
    const auto colours = dc.callsOf("SetTextColor");
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours[1].args[0], int(RGB(255, 0, 0)));
    key(v, Qt::Key_Down);
    EXPECT_FALSE(v->editor()->selectionActive()) << "a plain move clears the selection";

    // A press on row 2, the pointer moved to row 6: the drag timer selects 3 to 7.
    const int h = v->rowHeight();
    QTest::mousePress(v->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 2 * h + 2));
    ASSERT_EQ(v->currentLine(), 3);
    QTest::mouseMove(v->widget(), QPoint(60, 6 * h + 2));
    ASSERT_TRUE(ui::test::fireTimer(v, CList_View::kDragTimer));
    EXPECT_TRUE(v->editor()->selectionActive());
    EXPECT_EQ(v->editor()->selectionFirst(), 3);
    EXPECT_EQ(v->editor()->selectionLast(), 7);
    // Below the window each tick scrolls a line and the selection follows.
    const int top = v->topLine();
    // 20 pixels below the widget there is no row to select, so the tick scrolls by one line and
    // the caret line goes along as the end of the selection.
    QTest::mouseMove(v->widget(), QPoint(60, v->widget()->height() + 20));
    ui::test::fireTimer(v, CList_View::kDragTimer);
    EXPECT_EQ(v->topLine(), top + 1);
    EXPECT_EQ(v->editor()->selectionLast(), v->currentLine());
    QTest::mouseRelease(v->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(60, v->widget()->height() + 20));
    // The timer is checked after one more tick following the release; from there on no tick may
    // extend the selection.
    ui::test::fireTimer(v, CList_View::kDragTimer);
    EXPECT_FALSE(v->HasTimer(CList_View::kDragTimer));
}

TEST_F(ListViewTest, CutPasteAndUndoRestoreTheProgram)
{
    fill(300);
    const auto before = package.programLines();
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_Down);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    key(v, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(la().NumLines(), 297);
    EXPECT_EQ(v->currentLine(), 2);
    EXPECT_EQ(pane(), messageText(5400));
    EXPECT_TRUE(package.frame->commandState(ID_EDIT_PASTE_VIEW).enabled);

    key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(package.programLines(), before) << "undo of the cut puts the lines back";
    EXPECT_EQ(pane(), messageText(5410));

    // The lines pasted back where they were, then the paste undone.
    key(v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(la().NumLines(), 303);
    EXPECT_EQ(text(2), "ST%Q0.1");
    EXPECT_EQ(text(5), "ST%Q0.1");
    // This undo must take back the paste alone; the cut has already been undone, so the program is
    // again the one recorded at the start.
    key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(package.programLines(), before);
}

TEST_F(ListViewTest, CtrlF2AndCtrlF3SwitchSymbolsAndAddresses)
{
    fill(10);
    vqString address("%I0.1"), symbol("START"), comment("");
    ASSERT_TRUE(package.session->currentApplication()->GetObjList()->updateEntry(address, symbol, comment));
    vqString line("LD START");
    la().replaceLine(line, 3, vqLineArray::alwaysFALSE);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->editor()->showSymbols(), 1);
    EXPECT_EQ(unspaced(drawn(v)[5].c_str()), "LDSTART");
    key(v, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(v->editor()->showSymbols(), 0);
    // The line was entered by its symbol and is now drawn by its address. Entry 5 is the text of
    // the third row.
    EXPECT_EQ(unspaced(drawn(v)[5].c_str()), "LD%I0.1");
    key(v, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(v->editor()->showSymbols(), 1);
    EXPECT_EQ(unspaced(drawn(v)[5].c_str()), "LDSTART");
}

TEST_F(ListViewTest, ScrollingKeysAndClicks)
{
    fill(300);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    const int rows = v->rowsShown();
    key(v, Qt::Key_PageDown);
    EXPECT_EQ(v->topLine(), 1 + rows);
    EXPECT_EQ(v->currentLine(), 1 + rows);
    key(v, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->currentLine(), 300);
    // The last line stands in the last row, not at the top: with 20 rows the first shown line is
    // 281.
    EXPECT_EQ(v->topLine(), 300 - rows + 1);
    EXPECT_EQ(v->GetScrollPos(SB_VERT), v->topLine());
    key(v, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->currentLine(), 1);
    EXPECT_EQ(v->topLine(), 1);

    // A click left of the text puts the caret at column 0, beyond the text at its end.
    const int h = v->rowHeight();
    QTest::mouseClick(v->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 4 * h + 3));
    EXPECT_EQ(v->currentLine(), 5);
    EXPECT_EQ(v->line()->caretColumn(), 0);
    QTest::mouseClick(v->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 4 * h + 3));
    EXPECT_EQ(v->line()->caretColumn(), int(v->line()->buffer().size()));

    // Past the right edge the first column follows the caret.
    key(v, Qt::Key_Insert);
    // 140 characters of 8 pixels need 1120 pixels, so the caret would leave the window if the view
    // did not scroll sideways.
    type(v, std::string(140, 'A').c_str());
    EXPECT_GT(v->firstColumn(), 0);
    EXPECT_EQ(v->GetScrollPos(SB_HORZ), v->firstColumn());
}

TEST_F(ListViewTest, FindStepsThroughEveryOccurrenceAndReplaceAllChangesThem)
{
    fill(10);
    vqString a("LD %M3"), b("ST %M3");
    // These are the only two places with %M3, as fill() uses nothing but %I0 and %Q0 addresses.
    la().replaceLine(a, 3, vqLineArray::alwaysFALSE);
    la().replaceLine(b, 8, vqLineArray::alwaysFALSE);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(package.frame->commandState(ID_EDIT_FIND_VIEW).enabled);
    EXPECT_TRUE(package.frame->commandState(ID_EDIT_REPLACE_VIEW).enabled);

    ui::test::ModalDialogHook dialogs;
    std::vector<int> found;
    dialogs.queue([](CDialog& d) {
        // Typed in lower case although the program holds %M3, so the search must not depend on
        // case.
        d.SetDlgItemText(1594, "%m3");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    dialogs.queue([&](CDialog& d) {
        found.push_back(v->currentLine());
        d.SendMessage(WM_COMMAND, IDOK, 0);  // the next one
        found.push_back(v->currentLine());
        d.SendMessage(WM_COMMAND, IDOK, 0);  // none left: 2755 and the dialog closes
    });
    package.frame->runCommand(ID_EDIT_FIND_VIEW);
    EXPECT_EQ(found, (std::vector<int>{3, 8}));
    EXPECT_TRUE(v->editor()->selectionActive()) << "the found line is selected";
    ASSERT_EQ(dialogs.runs().size(), 2u);

    // The search ended with a box of its own, so the record is emptied before the replace is
    // checked.
    boxes.clear();
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(1594, "%M3");
        d.SetDlgItemText(1590, "%M4");
        d.SendMessage(WM_COMMAND, 3, 0);  // replace all
    });
    package.frame->runCommand(ID_EDIT_REPLACE_VIEW);
    EXPECT_EQ(text(3), "LD%M4");
    EXPECT_EQ(text(8), "ST%M4");
    ASSERT_FALSE(boxes.asked().empty());
    EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{2761});
    // The closing message gives the number of replacements, here two.
    EXPECT_NE(boxes.asked().back().text.find("2"), std::string::npos);
    EXPECT_EQ(unspaced(drawn(v)[5].c_str()), "LD%M4") << "the view shows the replaced lines";
}

TEST_F(ListViewTest, ReplaceAtOperatorLevelIsRefused)
{
    fill(10);
    vqString a("LD %M3");
    la().replaceLine(a, 3, vqLineArray::alwaysFALSE);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    // This is a reference to the image itself, not a copy, so the password field written here is
    // set back to zeros at the end of the test.
    plcimage::Image& image = plcimage::localImage();
    std::memcpy(&image[plcimage::ident::kPassword], "ABC\0\0\0\0\0", 8);
    // The image is sealed again after its bytes change, both here and when the field is cleared,
    // and before anyone is told to read it.
    plcimage::seal(image);
    package.session->setPassword("");
    package.frame->notifyEditors(3);
    // Notice 3 makes the editor read its access level again. The session holds no matching
    // password, so the level falls to 0, which the rest of the test needs.
    ASSERT_EQ(v->editor()->writeAccess(), 0);
    boxes.clear();
    // Queued ahead, because the question comes up and is answered inside runCommand().
    boxes.queueAnswer(IDCANCEL);  // the administrator question refused
    ui::test::ModalDialogHook dialogs;
    package.frame->runCommand(ID_EDIT_REPLACE_VIEW);
    EXPECT_TRUE(dialogs.runs().empty()) << "no replace dialog opens";
    EXPECT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(text(3), "LD%M3");
    std::memset(&image[plcimage::ident::kPassword], 0, 8);
    plcimage::seal(image);
}

TEST_F(ListViewTest, MarginsFarDownCountOnlyControllerLines)
{
    fill(300);
    // Comment and blank lines take no controller number.
    for (int at : {40, 120, 121, 205}) {
        // The even positions 40 and 120 get a comment, the odd ones 121 and 205 a blank line. They
        // are inserted in ascending order, so a later insertion does not shift an earlier one.
        vqString comment(at % 2 ? "" : "(* note *)");
        la().insert(comment, at);
    }
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    v->goToLine(200);
    ASSERT_GT(v->topLine(), 1);
    const auto rows = drawn(v);
    ASSERT_EQ(rows.size(), size_t(2 * v->rowsShown()));
    // The margins drawn for the whole window must agree with linePrefix(), which is asked for one
    // line at a time.
    for (int r = 0; r < v->rowsShown(); ++r)
        EXPECT_EQ(rows[size_t(2 * r)], static_cast<const char*>(v->editor()->linePrefix(v->topLine() + r)))
            << "row " << r;
}

TEST_F(ListViewTest, TheCaretStepsOverDoubleByteCharacters)
{
    fill(10);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_Insert);
    type(v, "LD %M1 ");
    type(v, "(* ");
    // What an input method delivers: text without a key of its own.
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("电机"));
    QApplication::sendEvent(v->widget(), &chinese);
    type(v, " *)");
    const std::string buffer = v->line()->buffer();
    // 7 bytes for "LD %M1 ", 3 for "(* ", 4 for the two characters and 3 for " *)" make 17.
    ASSERT_EQ(buffer.size(), size_t(7 + 3 + 4 + 3)) << "two characters of two bytes each";
    key(v, Qt::Key_Left);
    key(v, Qt::Key_Left);
    key(v, Qt::Key_Left);
    // Three steps back over the single-byte " *)": 17 - 3 = 14, just behind the second double-byte
    // character.
    EXPECT_EQ(v->line()->caretColumn(), 14);
    key(v, Qt::Key_Left);
    // Columns count bytes, not characters, so one step takes the caret from 14 to 12. A stop at 13
    // would split the character.
    EXPECT_EQ(v->line()->caretColumn(), 12) << "one step over the two bytes";
    EXPECT_EQ(v->GetCaretPos().x, 48 + 12 * v->charWidth());
    key(v, Qt::Key_Backspace);
    // Backspace removes both bytes of the character before the caret, so the column falls from 12
    // to 10 as well.
    EXPECT_EQ(v->line()->buffer().size(), buffer.size() - 2);
    EXPECT_EQ(v->line()->caretColumn(), 10);
    // A click on the second half of a double-byte character puts the caret before it.
    key(v, Qt::Key_Return);
    key(v, Qt::Key_Up);
    const std::string stored = v->line()->buffer();
    // Finds the first byte of the first double-byte character in the line as it was stored, since
    // its column may differ from the one typed. The cast matters: where char is signed, such bytes
    // are negative and would fail the comparison.
    const size_t lead =
        std::find_if(stored.begin(), stored.end(), [](char c) { return (unsigned char)c >= 0x81; }) - stored.begin();
    ASSERT_LT(lead, stored.size());
    const int h = v->rowHeight();
    // One column past the lead byte and two pixels further in, so the click lands inside the cell
    // of the second byte.
    QTest::mouseClick(v->widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(48 + int(lead + 1) * v->charWidth() + 2, (v->currentLine() - v->topLine()) * h + 3));
    EXPECT_EQ(v->line()->caretColumn(), int(lead));
}

TEST_F(ListViewTest, NotificationsReloadAndReadTheAccessLevelAgain)
{
    fill(10);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    // Another window changes line 1: the program-changed notice shows it.
    vqString other("ST %Q0.7");
    // Changed in the program directly, past the view, whose line buffer keeps the old text until
    // the notice arrives.
    la().replaceLine(other, 1, vqLineArray::alwaysFALSE);
    package.frame->notifyEditors(1);
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), "ST%Q0.7");
    EXPECT_EQ(unspaced(drawn(v)[1].c_str()), "ST%Q0.7");

    // Display preferences: the symbols setting is read again.
    package.session->profile().setInteger("DisplaySymbols", 0);
    package.frame->notifyEditors(2);
    // The profile was changed while the editor was open, so the new value can only have come in
    // through notice 2.
    EXPECT_EQ(v->editor()->showSymbols(), 0);

    // An application password the session does not hold: the operator level, read again on
    // notice 3. The first change asks once; refused, nothing changes and nothing is asked again.
    plcimage::Image& image = plcimage::localImage();
    std::memcpy(&image[plcimage::ident::kPassword], "ABC\0\0\0\0\0", 8);
    plcimage::seal(image);
    package.session->setPassword("");
    package.frame->notifyEditors(3);
    ASSERT_EQ(v->editor()->writeAccess(), 0);
    boxes.clear();
    boxes.queueAnswer(IDCANCEL);
    // The first key that would change the line brings up the question. It is refused by the queued
    // answer, so the character is dropped and the line stays unmodified.
    type(v, "Q");
    EXPECT_EQ(boxes.asked().size(), 1u);
    EXPECT_FALSE(v->line()->modified());
    key(v, Qt::Key_F2);
    key(v, Qt::Key_Delete);
    // F2 and Delete would change the line too, but the refusal is remembered and the count of
    // boxes stays at one.
    EXPECT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), "ST%Q0.7");
    std::memset(&image[plcimage::ident::kPassword], 0, 8);
    plcimage::seal(image);
}

TEST_F(ListViewTest, UndoOfAnUnsubmittedEditRevertsOnlyTheLine)
{
    fill(10);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    const auto before = package.programLines();
    key(v, Qt::Key_End);
    type(v, "X");
    ASSERT_TRUE(v->line()->modified());
    // An edit that is not yet submitted is enough to enable Undo; the program itself has no change
    // to take back.
    EXPECT_TRUE(package.frame->commandState(ID_EDIT_UNDO_VIEW).enabled);
    key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(v->line()->modified());
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), "LD%I0.0");
    // The typed X was never submitted, so the undo had only to load the line again.
    EXPECT_EQ(package.programLines(), before);
}

// Delete of marked lines, then undo by Ctrl+Z and by the menu's "&Annuler": the line that
// moves up takes no DEL character, so it is not modified and undo brings the lines back.
TEST_F(ListViewTest, DeleteOfMarkedLinesTypesNothingAndUndoBringsThemBack)
{
    fill(10);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    QAction* menuUndo = nullptr;
    // The menu item is found by its full text, shortcut included, so that the test triggers the
    // same action a user picks.
    for (QAction* a : package.frame->widget()->findChildren<QAction*>())
        if (a->text() == QString::fromUtf8("&Annuler\tCtrl+Z")) menuUndo = a;
    ASSERT_NE(menuUndo, nullptr);
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "Edition > Annuler" : "Ctrl+Z");
        // The second round needs the same start as the first. The program is refilled behind the
        // open editor, so notice 1 has to follow to make the view load it.
        fill(10);
        package.frame->notifyEditors(1);
        const auto before = package.programLines();
        key(v, Qt::Key_Home, Qt::ControlModifier);
        key(v, Qt::Key_Down);
        key(v, Qt::Key_Down);
        for (int i = 0; i < 3; ++i) key(v, Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(v->editor()->selectionFirst(), 3);
        ASSERT_EQ(v->editor()->selectionLast(), 5);
        keyWithText(v, Qt::Key_Delete, "\x7f");
        EXPECT_EQ(la().NumLines(), 7);
        EXPECT_EQ(v->currentLine(), 3);
        EXPECT_EQ(unspaced(v->line()->buffer().c_str()), before[5]) << "the line that moved up is as it was";
        EXPECT_FALSE(v->line()->modified());
        for (const std::string& row : drawn(v)) EXPECT_EQ(row.find('\x7f'), std::string::npos) << row;
        // Leaving a line submits it if it was modified. Going down and back up would therefore
        // bring a stray DEL character into the program, where the next checks would find it.
        key(v, Qt::Key_Down);
        key(v, Qt::Key_Up);
        EXPECT_EQ(text(3), before[5]);
        for (const std::string& line : package.programLines()) EXPECT_EQ(line.find('\x7f'), std::string::npos);
        EXPECT_TRUE(package.frame->commandState(ID_EDIT_UNDO_VIEW).enabled);

        if (byMenu) {
            package.frame->updateCommandUI();
            // The command states were refreshed just above, so that the item reflects the delete
            // just made.
            ASSERT_TRUE(menuUndo->isEnabled());
            menuUndo->trigger();
            ui::test::processEvents();
        } else {
            key(v, Qt::Key_Z, Qt::ControlModifier);
        }
        EXPECT_EQ(package.programLines(), before) << "the deleted lines are back";
        EXPECT_EQ(pane(), messageText(5410));
    }
}

// Delete and Backspace on one line: one character or the empty line goes, and the line that
// takes the caret keeps its text.
TEST_F(ListViewTest, DeleteAndBackspaceWithoutMarkedLines)
{
    fill(10);
    vqString empty("");
    // The program now has 11 lines with the empty one third, so before[2] is empty and before[3]
    // is the line that moves up when it goes.
    la().insert(empty, 3);
    const auto before = package.programLines();
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_Down);
    key(v, Qt::Key_Down);
    ASSERT_EQ(v->currentLine(), 3);
    ASSERT_TRUE(v->line()->buffer().empty());
    keyWithText(v, Qt::Key_Delete, "\x7f");
    // Delete on an empty line removes the line itself. The same key press must not go on to take a
    // character from the line that moves up.
    EXPECT_EQ(la().NumLines(), 10);
    EXPECT_EQ(v->currentLine(), 3);
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), before[3]) << "the line that moved up is as it was";
    EXPECT_FALSE(v->line()->modified());

    // At the start of "LD %I0.1": Delete takes the L, Backspace at the end the 1, nothing else.
    keyWithText(v, Qt::Key_Delete, "\x7f");
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), "D%I0.1");
    key(v, Qt::Key_End);
    keyWithText(v, Qt::Key_Backspace, "\b");
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), "D%I0.");
    EXPECT_EQ(v->line()->caretColumn(), int(v->line()->buffer().size()));

    // Backspace at column 0 of an empty line: the line goes and the one above keeps its text.
    key(v, Qt::Key_Z, Qt::ControlModifier);  // the edit dropped
    key(v, Qt::Key_Insert);
    ASSERT_EQ(la().NumLines(), 11);
    ASSERT_TRUE(v->line()->buffer().empty());
    keyWithText(v, Qt::Key_Backspace, "\b");
    EXPECT_EQ(v->currentLine(), 2);
    EXPECT_EQ(unspaced(v->line()->buffer().c_str()), before[1]);
    EXPECT_FALSE(v->line()->modified());
    // The expected program is the recorded one without its empty line at index 2; the edit dropped
    // by Ctrl+Z must have left no trace in it.
    std::vector<std::string> expected = before;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(package.programLines(), expected);
}

// Keys whose text is a control character other than Enter: the line takes none of them.
TEST_F(ListViewTest, ControlCharactersOtherThanEnterAreNoText)
{
    fill(10);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    key(v, Qt::Key_End);
    const std::string line = v->line()->buffer();
    // Each case pairs a key with the control character a desktop platform could deliver as its
    // text. The key is held as int and turned back into Qt::Key when it is sent.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } cases[] = {
        {Qt::Key_B, Qt::ControlModifier, "\x02"},  {Qt::Key_G, Qt::ControlModifier, "\x07"},
        {Qt::Key_Tab, Qt::NoModifier, "\t"},       {Qt::Key_Escape, Qt::NoModifier, "\x1b"},
        {Qt::Key_unknown, Qt::NoModifier, "\x7f"},  // DEL from a key that is no Delete key
    };
    for (const auto& c : cases) {
        keyWithText(v, Qt::Key(c.key), c.text, c.modifiers);
        EXPECT_EQ(v->line()->buffer(), line) << int(c.text[0]);
        EXPECT_FALSE(v->line()->modified()) << int(c.text[0]);
    }
    // Shows that the line would have taken text all along, so the refusals above were due to the
    // characters and not to a line closed for editing.
    type(v, "X");
    EXPECT_EQ(v->line()->buffer(), line + "X") << "a printable character is typed";
}

TEST_F(ListViewTest, TheListFrameTakesTheLadderFramesPlace)
{
    fill(10);
    // A stand-in for the ladder view's frame, registered where the ladder view registers.
    struct LadderFrame : CMDIChildWnd {
        void OnClose() override
        {
            closed = true;
            CMDIChildWnd::OnClose();
        }
        bool closed = false;
    };
    struct LadderView : CView {
        void OnDraw(CDC*) override {}
    };
    CMultiDocTemplate ladder(
        131, "\nStandIn\nStandIn\n\n\n\n", [] { return std::make_unique<CDocument>(); },
        [] { return std::make_unique<LadderFrame>(); }, [] { return std::make_unique<LadderView>(); });
    CDocument* doc = ladder.OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<LadderFrame*>(doc->views()[0]->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // An unusual position and size, so that the list frame can only match it by taking it over.
    frame->widget()->setGeometry(20, 30, 400, 250);
    package.frame->ladderFrame = frame;
    // A QPointer turns null when its widget is destroyed. The plain frame pointer must not be used
    // after open(), because the frame is gone by then.
    QPointer<QWidget> ladderWidget = frame->widget();

    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(package.frame->listFrame->widget()->geometry(), QRect(20, 30, 400, 250));
    EXPECT_TRUE(ladderWidget.isNull()) << "the ladder frame was closed";
    package.frame->ladderFrame = nullptr;
}

TEST_F(ListViewTest, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    // Skipped unless a target directory is given, so an ordinary run writes no image files.
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    la().clearApplication();
    const char* program[] = {"(* pump station *)",
                             "LD    %I0.0",
                             "AND   %I0.1      (* level low *)",
                             "OR    %M3",
                             "ST    %Q0.0",
                             "",
                             "LD    [ %MW10 > 120 ]",
                             "ST    %M4",
                             "BLK   %TM0",
                             "LD    %I0.2",
                             "IN",
                             "OUT_BLK",
                             "LD    Q",
                             "ST    %Q0.1",
                             "END_BLK",
                             "END"};
    for (size_t k = 0; k < sizeof program / sizeof program[0]; ++k) {
        vqString t(program[k]);
        // The cleared program keeps one line, so the first text replaces it and the others are
        // appended, as in fill().
        if (k == 0) la().replaceLine(t, 1, vqLineArray::alwaysFALSE);
        else la().insert(t, la().NumLines() + 1);
    }
    package.frame->widget()->resize(900, 600);
    CList_View* v = open();
    ASSERT_NE(v, nullptr);
    package.frame->listFrame->widget()->setGeometry(0, 0, 640, 340);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::saveScreenshot(package.frame, out + "/listeditor-program.png"));

    // A refused line: its mark in the margin and the model's message in the status pane.
    v->goToLine(8);
    key(v, Qt::Key_End);
    type(v, " %Z9");
    key(v, Qt::Key_Down);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::saveScreenshot(package.frame, out + "/listeditor-refused.png"));

    // The check is run with the refused line in place, so the errors window has a log to show in
    // the picture.
    la().validate(0);
    package.frame->runCommand(ID_ERROR_LIST);
    ui::test::processEvents();
    ASSERT_NE(package.frame->errorsFrame, nullptr);
    package.frame->errorsFrame->widget()->setGeometry(40, 200, 760, 180);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::saveScreenshot(package.frame, out + "/errors-window.png"));
}
