// The whole package as the program starts it: another module's registration of the same
// commands does not leave the print and source-export commands unavailable.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include "platform/ui/tests/QtApp.h"
#include "workbench/Modules.h"
#include "workbench/shell/ShellIds.h"

namespace {

TEST(PrintingInThePackage, PrintAndSourceExportFollowTheOfflineRule)
{
    workbench::registerModules();
    PackageUnderTest package;
    ASSERT_TRUE(package.start("printing_package_"));
    const UINT ids[] = {ID_FILE_PRINT, ID_FILE_PRINT_SETUP, ID_EXPORT_SOURCE};
    for (UINT id : ids) EXPECT_FALSE(package.frame->commandState(id).enabled) << id << " with no application";
    ASSERT_TRUE(package.session->newApplication());
    for (UINT id : ids) EXPECT_TRUE(package.frame->commandState(id).enabled) << id;
    package.session->monitoring = 1;
    for (UINT id : ids) EXPECT_FALSE(package.frame->commandState(id).enabled) << id << " while monitoring";
    package.session->monitoring = 0;
    package.stop();
}

}  // namespace
