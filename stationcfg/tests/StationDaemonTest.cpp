// The station program with the real daemon on a pty and the driver parameters server loaded
// through the class registry: a station added and applied becomes the driver's parameters, and
// the daemon runs again with them.
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/Server.h"
#include "platform/datagram/CDtgrVyre.h"
#include "platform/registry/Registry.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "stationcfg/StationDialog.h"
#include "stationcfg/StationIds.h"
#include "stationcfg/StationListWindow.h"
#include "tests/support/SlaveRoad.h"
#include "tests/support/TempFolder.h"

using namespace station;
namespace id = station::ids;

namespace {

// Each test gets its own daemon, registry file and message box record. The tests drive the real
// windows through queued bodies, then look at the registry and the pty to see what reached the
// driver.
class StationOnTheDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(road_.startDaemon(&why)) << why;
        ::setenv("MZ_REGISTRY", road_.daemon().registryPath().c_str(), 1);
        const std::string library = std::string(MZ_BUILD_DIR) + "/lib/libhalvorin.so";
        // RTLD_NOW makes a missing symbol fail here, with dlerror telling which, and not later in
        // the middle of a test.
        module_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << ::dlerror();
        auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module_, "DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        // MZ_REGISTRY must already point at the daemon's registry file, so that the class is
        // registered where the program will look it up.
        ASSERT_EQ(registerServer(), com::S_OK);
        // LC_ALL and LC_MESSAGES take precedence over LANG. With them gone LANG alone decides the
        // language, and the French test needs to change only that.
        for (const char* v : {"LC_ALL", "LC_MESSAGES"}) ::unsetenv(v);
        ::setenv("LANG", "C", 1);
    }
    // Google Test calls this even when an assertion in SetUp failed, so nothing here may count on
    // module_ being loaded.
    void TearDown() override
    {
        road_.stop();
        ::unsetenv("MZ_REGISTRY");
        ::unsetenv("LANG");
    }
    // Runs the program's window as its user would, with the default station file.
    void run(const std::function<void(StationListWindow&)>& body)
    {
        StationListWindow w(nullptr, std::string(), false);
        modal_.queue([&](CDialog& d) {
            body(static_cast<StationListWindow&>(d));
            // A body that leaves the window open would keep DoModal from returning.
            if (!d.isEnded()) d.EndDialog(IDCANCEL);
        });
        w.DoModal();
        EXPECT_TRUE(w.loadFailure().empty()) << w.loadFailure();
    }
    // Adds station ST1 and applies it. Each dialog's body is queued before the click that opens
    // the dialog, because the click does not come back until that dialog has ended.
    void addAndApply(StationListWindow& w)
    {
        modal_.queue([](CDialog& dlg) {
            auto& d = static_cast<StationDialog&>(dlg);
            d.edit(id::txtStation)->userType("ST1");
            d.combo(id::List3)->userSelect(4);  // 5 slave addresses
            d.tabs()->userSelect(1);
            d.combo(id::Speed)->userSelect(6);  // 19200
            d.button(id::Pair)->click();
            d.button(id::stop2b)->click();
            d.button(id::Automode)->click();  // no self-adaptation
            d.button(IDOK)->click();
        });
        w.button(id::DataEntry)->click();
        // Plays the restart window's timer by hand, so the test does not wait for real time. The
        // limit of 30 ticks ends the loop if the window never closes.
        modal_.queue([this](CDialog& d) {
            while (!d.isEnded() && ticks_ < 30 && ui::test::fireTimer(&d, id::Timer1)) ++ticks_;
        });
        w.button(id::ApplyCmd)->click();
    }
    // Answers 0 when the driver cannot be opened or attached to, which no expected speed equals.
    // The speed is read while the client is attached, before CloseDriver.
    uint32_t lineSpeedAtAttach()
    {
        CDtgrVyre client(nullptr);
        if (client.OpenDriver("FRRLK01") == -1 || client.AttachSocket(-1, 0) <= 0) return 0;
        const uint32_t baud = road_.pty().slaveBaud();
        client.CloseDriver();
        return baud;
    }
    std::vector<std::string> asked() const
    {
        std::vector<std::string> out;
        for (const auto& r : boxes_.asked()) out.push_back(r.text);
        return out;
    }

    mztest::SimLinkMaster plc_{{1, 2, 3}};
    // Built from plc_, so it has to be declared after it.
    mztest::SlaveRoad road_{plc_};
    void* module_ = nullptr;
    ui::test::MessageBoxHook boxes_;
    ui::test::ModalDialogHook modal_;
    int ticks_ = 0;
};

