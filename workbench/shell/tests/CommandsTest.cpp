// Menu 128's commands: the enable state of every entry in each session mode,
// and the file commands with their dialogs and questions.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/vqFindFile.h"
#include "common/vqStatus.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/tests/PackageFixture.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

namespace {

namespace fs = std::filesystem;

// PackageUnderTest brings the running program: start, stop, frame, session, app and folder come
// from it.
struct CommandsTest : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        ASSERT_TRUE(start("commands_test_"));
        ui::test::processEvents();
    }
    void TearDown() override
    {
        // session is null if start failed. The menu test fakes a connection by writing these
        // fields, and they are put back so that stop does not shut down a session that believes it
        // is online.
        if (session) {
            session->connectedIndex = -1;
            session->monitoring = 0;
        }
        stop();
    }
    std::vector<std::string> lines() const { return programLines(true); }

    // Records each message box in asked() and answers from the queue, so no test waits for a user.
    // It exists before SetUp starts the program.
    ui::test::MessageBoxHook boxes;
};

// Walks the menu as the frame reports it and compares each entry's enable state with the table.
// The modes are reached by writing the session's fields, so no controller is needed.
TEST_F(CommandsTest, EveryEntryOfTheMenuIsEnabledByItsRuleInEachMode)
{
    // Columns: no application, offline, connected (online, also while the controller
    // runs: no rule reads the run state), monitoring.
    struct Row {
        UINT id;
        bool none, offline, connected, monitoring;
    };
    // Short names that keep the table readable as a grid: _ is unavailable, Y is available.
    const bool _ = false, Y = true;
    // Entries whose window or dialog is not written yet stay unavailable in every mode.
    const std::vector<Row> rows = {
        {ID_FILE_NEW_APP, Y, Y, Y, _},
        {ID_FILE_OPEN_APP, Y, Y, Y, _},
        {ID_FILE_SAVE_APP, _, Y, Y, _},
        {ID_FILE_SAVE_AS_APP, _, Y, Y, _},
        {ID_FILE_CLOSE_APP, _, Y, Y, _},
        {ID_IMPORT_ASCII, _, _, _, _},
        {ID_IMPORT_SYMBOLS, _, _, _, _},
        {ID_IMPORT_SYMBOLS_COMMENTS, _, _, _, _},
        {ID_EXPORT_ASCII, _, _, _, _},
        {ID_EXPORT_SYMBOLS, _, _, _, _},
        {ID_EXPORT_SOURCE, _, _, _, _},
        {ID_SUPERVISION_LEVEL, _, Y, Y, _},
        {ID_CHANGE_PASSWORD, _, _, _, _},
        {ID_FILE_PRINT, _, _, _, _},
        {ID_FILE_PRINT_SETUP, _, _, _, _},
        {ID_APP_EXIT, Y, Y, Y, Y},
        {ID_EDIT_UNDO_VIEW, _, _, _, _},
        {ID_EDIT_CUT_VIEW, _, _, _, _},
        {ID_EDIT_COPY_VIEW, _, _, _, _},
        {ID_EDIT_PASTE_VIEW, _, _, _, _},
        {ID_EDIT_FIND_VIEW, _, _, _, _},
        {ID_EDIT_REPLACE_VIEW, _, _, _, _},
        {ID_LIST_EDITOR, _, Y, Y, _},
        {ID_LADDER_EDITOR, _, Y, Y, _},
        {ID_DATA_EDITOR, _, _, _, _},
        {ID_SYMBOL_EDITOR, _, _, _, _},
        {ID_CONFIG_EDITOR, _, _, _, _},
        {ID_CROSS_REFERENCES, _, _, _, _},
        {ID_ERROR_LIST, _, _, _, _},
        {ID_PREFERENCES, _, _, _, _},
        {ID_VALIDATE_PROGRAM, _, Y, Y, _},
        {ID_CHANGE_PLC_VERSION, _, _, _, _},
        {ID_PLC_ADDRESS, _, _, _, _},
        {ID_PLC_TO_PC, Y, Y, _, _},
        {ID_PC_TO_PLC, _, Y, _, _},
        {ID_PLC_TO_EEPROM, _, _, _, _},
        {ID_EEPROM_TO_PLC, Y, Y, Y, _},
        {ID_CONNECT, Y, Y, _, _},
        {ID_DISCONNECT, _, _, Y, Y},
        {ID_PLC_OPERATIONS, _, _, _, _},
        {ID_PLC_RUN, Y, Y, Y, Y},
        {ID_PLC_STOP, Y, Y, Y, Y},
        {ID_PLC_INIT, Y, Y, Y, Y},
        {ID_ANIMATION, _, _, Y, _},
        {ID_CLOSE_WINDOW, Y, Y, Y, Y},
        {ID_VIEW_STATUS_BAR, Y, Y, Y, Y},
        {ID_WINDOW_CASCADE, _, _, _, _},  // no child window
        {ID_WINDOW_TILE_HORZ, _, _, _, _},
        {ID_HELP_FINDER, Y, Y, Y, Y},
        {ID_HELP_INDEX_CMD, Y, Y, Y, Y},
        {ID_HELP_LIST, Y, Y, Y, Y},
        {ID_HELP_LADDER_EDITOR, Y, Y, Y, Y},
        {ID_HELP_LADDER_VIEW, Y, Y, Y, Y},
        {ID_HELP_DATA, Y, Y, Y, Y},
        {ID_HELP_SYMBOLS, Y, Y, Y, Y},
        {ID_HELP_CONFIG, Y, Y, Y, Y},
        {ID_HELP_XREF, Y, Y, Y, Y},
        {ID_APP_ABOUT, Y, Y, Y, Y},
    };
    std::map<UINT, Row> table;
    // A second row with the same id would silently replace the first.
    for (const Row& r : rows) table[r.id] = r;
    // The configuration entries share one rule, so the range stands in for sixteen rows. It has to
    // cover every id of that popup, or the check below reports an entry without a row.
    for (UINT id = ID_CONFIG_TIMERS; id <= ID_CONFIG_LAST; ++id) table[id] = {id, _, _, _, _};

    // The pointer to member picks the column to compare. For ID_CONNECT, &Row::offline expects an
    // enabled entry and &Row::connected a disabled one. Rows whose id is not in the menu are never
    // looked at, so a leftover row goes unnoticed.
    const auto check = [&](const char* mode, bool Row::*column) {
        for (const auto& [id, text] : frame->menuCommands()) {
            auto it = table.find(id);
            if (it == table.end()) {
                ADD_FAILURE() << "menu entry without a row: " << id << " " << text;
                continue;
            }
            EXPECT_EQ(frame->commandState(id).enabled, it->second.*column) << mode << ": " << id << " " << text;
        }
    };
    // The four checks build on each other: each adds one change to the state the previous one
    // left, so they cannot be reordered.
    check("no application", &Row::none);
    ASSERT_TRUE(session->newApplication());
    check("offline", &Row::offline);
    // 0 is the index of the only open application, which makes the current one the connected one.
    session->connectedIndex = 0;
    check("connected", &Row::connected);
    session->monitoring = 1;
    check("monitoring", &Row::monitoring);
    // Connected to another application than the current one (none is current).
    session->monitoring = 0;
    session->connectedIndex = 1;
    EXPECT_FALSE(frame->commandState(ID_DISCONNECT).enabled);
    EXPECT_FALSE(frame->commandState(ID_ANIMATION).enabled);
}

