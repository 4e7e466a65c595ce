// The data editor offscreen in the package: opened by the main frame's command, rows inserted
// through the data edit dialog, Ctrl+Down, the format button, what it draws, the close
// question, the dialogs' checks, the commands that need a controller, and page files.

#include "workbench/dataeditor/tests/DataEditorPackage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTest>

#include "common/vqCodePage.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/dataeditor/CDataDialogs.h"
#include "workbench/dataeditor/CDataPage.h"

namespace {

// Exercises the data editor without a controller, through frame commands, key presses, window
// messages and direct calls to the view, then checks the page's rows, the drawn text and the
// recorded message boxes. Tests create an application first, because the editor command stays
// disabled without one. Message boxes, edit dialogs and file dialogs run inside the action that
// opens them, so answers are queued beforehand and in the order they will be needed. Whole lists
// of row names are compared, which checks order as well as content.
std::vector<std::string> rowNames(CDataPage& page)
{
    std::vector<std::string> out;
    for (int i = 0; i < page.count(); ++i) out.push_back(static_cast<const char*>(page.row(i).name));
    return out;
}

// Fixture that starts the package for each test and hooks message boxes, modal dialogs and file
// dialogs, so that none waits for a user.
class DataEditorWindow : public ::testing::Test, public PackageUnderTest {
protected:
    void SetUp() override
    {
        dataeditor::registerModule();
        ASSERT_TRUE(start("dataeditor_"));
        // Written before any test creates an application, so the setting is in place when
        // newApplication runs.
        session->profile().setInteger("AutoOpenEditor", 0);
    }
    void TearDown() override
    {
        // frame may be null when start failed. The modified flag is cleared so that closing raises
        // no question, and pending events are then handled while the package still exists, before
        // stop().
        if (frame && frame->dataFrame) {
            if (CData_View* v = view()) v->page().modified = false;
            frame->dataFrame->SendMessage(WM_CLOSE);
        }
        ui::test::processEvents();
        stop();
    }
    CData_View* openWithApplication()
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result. Callers
        // test the returned view for null themselves.
        EXPECT_TRUE(session->newApplication());
        return openDataEditor(frame);
    }
    CData_View* view() const
    {
        return frame->dataFrame ? dynamic_cast<CData_View*>(frame->dataFrame->GetActiveView()) : nullptr;
    }
    std::vector<long> askedIds() const
    {
        // Joins the message numbers of all boxes into one list. A box without a number adds
        // nothing, so an empty list alone does not prove that no box appeared; tests that care
        // count boxes.asked() as well.
        std::vector<long> out;
        for (const auto& r : boxes.asked())
            for (long id : r.ids) out.push_back(id);
        return out;
    }

    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
    ui::test::FileDialogHook files;
};

TEST_F(DataEditorWindow, OpenedOnceWhileAnApplicationIsOpen)
{
    EXPECT_FALSE(frame->commandState(ID_DATA_EDITOR).enabled);
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(frame->dataEditorOpen);
    EXPECT_EQ(v->GetDocument()->GetTitle(), messageText(1777));
    // Disabled again, this time because the editor is already open; closing it below enables the
    // command once more.
    EXPECT_FALSE(frame->commandState(ID_DATA_EDITOR).enabled);
    auto* f = dynamic_cast<CData_Frm*>(frame->dataFrame);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->headerPane(), nullptr);
    // The window holds its text in the program's code page, so the UTF-8 literal with its accents
    // is converted before the comparison.
    EXPECT_EQ(f->headerPane()->GetWindowText(),
              vqCodePage::fromUtf8("Repère        Valeur courante    Valeur Retenue        Symbole"));
    EXPECT_NE(f->palette(), nullptr);

    // Without rows or a controller only insert and the files are at hand.
    EXPECT_TRUE(frame->commandState(ID_DATA_INSERT).enabled);
    EXPECT_TRUE(frame->commandState(ID_DATA_OPEN_PAGE).enabled);
    for (UINT id : {ID_DATA_DELETE, ID_DATA_NEXT_FORMAT, ID_DATA_ADD_NEXT, ID_DATA_ANIMATION, ID_DATA_FORCE_1,
                    ID_DATA_WRITE_VALUE})
        EXPECT_FALSE(frame->commandState(id).enabled) << id;
    ASSERT_TRUE(v->page().addObject("%MW1", "", true, 0, 0));
    EXPECT_TRUE(frame->commandState(ID_DATA_DELETE).enabled);
    EXPECT_FALSE(frame->commandState(ID_DATA_FORCE_1).enabled);  // offline

    boxes.queueAnswer(IDNO);
    frame->dataFrame->SendMessage(WM_CLOSE);
    // The close question carries no message number, so this list stays empty although one box was
    // shown. The answer No closes the editor without saving.
    EXPECT_EQ(askedIds(), std::vector<long>{});
    ASSERT_EQ(boxes.asked().size(), 1u);  // the close question of the changed page
    EXPECT_EQ(frame->dataFrame, nullptr);
    EXPECT_FALSE(frame->dataEditorOpen);
    EXPECT_TRUE(frame->commandState(ID_DATA_EDITOR).enabled);
}

