// The main frame's source-export command in the started package: the language and the file name
// it chooses, its refusals, and the corpus application's source in both languages equal to the
// files checked by hand (the export's own date masked).

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include "model/ladder/tests/pumpStation.h"

#include <fstream>
#include <sstream>

#include "common/vqUserProfile.h"
#include "workbench/printing/CPrintingModule.h"
#include "workbench/printing/CSourceExportCommand.h"
#include "workbench/shell/ShellIds.h"
#include "tests/support/SourceFolder.h"

namespace {

namespace fs = std::filesystem;
using printing::SourceMode;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The header's second line holds the day of the export.
std::string masked(std::string text)
{
    // The line feed before DATE ties the match to the start of a line. What follows the # up to
    // the line's end is replaced, so "DATE = date #2024-03-05" becomes "DATE = date #<today>".
    // Text without this line comes back unchanged, and a date that ends the text is replaced to
    // its end.
    const std::string key = "\r\nDATE = date #";
    const size_t at = text.find(key);
    if (at == std::string::npos) return text;
    const size_t end = text.find("\r\n", at + key.size());
    return text.replace(at + key.size(), end - at - key.size(), "<today>");
}

TEST(SourceFileName, ExtensionByModeAndFilter)
{
    // The filter counts from 1 and follows the preferred language: with the list preferred 1 is
    // .il and 2 is .ld, with the ladder preferred the reverse. A known extension typed by the user
    // wins over the filter, as pump.ld with filter 1 shows, except without settings, where the
    // result is .il throughout. The dot in "/w.d/pump" belongs to the folder and is not an
    // extension, and an empty name stays empty.
    const struct {
        const char* chosen;
        SourceMode mode;
        int filter;
        const char* path;
    } cases[] = {
        {"/w/pump", SourceMode::NoSettings, 1, "/w/pump.il"},
        {"/w/pump.txt", SourceMode::NoSettings, 1, "/w/pump.il"},
        {"/w/pump.ld", SourceMode::NoSettings, 1, "/w/pump.il"},
        {"/w/pump.IL", SourceMode::NoSettings, 1, "/w/pump.il"},
        {"/w/pump.il", SourceMode::NoSettings, 1, "/w/pump.il"},
        {"/w/pump", SourceMode::ListPreferred, 1, "/w/pump.il"},
        {"/w/pump", SourceMode::ListPreferred, 2, "/w/pump.ld"},
        {"/w/pump.ld", SourceMode::ListPreferred, 1, "/w/pump.ld"},
        {"/w/pump.src", SourceMode::LadderPreferred, 1, "/w/pump.ld"},
        {"/w/pump.src", SourceMode::LadderPreferred, 2, "/w/pump.il"},
        {"/w.d/pump", SourceMode::LadderPreferred, 1, "/w.d/pump.ld"},
        {"", SourceMode::ListPreferred, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printing::sourceFileName(c.chosen, c.mode, c.filter), c.path)
            << c.chosen << " " << int(c.mode) << " " << c.filter;
}

// Starts the package with the pump station program loaded but not validated, so a test that wants
// an export validates it first. The command is sent to the frame as from the menu, and the two
// hooks answer its boxes and its file dialog.
struct SourceExportCommand : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        printing::registerModule();
        ASSERT_TRUE(start("source_export_"));
        ASSERT_TRUE(session->newApplication());
        vqLineArray& la = program();
        ASSERT_TRUE(loadPumpStation(la, *session->currentApplication()->GetObjList(),
                                    [&la](const std::vector<std::string>& lines) {
                                        for (size_t k = 0; k < lines.size(); ++k) {
                                            vqString t(lines[k].c_str());
                                            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
                                            else la.insert(t, la.NumLines() + 1);
                                        }
                                    }));
    }
    void TearDown() override { stop(); }
    vqLineArray& program() { return *session->currentApplication()->GetLA(); }
    void run() { frame->SendMessage(WM_COMMAND, ID_EXPORT_SOURCE, 0); }
    // Writes the setting the command takes its preferred language from: 1 puts the list first, 0
    // the ladder. It has to be written before run().
    void editWithList(int value) { vqUserProfile("AppDefaults", "mz462.ini", "").setInteger("EditWithList", value); }

    ui::test::MessageBoxHook boxes;
    ui::test::FileDialogHook files;
};

TEST_F(SourceExportCommand, AProgramNotValidatedIsRefused)
{
    ASSERT_TRUE(frame->commandState(ID_EXPORT_SOURCE).enabled);
    // The command is enabled even for a program that is not validated; the refusal comes as a box
    // when it is run, and before a file name is asked for.
    run();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{1530});
    EXPECT_TRUE(files.asked().empty());

    session->monitoring = 1;
    EXPECT_FALSE(frame->commandState(ID_EXPORT_SOURCE).enabled);
}

