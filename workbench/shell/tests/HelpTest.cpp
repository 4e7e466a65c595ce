// The help file opened with the desktop's viewer, or the user told why not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/TempFolder.h"
#include "workbench/shell/CHelp.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"

namespace {

// Joins the package fixture to gtest's own. The viewer variable belongs to the process, not to the
// test, so TearDown removes it before the package is stopped.
struct HelpTest : ::testing::Test, PackageUnderTest {
    void SetUp() override { ASSERT_TRUE(start("help_")); }
    void TearDown() override
    {
        ::unsetenv("MZ_HELP_VIEWER");
        stop();
    }
    // Joins the ids of the recorded boxes in the order asked, so that one expected vector checks
    // the number of boxes as well as their ids.
    std::vector<long> shown() const
    {
        std::vector<long> ids;
        for (const auto& r : boxes.asked())
            for (long id : r.ids) ids.push_back(id);
        return ids;
    }
    ui::test::MessageBoxHook boxes;
    mztest::TempFolder scratch;
};

TEST_F(HelpTest, TheViewerGetsTheHelpFileAndAMissingOneIsSaid)
{
    // No help file in the installation folder.
    EXPECT_TRUE(frame->commandState(ID_HELP_INDEX_CMD).enabled);
    frame->runCommand(ID_HELP_INDEX_CMD);
    EXPECT_EQ(shown(), std::vector<long>{7031});

    // A viewer that writes down what it was given.
    std::ofstream(folder / "Mz462Win.hlp") << "help";
    const std::string out = scratch.path("args.txt");
    const std::string viewer = scratch.path("viewer.sh");
    // Each argument goes on a line of its own, so the first line read back is the whole first
    // argument, even for a path with blanks.
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << out << "\n";
    // A file just written has no execute permission, and without it the script could not be
    // started.
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    ::setenv("MZ_HELP_VIEWER", viewer.c_str(), 1);
    // Drops the 7031 of the first command, which would otherwise still be in both later checks.
    boxes.clear();
    frame->runCommand(ID_HELP_LIST);
    EXPECT_TRUE(boxes.asked().empty());
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string arg;
    std::getline(in, arg);
    EXPECT_EQ(arg, (folder / "Mz462Win.hlp").string());

    // A viewer that is not there.
    ::setenv("MZ_HELP_VIEWER", scratch.path("no-such-viewer").c_str(), 1);
    frame->runCommand(ID_HELP_FINDER);
    EXPECT_EQ(shown(), std::vector<long>{7032});
}

}  // namespace