TEST_F(DataEditorWindow, InsertingAWholeTimerGivesOneRowPerAnimatableAttribute)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_DATA_NAME)->userType("%TM0");
        d.button(IDOK)->click();
    });
    ASSERT_TRUE(frame->runCommand(ID_DATA_INSERT));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, int(IDD_DATA_EDIT));
    // The dialog accepts the bare %TM0 and the insertion spreads it over its attributes. %TM0.TYP
    // gets no row, in line with the dialog check further down that refuses it by name.
    EXPECT_EQ(rowNames(v->page()), (std::vector<std::string>{"%TM0.P", "%TM0.Q", "%TM0.V"}));
    EXPECT_TRUE(v->page().modified);
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());

    // Drawn one row a line, the current one marked under its text.
    CRecordingDC dc;
    // The recording device context keeps the drawing calls, so text and positions can be compared
    // without looking at pixels.
    v->OnDraw(&dc);
    const auto texts = dc.callsOf("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    const int h = v->lineHeight();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[size_t(i)].text, v->page().rowText(i));
        // The second argument is the vertical position: with no scrolling, row 2 starts at twice
        // the line height.
        EXPECT_EQ(texts[size_t(i)].args[1], i * h);
    }
    EXPECT_EQ(texts[1].text.substr(0, 12), "%TM0.Q      ");
    const auto marks = dc.callsOf("Rectangle");
    ASSERT_EQ(marks.size(), 1u);
    // The inserted rows leave row 0 current, so its mark reaches from one unit above the first
    // line to the line's bottom.
    EXPECT_EQ(marks[0].args[1], -1);
    EXPECT_EQ(marks[0].args[3], h);

    // Scrolled to the right, the header shows its columns from the first one in sight.
    v->page().row(0).symbol = "A_SYMBOL_LONG_ENOUGH_TO_SCROLL_THE_ROWS_FAR_TO_THE_RIGHT";
    // The long symbol and the narrow frame together make the rows wider than the view. Without
    // both there might be nothing to scroll, and x would stay 0.
    frame->dataFrame->widget()->resize(300, 300);
    ui::test::processEvents();
    v->SendMessage(WM_SIZE);
    for (int k = 0; k < 3; ++k) v->SendMessage(WM_HSCROLL, SB_LINEDOWN);
    const int x = v->GetScrollPosition().x;
    ASSERT_GT(x, 0);
    auto* f = dynamic_cast<CData_Frm*>(frame->dataFrame);
    ASSERT_NE(f, nullptr);
    TEXTMETRIC tm;
    {
        // Measures the character width in a fixed-pitch font to turn the scroll position into
        // characters. The old font goes back in before the block ends, because font is destroyed
        // before measure and must not be selected in it then.
        CClientDC measure(v);
        CFont font;
        font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
        CFont* old = measure.SelectObject(&font);
        measure.GetTextMetrics(&tm);
        measure.SelectObject(old);
    }
    // The division drops the remainder: with characters 8 wide and x at 30, the header would lose
    // 3 characters.
    EXPECT_EQ(f->headerPane()->GetWindowText(), f->headerText().substr(size_t(x / tm.tmAveCharWidth)));
}

