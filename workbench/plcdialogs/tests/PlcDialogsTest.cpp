// The controller's dialogs that need no controller, the preferences, the import and export
// commands and the module's commands, in the started package offscreen.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlatToolBar.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "platform/xbase/xbase.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"
#include "workbench/plcdialogs/CImportExport.h"
#include "workbench/plcdialogs/CPlcDialogs.h"
#include "workbench/plcdialogs/CPlcOperationsDlg.h"
#include "workbench/plcdialogs/PlcDialogsModule.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"

namespace {

namespace fs = std::filesystem;

// Text of message n taken from the message table, so expectations follow the table and not a
// copied string.
std::string text(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

// A registered editor frame that logs the session notices it gets.
class NoticeFrame : public CMDIChildWnd {
public:
    // The handler holds this, so the frame must stay where it was built while notices can arrive.
    NoticeFrame()
    {
        OnMessage(WM_SESSION_NOTIFY, [this](WPARAM code, LPARAM) -> LRESULT {
            codes.push_back(static_cast<int>(code));
            return 0;
        });
    }
    std::vector<int> codes;
};

// Starts the package anew for each test, with its own folder as the working directory. Message
// boxes, modal dialogs and file dialogs are answered and recorded by the hooks, so a test queues
// its answers first, runs a command and then looks at the records.
class PlcDialogs : public ::testing::Test, public PackageUnderTest {
protected:
    void SetUp() override
    {
        // Comes before start, because the commands and the toolbar are attached while the main
        // frame is being set up.
        plcdialogs::registerModule();
        ASSERT_TRUE(start("plcdialogs_"));
        session->profile().setInteger("AutoOpenEditor", 0);
        // The old directory is kept for TearDown. After the change, a bare name such as "prog"
        // queued for a file dialog lands in the package folder.
        ASSERT_TRUE(::getcwd(cwd_, sizeof cwd_));
        // Short names: the symbol dialogs take 80 characters.
        ASSERT_EQ(::chdir(folder.c_str()), 0);
    }
    void TearDown() override
    {
        // Tests point these at NoticeFrame objects on their own stack, which are gone by now; stop
        // must not find the stale pointers.
        frame->listFrame = nullptr;
        frame->ladderFrame = nullptr;
        [[maybe_unused]] int r = ::chdir(cwd_);
        stop();
    }
    // Makes a new application whose program is just the given lines. An empty list leaves the
    // program as clearApplication left it. The reference is good until the application is
    // released.
    vqApplication& newApp(const std::vector<std::string>& lines)
    {
        EXPECT_TRUE(session->newApplication());
        vqApplication& app = *session->currentApplication();
        vqLineArray& la = *app.GetLA();
        la.clearApplication();
        for (size_t k = 0; k < lines.size(); ++k) {
            vqString t(lines[k].c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        return app;
    }
    void symbol(const char* address, const char* sym, const char* comment)
    {
        vqString a(address), s(sym), c(comment);
        // A failed ASSERT leaves only this helper, not the test that called it; the address in the
        // message tells which entry was refused.
        ASSERT_TRUE(session->currentApplication()->GetObjList()->updateEntry(a, s, c)) << address;
    }
    // Lists the symbol table as "resolved text|symbol|comment" strings. Walking it by the
    // SYMB_SORT tag makes the order independent of how the entries got in, so two tables can be
    // compared as plain vectors.
    std::vector<std::string> symbols() const
    {
        std::vector<std::string> out;
        vqTableHandle& h = session->currentApplication()->GetObjList()->getSymbolTable();
        DATA4St* t = h.use();
        xbTagSelect(t, xbTag(t, "SYMB_SORT"));
        // Both xbTop and xbSkip give 0 on success, so an error ends the walk just as the end of
        // the table does; an empty table gives an empty vector.
        for (int r = xbTop(t); r == 0 && !xbEof(t); r = xbSkip(t, 1)) {
            vqPLCObject o;
            EXPECT_EQ(o.readIn(h), 0);
            out.push_back(std::string(o.resolvedText()) + "|" + o.symbolicText() + "|" +
                          static_cast<const char*>(o.commentText()));
        }
        return out;
    }
    std::vector<std::string> lines() const { return programLines(); }
    // Joins the ids of all boxes recorded so far. One box can carry several, so comparing with a
    // vector of one id proves that there was one box with one message.
    std::vector<long> askedIds() const
    {
        std::vector<long> out;
        for (const auto& r : boxes.asked())
            for (long id : r.ids) out.push_back(id);
        return out;
    }
    std::string pane() const { return frame->m_wndStatusBar.GetPaneText(0); }
    // Returns after any modal dialog has closed, so the answers must be queued before this call.
    void run(UINT id) { EXPECT_TRUE(frame->runCommand(id)) << id; }
    // Binary, so that the bytes come back unchanged; a file that cannot be opened reads as an
    // empty string.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    char cwd_[4096] = {};
    // As members they start empty in every test, and their records grow until the test ends or
    // clears them.
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
    ui::test::FileDialogHook files;
};

// ---- Preferences ----

TEST_F(PlcDialogs, PreferencesWithoutTheSectionShowTheDefaultsAndOkWritesEveryKey)
{
    newApp({"END"});
    // SetUp has already written one setting, so both the installation's file and the user's are
    // removed to leave no section to read.
    fs::remove(folder / "mz462.ini");
    fs::remove(settingsFile());
    NoticeFrame list;
    frame->listFrame = &list;
    session->currentApplication()->GetLA()->displayErrorsAsLines(0);
    dialogs.queue([](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_LADDER));
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_PREF_LIST));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_DECIMAL));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_SYMBOLS));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_INFO_OR));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_PALETTE));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_CLOSE_LADDER));
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_PREF_BEHAVE_ONLINE));
        // The ladder's own choices are open, the list's is not.
        EXPECT_TRUE(d.GetDlgItem(IDC_PREF_INFO_1)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_PREF_BEHAVE_ONLINE)->IsWindowEnabled());
        // Nothing was changed in the dialog, so the values checked below are the defaults as OK
        // writes them.
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    run(ID_PREFERENCES);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_PREFERENCES);
    vqUserProfile p("AppDefaults", "mz462.ini", "PATH");
    ASSERT_TRUE(p.validSection());
    EXPECT_TRUE(fs::exists(settingsFile())) << "the user's settings";
    EXPECT_FALSE(fs::exists(folder / "mz462.ini")) << "the installation folder is not written";
    // LadderInformation 2 belongs to the box IDC_PREF_INFO_OR that was checked above; the next
    // test shows that 1 belongs to IDC_PREF_INFO_AND.
    const std::pair<const char*, int> expected[] = {
        {"EditWithList", 0},   {"CloseLadderViewer", 1}, {"BehaveOnLine", 0},      {"HexAnimation", 0},
        {"DisplaySymbols", 1}, {"DisplayPalette", 1},    {"LadderInformation", 2},
    };
    // The fallback of -1 is no value a key can have here, so a key that was never written fails
    // instead of passing as 0.
    for (const auto& [key, value] : expected) EXPECT_EQ(p.getInteger(key, -1), value) << key;
    // OK sends the open editor frame exactly one notice.
    EXPECT_EQ(list.codes, std::vector<int>{2});
}

