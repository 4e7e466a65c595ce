// The cross-reference window, the symbol editor and the object browser offscreen in the started
// package, on the corpus program of the golden listings.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include "model/ladder/tests/pumpStation.h"

#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <fstream>
#include <sstream>

#include "common/vqCodePage.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/CDC.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/config/CConfigWindow.h"
#include "workbench/shell/CHeaderPane.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/WindowPicture.h"
#include "workbench/xref/CObjectBrowserDlg.h"
#include "workbench/xref/CSymbolWnd.h"
#include "workbench/xref/CXrefOptionsDlg.h"
#include "workbench/xref/CXrefTable.h"
#include "workbench/xref/CXrefWnd.h"
#include "workbench/xref/XrefModule.h"
#include "tests/support/SourceFolder.h"

namespace {

namespace fs = std::filesystem;

struct NotifiedDoc : CDocument {};
// Stands in for the list editor's frame: it notes the code of each session notification in the
// order of arrival, so a test can check both what was sent and how often.
struct NotifiedFrame : CMDIChildWnd {
    NotifiedFrame()
    {
        OnMessage(WM_SESSION_NOTIFY, [this](WPARAM code, LPARAM) {
            codes.push_back(int(code));
            return LRESULT(0);
        });
    }
    std::vector<int> codes;
};
struct NotifiedView : CView {
    void OnDraw(CDC*) override {}
};

// Reads the checked file with the window's own reader, so both sides are cut to 77 columns in the
// same way and can be compared line by line. An unreadable file fails the test and gives an empty
// list. The data folder lies beside the folder of this source.
std::vector<std::string> goldenLines(const char* name)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(xrefwnd::readListing((mztest::sourceFolder(__FILE__).parent_path() / "data" / name).string(), lines));
    return lines;
}

// The title is taken as UTF-8, which the accented French titles below rely on.
bool savePicture(QWidget* w, const std::string& title, const std::string& path)
{
    return saveTitledPicture(w, QString::fromStdString(title), path);
}