TEST_F(DataEditorWindow, CtrlDownAddsTheNextObjectAndTheFormatButtonCycles)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->page().addObject("%MW9", "", true, 0x1F, 0));
    // The key presses go to the main window, so the editor's frame must be the active one for them
    // to reach it.
    frame->dataFrame->MDIActivate();
    QTest::keyClick(frame->mainWindow(), Qt::Key_Down, Qt::ControlModifier);
    ui::test::processEvents();
    EXPECT_EQ(rowNames(v->page()), (std::vector<std::string>{"%MW9", "%MW10"}));
    // Ctrl+Down moves the current row to the new object, unlike Ins, which leaves it where it was.
    EXPECT_EQ(v->page().current, 1);
    QTest::keyClick(frame->mainWindow(), Qt::Key_Up, Qt::ControlModifier);
    ui::test::processEvents();
    EXPECT_EQ(rowNames(v->page()), (std::vector<std::string>{"%MW9", "%MW10"}));
    // %MW9 is there already: the previous of %MW10 is refused as a duplicate.
    EXPECT_EQ(askedIds(), std::vector<long>{1773});

    v->page().current = v->page().clicked = 0;
    std::vector<std::string> shown;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(frame->runCommand(ID_DATA_NEXT_FORMAT));
        // The retained value sits in 22 columns from column 34. Starting from decimal, 0x1F
        // appears as hexadecimal, binary and character, and the fourth step returns to decimal 31.
        // The character form drops the zero high byte.
        shown.push_back(v->page().rowText(0).substr(34, 22));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"16#001F               ", "0000000000011111      ",
                                               "'\\x1F'                ", "31                    "}));
}

// Objects inserted one by one with Ins go right after the current row, which the insertion
// does not move; a click or the arrow keys choose where the next one goes.
TEST_F(DataEditorWindow, InsertedRowsGoAfterTheCurrentRow)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    frame->dataFrame->MDIActivate();
    v->SetFocus();
    ui::test::processEvents();
    // Queues the dialog's answer before pressing Ins, then gives the focus back to the view, since
    // the closed dialog may have left it elsewhere and the next key must reach the view.
    auto insert = [&](const char* name) {
        dialogs.queue([name](CDialog& d) {
            d.edit(IDC_DATA_NAME)->userType(name);
            d.button(IDOK)->click();
        });
        QTest::keyClick(v->widget(), Qt::Key_Insert);
        ui::test::processEvents();
        v->SetFocus();
        ui::test::processEvents();
    };
    insert("%MW1");
    insert("%MW2");
    insert("%MW3");
    // %MW1 stays current at row 0, so %MW2 goes in at row 1, and %MW3 then takes row 1 and pushes
    // %MW2 down.
    EXPECT_EQ(rowNames(v->page()), (std::vector<std::string>{"%MW1", "%MW3", "%MW2"}));
    EXPECT_EQ(v->page().current, 0);

    const int h = v->lineHeight();
    // Two and a half line heights down is the middle of the third line, row 2.
    QTest::mouseClick(v->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 2 * h + h / 2));
    ASSERT_EQ(v->page().current, 2);
    insert("%MW4");
    EXPECT_EQ(rowNames(v->page()), (std::vector<std::string>{"%MW1", "%MW3", "%MW2", "%MW4"}));
    // The arrow moves from row 2 to row 1, which is %MW3, so %MW5 lands between it and %MW2.
    QTest::keyClick(v->widget(), Qt::Key_Up);
    ASSERT_EQ(v->page().current, 1);
    insert("%MW5");
    EXPECT_EQ(rowNames(v->page()), (std::vector<std::string>{"%MW1", "%MW3", "%MW5", "%MW2", "%MW4"}));
    EXPECT_EQ(dialogs.runs().size(), 5u);
}

