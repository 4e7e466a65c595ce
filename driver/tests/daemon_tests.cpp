// The real dfrrlkd, driven through its device sockets by plain clients speaking the wire form;
// its port is one end of a pseudo-terminal nobody talks on (the link is not exercised here).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "driver/IoctlBlock.h"
#include "platform/kernel/DeviceProtocol.h"
#include "platform/registry/Registry.h"
#include "driver/DfrrlkParameters.h"

namespace dfrrlk::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One connection to a device, as the network library would hold it.
class WireClient {
public:
    // A connection that fails leaves fd_ at -1, which ok() reports. The address is zeroed and at
    // most one byte less than its size is copied, so the path keeps its terminator.
    explicit WireClient(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~WireClient() { close(); }
    bool ok() const { return fd_ >= 0; }
    // May be called more than once: fd_ goes to -1, so the destructor does not close a descriptor
    // number that has since been given to something else.
    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // result is the driver's status for the call, while the block carries its own status and
    // error. The two can differ, so tests check them separately.
    struct Reply {
        uint32_t result = 0;
        uint32_t bytes = 0;
        IoctlBlock block;
    };

    // Sends header and block as one frame and does not wait for a reply, so several requests can
    // be outstanding. MSG_NOSIGNAL turns a connection closed by the daemon into a false return
    // instead of a SIGPIPE that would end the test process.
    bool send(uint32_t code, uint32_t id, const IoctlBlock& b)
    {
        uint8_t f[devproto::kHeaderSize + devproto::kBlockSize];
        devproto::encodeHeader({devproto::kRequestMagic, code, id, uint32_t(devproto::kBlockSize)}, f);
        std::memcpy(f + devproto::kHeaderSize, b.bytes(), devproto::kBlockSize);
        return ::send(fd_, f, sizeof f, MSG_NOSIGNAL) == ssize_t(sizeof f);
    }
    // The next reply frame in arrival order, within the time.
    std::optional<std::pair<uint32_t, Reply>> next(std::chrono::milliseconds within = 3000ms)
    {
        uint8_t f[devproto::kHeaderSize + devproto::kBlockSize];
        std::size_t got = 0;
        // The time is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. The
        // limit applies to each recv, not to the frame as a whole.
        timeval tv{long(within.count() / 1000), long((within.count() % 1000) * 1000)};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        while (got < sizeof f) {
            ssize_t n = ::recv(fd_, f + got, sizeof f - got, 0);
            // A timeout, a closed connection and an error all end in nullopt; the caller cannot
            // tell them apart.
            if (n <= 0) return std::nullopt;
            got += std::size_t(n);
        }
        devproto::Header h = devproto::decodeHeader(f);
        if (h.magic != devproto::kReplyMagic) return std::nullopt;
        Reply r;
        // In a reply the header's fields are the request id, the result and the byte count; the id
        // goes back to the caller as the first of the pair.
        r.result = h.b;
        r.bytes = h.c;
        std::memcpy(r.block.bytes(), f + devproto::kHeaderSize, devproto::kBlockSize);
        return std::make_pair(h.a, r);
    }
    // Waits for the reply that carries its own id and discards others that arrive before it. A
    // test that wants the answer of an earlier send() must therefore not use call() in between on
    // the same client.
    std::optional<Reply> call(uint32_t code, const IoctlBlock& b)
    {
        const uint32_t id = ++lastId_;
        if (!send(code, id, b)) return std::nullopt;
        for (;;) {
            auto r = next();
            if (!r) return std::nullopt;
            if (r->first == id) return r->second;
        }
    }
    // Returns the socket given, -1 when the driver refuses and -2 when no answer came. error is
    // written only if an answer came, so callers set it to 0 first.
    int attach(int16_t socket, uint16_t* error = nullptr)
    {
        IoctlBlock b;
        b.setSocket(socket);
        auto r = call(NET_IOCTL_ATTACH, b);
        if (!r) return -2;
        if (error) *error = r->block.error();
        return r->block.status() == 0 ? r->block.socket() : -1;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    // call() counts up before use, so its ids start at 1001 and stay clear of the small ids tests
    // pass to send() by hand.
    uint32_t lastId_ = 1000;
};

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dfrrlkd-test-XXXXXX";
        root_ = mkdtemp(tmpl);
        devDir_ = root_ + "/dev";
        // Both variables are set before anything is spawned, because the daemon and the control
        // command inherit them; the test's own registry access below goes through MZ_REGISTRY as
        // well.
        setenv("DFRRLK_DIR", devDir_.c_str(), 1);
        setenv("MZ_REGISTRY", (root_ + "/registry.db").c_str(), 1);
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        char name[128];
        ASSERT_EQ(ptsname_r(master_, name, sizeof name), 0);
        // Kept open so that the line survives the daemon closing and reopening its end.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
        reg::Key k;
        ASSERT_EQ(reg::Registry::standard()->createKey(reg::HKEY_LOCAL_MACHINE, parametersKeyPath(kDriverRegistryPath),
                                                       reg::KEY_ALL_ACCESS, k),
                  reg::ERROR_SUCCESS);
        // The daemon's port is the slave end by its name, which the daemon opens for itself; the
        // descriptors held here are not shared with it.
        k.setString("PortDevice", name);
        k.setDword("AutoSpeed", 0);
        k.setDword("MaxTimeout", 1000);
    }
    void TearDown() override
    {
        // The daemon is stopped before the pseudo-terminal is closed and the folder removed, so it
        // does not lose its port or files while running.
        if (daemon_ > 0) stopDaemon();
        // The exit code is ignored, since usually nothing is left to stop. This has to come before
        // DFRRLK_DIR is unset, or the command would look in another folder.
        wait(spawn(bin("dfrrlkctl"), {"stop"}));  // one started through the control command
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        unsetenv("DFRRLK_DIR");
        unsetenv("MZ_REGISTRY");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string device(const char* name = "FRRLK01") const { return devDir_ + "/" + name; }

    // Returns the child's pid without waiting; a program that cannot be executed shows up later as
    // exit code 127. With errFd given, the child's standard error goes to that descriptor.
    static pid_t spawn(const std::string& program, const std::vector<std::string>& args, int errFd = -1)
    {
        pid_t p = fork();
        if (p == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies leaves no daemon behind
            if (errFd >= 0) dup2(errFd, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return p;
    }
    static std::string bin(const char* name) { return std::string(MZ_BIN_DIR) + "/" + name; }

    void startDaemon()
    {
        daemon_ = spawn(bin("dfrrlkd"), {});
        ASSERT_GT(daemon_, 0);
        // The device socket appearing is the sign that the daemon is ready. It is polled for up to
        // 500 times 10 ms, about 5 s.
        for (int i = 0; i < 500 && !fs::exists(device()); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fs::exists(device())) << "dfrrlkd did not come up";
    }
    int stopDaemon()
    {
        kill(daemon_, SIGTERM);
        int status = 0;
        waitpid(daemon_, &status, 0);
        // Cleared so that TearDown does not signal a pid that has been reaped and may belong to
        // another process. The return value is -1 if the daemon died of a signal instead of
        // exiting.
        daemon_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static int wait(pid_t p)
    {
        int status = 0;
        waitpid(p, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string root_, devDir_;
    int master_ = -1;
    int slave_ = -1;
    pid_t daemon_ = -1;
};

TEST_F(DaemonTest, ASecondInstanceIsRefused)
{
    startDaemon();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The second instance writes its standard error into the pipe. The test then closes its own
    // write end, so the read further down ends even if nothing was written.
    pid_t second = spawn(bin("dfrrlkd"), {}, pipeFds[1]);
    ::close(pipeFds[1]);
    EXPECT_EQ(wait(second), 1);
    char buf[256] = {};
    // One byte less than the buffer is read, so the zeroed last byte ends the text for
    // std::string.
    [[maybe_unused]] ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
    ::close(pipeFds[0]);
    EXPECT_NE(std::string(buf).find("already running"), std::string::npos) << buf;
    WireClient c(device());
    EXPECT_EQ(c.attach(-1), 101) << "the first instance still serves";
}

TEST_F(DaemonTest, ResetRefusedWhileAttachedThenAccepted)
{
    startDaemon();
    // The two clients use two device names served by one daemon: the attach made through the first
    // has to block the reset asked for through the second.
    WireClient a(device()), b(device("DIVAD01"));
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.attach(-1), 101);
    auto r = b.call(NET_IOCTL_RESET, IoctlBlock{});
    ASSERT_TRUE(r);
    // A refused reset fails in both places: the call's result and the block's error.
    EXPECT_EQ(r->result, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(r->block.error(), NET_ERR_OPEN);
    IoctlBlock d;
    d.setSocket(101);
    r = a.call(NET_IOCTL_DETACH, d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->block.status(), 0);
    r = b.call(NET_IOCTL_RESET, IoctlBlock{});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result, STATUS_SUCCESS);
    EXPECT_EQ(r->block.status(), 0);
    // The link starts again on the same pty, with the default character format.
    EXPECT_EQ(a.attach(-1), 101) << "reattach after the last detach";
}

TEST_F(DaemonTest, TwoClientProcessesAndAKilledOneFreesItsSocket)
{
    startDaemon();
    struct Child {
        pid_t pid;
        int socket;
    };
    std::vector<Child> children;
    for (int i = 0; i < 2; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child opens its connection after the fork, so no other process holds a copy. Killing
        // the child then closes the connection, which is what lets the daemon notice.
        pid_t p = fork();
        if (p == 0) {
            ::close(fds[0]);
            WireClient c(device());
            int s = c.attach(-1);
            // The number is written after the attach has been answered. The parent reads it before
            // forking the next child, so the attaches happen one after the other.
            [[maybe_unused]] ssize_t n = write(fds[1], &s, sizeof s);
            // Keeps the child and its connection alive until it is killed, and keeps it from
            // running on into the parent's part of the test.
            for (;;) pause();
        }
        ::close(fds[1]);
        int s = 0;
        ASSERT_EQ(read(fds[0], &s, sizeof s), ssize_t(sizeof s));
        ::close(fds[0]);
        children.push_back({p, s});
    }
    EXPECT_NE(children[0].socket, children[1].socket);
    for (const auto& c : children) EXPECT_TRUE(c.socket == 101 || c.socket == 102) << c.socket;

    WireClient me(device());
    // 101 and 102 are with the children, so the next free socket is 103.
    EXPECT_EQ(me.attach(-1), 103);
    uint16_t e = 0;
    EXPECT_EQ(me.attach(int16_t(children[0].socket), &e), -1);
    EXPECT_EQ(e, NET_ERR_ALREADY_ATTACHED);

    kill(children[0].pid, SIGKILL);
    wait(children[0].pid);
    int got = -1;
    // The daemon learns of the killed client in its own time, so the attach is retried for up to
    // 300 times 10 ms, about 3 s. Until then it is refused.
    for (int i = 0; i < 300 && got < 0; ++i) {
        got = me.attach(int16_t(children[0].socket));
        if (got < 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(got, children[0].socket) << "the killed client's socket is free again";
    EXPECT_EQ(me.attach(int16_t(children[1].socket), &e), -1) << "the other one keeps its own";
    kill(children[1].pid, SIGKILL);
    wait(children[1].pid);

    // Every socket given back stops the link; the next attach starts it again.
    for (int s : {103, children[0].socket}) {
        IoctlBlock d;
        d.setSocket(int16_t(s));
        auto r = me.call(NET_IOCTL_DETACH, d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->block.status(), 0) << s;
    }
    got = -1;
    // Asks for 101 by number and repeats while the daemon is still clearing up after the second
    // child or stopping the link.
    for (int i = 0; i < 300 && got != 101; ++i) {
        got = me.attach(101, &e);
        if (got != 101) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(got, 101) << "reattach after the last detach: error " << e;
}

TEST_F(DaemonTest, CancelReachesOnlyTheClientsOwnRequestAndAnswersItFirst)
{
    startDaemon();
    WireClient a(device()), b(device());
    ASSERT_EQ(a.attach(-1), 101);
    ASSERT_EQ(b.attach(-1), 102);
    IoctlBlock rcv;
    rcv.setSocket(101);
    rcv.setRcvLength(100);
    // Sent without waiting, as nothing arrives on the line and the receive stays pending under id
    // 5.
    ASSERT_TRUE(a.send(NET_IOCTL_RECEIVE, 5, rcv));
    IoctlBlock c;
    c.setSocket(101);
    c.setPendingRef(5);
    // Carries the same socket and pending id as A's own cancel would, but from another connection.
    // The answer is the same error as for a cancel that worked, so it alone does not show whether
    // anything was cancelled.
    auto r = b.call(NET_IOCTL_CANCEL, c);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->block.error(), NET_ERR_CANCELLED);
    // An empty result after 100 ms shows that B's cancel ended nothing on A's side.
    EXPECT_FALSE(a.next(100ms)) << "A's request still waits";
    ASSERT_TRUE(a.send(NET_IOCTL_CANCEL, 6, c));
    // The replies are taken in arrival order with next(); call() would have thrown away the reply
    // for id 5 while looking for its own.
    auto first = a.next();
    auto second = a.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->first, 5u) << "the request's own answer comes before the cancel's";
    EXPECT_EQ(first->second.block.status(), -1);
    EXPECT_EQ(first->second.block.error(), NET_ERR_CANCELLED);
    EXPECT_EQ(second->first, 6u);
    EXPECT_EQ(second->second.block.error(), NET_ERR_CANCELLED);
}

TEST_F(DaemonTest, ABrokenFrameClosesOnlyThatConnection)
{
    startDaemon();
    WireClient good(device()), bad(device());
    ASSERT_EQ(good.attach(-1), 101);
    ASSERT_EQ(bad.attach(-1), 102);
    // A full header's length with the wrong magic, so the daemon has a complete header to judge.
    uint8_t junk[devproto::kHeaderSize] = {'x', 'y', 'z'};
    ASSERT_EQ(::send(bad.fd(), junk, sizeof junk, MSG_NOSIGNAL), ssize_t(sizeof junk));
    EXPECT_FALSE(bad.next(2000ms)) << "closed by the daemon";
    int got = -1;
    uint16_t e = 0;
    // Socket 102 becoming free shows that the daemon cleaned up after the closed connection; it is
    // polled because that happens on the daemon's side.
    for (int i = 0; i < 300 && got < 0; ++i) {
        got = good.attach(102, &e);
        if (got < 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(got, 102) << e;
    // A block of the wrong size is refused, the connection kept.
    uint8_t head[devproto::kHeaderSize];
    // The header announces 50 bytes and 50 bytes follow. The frame is well formed, just not the
    // size of a block, so the stream stays in step for the next request.
    devproto::encodeHeader({devproto::kRequestMagic, NET_IOCTL_LOCALINFO, 77, 50}, head);
    uint8_t body[50] = {};
    ASSERT_EQ(::send(good.fd(), head, sizeof head, MSG_NOSIGNAL), ssize_t(sizeof head));
    ASSERT_EQ(::send(good.fd(), body, sizeof body, MSG_NOSIGNAL), ssize_t(sizeof body));
    auto r = good.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 77u);
    EXPECT_EQ(r->second.result, STATUS_INVALID_BUFFER_SIZE);
    // A normal request after the refused one shows that the daemon read the 50 bytes away. Sockets
    // 101 and 102 are both held by this client, hence 103.
    EXPECT_EQ(good.attach(-1), 103);
}

TEST_F(DaemonTest, AClientSlowToReadLosesNoReply)
{
    startDaemon();
    WireClient c(device());
    constexpr uint32_t kCalls = 2000;  // far more than the daemon keeps waiting for a reader
    // Sending needs its own thread: once the buffers are full the sends block until replies are
    // read, and a single thread doing both would stop for good.
    std::thread sender([&] {
        IoctlBlock b;
        for (uint32_t id = 1; id <= kCalls; ++id)
            if (!c.send(NET_IOCTL_QUERY, id, b)) break;
    });
    // Lets replies pile up before the first is read.
    std::this_thread::sleep_for(300ms);
    // The ids run from 1 without a gap, so a reply that is lost, doubled or out of order shows as
    // a mismatch. If replies stop coming, the loop ends early and the final count falls short of
    // 2001.
    uint32_t expected = 1;
    while (expected <= kCalls) {
        auto r = c.next();
        if (!r) break;
        EXPECT_EQ(r->first, expected);
        EXPECT_EQ(r->second.block.error(), NET_ERR_NOT_SUPPORTED);
        ++expected;
    }
    sender.join();
    EXPECT_EQ(expected, kCalls + 1);
}

TEST_F(DaemonTest, SigtermRemovesTheSocketsAndThePidFile)
{
    startDaemon();
    WireClient a(device());
    ASSERT_EQ(a.attach(-1), 101);
    EXPECT_TRUE(fs::exists(devDir_ + "/dfrrlkd.pid"));
    // The exit code is 0, so the daemon ended by its own shutdown and not by the signal itself,
    // which would give -1.
    EXPECT_EQ(stopDaemon(), 0);
    EXPECT_FALSE(fs::exists(device()));
    EXPECT_FALSE(fs::exists(device("DIVAD01")));
    EXPECT_FALSE(fs::exists(devDir_ + "/dfrrlkd.pid"));
    // The client that was still attached gets no further reply frame.
    EXPECT_FALSE(a.next(500ms));
}

// The daemon is started by the command here, so daemon_ stays at -1 and TearDown relies on its own
// "stop" if the test fails halfway. The codes checked are 0 for running or done, 3 for not running
// and 2 for an unknown command.
TEST_F(DaemonTest, ControlCommandStartsQueriesAndStops)
{
    const std::string ctl = bin("dfrrlkctl");
    EXPECT_EQ(wait(spawn(ctl, {"status"})), 3);
    EXPECT_EQ(wait(spawn(ctl, {"start"})), 0);
    // Checked without polling: "start" must not return before the device is there.
    EXPECT_TRUE(fs::exists(device()));
    EXPECT_EQ(wait(spawn(ctl, {"status"})), 0);
    EXPECT_EQ(wait(spawn(ctl, {"start"})), 0) << "already running is fine";
    {
        WireClient c(device());
        EXPECT_EQ(c.attach(-1), 101);
    }
    EXPECT_EQ(wait(spawn(ctl, {"stop"})), 0);
    EXPECT_FALSE(fs::exists(device()));
    EXPECT_EQ(wait(spawn(ctl, {"status"})), 3);
    EXPECT_EQ(wait(spawn(ctl, {"bogus"})), 2);
}

}  // namespace
}  // namespace dfrrlk::test