// Runs each test in a started package with the pump station program loaded. Dialogs are modal, so
// their driver functions are queued before the command that opens them and are used up in that
// order; message boxes take queued answers in the same way. Afterwards dialogs.runs() and
// boxes.asked() tell what appeared.
class XrefWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before the start, because templates join the application when the package starts.
        // Repeating it for each test changes nothing.
        xref::registerModule();
        ASSERT_TRUE(package.start("xrefui_"));
        ASSERT_TRUE(package.session->newApplication());
        vqApplication* app = package.session->currentApplication();
        vqLineArray& la = *app->GetLA();
        ASSERT_TRUE(loadPumpStation(la, *app->GetObjList(), [&la](const std::vector<std::string>& lines) {
            for (size_t k = 0; k < lines.size(); ++k) {
                vqString t(lines[k].c_str());
                // A new application already has a first line, so the program's first line replaces
                // it and the others are appended behind the last. Inserting them all would leave
                // the initial line in the program and shift the numbers away from the golden
                // listings.
                if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
                else la.insert(t, la.NumLines() + 1);
            }
        }));
        package.frame->widget()->resize(900, 600);
    }
    void TearDown() override
    {
        // The list document's frame lives inside the main frame, so it is closed, and the pending
        // events are handled, before the template is dropped and the package stopped. The pointer
        // is null in tests that never called listFrame.
        if (notifyTemplate) notifyTemplate->CloseAllDocuments(TRUE);
        ui::test::processEvents();
        notifyTemplate.reset();
        package.stop();
    }

    // The options dialog's answer: by line or rung, a sort order, OK.
    void queueOptions(bool byLine, int sortMode)
    {
        // Captures by value: the function runs later, inside the dialog's modal loop, when the
        // parameters of queueOptions are gone.
        dialogs.queue([=](CDialog& d) {
            ASSERT_EQ(d.dialogTemplate()->id, int(IDD_XREF_OPTIONS));
            d.button(byLine ? IDC_XREF_BY_LINE : IDC_XREF_BY_RUNG)->click();
            d.combo(IDC_XREF_SORT)->userSelect(sortMode);
            d.button(IDOK)->click();
        });
    }
    // Opens the window and lets the event loop run. The options dialog is posted by the first
    // paint, so it comes up within processEvents and needs its driver queued beforehand. On return
    // the listing is ready, or empty after a cancel. Null means that the command was refused or
    // that no such view came up.
    CCR_View* openCrossReferences()
    {
        if (!package.frame->runCommand(ID_CROSS_REFERENCES)) return nullptr;
        ui::test::processEvents();
        CMDIChildWnd* f = package.frame->crossRefFrame;
        return f ? dynamic_cast<CCR_View*>(f->GetActiveView()) : nullptr;
    }
    // Like openCrossReferences, but no dialog comes up on opening, so nothing has to be queued.
    CSymb_View* openSymbols()
    {
        if (!package.frame->runCommand(ID_SYMBOL_EDITOR)) return nullptr;
        ui::test::processEvents();
        CMDIChildWnd* f = package.frame->symbolFrame;
        return f ? dynamic_cast<CSymb_View*>(f->GetActiveView()) : nullptr;
    }
    // A list frame that records the change notifications it is sent.
    NotifiedFrame* listFrame()
    {
        // Kept in the fixture because the template must outlive this call; TearDown closes its
        // document.
        notifyTemplate = makeDocTemplate<NotifiedDoc, NotifiedFrame, NotifiedView>(132, "\nList\nList\n\n\n\n");
        CDocument* doc = notifyTemplate->OpenDocumentFile(nullptr);
        if (!doc || doc->views().empty()) return nullptr;
        // The frame is reached through the document's first view. It is then entered as the main
        // frame's list frame, which is where the symbol editor's change notifications go.
        auto* f = dynamic_cast<NotifiedFrame*>(doc->views()[0]->GetParentFrame());
        package.frame->listFrame = f;
        return f;
    }
    static void maximise(CFrameWnd* child)
    {
        // The child frame's widget sits somewhere inside Qt's sub-window, and only the latter can
        // be maximised, so the search climbs the parents. Without one nothing happens.
        QWidget* sub = child->widget();
        while (sub && !sub->inherits("QMdiSubWindow")) sub = sub->parentWidget();
        if (sub) sub->showMaximized();
    }
    // Addresses in the order shown, so that one comparison checks both the content and the
    // sorting.
    std::vector<std::string> addresses(CSymb_View* view)
    {
        std::vector<std::string> out;
        for (const symbols::Entry& e : view->entries()) out.push_back(e.address);
        return out;
    }

    PackageUnderTest package;
    ui::test::ModalDialogHook dialogs;
    ui::test::MessageBoxHook boxes;
    std::unique_ptr<CMultiDocTemplate> notifyTemplate;
};

TEST_F(XrefWindows, FirstOpeningAsksForTheOptionsAfterItsPaintAndShowsTheListing)
{
    queueOptions(true, 0);
    CCR_View* view = openCrossReferences();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].result, IDOK);
    EXPECT_TRUE(package.frame->crossRefOpen);
    ASSERT_NE(package.frame->crossRefTable, nullptr);
    EXPECT_EQ(view->lines(), goldenLines("pump_station_line_0.vwr"));
    // The header depends on the numbering: message 2512 by line, 2513 by rung, as the end of this
    // test shows.
    EXPECT_EQ(view->headerText(), static_cast<const char*>(vqStatus(2512).error(0)));

    // The sort commands re-sort the listing; the current order's command changes nothing.
    view->SendMessage(WM_COMMAND, xref::ID_XREF_SORT_SYMBOL);
    EXPECT_EQ(view->lines(), goldenLines("pump_station_line_1.vwr"));
    // The mode numbers do not follow the order of the commands: sorting by number is mode 3 and by
    // operator mode 2, hence the file names ending in 3 and then 2.
    view->SendMessage(WM_COMMAND, xref::ID_XREF_SORT_NUMBER);
    EXPECT_EQ(view->lines(), goldenLines("pump_station_line_3.vwr"));
    view->SendMessage(WM_COMMAND, xref::ID_XREF_SORT_OPERATOR);
    EXPECT_EQ(view->lines(), goldenLines("pump_station_line_2.vwr"));
    view->SendMessage(WM_COMMAND, xref::ID_XREF_SORT_OPERATOR);
    // The record that optionsOf returns is the one the window sorts by, so the mode can be read
    // there. The repeated command has left it at 2.
    EXPECT_EQ(xref::optionsOf(*package.frame).sortMode, 2);
    EXPECT_EQ(dialogs.runs().size(), 1u) << "no dialog for a sort";

    // Generate again by rung.
    queueOptions(false, 3);
    // The dialog runs inside SendMessage, so the new listing can be compared at once, without
    // handling events in between.
    view->SendMessage(WM_COMMAND, xref::ID_XREF_GENERATE);
    EXPECT_EQ(view->lines(), goldenLines("pump_station_rung_3.vwr"));
    EXPECT_EQ(view->headerText(), static_cast<const char*>(vqStatus(2513).error(0)));
}

