// The driver tools on a fresh machine: after the setup's registration step alone (mzregsvr on
// the package's three servers, an empty registry file before it), lynkset3 and vyremgr start
// as programs; a tool that cannot start says why in a message box.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drvmanager/launcher/ControlPanelHost.h"
#include "platform/registry/Registry.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "stationcfg/StationListWindow.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

const std::string kLib = std::string(MZ_BUILD_DIR) + "/lib/";
const std::string kBin = std::string(MZ_BIN_DIR) + "/";

// A fresh user: an empty registry file and folders of its own; the variables are this
// process's and its children's while the object lives.
struct FreshUser {
    FreshUser()
    {
        ::mkdir(folder.path("run").c_str(), 0700);
        ::mkdir(folder.path("config").c_str(), 0700);
        ::setenv("MZ_REGISTRY", registry().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder.path("run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder.path("config").c_str(), 1);
        ::setenv("DFRRLK_DIR", folder.path("run").c_str(), 1);  // no daemon there
        ::setenv("LANG", "C", 1);
        reg::Registry empty(registry());
    }
    ~FreshUser()
    {
        for (const char* v : {"MZ_REGISTRY", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "DFRRLK_DIR"}) ::unsetenv(v);
    }
    std::string registry() const { return folder.path("registry.db"); }

    mztest::TempFolder folder{"fresh-setup"};
};

// Starts a program; its standard error goes to errors when given.
pid_t start(const std::vector<std::string>& args, const std::string& errors = std::string())
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool running(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Whether the process has loaded a library of that name.
bool hasLoaded(pid_t pid, const std::string& library)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("/" + library) != std::string::npos;
}

bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

void end(pid_t pid)
{
    ::kill(pid, SIGTERM);
    exitCodeOf(pid);
}

TEST(FreshSetup, TheToolsStartAfterTheRegistrationAlone)
{
    FreshUser user;
    const pid_t reg =
        start({kBin + "mzregsvr", kLib + "libhalvorin.so", kLib + "libvyremgr.so", kLib + "libferrolk.so"});
    ASSERT_GT(reg, 0);
    ASSERT_EQ(exitCodeOf(reg), 0);

    // The station list opens: the parameters server was created (its module is loaded) and the
    // list beside the registry file was made, which happens only after that.
    const pid_t lynkset = start({kBin + "lynkset3", "1"});
    ASSERT_GT(lynkset, 0);
    const std::string stations = user.folder.path("stations.db");
    EXPECT_TRUE(waitFor([&] { return hasLoaded(lynkset, "libhalvorin.so") && std::filesystem::exists(stations); }));
    EXPECT_TRUE(running(lynkset)) << "its window stays open";
    end(lynkset);

    // The driver manager's frame opens with the protocol driver's page, whose plug-in module the
    // manager created from its registration.
    const pid_t manager = start({kBin + "vyremgr"});
    ASSERT_GT(manager, 0);
    EXPECT_TRUE(waitFor([&] { return hasLoaded(manager, "libferrolk.so"); }));
    EXPECT_TRUE(running(manager)) << "its frame stays open";
    end(manager);
}

TEST(FreshSetup, TheRegistrationSaysWhichModuleOrFileFailed)
{
    FreshUser user;
    const std::string errors = user.folder.path("errors.txt");
    struct Case {
        const char* what;
        std::string registry;  // MZ_REGISTRY
        std::vector<std::string> modules;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"a registry file that cannot be opened",
         user.folder.path("missing/registry.db"),
         {kLib + "libhalvorin.so"},
         {"missing/registry.db", "cannot be opened"}},
        {"a module that is not there",
         user.registry(),
         {kLib + "libhalvorin.so", kLib + "libnosuchmodule.so"},
         {"libnosuchmodule.so", "no such module"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("MZ_REGISTRY", c.registry.c_str(), 1);
        std::vector<std::string> args = {kBin + "mzregsvr"};
        args.insert(args.end(), c.modules.begin(), c.modules.end());
        const pid_t reg = start(args, errors);
        ASSERT_GT(reg, 0);
        EXPECT_EQ(exitCodeOf(reg), 1);
        std::ifstream in(errors);
        const std::string said((std::istreambuf_iterator<char>(in)), {});
        for (const std::string& t : c.told) EXPECT_NE(said.find(t), std::string::npos) << said;
    }
    EXPECT_FALSE(std::filesystem::exists(user.folder.path("missing"))) << "no folder made for a named file";
}

TEST(FreshSetup, AToolThatCannotStartSaysWhy)
{
    FreshUser user;  // nothing registered
    ui::test::MessageBoxHook boxes;
    struct Case {
        const char* what;
        std::function<int()> run;
        int status;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"the driver manager, its server not registered",
         [] { return vyre::launch(kLib + "libvyremgr.so"); },
         1,
         {"VYREDriverManager", "not registered", "mzregsvr"}},
        {"the driver manager, its module missing",
         [] { return vyre::launch(kLib + "libnosuchmodule.so"); },
         2,
         {"cannot be loaded", "libnosuchmodule.so"}},
        {"the station list, its parameters server not registered",
         [&] {
             station::StationListWindow w(nullptr, user.folder.path("stations.db"), true);
             w.DoModal();
             return w.loadFailure().empty() ? 0 : 1;
         },
         1,
         {"Drvregparam", "not registered", "mzregsvr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        EXPECT_EQ(c.run(), c.status);
        ASSERT_EQ(boxes.asked().size(), 1u);
        for (const std::string& t : c.told) EXPECT_NE(boxes.asked()[0].text.find(t), std::string::npos) << t;
    }
    EXPECT_FALSE(std::filesystem::exists(user.folder.path("stations.db")));
}

}  // namespace
