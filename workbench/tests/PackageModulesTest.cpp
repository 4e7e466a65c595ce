// The package as it starts: every module registered, its commands available with an
// application open, each editor window opened, and the package ended with them still open.
#include "workbench/shell/tests/PackageFixture.h"

#include <vector>

#include "common/vqUserProfile.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/Modules.h"
#include "workbench/shell/ShellIds.h"

namespace {

struct PackageModules : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        workbench::registerModules();
        ASSERT_TRUE(start("modules_"));
        session->profile().setInteger("AutoOpenEditor", 0);
    }
    void TearDown() override { stop(); }
    ui::test::MessageBoxHook boxes;
};

TEST_F(PackageModules, EveryEditorOpensFromItsCommandAndTheEndClosesThemAll)
{
    const std::vector<UINT> editors = {ID_LIST_EDITOR,   ID_CONFIG_EDITOR,    ID_DATA_EDITOR,
                                       ID_SYMBOL_EDITOR, ID_CROSS_REFERENCES, ID_ERROR_LIST};
    for (UINT id : editors) EXPECT_FALSE(frame->commandState(id).enabled) << id << " without an application";
    ASSERT_TRUE(session->newApplication());
    for (UINT id : {UINT(ID_FILE_PRINT_SETUP), UINT(ID_CONFIG_TIMERS)})
        EXPECT_TRUE(frame->commandState(id).enabled) << id;
    ui::test::ModalDialogHook dialogs;
    // The cross references ask for their options first.
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    for (UINT id : editors) {
        EXPECT_TRUE(frame->commandState(id).enabled) << id;
        frame->runCommand(id);
        ui::test::processEvents();
    }
    EXPECT_TRUE(frame->listEditorOpen);
    EXPECT_TRUE(frame->configEditorOpen);
    EXPECT_TRUE(frame->dataEditorOpen);
    EXPECT_TRUE(frame->symbolEditorOpen);
    EXPECT_TRUE(frame->crossRefOpen);
    EXPECT_TRUE(frame->errorsOpen);
    // The package ends with every window open: nothing is used after the session is gone.
}

}  // namespace
