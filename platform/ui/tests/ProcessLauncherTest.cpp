// Programs started from an argument vector, in a working folder, waited for or not.
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/ui/ProcessLauncher.h"
#include "tests/support/TempFolder.h"

using namespace ui;

namespace {

// The rows pass their last argument as the failure message through argv.back(), so a new row needs
// at least one argument.
TEST(ProcessLauncher, ExitCodesOfProgramsWaitedFor)
{
    struct Case {
        std::vector<std::string> argv;
        bool exited;
        int exitCode;
    } cases[] = {
        {{"/bin/true"}, true, 0},
        {{"false"}, true, 1},  // found along PATH
        {{"/bin/sh", "-c", "exit 7"}, true, 7},
        {{"/bin/sh", "-c", "kill -9 $$"}, false, -1},  // no exit code to read
    };
    for (const Case& c : cases) {
        const LaunchResult r = launchProgram(c.argv, "", true);
        EXPECT_TRUE(r.started) << c.argv.back();
        // Having started and having exited are separate results: the shell that sends signal 9 to
        // itself ($$ is its own process id) gives started true, exited false and exitCode -1.
        EXPECT_EQ(r.exited, c.exited) << c.argv.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.argv.back();
    }
}

TEST(ProcessLauncher, ArgumentsAreNeverAShellLine)
{
    mztest::TempFolder temp("launch");
    // One argument with blanks and a semicolon reaches the program as it is.
    const LaunchResult r =
        launchProgram({"/bin/sh", "-c", "printf '%s' \"$0\" > out", "a b; touch hacked"}, temp.dir.string(), true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    // The shell binds the argument after the -c script to $0, and printf '%s' adds no newline, so
    // the file must match the argument byte for byte.
    EXPECT_EQ(temp.stored("out"), "a b; touch hacked");
    // Had the argument been read as shell text, touch would have left this file in the working
    // folder.
    EXPECT_FALSE(std::filesystem::exists(temp.path("hacked")));

    // The whole string is taken as one program name, blank included, and no such file exists.
    const LaunchResult spaced = launchProgram({"/bin/true extra"}, "", true);
    EXPECT_FALSE(spaced.started) << "a command line is no program name";
    EXPECT_EQ(spaced.error, ENOENT);
}

TEST(ProcessLauncher, TheWorkingFolderAndRelativePaths)
{
    mztest::TempFolder temp("launch");
    // The script writes to a relative name, so "where" turns up in the temp folder only if the
    // program was started there, and exit code 3 shows that the script ran to its end.
    temp.store("tool.sh", "#!/bin/sh\npwd > where\nexit 3\n");
    ASSERT_EQ(::chmod(temp.path("tool.sh").c_str(), 0700), 0);
    // The test never changes its own folder, so "./tool.sh" can only be found relative to the
    // folder passed in.
    const LaunchResult r = launchProgram({"./tool.sh"}, temp.dir.string(), true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(temp.stored("where"), temp.dir.string() + "\n");

    // The EACCES row depends on the launch above, which created "where" without execute
    // permission. Run first, that row would name a missing file instead.
    struct Case {
        std::vector<std::string> argv;
        std::string folder;
        int error;
    } refused[] = {
        {{temp.path("missing")}, "", ENOENT},
        {{"./tool.sh"}, temp.path("nofolder"), ENOENT},
        {{temp.path("where")}, "", EACCES},  // not executable
        {{}, "", EINVAL},
        {{""}, "", EINVAL},
    };
    for (const Case& c : refused) {
        const LaunchResult f = launchProgram(c.argv, c.folder, true);
        EXPECT_FALSE(f.started);
        EXPECT_EQ(f.error, c.error) << (c.argv.empty() ? "none" : c.argv[0]);
        EXPECT_FALSE(f.exited);
    }
}

TEST(ProcessLauncher, NotWaitedForRunsOn)
{
    mztest::TempFolder temp("launch");
    const auto before = std::chrono::steady_clock::now();
    const LaunchResult r = launchProgram({"/bin/sh", "-c", "sleep 0.3; echo done > mark"}, temp.dir.string(), false);
    // The child sleeps 300 ms before it writes, so a launch that waited could not return within
    // 250 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.exited);
    // Polls every 10 ms for at most 300 rounds, about 3 s, and stops as soon as the mark has
    // content.
    for (int i = 0; i < 300 && temp.stored("mark").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(temp.stored("mark"), "done\n");
    EXPECT_FALSE(launchProgram({temp.path("missing")}, "", false).started) << "a failed start shows without a wait";
}

}  // namespace
