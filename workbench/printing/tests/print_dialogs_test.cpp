// The print choices, page setup and print profile dialogs offscreen in the started package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/vqPrintManager.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/printing/CPrintDialogs.h"
#include "workbench/printing/CPrintSetup.h"
#include "workbench/shell/CPrintOptions.h"
#include "workbench/shell/tests/PackageFixture.h"

namespace {

// Each test gets a new fixture and so a package started and stopped for it alone; options changed
// in one test do not reach the next. The two hooks are members, so they are in place before SetUp
// runs and stay until TearDown is over.
struct PrintDialogsTest : ::testing::Test, PackageUnderTest {
    // A failed ASSERT here keeps the test body from running, so the tests may use session without
    // checking it; TearDown is still called.
    void SetUp() override { ASSERT_TRUE(start("print_dialogs_")); }
    void TearDown() override { stop(); }

    CPrintOptions& options() { return session->printOptions(); }
    vqPrintManager& printer() { return session->printManager(); }
    // Static, like the three helpers below, so that the queued lambdas can call them without
    // capturing the fixture.
    static bool checked(CDialog& d, int id) { return d.IsDlgButtonChecked(id) != 0; }
    static bool enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled() != 0; }
    static void click(CDialog& d, int id) { d.button(id)->click(); }
    // Sends the command to the dialog itself, while click goes through the button control. The
    // tests use it for OK and Cancel.
    static void press(CDialog& d, int id) { d.SendMessage(WM_COMMAND, id, 0); }

    // Makes a new dialog for each showing, so what a second showing displays comes from the
    // session and not from members left over from the first.
    template <class Dialog> int run()
    {
        Dialog dlg;
        dlg.session = session;
        return dlg.DoModal();
    }
    // Opens the file again at each call, so it gives what is on disk at that moment; a file that
    // cannot be opened gives an empty string.
    std::string settingsText()
    {
        std::ifstream in(settingsFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ui::test::ModalDialogHook dialogs;
    ui::test::MessageBoxHook boxes;
};

// The boxes of the seven parts, without IDC_PRINT_ALL, which the tests check apart because it
// follows other rules.
constexpr int kBoxes[7] = {IDC_PRINT_COVER, IDC_PRINT_CONFIG, IDC_PRINT_SYMBOLS, IDC_PRINT_XREF,
                           IDC_PRINT_LIST,  IDC_PRINT_LADDER, IDC_PRINT_SUMMARY};
// Five buttons for seven parts: cover page and summary have no selection of their own.
constexpr int kSelections[5] = {IDC_PRINT_SELECT_CONFIG, IDC_PRINT_SELECT_SYMBOLS, IDC_PRINT_SELECT_XREF,
                                IDC_PRINT_SELECT_LIST, IDC_PRINT_SELECT_LADDER};

TEST_F(PrintDialogsTest, ThePrintDialogShowsTheChoicesAndPrintAllFollowsTheBoxes)
{
    // The lambda is only stored here. It runs once the dialog is shown by the DoModal inside run,
    // and has to end the dialog itself, here by pressing OK.
    dialogs.queue([](CDialog& d) {
        for (int id : kBoxes) EXPECT_TRUE(checked(d, id)) << id;
        EXPECT_TRUE(checked(d, IDC_PRINT_ALL));
        for (int id : kSelections) EXPECT_TRUE(enabled(d, id)) << id;

        click(d, IDC_PRINT_SYMBOLS);
        EXPECT_FALSE(enabled(d, IDC_PRINT_SELECT_SYMBOLS));
        EXPECT_FALSE(checked(d, IDC_PRINT_ALL));
        click(d, IDC_PRINT_SYMBOLS);
        EXPECT_TRUE(enabled(d, IDC_PRINT_SELECT_SYMBOLS));
        EXPECT_FALSE(checked(d, IDC_PRINT_ALL)) << "checking a box never checks print all";

        click(d, IDC_PRINT_ALL);  // now checked: everything
        for (int id : kBoxes) EXPECT_TRUE(checked(d, id)) << id;
        click(d, IDC_PRINT_ALL);  // cleared: nothing
        for (int id : kBoxes) EXPECT_FALSE(checked(d, id)) << id;
        for (int id : kSelections) EXPECT_FALSE(enabled(d, id)) << id;
        // Everything is clear at this point, so these two clicks leave just list and cover page
        // checked, and OK must store two ones and five zeros.
        click(d, IDC_PRINT_LIST);
        click(d, IDC_PRINT_COVER);
        press(d, IDOK);
    });
    EXPECT_EQ(run<CPrintJobDlg>(), IDOK);
    const CPrintOptions& o = options();
    EXPECT_EQ(o.list, 1);
    EXPECT_EQ(o.coverPage, 1);
    // The configuration part has its flag in configSections.section[0]; the other parts have a
    // member each.
    for (unsigned char f : {o.configSections.section[0], o.symbols, o.xref, o.ladder, o.summary}) EXPECT_EQ(f, 0);

    // All seven clear: every box clear and every selection disabled; OK keeps them 0.
    options().list = options().coverPage = 0;
    // The first showing left only list and coverPage at 1, so with those two cleared all seven
    // flags are 0 before the dialog opens.
    dialogs.queue([](CDialog& d) {
        for (int id : kBoxes) EXPECT_FALSE(checked(d, id)) << id;
        EXPECT_FALSE(checked(d, IDC_PRINT_ALL));
        for (int id : kSelections) EXPECT_FALSE(enabled(d, id)) << id;
        press(d, IDOK);
    });
    run<CPrintJobDlg>();
    EXPECT_EQ(options().list, 0);
}

// Two dialogs are open at once here, and the queue answers them in the order they open: the print
// dialog first, then the list selection opened from it. The inner OK stores listRange 0 over the 2
// set before, and the outer Cancel does not bring the 2 back.
TEST_F(PrintDialogsTest, ASelectionStoredOnOkStaysWhenThePrintDialogIsCancelled)
{
    options().listRange = 2;
    dialogs.queue([](CDialog& d) {
        // Clicked before the list box is cleared, since clearing a part's box disables its
        // selection button. The second queued function runs inside this click.
        click(d, IDC_PRINT_SELECT_LIST);
        click(d, IDC_PRINT_LIST);
        press(d, IDCANCEL);
    });
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.dialogTemplate()->id, IDD_PRINT_SEL_LIST);
        click(d, IDC_SEL_LIST_ALL);
        press(d, IDOK);
    });
    EXPECT_EQ(run<CPrintJobDlg>(), IDCANCEL);
    EXPECT_EQ(options().listRange, 0);
    EXPECT_EQ(options().list, 1) << "Cancel keeps the part flags";
}