TEST_F(XrefWindows, NoDialogOpensInsideThePaint)
{
    CCR_View* view = nullptr;
    dialogs.queue([](CDialog& d) { d.EndDialog(IDCANCEL); });
    view = openCrossReferences();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_TRUE(view->lines().empty()) << "cancelled: an empty window";

    // A window opened on a table that is out of date paints first and asks afterwards.
    view->GetParentFrame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    package.session->currentApplication()->GetLA()->modified(1);
    // Only queued here; it is used up by the processEvents further down.
    dialogs.queue([](CDialog& d) { d.EndDialog(IDCANCEL); });
    ASSERT_TRUE(package.frame->runCommand(ID_CROSS_REFERENCES));
    // The view is fetched without handling events, unlike in openCrossReferences. This catches the
    // window after its opening and before its posted generation, while needsGeneration is still
    // set.
    view = dynamic_cast<CCR_View*>(package.frame->crossRefFrame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->needsGeneration());
    CRecordingDC dc;
    // A paint done by hand. It may post the generation but must not run it: a modal loop inside a
    // paint could paint the same window again. The count of runs therefore stays at 1.
    view->OnDraw(&dc);
    EXPECT_EQ(dialogs.runs().size(), 1u) << "the paint itself ran no dialog";
    ui::test::processEvents();
    // Now the posted generation runs and asks. The flag drops although the dialog is cancelled, so
    // later paints do not ask again.
    EXPECT_EQ(dialogs.runs().size(), 2u);
    EXPECT_FALSE(view->needsGeneration());
}

TEST_F(XrefWindows, HeaderPaneFollowsTheHorizontalScroll)
{
    queueOptions(true, 0);
    CCR_View* view = openCrossReferences();
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CCR_Frm*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->headerPane(), nullptr);
    EXPECT_EQ(frame->headerPane()->GetWindowText(), view->headerText());
    frame->MDIActivate();
    // A sub-window narrower than the listing's 77 columns.
    QWidget* sub = frame->widget();
    while (sub && !sub->inherits("QMdiSubWindow")) sub = sub->parentWidget();
    ASSERT_NE(sub, nullptr);
    sub->resize(300, 250);
    ui::test::processEvents();
    // Sent by hand so that the view works out its scroll range for the new width before the
    // scrolling starts.
    view->SendMessage(WM_SIZE);
    // Each step moves one column, so after ten of them the pane must show the header from its
    // eleventh character on. In a view as wide as the listing there would be nothing to scroll,
    // which the next check rules out.
    for (int i = 0; i < 10; ++i) view->SendMessage(WM_HSCROLL, SB_LINEDOWN);
    ASSERT_GT(view->GetScrollPosition().x, 0) << "the view must be narrower than the listing";
    EXPECT_EQ(frame->headerPane()->GetWindowText(), view->headerText().substr(10));

    // Up at the first line keeps the selection; Down moves it.
    view->SendMessage(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(view->selectedLine(), 0);
    view->SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(view->selectedLine(), 1);
}

TEST_F(XrefWindows, ClosingTheApplicationDestroysTheTableAndItsFiles)
{
    queueOptions(true, 0);
    CCR_View* view = openCrossReferences();
    ASSERT_NE(view, nullptr);
    // Both paths are copied while the window and the table exist, because closing the application
    // deletes the table that knows them.
    const std::string table = package.frame->crossRefTable->tablePath();
    const std::string listing = view->listingPath();
    EXPECT_TRUE(fs::exists(table + ".DBF"));
    EXPECT_TRUE(fs::exists(listing));
    boxes.queueAnswer(IDNO);  // the program is not to be saved
    ASSERT_TRUE(package.frame->runCommand(ID_FILE_CLOSE_APP));
    ui::test::processEvents();
    // The table is gone and the pointers are cleared too, so the next opening starts with a new
    // table instead of a deleted one.
    EXPECT_EQ(package.frame->crossRefTable, nullptr);
    EXPECT_EQ(package.frame->crossRefFrame, nullptr);
    EXPECT_FALSE(fs::exists(table + ".DBF"));
    EXPECT_FALSE(fs::exists(listing));
}