TEST_F(DataEditorWindow, ClosingAChangedPageAsks)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->page().addObject("%MW1", "", true, 0, 0));
    // Stands for an action waiting on the close. Cancelling must reset it to 0, or it would still
    // be pending although the editor stayed open.
    session->pendingAction = 3;

    boxes.queueAnswer(IDCANCEL);
    frame->dataFrame->SendMessage(WM_CLOSE);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, messageText(1768));
    EXPECT_EQ(boxes.asked()[0].caption, "Exit Warning");
    // The low four bits of the box type select the buttons and the next four the icon, so each
    // group is masked out and compared alone.
    EXPECT_EQ(boxes.asked()[0].type & 0xF, UINT(MB_YESNOCANCEL));
    EXPECT_EQ(boxes.asked()[0].type & 0xF0, UINT(MB_ICONEXCLAMATION));
    ASSERT_NE(frame->dataFrame, nullptr);
    EXPECT_EQ(session->pendingAction, 0);

    // Yes with the save dialog cancelled: still open and still changed.
    boxes.queueAnswer(IDYES);
    // Two answers are used in turn: Yes to the question, then Cancel in the file dialog. Giving up
    // on the file also gives up the close.
    files.queueCancel();
    frame->dataFrame->SendMessage(WM_CLOSE);
    ASSERT_NE(frame->dataFrame, nullptr);
    EXPECT_TRUE(v->page().modified);

    // Yes with a file: saved, then closed.
    const std::string file = (folder / "closing.dat").string();
    boxes.queueAnswer(IDYES);
    files.queueChoice(file);
    frame->dataFrame->SendMessage(WM_CLOSE);
    EXPECT_EQ(frame->dataFrame, nullptr);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(frame->dataEditorOpen);
}

TEST_F(DataEditorWindow, EditKeepsACharacterValueWithAZeroByte)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    // 0x4100 is the letter A in the high byte and zero in the low byte. The dialog shows the zero
    // as an escape, and pressing OK on the unchanged text must give the same number back rather
    // than end at the zero.
    ASSERT_TRUE(v->page().addObject("%MW4", "", true, 0x4100, 3));
    std::string shown;
    dialogs.queue([&](CDialog& d) {
        shown = d.edit(IDC_DATA_VALUE)->GetWindowText();
        d.button(IDOK)->click();
    });
    v->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(shown, "A\\x00");
    EXPECT_EQ(v->page().row(0).retained, 0x4100u);
    EXPECT_EQ(v->page().row(0).format, 3);
    EXPECT_TRUE(askedIds().empty());
}