// The whole-configuration flag, section[0], belongs to the print dialog. This selection changes
// the sections' own flags and must leave section[0] at 1 even when most sections are off.
TEST_F(PrintDialogsTest, TheConfigurationSelectionLeavesTheWholeConfigurationFlagAlone)
{
    dialogs.queue([](CDialog& d) {
        EXPECT_TRUE(checked(d, IDC_SEL_ALL_SECTIONS));
        // One section cleared is enough to clear the box for all of them; that box then sets or
        // clears the twelve, 1440 to 1451, together.
        click(d, 1442);  // constants
        EXPECT_FALSE(checked(d, IDC_SEL_ALL_SECTIONS));
        click(d, IDC_SEL_ALL_SECTIONS);
        for (int id = 1440; id <= 1451; ++id) EXPECT_TRUE(checked(d, id)) << id;
        click(d, IDC_SEL_ALL_SECTIONS);
        for (int id = 1440; id <= 1451; ++id) EXPECT_FALSE(checked(d, id)) << id;
        click(d, 1440);  // timers
        press(d, IDOK);
    });
    run<CConfigPrintSelDlg>();
    const ConfigPrintFlags& f = options().configSections;
    EXPECT_EQ(f.section[0], 1);
    // Box 1440 is the only one checked at OK, yet the flag set is the last, section[12], and 1 to
    // 11 stay 0: box ids and flag indexes do not run in the same order.
    EXPECT_EQ(f.section[12], 1);
    for (int i = 1; i < 12; ++i) EXPECT_EQ(f.section[i], 0) << i;
}