TEST_F(StationOnTheDaemon, AStationAppliedIsWhatTheRestartedDriverUses)
{
    // Pins the speed before the change, so that 19200 at the end can only come from the applied
    // station.
    ASSERT_EQ(lineSpeedAtAttach(), 9600u);
    run([&](StationListWindow& w) {
        addAndApply(w);
        EXPECT_FALSE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled());
    });
    EXPECT_EQ(asked(), std::vector<std::string>{"Reset Driver is OK"});
    // Three ticks match the restart logic for a driver that runs at its first probe: success comes
    // two ticks after the number of that probe.
    EXPECT_EQ(ticks_, 3) << "the daemon runs again at the first probe";

    reg::Key key;
    ASSERT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE,
                           "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters", reg::KEY_READ, key),
              reg::ERROR_SUCCESS);
    std::string stationId;
    ASSERT_EQ(key.queryString("StationID", stationId), reg::ERROR_SUCCESS);
    EXPECT_EQ(stationId, "ST1       ");
    // The choices in the dialog show up here as numbers: the fifth entry of the address list gives
    // AdrNb 5, and even parity, 8 data bits and 2 stop bits give ComConf 16 + 3 + 4 = 23. The port
    // was not touched and PortName 0 stands for COM1. The entries with ~0u are -1 stored as an
    // unsigned word.
    struct Word {
        const char* name;
        uint32_t value;
    } words[] = {
        {"PortName", 0},      {"Speed", 19200},   {"AdrBase", 1}, {"AdrNb", 5},    {"AutoSpeed", 0}, {"LinkType", 0},
        {"LinkTimeOut", ~0u}, {"RxTxTempo", ~0u}, {"NumPlc", 0},  {"ComConf", 23}, {"ConnMode", 0},  {"RtsCtsTempo", 0},
    };
    for (const Word& w : words) {
        // A start value that is not in the table, so a query that reports success without filling
        // v is noticed.
        uint32_t v = 12345;
        ASSERT_EQ(key.queryDword(w.name, v), reg::ERROR_SUCCESS) << w.name;
        EXPECT_EQ(v, w.value) << w.name;
    }
    std::string none;
    EXPECT_NE(key.queryString("ModemPass", none), reg::ERROR_SUCCESS) << "no modem strings without a modem";

    EXPECT_EQ(lineSpeedAtAttach(), 19200u) << "the daemon runs with the applied speed";

    // The station file lies beside the registry file, the user's own.
    const std::string store = (std::filesystem::path(road_.daemon().registryPath()).parent_path() / "stations.db");
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StationOnTheDaemon, FrenchTextsAndAResetRefusedWhileAClientIsAttached)
{
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    // This client stays attached during the whole run, which is what makes the daemon refuse the
    // reset.
    CDtgrVyre client(nullptr);
    ASSERT_NE(client.OpenDriver("FRRLK01"), -1);
    ASSERT_GT(client.AttachSocket(-1, 0), 0);
    run([&](StationListWindow& w) {
        EXPECT_EQ(w.GetDlgItemText(id::CancelCmd), "Annuler");
        addAndApply(w);
        EXPECT_TRUE(w.GetDlgItem(id::ApplyCmd)->IsWindowEnabled()) << "the user can apply again";
    });
    client.CloseDriver();
    // A refusal ends the restart on its first tick, with no probe of the running driver.
    EXPECT_EQ(ticks_, 1);
    // The recorded text is in code page 936, so the UTF-8 literal is converted before the
    // comparison.
    EXPECT_EQ(asked(),
              std::vector<std::string>{ui::toCp936(ui::fromUtf8("Erreur: impossible de redémarrer le driver !!!"))});
}

// The program itself: a second start raises the first one's window and ends.
pid_t startProgram(const std::vector<std::string>& args)
{
    // The pointers lead into the strings of args, which must therefore outlive the spawn. The list
    // has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Passing environ hands down the variables the test has set, among them MZ_REGISTRY and
    // XDG_RUNTIME_DIR. Unlike fork, posix_spawn returns an error number, turned into -1 here.
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Blocks until the process ends. An end by signal is told as 128 plus its number, as shells do:
// SIGTERM, 15, gives 143.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StationOnTheDaemon, ASecondStartRaisesTheFirstAndEnds)
{
    mztest::TempFolder runtime("lynkset3");
    ::setenv("XDG_RUNTIME_DIR", runtime.dir.c_str(), 1);
    const std::string program = std::string(MZ_BIN_DIR) + "/lynkset3";
    const pid_t first = startProgram({program});
    ASSERT_GT(first, 0);
    // The first instance holds its lock once it is up; a second start only then, so that it
    // can never be the first itself.
    const std::string lock = runtime.path("mz462/lynkset3.lock");
    bool held = false;
    for (int i = 0; i < 200 && !held; ++i) {
        // Opened without O_CREAT, so the test does not make the file itself before the program
        // does.
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            // A lock that cannot be had means the first instance holds it. If the test gets it,
            // the close that follows gives it up again.
            held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
        }
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held) << "the first instance did not start";
    int second = -1;
    // The lock may be held before the window can answer, and a start in that gap ends with 2. It
    // is therefore repeated up to 20 times.
    for (int i = 0; i < 20 && second != 0; ++i) {
        const pid_t p = startProgram({program, "1"});
        ASSERT_GT(p, 0);
        second = exitCodeOf(p);
        if (second != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(second, 0) << "the first instance answered";
    int status = 0;
    // With WNOHANG, 0 means that the child exists and has not ended.
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first instance runs on";
    ::kill(first, SIGTERM);
    // Waits for the end, so that no zombie is left and the program is gone before its runtime
    // folder is removed.
    exitCodeOf(first);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