TEST_F(DataEditorWindow, DataEditDialogChecks)
{
    ASSERT_TRUE(session->newApplication());
    // Each case gives a name, a value and a format, with the first message and the outcome
    // expected. Decimal words take -1 but not 40000, which is above 32767; "12" fails in binary
    // because 2 is no binary digit; a bit takes 0 or 1 only. Choosing the character format for %M1
    // brings message 1784, yet the entry is still accepted.
    const struct {
        const char* name;
        const char* value;
        int format;
        int chooseFormat;  // -1: none
        long shown;        // first message shown, 0 none
        bool accepted;
    } cases[] = {
        {"%MW1", "-1", 0, -1, 0, true}, {"%FC.V", "-1", 0, -1, 1776, false}, {"%MW1", "40000", 0, -1, 1776, false},
        {"%MW1", "1f", 1, -1, 0, true}, {"%MW1", "12", 2, -1, 1776, false},  {"%M1", "2", 0, -1, 1776, false},
        {"%M1", "1", 0, 3, 1784, true}, {"%ZZ1", "1", 0, -1, 2005, false},   {"%TM0.TYP", "", 0, -1, 1757, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        boxes.clear();
        CDataEditDlg dialog;
        dialog.application = session->currentApplication();
        dialog.session = session;
        dialog.displayFormat = c.format;
        dialog.hasRetainedValue = true;
        bool valueEnabled = true, formatEnabled = true;
        dialogs.queue([&](CDialog& d) {
            d.edit(IDC_DATA_NAME)->userType(c.name);
            d.edit(IDC_DATA_NAME)->SetWindowText(c.name);  // the same text again: resolved now
            d.edit(IDC_DATA_VALUE)->SetWindowText(c.value);
            if (c.chooseFormat >= 0) d.combo(IDC_DATA_FORMAT)->userSelect(c.chooseFormat);
            d.button(IDOK)->click();
            // Read inside the callback, while the dialog's controls still exist.
            valueEnabled = d.GetDlgItem(IDC_DATA_VALUE)->IsWindowEnabled() != 0;
            formatEnabled = d.GetDlgItem(IDC_DATA_FORMAT)->IsWindowEnabled() != 0;
            // A refused entry leaves the dialog open, so it has to be ended here or DoModal would
            // not return.
            if (!d.isEnded()) d.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
        const std::vector<long> ids = askedIds();
        // Only the first message is compared, with 0 standing for none; the full list is printed
        // if the check fails.
        EXPECT_EQ(ids.empty() ? 0 : ids[0], c.shown) << ::testing::PrintToString(ids);
        EXPECT_EQ(dialog.accepted == 1, c.accepted);
        if (std::string(c.name) == "%M1" && c.accepted) {
            EXPECT_EQ(dialog.displayFormat, 0);  // a bit stays in decimal
            EXPECT_FALSE(formatEnabled);
        }
        if (std::string(c.name) == "%MW1" && c.accepted && c.format == 0) {
            // -1 is kept as its 16-bit pattern, 0xFFFF, and not widened to 32 bits.
            EXPECT_EQ(dialog.retainedValue, 0xFFFFu);
        }
        if (std::string(c.name) == "%MW1" && c.accepted && c.format == 1) {
            EXPECT_EQ(dialog.retainedValue, 0x1Fu);
        }
        (void)valueEnabled;
    }

    // A whole object: value and format are not for it.
    CDataEditDlg whole;
    whole.application = session->currentApplication();
    whole.session = session;
    // Both start as true, so the checks for false also prove that the callback ran.
    bool valueEnabled = true, formatEnabled = true;
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_DATA_NAME)->SetWindowText("%TM3");
        d.edit(IDC_DATA_NAME)->SetWindowText("%TM3");
        valueEnabled = d.GetDlgItem(IDC_DATA_VALUE)->IsWindowEnabled() != 0;
        formatEnabled = d.GetDlgItem(IDC_DATA_FORMAT)->IsWindowEnabled() != 0;
        d.button(IDOK)->click();
    });
    whole.DoModal();
    EXPECT_FALSE(valueEnabled);
    EXPECT_FALSE(formatEnabled);
    // The dialog returns the whole object's name as typed; splitting it into attribute rows
    // happens after the dialog, at insertion.
    EXPECT_EQ(std::string(whole.name), "%TM3");
}

TEST_F(DataEditorWindow, CommandsThatNeedTheControllerSayTheyAreOffline)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->page().addObject("%Q0.1", "", true, 0, 0));
    // The view's methods are called directly because a frame command such as forcing is disabled
    // offline. Each of the six calls gives message 1758 once, and writeValue gives it before
    // opening its dialog.
    v->toggleAnimation();
    v->force(1, 1);
    v->unforceAll();
    v->writeValue();
    v->writeRetained();
    v->readRetained();
    EXPECT_EQ(askedIds(), (std::vector<long>{1758, 1758, 1758, 1758, 1758, 1758}));
    EXPECT_FALSE(v->animating());
    EXPECT_TRUE(dialogs.runs().empty());
}