// The range fields are stored without being put in order or checked against the program: from 120
// to 40 stays 120 and 40, and text that is no number reads as 0.
TEST_F(PrintDialogsTest, RangeSelectionsReadTheirFieldsAsTyped)
{
    dialogs.queue([](CDialog& d) {
        EXPECT_TRUE(checked(d, IDC_SEL_LIST_ALL));
        // While everything is selected the fields show the full span, 0 to 9999, but cannot be
        // edited; choosing lines enables them.
        EXPECT_FALSE(enabled(d, IDC_SEL_LIST_FROM));
        EXPECT_FALSE(enabled(d, IDC_SEL_LIST_TO));
        EXPECT_EQ(d.GetDlgItemText(IDC_SEL_LIST_FROM), "0");
        EXPECT_EQ(d.GetDlgItemText(IDC_SEL_LIST_TO), "9999");
        EXPECT_TRUE(checked(d, IDC_SEL_LIST_ONE_ADDRESSES));
        click(d, IDC_SEL_LIST_LINES);
        EXPECT_TRUE(enabled(d, IDC_SEL_LIST_FROM));
        d.SetDlgItemText(IDC_SEL_LIST_FROM, "120");
        d.SetDlgItemText(IDC_SEL_LIST_TO, "40");
        click(d, IDC_SEL_LIST_TWO_ADDRESSES);
        press(d, IDOK);
    });
    run<CListPrintSelDlg>();
    EXPECT_EQ(options().listRange, 2);
    EXPECT_EQ(options().listFrom, 120);
    EXPECT_EQ(options().listTo, 40);
    EXPECT_EQ(options().listOneColumnAddresses, 0);
    EXPECT_EQ(options().listTwoColumnsAddresses, 1);

    // The same for the ladder's rungs: "abc" is stored as 0 and does not keep OK from storing the
    // 7 or the range choice. Choosing one line with symbols also turns the four-line form off.
    dialogs.queue([](CDialog& d) {
        click(d, IDC_SEL_LADDER_RUNGS);
        d.SetDlgItemText(IDC_SEL_LADDER_FROM, "abc");
        d.SetDlgItemText(IDC_SEL_LADDER_TO, "7");
        click(d, IDC_SEL_LADDER_ONE_SYMBOLS);
        press(d, IDOK);
    });
    run<CLadderPrintSelDlg>();
    EXPECT_EQ(options().ladderRange, 2);
    EXPECT_EQ(options().ladderFrom, 0);
    EXPECT_EQ(options().ladderTo, 7);
    EXPECT_EQ(options().ladderFourLines, 0);
    EXPECT_EQ(options().ladderOneLineSymbols, 1);

    // Cancel in any of them changes nothing.
    const CPrintOptions before = options();
    // The options were copied, not referenced, so the comparison below is with the values from
    // before both cancelled dialogs.
    dialogs.queue([](CDialog& d) {
        click(d, IDC_SEL_BY_SYMBOL);
        press(d, IDCANCEL);
    });
    run<CSymbolPrintSelDlg>();
    dialogs.queue([](CDialog& d) {
        click(d, IDC_SEL_XREF_SELECTION);
        press(d, IDCANCEL);
    });
    run<CXrefPrintSelDlg>();
    EXPECT_EQ(options().symbolOrder, before.symbolOrder);
    EXPECT_EQ(options().xrefPart, before.xrefPart);
    // The same click, this time with OK, does change symbolOrder. Without this the checks above
    // would also pass if the click had no effect at all.
    dialogs.queue([](CDialog& d) {
        click(d, IDC_SEL_BY_SYMBOL);
        press(d, IDOK);
    });
    run<CSymbolPrintSelDlg>();
    EXPECT_EQ(options().symbolOrder, 1);
}

