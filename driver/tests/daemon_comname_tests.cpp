// The real dfrrlkd finding its port through the COM name table, on a device folder of the
// test's own (MZ_DEV_ROOT): links and plain files where the machine's devices would be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/DfrrlkParameters.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPorts.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/DeviceClient.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimPeer.h"

// Checks how the daemon turns a PortName number into a device through the COM name table, and how
// dfrrlkctl reports the same choice. Machine gives a test its own daemon, registry and device
// folder; entries and parameters go into the registry first, then start() launches the daemon with
// that folder in its environment, and a DeviceClient attaches through the device socket. In the
// exchange test a simulated master on the other end of a pseudo-terminal answers. The status test
// starts no daemon and reads what the control command prints from the registry and folder alone.
extern char** environ;

namespace {

using namespace mztest;
namespace fs = std::filesystem;

// A variable of the environment the daemon inherits, put back when the test ends.
class ScopedEnv {
public:
    // Changes the environment of the whole test process, so the object must live until the child
    // that should inherit the value has been started.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied into a string before setenv, because the pointer getenv returns
        // may not survive a change of that variable.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was set but empty comes back as empty; one that was absent is removed
        // again. The optional keeps the two cases apart.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Held as a bare pointer, not copied: the name must outlive the object, as the string literals
    // passed in start() do.
    const char* name_;
    std::optional<std::string> old_;
};

// A daemon of its own, and beside it the folder that stands for the machine's /dev.
struct Machine {
    // root is built from daemon.folder(), which works because daemon is declared before root and
    // so is constructed first. Creating serial/by-id also creates the folder above it, so linkAt
    // and fileAt can write at once.
    Machine() : root(daemon.folder() + "/machine") { fs::create_directories(root + "/serial/by-id"); }

    std::string path(const std::string& name) const { return root + "/" + name; }
    // The target is not checked: a link may point at a pseudo-terminal outside the folder.
    void linkAt(const std::string& name, const std::string& target) const { fs::create_symlink(target, path(name)); }
    void fileAt(const std::string& name) const { std::ofstream(path(name)) << "not a port"; }

    // Entries written as a user would, before the daemon starts.
    void setEntries(const std::vector<std::pair<std::string, std::string>>& entries) const
    {
        // Opens the daemon's registry by its path, not through the MZ_REGISTRY variable, so the
        // test process needs no change to its own environment here.
        reg::Registry r(daemon.registryPath());
        reg::Key k;
        ASSERT_EQ(r.createKey(reg::HKEY_LOCAL_MACHINE, serial::kComTableKey, reg::KEY_ALL_ACCESS, k),
                  reg::ERROR_SUCCESS);
        for (const auto& [name, device] : entries) ASSERT_EQ(k.setString(name, device), 0);
    }
    std::vector<std::string> tableLines() const
    {
        // Opened anew at each call, so the lines show what the file holds now, including entries
        // the daemon has written.
        reg::Registry r(daemon.registryPath());
        std::vector<std::string> out;
        for (const serial::ComEntry& e : serial::readComTable(r)) out.push_back(e.name + "=" + e.device);
        return out;
    }

    // Starts the daemon with this folder as its /dev, tracing (the open failures are traces).
    bool start()
    {
        // Both variables are in force just while daemon.start() runs and are put back on return.
        // The test process itself therefore does not keep this device root.
        ScopedEnv devRoot("MZ_DEV_ROOT", root);
        ScopedEnv trace("DFRRLK_TRACE", "1");
        std::string why;
        const bool ok = daemon.start(&why);
        EXPECT_TRUE(ok) << why;
        return ok;
    }

    // dfrrlkctl status on this registry and device folder: its exit code and what it printed.
    std::pair<int, std::string> status() const
    {
        // Inherited values of the two variables are left out before new ones are added. With two
        // entries of one name, a lookup that stops at the first would find the inherited one.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DFRRLK_DIR=", 11) && std::strncmp(*e, "MZ_REGISTRY=", 12)) env.push_back(*e);
        env.push_back("DFRRLK_DIR=" + daemon.folder() + "/dev");
        env.push_back("MZ_REGISTRY=" + daemon.registryPath());
        // envp points into the strings of env, so env must not grow or change once this loop has
        // run. It is all built before the fork, which leaves the child little to do before execve.
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = std::string(MZ_BIN_DIR) + "/dfrrlkctl";
        int out[2];
        if (pipe(out) != 0) return {-1, "no pipe"};
        pid_t p = fork();
        if (p == 0) {
            // The child's standard output becomes the pipe; both original descriptors are then
            // closed, so that the program's exit ends the stream.
            dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("status"), nullptr};
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        ::close(out[1]);
        std::string text;
        char buf[512];
        // Reads until end of file, which comes once no write end is left open; that is why the
        // parent closed its own first. Reading before waitpid matters too: a child whose output
        // overfills the pipe would block and never exit.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
        ::close(out[0]);
        int st = 0;
        waitpid(p, &st, 0);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, text};
    }