TEST_F(XrefWindows, OptionsDialogChecksItsRangeAndKeepsTheSettings)
{
    // The dialog writes its result through the pointer it is given, so the record is declared
    // first and outlives it. A null pointer is refused.
    CXrefOptions options;
    CXrefOptionsDlg dialog(package.frame);
    EXPECT_FALSE(dialog.setOptions(nullptr));
    ASSERT_TRUE(dialog.setOptions(&options));
    // Runs inside DoModal below. Each refused OK shows one message and leaves the dialog open, so
    // a single run covers three bad ranges, then the good one from 2 to 40.
    dialogs.queue([](CDialog& d) {
        // Without a section of its own: every element and the whole program.
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_XREF_ALL_LINES), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_XREF_ALL_ELEMENTS), 1u);
        for (int id : CXrefOptionsDlg::kElementIds) EXPECT_EQ(d.IsDlgButtonChecked(id), 1u) << id;
        d.button(IDC_XREF_FROM)->click();
        d.SetDlgItemText(IDC_XREF_START, "12");
        d.SetDlgItemText(IDC_XREF_END, "5");
        d.button(IDOK)->click();
        // The end is still 5, so this range is reversed as well as too large. The message is
        // nevertheless 2518 and not the 2517 of a reversed range, so the limit is reported first.
        d.SetDlgItemText(IDC_XREF_START, "9000");
        d.button(IDOK)->click();
        d.SetDlgItemText(IDC_XREF_START, "2");
        d.SetDlgItemText(IDC_XREF_END, "x");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        d.SetDlgItemText(IDC_XREF_END, "40");
        // Clearing one element clears "all elements".
        d.button(CXrefOptionsDlg::kElementIds[2])->click();
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_XREF_ALL_ELEMENTS), 0u);
        d.combo(IDC_XREF_SORT)->userSelect(3);
        d.button(IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(boxes.asked().size(), 3u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2517});
    EXPECT_EQ(boxes.asked()[1].ids, std::vector<long>{2518});
    EXPECT_EQ(boxes.asked()[2].ids, std::vector<long>{2519});
    EXPECT_EQ(options.wholeProgram, 0);
    EXPECT_EQ(options.allElements, 0);
    EXPECT_EQ(options.start, 2);
    EXPECT_EQ(options.end, 40);
    EXPECT_EQ(options.sortMode, 3);
    // The check boxes in kElementIds and the elements array share their index: clearing box 2
    // clears element 2 and leaves its neighbour set.
    EXPECT_EQ(options.elements[2], 0);
    EXPECT_EQ(options.elements[3], 1);

    // The next opening reads the section back.
    CXrefOptionsDlg again(package.frame);
    again.setOptions(&options);
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_XREF_FROM), 1u);
        EXPECT_EQ(d.GetDlgItemText(IDC_XREF_START), "2");
        EXPECT_EQ(d.GetDlgItemText(IDC_XREF_END), "40");
        EXPECT_EQ(d.IsDlgButtonChecked(CXrefOptionsDlg::kElementIds[2]), 0u);
        EXPECT_EQ(d.IsDlgButtonChecked(CXrefOptionsDlg::kElementIds[3]), 1u);
        EXPECT_EQ(d.combo(IDC_XREF_SORT)->GetCurSel(), 3);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(XrefWindows, TheSymbolHeadersTitlesStandOverTheirColumns)
{
    CSymb_View* view = openSymbols();
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CSymb_Frm*>(view->GetParentFrame());
    ASSERT_TRUE(frame && frame->headerPane());
    ASSERT_FALSE(view->entries().empty());
    // What the header pane draws, and what the view draws, call by call.
    CRecordingDC header;
    // Drawn into a recorder, so each TextOut call can be examined with its position and its text.
    frame->headerPane()->draw(header, CRect(0, 0, 800, 20));
    const std::vector<CRecordingDC::Call> pieces = header.callsOf("TextOut");
    ASSERT_FALSE(pieces.empty());
    TEXTMETRIC tm;
    header.GetTextMetrics(&tm);
    const int origin = pieces.front().args[0];
    // The cell at which a title begins, from the piece that holds it.
    auto titleCell = [&](const std::string& title) {
        for (const auto& c : pieces)
            if (size_t at = c.text.find(title); at != std::string::npos)
                return (c.args[0] - origin) / tm.tmAveCharWidth + int(at);
        return -1;
    };
    const symbols::Entry& e = view->entries().front();
    // Compared with where the symbol stands in a real row, so header and rows cannot drift apart
    // unnoticed. Two blanks, the six letters of the first title and four more blanks put this
    // title at cell 12.
    EXPECT_EQ(titleCell("Symbole"), int(e.row.find(e.symbol)));
    EXPECT_EQ(titleCell("Commentaires"), 46);
    EXPECT_EQ(titleCell("Rep"), 2);
    // The accented letter takes one cell, as every letter of the title does.
    EXPECT_EQ(titleCell(vqCodePage::fromUtf8("è")), 5);
    // Two blanks, then R, e, p and the accented letter fill cells 2 to 5, so "re" begins at 6.
    // Were the accent to take two cells, this would be 7.
    EXPECT_EQ(titleCell("re"), 6);
    EXPECT_EQ(frame->headerPane()->GetWindowText(),
              vqCodePage::fromUtf8("  Repère    Symbole                           Commentaires"));
}