TEST_F(PrintDialogsTest, PageSetupKeepsTheMarginsAndRefusesAnEmptyFileName)
{
    // Set on the print manager directly, with no defaults saved, to see that the dialog takes its
    // first values from there.
    printer().TopMargin(2);
    printer().BottomMargin(4);
    dialogs.queue([](CDialog& d) {
        // Shown even without saved defaults, so that OK keeps them.
        EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_TOP), "2");
        EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_BOTTOM), "4");
        EXPECT_TRUE(checked(d, IDC_SETUP_PRINTER));
        click(d, IDC_SETUP_FILE);
        EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_FILE_NAME), "default.txt");
        // A name of blanks only. It brings up one message box, but the dialog still closes with
        // IDOK and the margins and the choice of file are stored; just the blank name is not.
        d.SetDlgItemText(IDC_SETUP_FILE_NAME, "   ");
        d.SetDlgItemText(IDC_SETUP_LEFT, "5");
        press(d, IDOK);
    });
    {
        CPrintsetup setup;
        setup.session = session;
        EXPECT_EQ(setup.DoModal(), IDOK);
    }
    // ASSERT and not EXPECT, because the next line reads element 0 and must not run on an empty
    // list.
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{3752});
    EXPECT_EQ(printer().TopMargin(), 2);
    EXPECT_EQ(printer().BottomMargin(), 4);
    EXPECT_EQ(printer().LeftMargin(), 5);
    EXPECT_EQ(printer().PrintOrF(), 1);
    EXPECT_NE(std::string(printer().FileName().charText()), "   ");

    // Margins beyond the page are cut to half of it.
    dialogs.queue([](CDialog& d) {
        // Half the page comes to 28 here, so 40 and 30 are both stored as 28. Each margin is cut
        // by itself: the 30 is not reduced further on account of the 40.
        click(d, IDC_SETUP_PRINTER);
        d.SetDlgItemText(IDC_SETUP_TOP, "40");
        d.SetDlgItemText(IDC_SETUP_BOTTOM, "30");
        d.SetDlgItemText(IDC_SETUP_TOP_ADJUST, "1");
        press(d, IDOK);
    });
    CPrintsetup setup;
    setup.session = session;
    setup.DoModal();
    EXPECT_EQ(printer().TopMargin(), 28);
    EXPECT_EQ(printer().BottomMargin(), 28);
    EXPECT_EQ(printer().PrintOrF(), 0);
}

// Save and Restore act at once on the settings file, whatever ends the dialog later. Top is saved
// as 3, overtyped with 9 and read back as 3; the Cancel that follows leaves the saved section in
// the file.
TEST_F(PrintDialogsTest, SavedDefaultsKeepTheirBlanksAndRestoreShowsThem)
{
    dialogs.queue([](CDialog& d) {
        click(d, IDC_SETUP_FILE);
        d.SetDlgItemText(IDC_SETUP_FILE_NAME, "my list.txt");
        d.SetDlgItemText(IDC_SETUP_TOP, "3");
        click(d, IDC_SETUP_SAVE);
        // Something else typed, then restored from the file.
        d.SetDlgItemText(IDC_SETUP_TOP, "9");
        d.SetDlgItemText(IDC_SETUP_FILE_NAME, "x");
        click(d, IDC_SETUP_RESTORE);
        EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_TOP), "3");
        EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_FILE_NAME), "my list.txt");
        EXPECT_TRUE(checked(d, IDC_SETUP_FILE));
        press(d, IDCANCEL);
    });
    CPrintsetup setup;
    setup.session = session;
    setup.DoModal();
    // Looks at the text on disk and not through a profile object, so it shows that the blank
    // inside the name was written as typed.
    EXPECT_NE(settingsText().find("File=my list.txt"), std::string::npos);
    EXPECT_NE(settingsText().find("PrinterOrFile=1"), std::string::npos);

    // A section without the output key restores to the printer.
    {
        vqUserProfile section("PrnDefaults", "mz462.ini", "PATH");
        ASSERT_TRUE(section.setString("PrinterOrFile", ""));
    }
    dialogs.queue([](CDialog& d) {
        click(d, IDC_SETUP_RESTORE);
        EXPECT_TRUE(checked(d, IDC_SETUP_PRINTER));
        EXPECT_FALSE(checked(d, IDC_SETUP_FILE));
        // The name saved earlier is not shown when the output restored is the printer.
        EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_FILE_NAME), "");
        press(d, IDCANCEL);
    });
    // The object from the first showing is used again, as the page setup command does with its
    // single dialog, so opening it must refresh the fields.
    setup.DoModal();
}

