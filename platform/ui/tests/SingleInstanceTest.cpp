// One instance per user: a later process raises the first one's window.
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/ui/CWnd.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/TempFolder.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the probe the
// changed XDG_RUNTIME_DIR.
extern char** environ;

namespace {

class SingleInstanceGuard : public ::testing::Test {
protected:
    // Each test gets an empty runtime folder of its own, so locks and sockets from other tests or
    // running programs cannot interfere. The old value is copied because setenv may invalidate the
    // pointer from getenv, and hadOld_ keeps an unset variable apart from an empty one.
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old;
        hadOld_ = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", temp_.dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Runs the probe as a later instance while this process serves its requests.
    static int laterInstance(const std::string& name)
    {
        const std::string probe = std::string(MZ_BIN_DIR) + "/single_instance_probe";
        char* args[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(name.c_str()), nullptr};
        pid_t pid;
        // Results of 0 and above are the probe's exit code; -1 means it was not spawned, -2 that
        // it took over 10 seconds and was killed, -3 that a signal ended it.
        if (::posix_spawn(&pid, probe.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // WNOHANG gives 0 while the probe runs, leaving time to process events between checks. A
        // blocking wait would stall both sides, since the probe's request is served by this
        // process's own event loop.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -2;
            }
            ui::test::processEvents();
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }

    mztest::TempFolder temp_{"single"};
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(SingleInstanceGuard, ALaterInstanceRaisesTheFirstsWindow)
{
    ui::SingleInstance first("lynkset3");
    ASSERT_TRUE(first.isFirst()) << first.failure();
    CWnd window;
    ASSERT_TRUE(window.Create(nullptr, "Station list", 0, CRect(0, 0, 200, 100), nullptr, 0));
    first.setWindow(&window);
    EXPECT_FALSE(window.IsWindowVisible());

    // The probe exits with 0 when it reached a first instance, and with 1 for the name nobody
    // holds further down.
    EXPECT_EQ(laterInstance("lynkset3"), 0);
    EXPECT_EQ(first.raised(), 1);
    EXPECT_TRUE(window.IsWindowVisible());

    {
        ui::SingleInstance second("lynkset3");
        EXPECT_FALSE(second.isFirst()) << "the lock is held, within one process too";
    }
    EXPECT_EQ(laterInstance("other"), 1) << "another program's name is another lock";
    window.DestroyWindow();
}

TEST_F(SingleInstanceGuard, TheNextFirstInstanceAfterTheFirstEnds)
{
    {
        ui::SingleInstance first("lynkset3");
        ASSERT_TRUE(first.isFirst());
    }
    ui::SingleInstance again("lynkset3");
    EXPECT_TRUE(again.isFirst()) << "the lock went with the first";
    EXPECT_EQ(laterInstance("lynkset3"), 0) << "and the socket is the new one's";
    // The count belongs to the new object, so 1 shows that the request reached it.
    EXPECT_EQ(again.raised(), 1);
}

TEST_F(SingleInstanceGuard, NamesThatAreNoPlainFileNames)
{
    // An empty name, a path that climbs out, a slash and a leading dot are all refused. The object
    // can still be used afterwards: it gives a reason, and activateFirst returns false.
    for (const char* bad : {"", "../x", "a/b", ".hidden"}) {
        ui::SingleInstance s(bad);
        EXPECT_FALSE(s.isFirst()) << bad;
        EXPECT_FALSE(s.failure().empty()) << bad;
        EXPECT_FALSE(s.activateFirst(10));
    }
}

}  // namespace