TEST_F(CommandsTest, NewWhileAnApplicationIsOpenChangesNothing)
{
    ASSERT_TRUE(frame->runCommand(ID_FILE_NEW_APP));
    ASSERT_EQ(session->openCount, 1);
    EXPECT_EQ(session->modePane, 2);
    EXPECT_TRUE(session->currentApplication()->GetLA()->validated());
    vqApplication* first = session->currentApplication();
    ASSERT_TRUE(frame->runCommand(ID_FILE_NEW_APP));
    // Comparing the pointers shows that the application was kept, not replaced by another new one.
    EXPECT_EQ(session->currentApplication(), first);
    // One box over both runs of the command: the refusal of the second.
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{1507});
}

TEST_F(CommandsTest, OpenRetriesAfterAFailureAndCancelLeavesNothingOpen)
{
    ui::test::FileDialogHook files;
    const std::string broken = (folder / "broken.mz4").string();
    {
        // The temporary stream is destroyed at the end of the statement, which closes the file and
        // puts its text on disk before the open command reads it.
        std::ofstream(broken) << "not a project file";
    }
    files.queueChoice(broken, 1);
    // The answers are used in order: the broken file first, then the cancel that ends the retries.
    files.queueCancel();
    // True although nothing gets opened: the result does not tell whether the open succeeded, so
    // the session is examined below.
    ASSERT_TRUE(frame->runCommand(ID_FILE_OPEN_APP));
    EXPECT_EQ(files.asked().size(), 2u);  // offered again after the failure
    EXPECT_FALSE(boxes.asked().empty());
    EXPECT_EQ(session->openCount, 0);
    EXPECT_EQ(session->pendingAction, 0);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62");
    ASSERT_EQ(files.asked()[0].record.filters.size(), 3u);
    EXPECT_EQ(files.asked()[0].record.flags, 0u);
    // The program's own string 5051, not the message table's text of that number.
    EXPECT_EQ(files.asked()[0].record.title, "Sélection de fichier");
}