TEST_F(PlcDialogs, PreferencesReadTheKeysAndTheListChoiceStillWritesTheDisabledBoxes)
{
    newApp({"END"});
    // The keys are set to the opposite of the defaults where they have two values, so a dialog
    // that ignored them would show. BehaveOnLine is left unset and is only written by OK.
    vqUserProfile p("AppDefaults", "mz462.ini", "PATH");
    for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{{"EditWithList", 0},
                                                                             {"CloseLadderViewer", 0},
                                                                             {"HexAnimation", 1},
                                                                             {"DisplaySymbols", 0},
                                                                             {"DisplayPalette", 0},
                                                                             {"LadderInformation", 1}})
        ASSERT_TRUE(p.setInteger(key, value));
    NoticeFrame list, ladder;
    frame->listFrame = &list;
    frame->ladderFrame = &ladder;
    dialogs.queue([](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_HEX));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_ADDRESSES));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_PREF_INFO_AND));
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_PREF_PALETTE));
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_PREF_CLOSE_LADDER));
        d.button(IDC_PREF_CLOSE_LADDER)->click();  // checked, then disabled by the list choice
        // Choosing the list swaps which group is open: the ladder's boxes are disabled and the
        // list's own box is enabled, so it can be clicked below.
        d.button(IDC_PREF_LIST)->click();
        EXPECT_FALSE(d.GetDlgItem(IDC_PREF_CLOSE_LADDER)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_PREF_INFO_AND)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_PREF_BEHAVE_ONLINE)->IsWindowEnabled());
        d.button(IDC_PREF_BEHAVE_ONLINE)->click();
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    run(ID_PREFERENCES);
    EXPECT_EQ(p.getInteger("EditWithList", -1), 1);
    // The stored value was 0. The 1 comes from the click made before the box was disabled, which
    // shows that OK reads disabled boxes too.
    EXPECT_EQ(p.getInteger("CloseLadderViewer", -1), 1);
    EXPECT_EQ(p.getInteger("BehaveOnLine", -1), 1);
    EXPECT_EQ(p.getInteger("LadderInformation", -1), 1);
    EXPECT_EQ(list.codes, std::vector<int>{2});
    EXPECT_EQ(ladder.codes, std::vector<int>{2});

    // Cancel writes nothing and tells no one.
    dialogs.queue([](CDialog& d) {
        d.button(IDC_PREF_LADDER)->click();
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    run(ID_PREFERENCES);
    // The ladder choice would have stored 0 here, and an OK would have added a second notice to
    // the list.
    EXPECT_EQ(p.getInteger("EditWithList", -1), 1);
    EXPECT_EQ(list.codes, std::vector<int>{2});
}

// ---- Address, version, details ----

TEST_F(PlcDialogs, ARefusedAddressKeepsThePreviousOne)
{
    // The rows share one stored address, so their order matters: the bad text leaves 0.5.0, the
    // valid 0.7.0 replaces it, and the empty entry then has to leave 0.7.0.
    session->plc().WriteAdrFrlk("0.5.0");
    for (const auto& [typed, kept] : std::vector<std::pair<std::string, std::string>>{
             {"not an address", "0.5.0"}, {"0.7.0", "0.7.0"}, {"", "0.7.0"}}) {
        SCOPED_TRACE(typed);
        dialogs.queue([typed](CDialog& d) {
            d.edit(IDC_ADDRESS_EDIT)->SetWindowText(typed.c_str());
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        run(ID_PLC_ADDRESS);
        EXPECT_EQ(std::string(session->plc().ReadAdrFrlk()), kept);
    }
    EXPECT_TRUE(boxes.asked().empty());  // the address dialog never reports
}

TEST_F(PlcDialogs, TheVersionDialogShowsTheImagesVersionAndSetsTheChosenOne)
{
    newApp({"END"});
    vqPlc& plc = session->plc();
    // Version 1 checks the 2X button; choosing the MCR button below stores 2.
    ASSERT_TRUE(plc.SetAppVers(1));
    dialogs.queue([](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_VERSION_2X));
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_VERSION_2B));
        EXPECT_EQ(d.GetDlgItemText(IDC_VERSION_NOW), "KQV 2x ou 3x sans MCR/MCS");
        d.button(IDC_VERSION_MCR)->click();
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    run(ID_CHANGE_PLC_VERSION);
    EXPECT_EQ(plc.ReadAppVers(), 2u);

    // Nothing checked sets version 0.
    dialogs.queue([](CDialog& d) {
        // Id 0 lies outside the group, so no button gets the check, a state that clicking radio
        // buttons cannot reach. The version is 2 from the run before, so a 0 afterwards must come
        // from this OK.
        d.CheckRadioButton(IDC_VERSION_MCR, IDC_VERSION_2B, 0);
        d.CheckDlgButton(IDC_VERSION_MCR, 0);
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    run(ID_CHANGE_PLC_VERSION);
    EXPECT_EQ(plc.ReadAppVers(), 0u);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(PlcDialogs, TheDetailsShowTheStateTheyAreGiven)
{
    // RAM valid and executable, EEPROM protected, forced outputs, a watchdog stop.
    unsigned char reply[13] = {};
    vqPlcState none;
    none.SetValue(reply);
    // The fields are filled in before DoModal, because the dialog puts them on its controls as it
    // opens.
    CPlcDetailsDlg details;
    details.state = none;
    details.scheduleBlock = true;
    details.lastStop = "31/12/2000    9:5:7";
    dialogs.queue([](CDialog& d) {
        // Of the boxes looked at here, only 1426 is checked for this reply.
        for (int id : {1465, 1466, 1467, 1417, 1418, 1419, 1420, 1401, 1422, 1423, 1424, 1425, 1427})
            EXPECT_FALSE(d.IsDlgButtonChecked(id)) << id;
        EXPECT_TRUE(d.IsDlgButtonChecked(1426));
        // The stop text is shown exactly as given, with no zeros added to the minutes or seconds.
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAILS_STOP_TEXT), "31/12/2000    9:5:7");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    details.DoModal();
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_PLC_DETAILS);
}

// ---- The panel's arithmetic ----

TEST(PlcOperations, PackedDecimalWeekDaysAndLamps)
{
    // Each group of four bits is one decimal digit: 0x1231 gives 1 * 1000 + 2 * 100 + 3 * 10 + 1 =
    // 1231.
    EXPECT_EQ(CPlcOperationsDlg::packedDecimal(0x2000), 2000);
    EXPECT_EQ(CPlcOperationsDlg::packedDecimal(0x1231), 1231);
    EXPECT_EQ(CPlcOperationsDlg::packedDecimal(0x31), 31);
    // The upper byte of a word is moved down first: 0x0905 >> 8 is 0x09, which gives 9.
    EXPECT_EQ(CPlcOperationsDlg::packedDecimal(0x0905 >> 8), 9);
    EXPECT_EQ(CPlcOperationsDlg::packedDecimal(0x9999), 9999);

    // The picker's 1 (Sunday) to 7 (Saturday).
    const unsigned controller[] = {6, 0, 1, 2, 3, 4, 5};
    for (unsigned d = 1; d <= 7; ++d) EXPECT_EQ(CPlcClockDlg::controllerWeekDay(d), controller[d - 1]) << d;
    // A day outside 1 to 7 comes back unchanged.
    EXPECT_EQ(CPlcClockDlg::controllerWeekDay(9), 9u);

    struct LampCase {
        unsigned bit;
        bool forced;
        unsigned override, limit;
        LampImage image;
    };
    // The limit is tried on both sides of its edge: 48, also written 0x30, draws green and 0x2F,
    // which is 47, draws red. The override puts out a lit lamp, but a forced one keeps its forced
    // mark in the unlit image.
    const LampCase lamps[] = {
        {1, false, 0, 48, LampGreen},         {1, false, 0, 0x2F, LampRed},       {1, false, 1, 48, LampOff},
        {0, false, 0, 48, LampOff},           {0, true, 0, 48, LampForced0},      {1, true, 1, 48, LampForced1Unlit},
        {1, true, 0, 0x30, LampForced1Green}, {1, true, 0, 0x2F, LampForced1Red},
    };
    for (const LampCase& c : lamps)
        EXPECT_EQ(CPlcOperationsDlg::ioLamp(c.bit, c.forced, c.override, c.limit), c.image)
            << c.bit << c.forced << c.override << " " << c.limit;

    const auto small = CPlcOperationsDlg::layoutFor(1);
    EXPECT_EQ(small.inputs, 6);
    EXPECT_EQ(small.outputs, 4);
    EXPECT_STREQ(small.inputLegend, "RUN   ERR       0    1    2    3    4    5  ");
    const auto unknown = CPlcOperationsDlg::layoutFor(99);
    // A reference that is not in the catalogue has no lamps, yet its legend is still a usable
    // string, so the panel can be drawn without a null check.
    EXPECT_EQ(unknown.inputs + unknown.outputs, 0);
    EXPECT_STREQ(unknown.outputLegend, "COM   I/O ");
    // 14 inputs fill kMaxInputs exactly; 8 outputs stay below kMaxOutputs, which is 10.
    EXPECT_EQ(CPlcOperationsDlg::layoutFor(33).inputs, 14);
    EXPECT_EQ(CPlcOperationsDlg::layoutFor(81).outputs, 8);
}

TEST_F(PlcDialogs, TheOperationsCommandWithoutAControllerShowsWhyAndLeavesNothingBehind)
{
    // The road leads nowhere here: opening the link fails.
    ASSERT_EQ(session->openCount, 0);
    run(ID_PLC_OPERATIONS);
    // The link is tried before the panel is built, so no modal dialog may have run.
    EXPECT_TRUE(dialogs.runs().empty());
    EXPECT_FALSE(boxes.asked().empty());
    EXPECT_EQ(session->openCount, 0);  // the application made for it went again
    EXPECT_EQ(session->appMadeHere, 0);
    EXPECT_FALSE(session->plc().IsOpenCommunication());
}

// ---- Import and export ----

TEST_F(PlcDialogs, ProgramTextExportedAndImportedGivesTheSameProgram)
{
    const std::vector<std::string> program = {"LD %I0.1", "AND %I0.2", "ST %Q0.1", "LD %I0.3", "ST %Q0.2", "END"};
    newApp(program);
    const std::vector<std::string> before = lines();
    files.queueChoice("prog");  // no extension: "txt" is added
    run(ID_EXPORT_ASCII);
    ASSERT_TRUE(fs::exists(folder / "prog.txt"));
    EXPECT_EQ(pane(),
              text(2105).substr(0, text(2105).find('<')) + "<prog.txt>" + text(2105).substr(text(2105).find('>') + 1));
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_TRUE(files.asked()[0].save);
    EXPECT_EQ(files.asked()[0].record.flags, DWORD(OFN_OVERWRITEPROMPT));
    // The program's own string 5051, not the message table's text of that number.
    EXPECT_EQ(files.asked()[0].record.title, "Sélection de fichier");

    // The import goes into a new, cleared program. Without this step the lines would be equal even
    // if nothing had been read.
    session->releaseApplication();
    newApp({});
    files.queueChoice("prog.txt");
    run(ID_IMPORT_ASCII);
    // The file hook keeps its records: entry 0 is the export and entry 1 the import.
    ASSERT_EQ(files.asked().size(), 2u);
    EXPECT_FALSE(files.asked()[1].save);
    EXPECT_EQ(files.asked()[1].record.title, "Sélection de fichier");
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(pane(), text(5101));
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(PlcDialogs, AnImportThatFillsTheProgramMidwayLeavesItAsItWas)
{
    newApp({"LD %I0.1", "ST %Q0.1", "END"});
    const std::vector<std::string> before = lines();
    {
        std::ofstream out(folder / "big.txt");
        // Ten lines more than a program can hold, so the import fails only after many lines have
        // been accepted.
        for (int i = 0; i < vqLineArray::kMaxLines + 10; ++i) out << "LD %I0.1\n";
    }
    files.queueChoice("big.txt");
    run(ID_IMPORT_ASCII);
    // The lines already read must be gone and the three old ones back.
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(askedIds(), std::vector<long>{5002});
    // No text in the pane: a failed import does not announce success.
    EXPECT_EQ(pane(), "");
}

TEST_F(PlcDialogs, AFailedExportLeavesTheFileThatStoodUnderTheName)
{
    newApp({"LD %I0.1", "ST %Q0.1", "END"});
    {
        std::ofstream out(folder / "keep.txt");
        out << "the user's own text\n";
    }
    // A folder that does not exist: nothing can be written there.
    files.queueChoice("nowhere/prog.txt");
    run(ID_EXPORT_ASCII);
    EXPECT_FALSE(boxes.asked().empty());
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_EQ(read((folder / "keep.txt").string()), "the user's own text\n");

    // A cancelled dialog writes nothing.
    files.queueCancel();
    run(ID_EXPORT_ASCII);
    EXPECT_EQ(read((folder / "keep.txt").string()), "the user's own text\n");
}

TEST_F(PlcDialogs, ImportRefusalsComeBeforeAnyDialog)
{
    newApp({"END"});
    // An open rung editor alone is enough to refuse the text import. The flag is set directly, so
    // no editor has to be opened.
    frame->rungEditorOpen = true;
    run(ID_IMPORT_ASCII);
    frame->rungEditorOpen = false;
    EXPECT_EQ(askedIds(), std::vector<long>{5338});
    // Cleared so that the next check sees only the second refusal; the file records are not
    // cleared, so the last line covers both commands.
    boxes.clear();

    // One symbol in the program's own table makes the command refuse with 2114. The merge tests
    // further down therefore start with an empty table.
    symbol("%M3", "PUMP", "the pump");
    run(ID_IMPORT_SYMBOLS_COMMENTS);
    EXPECT_EQ(askedIds(), std::vector<long>{2114});
    EXPECT_TRUE(files.asked().empty());
}

TEST_F(PlcDialogs, SymbolsExportedAndImportedGiveTheSameTable)
{
    newApp({"LD %I0.1", "ST %M3", "END"});
    symbol("%M3", "PUMP", "the pump runs");
    // An empty comment is part of the round trip: it must come back empty.
    symbol("%I0.1", "START", "");
    symbol("%MW10", "LEVEL", "tank level");
    const std::vector<std::string> before = symbols();
    files.queueChoice("table");
    // As with the program text, a name without an extension gets one, here "sym".
    run(ID_EXPORT_SYMBOLS);
    ASSERT_TRUE(fs::exists(folder / "table.sym"));
    EXPECT_NE(pane().find("table.sym"), std::string::npos);

    session->releaseApplication();
    newApp({"END"});
    // An empty table to start with, so equality afterwards can only come from the import.
    ASSERT_TRUE(symbols().empty());
    files.queueChoice("table.sym");
    run(ID_IMPORT_SYMBOLS);
    EXPECT_EQ(symbols(), before);
    EXPECT_TRUE(boxes.asked().empty());

    // Read again over itself: nothing is overwritten and the pane says how many were kept.
    files.queueChoice("table.sym");
    run(ID_IMPORT_SYMBOLS);
    EXPECT_EQ(symbols(), before);
    // All 3 symbols were there already, so all 3 count as kept.
    EXPECT_NE(pane().find("<3>"), std::string::npos);
}

TEST_F(PlcDialogs, ASymbolFileThatBreaksMidwayGivesNothing)
{
    newApp({"END"});
    symbol("%M3", "PUMP", "");
    symbol("%M4", "FAN", "");
    symbol("%M5", "HORN", "");
    files.queueChoice("table.sym");
    run(ID_EXPORT_SYMBOLS);
    std::string bytes = read((folder / "table.sym").string());
    // The third record's text made unreadable: its first blanks become letters.
    const std::size_t horn = bytes.find("HORN");
    ASSERT_NE(horn, std::string::npos);
    // Goes from the name to the first zero byte or the end of the data, so the bytes before HORN,
    // and with them the earlier records, are left as they were.
    for (std::size_t i = horn; i < bytes.size() && bytes[i] != '\0'; ++i)
        if (bytes[i] == ' ') bytes[i] = 'X';
    {
        std::ofstream out(folder / "broken.sym", std::ios::binary);
        out << bytes;
    }
    session->releaseApplication();
    newApp({"END"});
    // A symbol of the program's own, so the comparison shows two things: OWN survives, and nothing
    // from the file's readable records stays behind.
    symbol("%M9", "OWN", "");
    const std::vector<std::string> before = symbols();
    files.queueChoice("broken.sym");
    run(ID_IMPORT_SYMBOLS);
    EXPECT_EQ(symbols(), before);
    const std::vector<long> ids = askedIds();
    // Searched for anywhere in the list, because the failure may be reported with other messages
    // beside it.
    EXPECT_NE(std::find(ids.begin(), ids.end(), 2110), ids.end());
}

TEST_F(PlcDialogs, ASymbolFileThatIsNotThereIsSaid)
{
    newApp({"END"});
    files.queueChoice("missing");
    run(ID_IMPORT_SYMBOLS);
    ASSERT_FALSE(boxes.asked().empty());
    // The last id of the last box is the import's own message; the text must name the file with
    // its added extension.
    EXPECT_EQ(boxes.asked().back().ids.back(), 2110);
    EXPECT_NE(boxes.asked().back().text.find("missing.sym"), std::string::npos);
    EXPECT_EQ(pane(), "");
}

TEST_F(PlcDialogs, ASymbolFileThatCannotBeCreatedNamesItsPath)
{
    newApp({"END"});
    symbol("%M3", "PUMP", "");
    files.queueChoice("nowhere/t");
    run(ID_EXPORT_SYMBOLS);
    ASSERT_FALSE(boxes.asked().empty());
    // A file that cannot be created gives 2102, not the 2110 of a file that cannot be read. The
    // path in the text has the extension already added.
    EXPECT_EQ(boxes.asked().back().ids.back(), 2102);
    EXPECT_NE(boxes.asked().back().text.find("nowhere/t.sym"), std::string::npos);
}

TEST_F(PlcDialogs, SymbolsAndCommentsOfAnotherProjectFileMergeIn)
{
    // Four comments in all: one on a line of its own and three behind instructions. The merge has
    // to bring back both kinds.
    newApp({"(* FILL THE TANK *)", "LD %I0.1 (* START *)", "ST %Q0.1", "LD %I0.2", "AND %I0.3 (* LEVEL *)",
            "ST %Q0.2 (* VALVE *)", "END"});
    symbol("%M4", "TANK", "the tank");
    symbol("%Q0.1", "PUMP", "");
    vqApplication& other = *session->currentApplication();
    // The name is the path that save writes to, and the one the import opens later.
    other.Name(vqString((folder / "other.mz4").c_str()));
    ASSERT_TRUE(other.save(0));
    // Both lists are taken before the release, because they read the current application.
    const std::vector<std::string> commented = lines();
    const std::vector<std::string> theirSymbols = symbols();
    session->releaseApplication();

    // The same instructions without any comment, so the file's comments have matching lines to go
    // to.
    newApp({"LD %I0.1", "ST %Q0.1", "LD %I0.2", "AND %I0.3", "ST %Q0.2", "END"});
    files.queueChoice("other.mz4");
    run(ID_IMPORT_SYMBOLS_COMMENTS);
    EXPECT_TRUE(boxes.asked().empty()) << ::testing::PrintToString(askedIds());
    EXPECT_EQ(lines(), commented);
    EXPECT_EQ(symbols(), theirSymbols);
    // It names what it took: two symbols, four comments, and none of its own kept.
    const std::string p = pane();
    // Position 0 means that the pane begins with message 2103; the counts only have to appear
    // somewhere.
    EXPECT_EQ(p.find(text(2103)), 0u);
    EXPECT_NE(p.find("+2"), std::string::npos);
    EXPECT_NE(p.find("+4"), std::string::npos);
    EXPECT_NE(p.find("<0>"), std::string::npos);
}

TEST_F(PlcDialogs, AMergeThatBreaksInTheProgramLeavesProgramAndSymbolsAsTheyWere)
{
    newApp({"(* FILL THE TANK *)", "LD %I0.1 (* START *)", "ST %Q0.1", "LD %I0.2", "AND %I0.3 (* LEVEL *)",
            "ST %Q0.2 (* VALVE *)", "END"});
    symbol("%M4", "TANK", "the tank");
    vqApplication& other = *session->currentApplication();
    other.Name(vqString((folder / "other.mz4").c_str()));
    ASSERT_TRUE(other.save(0));
    session->releaseApplication();
    // The file ends in the middle of the program, after its first comments.
    std::string bytes = read((folder / "other.mz4").string());
    // The search looks for the comment's text in the raw bytes, and the cut falls just before it,
    // so LEVEL and all that follows it are missing from the copy.
    const std::size_t cut = bytes.find("LEVEL");
    ASSERT_NE(cut, std::string::npos);
    {
        std::ofstream out(folder / "cut.mz4", std::ios::binary);
        out << bytes.substr(0, cut);
    }

    newApp({"LD %I0.1", "ST %Q0.1", "LD %I0.2", "AND %I0.3", "ST %Q0.2", "END"});
    const std::vector<std::string> before = lines();
    files.queueChoice("cut.mz4");
    run(ID_IMPORT_SYMBOLS_COMMENTS);
    EXPECT_FALSE(boxes.asked().empty());
    // Comments that came before the cut may not remain, neither behind an instruction nor as an
    // extra line.
    EXPECT_EQ(lines(), before);
    EXPECT_TRUE(symbols().empty());
}

TEST_F(PlcDialogs, AFileThatIsNoProjectFileMergesNothing)
{
    newApp({"LD %I0.1", "ST %Q0.1", "END"});
    const std::vector<std::string> before = lines();
    {
        std::ofstream out(folder / "junk.mz4", std::ios::binary);
        // 64 equal bytes, so the file exists and can be opened but holds nothing of a project; the
        // refusal must come from its content.
        out << std::string(64, '\x07');
    }
    files.queueChoice("junk.mz4");
    run(ID_IMPORT_SYMBOLS_COMMENTS);
    EXPECT_EQ(lines(), before);
    EXPECT_TRUE(symbols().empty());
    EXPECT_FALSE(boxes.asked().empty());
}

// ---- The module's commands and toolbar ----

TEST_F(PlcDialogs, CommandsFollowTheirRulesAndTheSourceExportStaysUnavailable)
{
    plcdialogs::registerModule();  // twice changes nothing
    // These commands need an open application and no monitoring, so they are all off at this
    // point.
    for (UINT id : {ID_IMPORT_ASCII, ID_EXPORT_ASCII, ID_IMPORT_SYMBOLS, ID_EXPORT_SYMBOLS, ID_IMPORT_SYMBOLS_COMMENTS,
                    ID_PREFERENCES, ID_CHANGE_PLC_VERSION})
        EXPECT_FALSE(frame->commandState(id).enabled) << id;  // no application
    // These three have no need of an application. The address is closed only while an application
    // is open and connected, and the EEPROM copy only while monitoring.
    for (UINT id : {ID_PLC_OPERATIONS, ID_PLC_ADDRESS, ID_PLC_TO_EEPROM})
        EXPECT_TRUE(frame->commandState(id).enabled) << id;
    newApp({"END"});
    for (UINT id : {ID_IMPORT_ASCII, ID_EXPORT_SYMBOLS, ID_PREFERENCES, ID_CHANGE_PLC_VERSION})
        EXPECT_TRUE(frame->commandState(id).enabled) << id;
    // The source export is the printing module's command: without it registered, it has none.
    EXPECT_FALSE(frame->commandState(ID_EXPORT_SOURCE).enabled);
    // Set by hand, so no controller is needed. It closes the EEPROM copy, which depends on
    // monitoring alone, and the preferences, which also need the open application.
    session->monitoring = 1;
    EXPECT_FALSE(frame->commandState(ID_PLC_TO_EEPROM).enabled);
    EXPECT_FALSE(frame->commandState(ID_PREFERENCES).enabled);
    // Put back before TearDown, so the package does not stop in a monitoring state that was never
    // started.
    session->monitoring = 0;
}

TEST_F(PlcDialogs, TheMainFrameHasTheFlatToolbarAndItsAltClickStartsNoDrag)
{
    CToolBarEx* bar = plcdialogs::mainToolBar(*frame);
    ASSERT_NE(bar, nullptr);
    int count = 0;
    const unsigned* ids = plcdialogs::mainToolBarButtons(count);
    // Separators are buttons to the bar as well, so its count matches the table and the ids can be
    // compared place by place.
    ASSERT_EQ(bar->GetCount(), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(bar->GetItemID(i), ids[i]);
    EXPECT_TRUE(bar->GetStyle() & CCS_ADJUSTABLE);
    // The buttons follow their commands: New is there, Save needs an application.
    frame->updateBars();
    EXPECT_FALSE(bar->GetButtonStyle(bar->CommandToIndex(ID_FILE_NEW_APP)) & TBBS_DISABLED);
    EXPECT_TRUE(bar->GetButtonStyle(bar->CommandToIndex(ID_FILE_SAVE_APP)) & TBBS_DISABLED);
    // The frame answers no query: the Alt+click is a click on New.
    CRect r;
    bar->GetItemRect(0, &r);
    // Three pixels inside the corner of button 0, so both press and release hit New.
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_ALT, MAKELPARAM(r.left + 3, r.top + 3));
    EXPECT_FALSE(CToolBarEx::dragging());
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 3, r.top + 3));
    // A drag could have taken the button off the bar. The count is unchanged, and the one open
    // application shows that the release ran New.
    EXPECT_EQ(bar->GetCount(), count);
    EXPECT_EQ(session->openCount, 1);
}

}  // namespace