TEST_F(SourceExportCommand, TheCorpusApplicationInBothLanguagesEqualsItsGoldenFiles)
{
    // Loading alone does not validate the program, and the command refuses it until this has been
    // done.
    program().validate(0);
    ASSERT_TRUE(program().validated());
    editWithList(1);
    // The same name without an extension is chosen twice. The filter alone decides the language,
    // so the two exports end in .il and .ld and do not meet.
    const struct {
        const char* name;
        int filter;
        const char* golden;
    } cases[] = {{"pump", 1, "pump_source.il"}, {"pump", 2, "pump_source.ld"}};
    for (const auto& c : cases) {
        files.queueChoice((folder / c.name).string(), c.filter);
        run();
        ASSERT_FALSE(files.asked().empty());
        const auto& asked = files.asked().back().record;
        ASSERT_EQ(asked.filters.size(), 2u);
        EXPECT_EQ(asked.filters[0].second, "*.il") << "list preferred";
        const fs::path written = folder / (std::string(c.name) + (c.filter == 2 ? ".ld" : ".il"));
        ASSERT_TRUE(fs::exists(written)) << written;
        // The date is masked before the golden file is written as well as before comparing, so the
        // stored file holds the marker and stays valid on other days.
        const std::string got = masked(readFile(written));
        const fs::path golden = mztest::sourceFolder(__FILE__) / "data" / c.golden;
        if (const char* w = std::getenv("MZ_WRITE_GOLDEN"); w && *w == '1')
            std::ofstream(golden, std::ios::binary) << got;
        EXPECT_EQ(got, readFile(golden)) << c.golden;
        // Position 0 asks that the pane's text begins with the message for the written file; more
        // may follow it.
        EXPECT_EQ(session->statusBar->GetPaneText(0).find(vqStatus(2105, written.c_str()).error(0).charText()), 0u);
    }
    EXPECT_TRUE(boxes.asked().empty());
    // Nothing left aside in the folder.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind(".source.", 0), 0u) << e.path();
}

TEST_F(SourceExportCommand, WithoutSettingsOnlyTheListIsOffered)
{
    program().validate(0);
    ASSERT_TRUE(program().validated());
    // Both settings files are removed after the start, so that the command finds no preferred
    // language and falls back to offering the list alone.
    fs::remove(folder / "mz462.ini");
    fs::remove(settingsFile());
    // The chosen name asks for a ladder file on purpose: without settings its extension must be
    // replaced, and out.il be written in its place.
    files.queueChoice((folder / "out.ld").string(), 1);
    run();
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(files.asked()[0].record.filters.size(), 1u);
    EXPECT_EQ(files.asked()[0].record.title, "Sélection de fichier");
    EXPECT_TRUE(fs::exists(folder / "out.il"));
    EXPECT_FALSE(fs::exists(folder / "out.ld"));
    EXPECT_NE(readFile(folder / "out.il").find("LANGUAGE = IL\r\n"), std::string::npos);
}

TEST_F(SourceExportCommand, LadderPreferredOffersTheLadderFirst)
{
    program().validate(0);
    ASSERT_TRUE(program().validated());
    editWithList(0);
    // A cancelled file dialog is enough to see the filters offered, and it must end the command
    // without a box.
    files.queueCancel();
    run();
    ASSERT_EQ(files.asked().size(), 1u);
    const auto& asked = files.asked()[0].record;
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].second, "*.ld");
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SourceExportCommand, AnExportThatCannotBeWrittenLeavesWhatTheNameHeld)
{
    program().validate(0);
    ASSERT_TRUE(program().validated());
    editWithList(1);
    // The chosen name is a folder with a file in it: nothing of it may be removed.
    const fs::path taken = folder / "taken.il";
    // A folder that is not empty cannot be replaced by a file, so the export must fail at the
    // chosen name.
    fs::create_directories(taken);
    std::ofstream(taken / "inside.txt") << "kept";
    files.queueChoice(taken.string(), 1);
    run();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5099});
    EXPECT_EQ(readFile(taken / "inside.txt"), "kept");
    // The pane stays empty, as the message for a finished export must not appear after a failure.
    EXPECT_EQ(session->statusBar->GetPaneText(0), "");
    // The failed export must also clear away its own intermediate file. rfind with position 0
    // tests the beginning of the name alone.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind(".source.", 0), 0u) << e.path();
}

TEST_F(SourceExportCommand, AProgramNotAllLadderIsExportedOnlyAsAList)
{
    // A load with no action cannot be drawn.
    vqLineArray& la = program();
    // The corpus program is dropped, and three lines are loaded in its place, the last of them a
    // load without an action.
    la.clearApplication();
    const char* lines[] = {"LD %I0.0", "ST %Q0.0", "LD %I0.1"};
    for (size_t k = 0; k < std::size(lines); ++k) {
        vqString t(lines[k]);
        if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
        else la.insert(t, la.NumLines() + 1);
    }
    la.validate(0);
    // The program must be valid, or the command would refuse it with 1530 before it ever looked at
    // whether it can be drawn.
    ASSERT_TRUE(la.validated());

    // With the ladder preferred the refusal comes before the file dialog. With the list preferred
    // the dialog opens, and the chosen extension decides: .ld is refused afterwards, .il is
    // written.
    const struct {
        int editWithList;
        const char* chosen;  // null: no file dialog
        bool written;
    } cases[] = {{0, nullptr, false}, {1, "rung.ld", false}, {1, "rung.il", true}};
    for (const auto& c : cases) {
        editWithList(c.editWithList);
        // The hooks keep their records over all three cases, so the checks compare with the counts
        // taken before this run.
        const size_t asked = files.asked().size(), boxed = boxes.asked().size();
        if (c.chosen) files.queueChoice((folder / c.chosen).string(), 1);
        run();
        EXPECT_EQ(files.asked().size(), asked + (c.chosen ? 1 : 0)) << c.editWithList;
        if (c.written) {
            EXPECT_EQ(boxes.asked().size(), boxed);
            EXPECT_TRUE(fs::exists(folder / c.chosen));
            continue;
        }
        ASSERT_EQ(boxes.asked().size(), boxed + 1);
        EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{1531});
        if (c.chosen) {
            // The refusal must come before anything is written under the chosen name.
            EXPECT_FALSE(fs::exists(folder / c.chosen));
        }
    }
}

}  // namespace