TEST_F(DataEditorWindow, PageFilesSavedAndOpened)
{
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->page().addObject("%MW1", "", true, 0x1234, 1));
    ASSERT_TRUE(v->page().addObject("%M2", "", true, 1, 0));
    // With row 1 current, the third object becomes row 2, the row whose value and format are read
    // back after reopening.
    v->page().current = 1;
    ASSERT_TRUE(v->page().addObject("%MW3", "", true, 0x4100, 3));
    const std::vector<std::string> saved = rowNames(v->page());

    // Save without a file is Save as; a name without extension gets ".dat".
    files.queueChoice((folder / "page").string());
    ASSERT_TRUE(frame->runCommand(ID_DATA_SAVE_PAGE));
    const std::string file = (folder / "page.dat").string();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(v->page().modified);
    EXPECT_EQ(v->GetDocument()->GetTitle(), messageText(1777) + " - " + file);
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_TRUE(files.asked()[0].save);
    EXPECT_EQ(files.asked()[0].record.filters.at(0).second, "*.dat");

    // Changed, then opened again: asked first, the same rows, values and formats after.
    v->page().removeAllRows();
    ASSERT_TRUE(v->page().addObject("%MW9", "", true, 0, 0));
    boxes.queueAnswer(IDOK);
    files.queueChoice(file);
    v->openPage();
    EXPECT_EQ(askedIds(), std::vector<long>{1783});
    EXPECT_EQ(rowNames(v->page()), saved);
    EXPECT_EQ(v->page().row(0).retained, 0x1234u);
    EXPECT_EQ(v->page().row(0).format, 1);
    EXPECT_EQ(v->page().row(2).retained, 0x4100u);
    EXPECT_EQ(v->page().row(2).format, 3);
    EXPECT_FALSE(v->page().modified);

    // A short file and a file of something else are refused with a message; nothing changes.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep the compiler from reading this line as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string shortFile = (folder / "short.dat").string();
    std::ofstream(shortFile, std::ios::binary) << bytes.substr(0, 200);
    const std::string other = (folder / "other.dat").string();
    // As long as a valid page file, so its size alone cannot give it away; the content has to be
    // checked. Each temporary stream closes at the end of its statement, so both files are
    // complete before they are opened.
    std::ofstream(other, std::ios::binary) << std::string(bytes.size(), 'x');
    // Row 0 is %MW1 and its successor %MW2 is not in the page, so adding the next object succeeds
    // and marks the page as changed.
    v->page().current = v->page().clicked = 0;
    ASSERT_TRUE(frame->runCommand(ID_DATA_ADD_NEXT));  // modified again
    const std::vector<std::string> before = rowNames(v->page());
    const std::string title = v->GetDocument()->GetTitle();
    for (const std::string& bad : {shortFile, other}) {
        SCOPED_TRACE(bad);
        boxes.clear();
        boxes.queueAnswer(IDOK);
        files.queueChoice(bad);
        v->openPage();
        const std::vector<long> ids = askedIds();
        // The first number is the question about the changed page, the second the refusal of the
        // file.
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0], 1783);
        EXPECT_EQ(rowNames(v->page()), before);
        EXPECT_TRUE(v->page().modified);
        EXPECT_EQ(v->GetDocument()->GetTitle(), title);
        // The earlier file stays the page's own, so a refused open does not redirect a later save.
        EXPECT_EQ(std::string(v->pageFile()), file);
    }
}

// With MZ_SCREENSHOT_DIR set, writes the pictures of the dialogs there.
TEST_F(DataEditorWindow, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    CData_View* v = openWithApplication();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->page().addObject("%MW10", "", true, 0x4100, 3));
    bool saved = false;
    dialogs.queue([&](CDialog& d) {
        // Pending events are handled first so that the dialog is laid out and painted before its
        // picture is taken.
        ui::test::processEvents();
        saved = saveDataPicture(d.widget(), d.GetWindowText(), out + "/data-editor-edit-dialog.png");
        d.EndDialog(IDCANCEL);
    });
    v->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(saved);

    CWriteValueDlg write;
    write.objects = session->currentApplication()->GetObjList();
    write.setData("%MW10", "", 1, true, 0x00FF, 2);
    // Reset so that the second check cannot pass on the first picture's result.
    saved = false;
    dialogs.queue([&](CDialog& d) {
        d.edit(IDC_WRITE_VALUE)->SetWindowText("1234");
        ui::test::processEvents();
        saved = saveDataPicture(d.widget(), d.GetWindowText(), out + "/data-editor-write-dialog.png");
        d.EndDialog(IDCANCEL);
    });
    write.DoModal();
    EXPECT_TRUE(saved);
}

}  // namespace