TEST_F(CommandsTest, NewSaveAsCloseOpenThroughTheMenu)
{
    ui::test::FileDialogHook files;
    ASSERT_TRUE(frame->runCommand(ID_FILE_NEW_APP));
    const std::vector<std::string> before = lines();
    // Given without an extension. The save adds .mz4, as the later opening of target + ".mz4" and
    // the window title show.
    const std::string target = (folder / "plant").string();
    files.queueChoice(target, 1);
    ASSERT_TRUE(frame->runCommand(ID_FILE_SAVE_AS_APP));
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_TRUE(files.asked()[0].save);
    EXPECT_EQ(files.asked()[0].record.title, "Sélection de fichier");
    ASSERT_TRUE(frame->runCommand(ID_FILE_CLOSE_APP));
    EXPECT_EQ(session->openCount, 0);
    files.queueChoice(target + ".mz4", 1);
    ASSERT_TRUE(frame->runCommand(ID_FILE_OPEN_APP));
    ASSERT_EQ(session->openCount, 1);
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62 - " + target + ".mz4");
    EXPECT_EQ(session->modePane, 2);
    // Covers the close as well: an application just saved is closed without a question.
    EXPECT_TRUE(boxes.asked().empty());
}

// The two paths are chosen to mislead a careless test of the name: the image ends in upper-case
// .APP, and the project lies in a folder called images.app but ends in .mz4.
TEST_F(CommandsTest, OpenTellsAnImageByItsExtensionOnly)
{
    ui::test::FileDialogHook files;
    ASSERT_TRUE(frame->runCommand(ID_FILE_NEW_APP));
    vqLineArray& la = *session->currentApplication()->GetLA();
    la.clearApplication();
    for (const char* l : {"LD%I0.1", "ST%Q0.1", "END"}) {
        vqString t(l);
        // Inserting at the current line count appends, so the three lines keep their order.
        la.insert(t, la.NumLines());
    }
    fs::create_directories(folder / "images.app");
    const std::string image = (folder / "plant.APP").string();
    const std::string project = (folder / "images.app" / "plant.mz4").string();
    // The result tells the two kinds of file apart: 0 for the image here, 1 for the project below.
    ASSERT_EQ(session->writeApplicationFile(image.c_str()), 0);
    ASSERT_EQ(session->writeApplicationFile(project.c_str()), 1);
    ASSERT_TRUE(fs::exists(image));
    // Taken before the close, as lines() reads the current application.
    const std::vector<std::string> program = lines();
    ASSERT_TRUE(frame->runCommand(ID_FILE_CLOSE_APP));
    ASSERT_EQ(session->openCount, 0);

    files.queueChoice(image, 2);
    ASSERT_TRUE(frame->runCommand(ID_FILE_OPEN_APP));
    ASSERT_EQ(session->openCount, 1);
    // An image does not give the application its path as a name; a project file does, as the
    // second half shows.
    EXPECT_EQ(std::string(session->currentApplication()->Name()), "DEFAULT");
    EXPECT_EQ(lines(), program);
    // Read from an image, the program has no project file yet: closing asks.
    boxes.queueAnswer(IDNO);
    ASSERT_TRUE(frame->runCommand(ID_FILE_CLOSE_APP));
    ASSERT_EQ(boxes.asked().size(), 1u);
    // Forgets the question just asked, so that the last check speaks for the project file alone.
    boxes.clear();

    files.queueChoice(project, 1);
    ASSERT_TRUE(frame->runCommand(ID_FILE_OPEN_APP));
    ASSERT_EQ(session->openCount, 1);
    EXPECT_EQ(std::string(session->currentApplication()->Name()), project);
    EXPECT_EQ(lines(), program);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(CommandsTest, QuitWithAModifiedApplicationAsksAndCancelKeepsEverything)
{
    ASSERT_TRUE(frame->runCommand(ID_FILE_NEW_APP));
    vqLineArray& la = *session->currentApplication()->GetLA();
    vqString t("LD %I0.1");
    la.insert(t, 1);
    ASSERT_TRUE(session->currentApplication()->Modified());
    boxes.queueAnswer(IDCANCEL);
    // The close is handled before SendMessage returns. The events are run afterwards so that a
    // window destroyed late would be noticed too.
    frame->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    ASSERT_EQ(app->m_pMainWnd, frame);  // the window stays
    EXPECT_EQ(session->openCount, 1);
    EXPECT_TRUE(session->currentApplication()->Modified());
    // text() fills a string passed to it, hence the lambda. The string it returns lives until the
    // end of the full expression, long enough for the pointer given to unspaced. Blanks are taken
    // out because the listing may space the line differently from the input.
    EXPECT_EQ(unspaced(static_cast<const char*>([&] {
                  vqString l;
                  la[1].text(l, 0, 1, 0);
                  return l;
              }())),
              "LD%I0.1");
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].caption, "ExitWarning");
    // A cancelled quit must not stay pending, or a later command could carry on with it.
    EXPECT_EQ(session->pendingAction, 0);
}

}  // namespace