TEST_F(XrefWindows, SymbolInsertedThroughTheBrowserIsListedSortedFoundAndDeleted)
{
    // Opened before the change is made, because it has to be the main frame's list frame when the
    // notification goes out.
    NotifiedFrame* list = listFrame();
    ASSERT_NE(list, nullptr);
    CSymb_View* view = openSymbols();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(package.frame->symbolEditorOpen);
    ASSERT_EQ(view->entries().size(), 7u);
    EXPECT_FALSE(view->byAddress());
    EXPECT_EQ(view->entries()[0].symbol, "ALARM_LAMP_LEFT") << "by symbol at first";

    dialogs.queue([](CDialog& d) {
        ASSERT_EQ(d.dialogTemplate()->id, int(IDD_OBJECT_BROWSER));
        // Choosing %M in the filter fills the list with its addresses and puts %M in the field.
        d.combo(IDC_BROWSER_FILTER)->userSelect(6);
        EXPECT_EQ(d.GetDlgItemText(IDC_BROWSER_ADDRESS), "%M");
        ASSERT_GT(d.listBox(IDC_BROWSER_LIST)->GetCount(), 5);
        // The addresses start at %M0, so index 5 is %M5.
        d.listBox(IDC_BROWSER_LIST)->userSelect(5);
        EXPECT_EQ(d.GetDlgItemText(IDC_BROWSER_ADDRESS), "%M5");
        d.SetDlgItemText(IDC_BROWSER_SYMBOL, "AAA_FIRST");
        // The line break is there on purpose: a row is a single line, so carriage return and line
        // feed each become a blank, which gives the two blanks expected below.
        d.SetDlgItemText(IDC_BROWSER_COMMENT, "two\r\nlines");
        d.button(IDOK)->click();
    });
    view->insertEntry();
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_TRUE(dialogs.runs()[0].endedByDriver);
    // Exactly one notification: a second code in the list would mean that one insertion made the
    // list editor redraw twice.
    EXPECT_EQ(list->codes, std::vector<int>{1}) << "the list editor is told to redraw";
    CRecordingDC dc;
    // No events are handled here, so the paint that would follow the change is done by hand before
    // the entries are read, as after the deletions below.
    view->OnDraw(&dc);
    ASSERT_EQ(view->entries().size(), 8u);
    EXPECT_EQ(view->entries()[0].address, "%M5");
    EXPECT_EQ(view->entries()[0].row, symbols::rowText("%M5", "AAA_FIRST", "two  lines"));
    EXPECT_EQ(dc.callsOf("TextOut")[0].text, view->entries()[0].row);

    view->sortBy(true);
    EXPECT_EQ(addresses(view),
              (std::vector<std::string>{"%I0.0", "%I0.1", "%M5", "%MW100", "%MW200", "%Q0.0", "%Q0.1", "%TM1"}));
    // Find selects the row of a listed symbol.
    dialogs.queue([](CDialog& d) {
        ASSERT_EQ(d.dialogTemplate()->id, int(IDD_SEARCH));
        d.SetDlgItemText(IDC_SEARCH_TEXT, "aaa_first");
        d.button(IDOK)->click();
    });
    view->findEntry();
    // The search text is in lower case and still finds AAA_FIRST. By address its %M5 stands behind
    // the two inputs, hence row 2.
    EXPECT_EQ(view->selectedRow(), 2);

    // Delete asks, and Cancel keeps the entry; OK deletes the selected one, not another.
    boxes.queueAnswer(IDCANCEL);
    view->deleteEntry();
    view->OnDraw(&dc);
    EXPECT_EQ(view->entries().size(), 8u);
    // The selection from the search is still in force after the cancelled attempt, so this second
    // Delete must remove %M5 and leave the other seven.
    boxes.queueAnswer(IDOK);
    view->deleteEntry();
    view->OnDraw(&dc);
    EXPECT_EQ(addresses(view),
              (std::vector<std::string>{"%I0.0", "%I0.1", "%MW100", "%MW200", "%Q0.0", "%Q0.1", "%TM1"}));
    ASSERT_FALSE(boxes.asked().empty());
    EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{2100});
}