// Follows the profile's path from the shared default to the application's own file, then takes
// each of the three dialogs through writing to it. The header dialog must also pass its lines on
// to the print manager.
TEST_F(PrintDialogsTest, TheProfileDialogsWriteTheApplicationsPrintProfile)
{
    EXPECT_EQ(session->printProfilePath(), session->defaultPrintProfile()) << "no application yet";
    ASSERT_TRUE(session->newApplication());
    EXPECT_EQ(session->printProfilePath(), session->defaultPrintProfile()) << "never saved";
    const std::string app = (folder / "pump.mz4").string();
    // Naming the application is enough to move the path: pump.mz4 gives pump.prt in the same
    // folder, with no save of the application needed.
    session->currentApplication()->Name(vqString(app.c_str()));
    EXPECT_EQ(session->printProfilePath(), (folder / "pump.prt").string());
    {
        // Written before the dialog is first shown, so the two lines it displays can only have
        // come from the profile at the new path.
        vqUserProfile profile("Header.Footer", session->printProfilePath().c_str(), nullptr);
        ASSERT_TRUE(profile.setString("@BottomTitle1", "last line"));
        ASSERT_TRUE(profile.setString("@TopTitle2", "second"));
    }
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_HEADER_BOTTOM1), "last line");
        EXPECT_EQ(d.GetDlgItemText(IDC_HEADER_TOP1 + 1), "second");
        d.SetDlgItemText(IDC_HEADER_DESIGNER, "Li");
        d.SetDlgItemText(IDC_HEADER_TOP1, "first");
        press(d, IDOK);
    });
    CHeaderFooterDlg header;
    header.session = session;
    header.DoModal();
    // The print manager numbers its titles differently from the dialog: the first bottom line is
    // its bottom title 6, the first top line its top title 1. Bottom title 3 carries the designer
    // and is only required to contain the name.
    EXPECT_EQ(std::string(printer().BottomTitle(6).charText()), "last line");
    EXPECT_EQ(std::string(printer().TopTitle(1).charText()), "first");
    EXPECT_NE(std::string(printer().BottomTitle(3).charText()).find("Li"), std::string::npos);

    dialogs.queue([](CDialog& d) {
        // The blanks inside both values matter: they must come back whole when the page is shown
        // again.
        d.SetDlgItemText(IDC_COVER_TITLE, "Station de pompage");
        d.SetDlgItemText(IDC_COVER_AUTHOR, "Li Wei");
        press(d, IDOK);
    });
    CCoverPageDlg cover;
    cover.session = session;
    cover.DoModal();
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_COMMENTS_TEXT, "Version 2");
        press(d, IDOK);
    });
    CCommentsDlg comments;
    comments.session = session;
    comments.DoModal();

    // Read back by a second showing of each.
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_COVER_TITLE), "Station de pompage");
        EXPECT_EQ(d.GetDlgItemText(IDC_COVER_AUTHOR), "Li Wei");
        // OK and not Cancel, so the unchanged values are written a second time for the third
        // showing to check.
        press(d, IDOK);
    });
    CCoverPageDlg again;
    again.session = session;
    again.DoModal();
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_COMMENTS_TEXT), "Version 2");
        press(d, IDCANCEL);
    });
    CCommentsDlg commentsAgain;
    commentsAgain.session = session;
    commentsAgain.DoModal();
    EXPECT_TRUE(std::filesystem::exists(folder / "pump.prt"));
    // Saved again unchanged, the items read back the same: no line is added.
    dialogs.queue([](CDialog& d) {
        // Compares the whole text, so anything added to the author by the second save would fail
        // here.
        EXPECT_EQ(d.GetDlgItemText(IDC_COVER_AUTHOR), "Li Wei");
        press(d, IDCANCEL);
    });
    CCoverPageDlg third;
    third.session = session;
    third.DoModal();
}

}  // namespace

namespace {

// Pictures of the dialogs for the documentation, when a folder is named.
TEST_F(PrintDialogsTest, Screenshots)
{
    // The skip comes before any dialog is queued, so an ordinary run leaves no unanswered function
    // behind.
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    ASSERT_TRUE(session->newApplication());
    // Returns a function that runs only when its dialog opens, after shoot has returned, so dir
    // and name are captured by value. Both are plain pointers; the names passed are literals and
    // outlive the call.
    auto shoot = [dir](const char* name) {
        return [dir, name](CDialog& d) {
            EXPECT_TRUE(ui::test::saveScreenshot(&d, std::string(dir) + "/" + name));
            // Cancel ends each dialog without storing its fields, so one picture does not change
            // what the next one shows.
            press(d, IDCANCEL);
        };
    };
    dialogs.queue(shoot("print-dialog.png"));
    run<CPrintJobDlg>();
    dialogs.queue(shoot("print-selection-list.png"));
    run<CListPrintSelDlg>();
    dialogs.queue(shoot("print-selection-config.png"));
    run<CConfigPrintSelDlg>();
    dialogs.queue(shoot("page-setup.png"));
    CPrintsetup setup;
    setup.session = session;
    setup.DoModal();
    dialogs.queue(shoot("print-header-footer.png"));
    CHeaderFooterDlg header;
    header.session = session;
    header.DoModal();
    dialogs.queue(shoot("print-cover-page.png"));
    CCoverPageDlg cover;
    cover.session = session;
    cover.DoModal();
}

}  // namespace