    // Must stay declared before root, whose initialiser asks it for its folder.
    DaemonRunner daemon;
    std::string root;
};

std::optional<Bytes> echoFromStation5(uint8_t, const Bytes& d)
{
    // The answer is this fixed six-byte head followed by the request from its seventh byte on. A
    // request shorter than six bytes would put the start of the copied range past its end.
    Bytes reply = {0x20, 0x00, 0x05, 0x00, 0x00, 0x00};
    reply.insert(reply.end(), d.begin() + 6, d.end());
    return reply;
}

TEST(DaemonComName, OneExchangeThroughThePortTheTableNames)
{
    enum class Setup { FilledByTheDaemon, GivenByTheUser, PortDeviceOverTheTable };
    struct Case {
        Setup setup;
        uint32_t portName;
        const char* why;
    };
    // PortName counts from 0 while the names count from 1, so the hand-written COM3 goes with
    // PortName 2 and COM1 with 0.
    const Case cases[] = {
        {Setup::FilledByTheDaemon, 0, "a USB cable's link gets COM1 at start"},
        {Setup::GivenByTheUser, 2, "COM3 written by hand"},
        {Setup::PortDeviceOverTheTable, 0, "PortDevice wins over COM1 on a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PtyPair pty;
        Machine m;
        const std::string cable = "serial/by-id/usb-Maker_Cable_X1-if00-port0";
        switch (c.setup) {
        case Setup::FilledByTheDaemon: m.linkAt(cable, pty.slavePath()); break;
        case Setup::GivenByTheUser: m.setEntries({{"COM3", pty.slavePath()}}); break;
        case Setup::PortDeviceOverTheTable:
            // COM1 leads to a plain file here, so the exchange can succeed only if PortDevice is
            // used in its place.
            m.fileAt("ttyUSB0");
            m.setEntries({{"COM1", m.path("ttyUSB0")}});
            m.daemon.setString("PortDevice", pty.slavePath());
            break;
        }
        m.daemon.setDword("PortName", c.portName);
        m.daemon.setDword("AutoSpeed", 0);
        m.daemon.setDword("MaxTimeout", 1000);

        SimLinkMaster plc({1});
        plc.setResponder(echoFromStation5);
        PtyPeerRunner runner(pty, plc);
        // The peer is already answering when the daemon starts, so the link finds a partner from
        // its first poll.
        runner.start();
        // start() has already recorded the failure, so the remaining setups still get their turn.
        if (!m.start()) continue;
        DeviceClient client;
        std::string why;
        ASSERT_TRUE(client.connect(m.daemon.devicePath(), &why)) << why;
        // -1 asks for any socket; 101 is the first one handed out on a fresh daemon.
        EXPECT_EQ(client.attach(-1), 101) << m.daemon.log();
        auto r =
            client.call(DeviceClient::kSendRcv, makeBlock(101, clientRequest(5, {0x36, 0x10, 0x01}), 512, 5000), 5000);
        ASSERT_TRUE(r);
        EXPECT_EQ(BlockView::status(r->block), 0) << "error " << BlockView::error(r->block);
        // Frames seen by the simulated master show that the exchange went through the
        // pseudo-terminal.
        EXPECT_FALSE(plc.frames().empty());
        client.close();
        m.daemon.stop();
        runner.stop();
        if (c.setup == Setup::FilledByTheDaemon) {
            // The entry holds the path of the by-id link and not the pseudo-terminal it points at.
            EXPECT_EQ(m.tableLines(), std::vector<std::string>{"COM1=" + m.path(cable)});
        }
    }
}

TEST(DaemonComName, AnEntryOnAPlainFileOrOnNothingFailsTheAttachNamingPortAndPath)
{
    Machine m;
    m.fileAt("ttyUSB0");
    // ttyUSB0 exists as a plain file and ttyUSB7 is never created, which gives the two different
    // reasons expected below.
    m.setEntries({{"COM1", m.path("ttyUSB0")}, {"COM2", m.path("ttyUSB7")}});
    struct Case {
        uint32_t portName;
        std::string name, device, reason;
    };
    const Case cases[] = {
        {0, "COM1", m.path("ttyUSB0"), "not a terminal"},
        {1, "COM2", m.path("ttyUSB7"), "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.daemon.setDword("PortName", c.portName);
        if (!m.start()) continue;
        DeviceClient client;
        std::string why;
        ASSERT_TRUE(client.connect(m.daemon.devicePath(), &why)) << why;
        // The daemon starts and accepts the client despite the bad entry; the failure comes out at
        // the attach.
        EXPECT_EQ(client.attach(-1), -5);
        client.close();
        m.daemon.stop();
        const std::string log = m.daemon.log();
        // For the first case the line must hold "OpenSerial COM1", then the full path of ttyUSB0
        // in brackets, then "failed".
        EXPECT_NE(log.find("OpenSerial " + c.name + " (" + c.device + ") failed"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
    EXPECT_EQ(m.tableLines(), (std::vector<std::string>{"COM1=" + m.path("ttyUSB0"), "COM2=" + m.path("ttyUSB7")}))
        << "the daemon changed no entry";
}

TEST(DaemonComName, StatusShowsTheTableAndThePortTheDriverUses)
{
    Machine m;
    // Nothing has been written yet, so status has no registry to read and says so, with exit code
    // 3.
    auto [rc, text] = m.status();
    EXPECT_EQ(rc, 3);
    EXPECT_NE(text.find("no registry yet"), std::string::npos) << text;

    PtyPair pty;
    const std::string cable = m.path("serial/by-id/usb-Cable");
    m.linkAt("serial/by-id/usb-Cable", pty.slavePath());
    m.setEntries({{"COM1", cable}, {"COM2", m.path("ttyUSB4")}});
    reg::Registry r(m.daemon.registryPath());
    reg::Key table, params;
    ASSERT_EQ(r.openKey(reg::HKEY_LOCAL_MACHINE, serial::kComTableKey, reg::KEY_ALL_ACCESS, table), reg::ERROR_SUCCESS);
    // A number where a path belongs: the table lists COM3 as "(no path)", and PortName 2 falls
    // back to the default device.
    table.setDword("COM3", 3);
    ASSERT_EQ(r.createKey(reg::HKEY_LOCAL_MACHINE, dfrrlk::parametersKeyPath(dfrrlk::kDriverRegistryPath),
                          reg::KEY_ALL_ACCESS, params),
              reg::ERROR_SUCCESS);
    struct Case {
        std::optional<uint32_t> portName;
        std::string portDevice, port;
    };
    // The default for PortName n is /dev/ttySn: 2 gives ttyS2 and 4 gives ttyS4, whether the entry
    // is unusable or absent. The first case has no PortName value at all and is reported as 0.
    const Case cases[] = {
        {std::nullopt, "", "port: COM1 (PortName 0) = " + cable + " (COM names)"},
        {1, "", "port: COM2 (PortName 1) = " + m.path("ttyUSB4") + " (COM names)"},
        {2, "", "port: COM3 (PortName 2) = /dev/ttyS2 (no such COM name: the default)"},
        {4, "", "port: COM5 (PortName 4) = /dev/ttyS4 (no such COM name: the default)"},
        {0, "/dev/pts/77", "port: COM1 (PortName 0) = /dev/pts/77 (PortDevice)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        // The value is deleted, not set to 0, because the case is about a missing value.
        if (c.portName) params.setDword("PortName", *c.portName);
        else params.deleteValue("PortName");
        params.setString("PortDevice", c.portDevice);
        std::tie(rc, text) = m.status();
        // No daemon runs in this test, so the code stays 3 although the table and the port are
        // printed in full.
        EXPECT_EQ(rc, 3) << "stopped";
        EXPECT_NE(text.find("  COM1   " + cable + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  COM2   " + m.path("ttyUSB4") + " (absent)\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  COM3    (no path)\n"), std::string::npos) << text;
        // The newline is part of the search, so a line with anything after the expected text does
        // not match.
        EXPECT_NE(text.find(c.port + "\n"), std::string::npos) << text;
    }
}

}  // namespace