TEST_F(XrefWindows, EditTakesTheChosenRowsEntryAndBrowserStepsThroughTheEntries)
{
    CSymb_View* view = openSymbols();
    ASSERT_NE(view, nullptr);
    // By address the rows are %I0.0, %I0.1, %MW100, %MW200 and so on, so two steps down select
    // %MW100.
    view->sortBy(true);
    view->SendMessage(WM_KEYDOWN, VK_DOWN);
    view->SendMessage(WM_KEYDOWN, VK_DOWN);
    ASSERT_EQ(view->selectedRow(), 2);
    // Captured by reference: the dialog runs within the Return key's SendMessage below, so the
    // strings are filled before they are compared.
    std::string shown, next, previous;
    dialogs.queue([&](CDialog& d) {
        shown = d.GetDlgItemText(IDC_BROWSER_ADDRESS) + " " + d.GetDlgItemText(IDC_BROWSER_SYMBOL);
        d.button(IDC_BROWSER_NEXT)->click();
        next = d.GetDlgItemText(IDC_BROWSER_ADDRESS);
        d.button(IDC_BROWSER_PREVIOUS)->click();
        // Two steps back: the first undoes Next and returns to %MW100, the second reaches %I0.1.
        d.button(IDC_BROWSER_PREVIOUS)->click();
        previous = d.GetDlgItemText(IDC_BROWSER_ADDRESS);
        // An address that does not resolve keeps the dialog open.
        d.SetDlgItemText(IDC_BROWSER_ADDRESS, "%ZZ9");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        d.EndDialog(IDCANCEL);
    });
    view->SendMessage(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(shown, "%MW100 TANK_LEVEL_SETPOINT");
    EXPECT_EQ(next, "%MW200");
    EXPECT_EQ(previous, "%I0.1");
    ASSERT_FALSE(boxes.asked().empty());
}

TEST_F(XrefWindows, TheConfigurationWindowShowsANewSymbolOfItsTable)
{
    config::registerModule();
    // The configuration template joins the application object's list at start-up.
    package.stop();
    // The fixture had started the package before this registration, so it is started again. The
    // program loaded by SetUp goes with the old package, and this test works on a new, empty
    // application.
    ASSERT_TRUE(package.start("xrefui_"));
    ASSERT_TRUE(package.session->newApplication());
    ASSERT_TRUE(package.frame->runCommand(ID_CONFIG_EDITOR));
    ui::test::processEvents();
    auto* config =
        package.frame->configFrame ? dynamic_cast<CConfig_View*>(package.frame->configFrame->GetActiveView()) : nullptr;
    ASSERT_NE(config, nullptr);
    config->SendMessage(WM_COMMAND, ID_CONFIG_TIMERS);
    ASSERT_EQ(config->kind(), CConfigViewModel::Timers);
    // Reads the lines anew at each call, so the same function serves before and after the
    // insertion.
    auto shows = [config](const char* text) {
        for (const std::string& l : config->model()->view().lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(shows("FILL_DELAY"));

    CSymb_View* view = openSymbols();
    ASSERT_NE(view, nullptr);
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_BROWSER_ADDRESS, "%TM4");
        d.SetDlgItemText(IDC_BROWSER_SYMBOL, "FILL_DELAY");
        d.button(IDOK)->click();
    });
    view->insertEntry();
    // Checked without handling events: the new symbol has to be in the timers' table by the time
    // insertEntry returns.
    EXPECT_TRUE(shows("FILL_DELAY"));
    // The configuration window goes before the application it works on.
    package.frame->configFrame->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    EXPECT_EQ(package.frame->configFrame, nullptr);
}

TEST_F(XrefWindows, FindAsksToCreateAnUnknownSymbolAndAsksAgainAfterABadAddress)
{
    CSymb_View* view = openSymbols();
    ASSERT_NE(view, nullptr);
    std::string browsed;
    // An address that does not resolve: its failure, then the search dialog again.
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_SEARCH_TEXT, "%ZZ1");
        d.button(IDOK)->click();
    });
    // A valid symbol that no row holds: asked, and on OK the browser with that symbol.
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_SEARCH_TEXT), "%ZZ1") << "the last text comes back";
        d.SetDlgItemText(IDC_SEARCH_TEXT, "new_valve");
        d.button(IDOK)->click();
    });
    dialogs.queue([&](CDialog& d) {
        browsed = d.GetDlgItemText(IDC_BROWSER_ADDRESS) + "|" + d.GetDlgItemText(IDC_BROWSER_SYMBOL);
        d.EndDialog(IDCANCEL);
    });
    boxes.queueAnswer(IDOK);  // the failure
    boxes.queueAnswer(IDOK);  // create it
    view->findEntry();
    EXPECT_EQ(dialogs.runs().size(), 3u);
    // The symbol arrives in upper case and the address is empty, since only a name was searched
    // for. The browser is cancelled, so no entry is made.
    EXPECT_EQ(browsed, "|NEW_VALVE");
    ASSERT_EQ(boxes.asked().size(), 2u);
    // Two boxes: first the bad address, then the question whether to create the symbol. Only the
    // question's number is checked.
    EXPECT_EQ(boxes.asked()[1].ids, std::vector<long>{2101});

    // An empty text does not close the search dialog.
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_SEARCH_TEXT, "");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        d.EndDialog(IDCANCEL);
    });
    view->findEntry();

    // A click below the last row selects nothing, and Delete then does nothing.
    const size_t rows = view->entries().size();
    // With seven rows at 13 units each, the click lands at 13 * 9 = 117, well below the last row.
    view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 13 * int(rows + 2)));
    // The row number alone does not show that nothing is selected: it reads 0, as for the first
    // row. That is why Delete is tried next, which must not even ask.
    EXPECT_EQ(view->selectedRow(), 0);
    // Forgets the boxes of the searches above, so whatever is listed afterwards comes from Delete.
    boxes.clear();
    view->deleteEntry();
    EXPECT_TRUE(boxes.asked().empty());
    CRecordingDC dc;
    view->OnDraw(&dc);
    EXPECT_EQ(view->entries().size(), rows);
}

TEST_F(XrefWindows, ConfigureOpensTheKindsDialogOnItsInstance)
{
    // Static because the handler captures nothing and stays registered when the test ends. The
    // counter is set back to 0 in case the test runs more than once in a process.
    static CConfigDialogRequest seen;
    static int opened = 0;
    opened = 0;
    registerConfigDialog(CConfigViewModel::Timers, [](const CConfigDialogRequest& r) {
        seen = r;
        ++opened;
        return false;
    });
    CObjectBrowserDlg browser(package.frame);
    browser.application = package.session->currentApplication();
    browser.session = package.session;
    browser.address = "%TM3";
    dialogs.queue([](CDialog& d) {
        // Only the first of the two clicks reaches the handler: %TM3 is a timer with instance 3,
        // while %MW3 has no dialog to configure it and brings message 2400.
        d.button(IDC_BROWSER_CONFIGURE)->click();
        d.SetDlgItemText(IDC_BROWSER_ADDRESS, "%MW3");
        d.button(IDC_BROWSER_CONFIGURE)->click();
        d.EndDialog(IDCANCEL);
    });
    browser.DoModal();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(seen.kind, CConfigViewModel::Timers);
    EXPECT_EQ(seen.instance, 3);
    EXPECT_FALSE(seen.inWindow);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2400});

    // A transaction held elsewhere, as the configuration window holds one: no dialog.
    vqPLCObjectList& objects = *package.session->currentApplication()->GetObjList();
    // Only one configuration transaction can be held at a time, so with this one open the browser
    // has to refuse with message 3023.
    ASSERT_TRUE(objects.startConfigTransaction());
    boxes.clear();
    browser.address = "%TM3";
    dialogs.queue([](CDialog& d) {
        d.button(IDC_BROWSER_CONFIGURE)->click();
        d.EndDialog(IDCANCEL);
    });
    browser.DoModal();
    // Given back before the checks, so that a failing one cannot leave the transaction open for
    // TearDown.
    objects.cancelConfigTransaction();
    // The counter was not reset, so 1 means that the second round never reached the handler.
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{3023});
}

TEST_F(XrefWindows, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    // An unset and an empty variable both skip the test, so a normal run writes no pictures.
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    bool saved = false;
    dialogs.queue([&](CDialog& d) {
        d.button(IDC_XREF_BY_LINE)->click();
        d.combo(IDC_XREF_SORT)->userSelect(0);
        // Lets the dialog repaint with the new choices before its picture is taken.
        ui::test::processEvents();
        saved = savePicture(d.widget(), "Générer références croisées", out + "/xref-options.png");
        d.button(IDOK)->click();
    });
    CCR_View* view = openCrossReferences();
    ASSERT_NE(view, nullptr);
    // The picture is taken inside the dialog's driver, so its outcome is carried out in a variable
    // and checked here. It also stays false if the dialog never came up.
    EXPECT_TRUE(saved);
    maximise(view->GetParentFrame());
    for (int i = 0; i < 3; ++i) view->SendMessage(WM_KEYDOWN, VK_DOWN);
    view->SendMessage(WM_KEYDOWN, VK_HOME);
    ui::test::processEvents();
    ASSERT_TRUE(savePicture(package.frame->widget(), "MZ4-62", out + "/xref-window.png"));
    // Closed first so that the next picture shows the symbol editor without this window.
    view->GetParentFrame()->SendMessage(WM_CLOSE);
    ui::test::processEvents();

    vqPLCObjectList& objects = *package.session->currentApplication()->GetObjList();
    // Gives three of the program's symbols a comment, so that the editor's comment column is not
    // empty in the picture.
    for (const auto& [address, symbol, comment] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"%I0.0", "START", "Bouton marche"},
             {"%Q0.0", "PUMP", "Pompe de relevage"},
             {"%TM1", "PUMP_RUN_TIMER", "Marche minimale de la pompe"}}) {
        vqString a(address), s(symbol), c(comment);
        ASSERT_TRUE(objects.updateEntry(a, s, c));
    }
    CSymb_View* symbolsView = openSymbols();
    ASSERT_NE(symbolsView, nullptr);
    symbolsView->sortBy(true);
    maximise(symbolsView->GetParentFrame());
    ui::test::processEvents();
    ASSERT_TRUE(savePicture(package.frame->widget(), "MZ4-62", out + "/symbol-editor.png"));
    // Still true from the first dialog; without the reset the last check would pass even if the
    // browser never opened.
    saved = false;
    dialogs.queue([&](CDialog& d) {
        d.combo(IDC_BROWSER_FILTER)->userSelect(18);
        d.listBox(IDC_BROWSER_LIST)->userSelect(4);
        d.SetDlgItemText(IDC_BROWSER_SYMBOL, "FILL_DELAY");
        d.SetDlgItemText(IDC_BROWSER_COMMENT, "Temporisation du remplissage");
        ui::test::processEvents();
        saved = savePicture(d.widget(), "Navigateur objets", out + "/browser.png");
        // Cancelled, so the text typed for the picture does not become an entry.
        d.EndDialog(IDCANCEL);
    });
    symbolsView->insertEntry();
    EXPECT_TRUE(saved);
}

}  // namespace
