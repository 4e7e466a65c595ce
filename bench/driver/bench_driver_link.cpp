// Times one 121-byte send-and-receive and its 121-byte reply on the master link, the way a
// program makes it: net_open, net_attach and net_sendrcv (mode 0) in a client process of its
// own -> dfrrlkd -> pty -> simulated controller and back. A pty moves bytes at once, so the
// time measured is the stack's own; it is set beside the time that the characters which
// crossed the line during the exchange (counted on the controller's side, polls included,
// both directions) take at 115200 baud (11 bits a character: start, 8 data, parity, stop).
// System calls and context switches of the daemon and the client are counted by `perf stat`
// over the measured exchanges only, when perf is there. The older figure of the test client
// (the wire form spoken directly from this process) follows.
//
//   bench_driver_link [rounds]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "netlib/wnodrix2.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/DeviceClient.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimPeer.h"

extern char** environ;

using namespace mztest;

namespace {

constexpr std::size_t kSize = 121;
constexpr int kWarmUp = 20;
constexpr double kCharUs = 11.0 / 115200.0 * 1e6;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Request: address header to station 5, gate 0, and a body with no 0x10 in it.
Bytes request()
{
    Bytes r = {0x00, 0x00, 0x00, 0x05, 0x00};
    for (std::size_t i = r.size(); i < kSize; ++i) r.push_back(uint8_t(0x20 + i % 64));
    return r;
}

// The controller's side of the line: every character that crosses it, with the time it did.
class CountingPeer : public SimPeer {
public:
    explicit CountingPeer(SimPeer& inner) : inner_(inner) {}
    Bytes onBytes(const Bytes& fromPc) override
    {
        note(fromPc.size());
        Bytes out = inner_.onBytes(fromPc);
        note(out.size());
        return out;
    }
    Bytes onIdle() override
    {
        Bytes out = inner_.onIdle();
        note(out.size());
        return out;
    }
    int quietMs() const override { return inner_.quietMs(); }

    // Characters counted between t0 and t1 (steady clock, ns).
    std::size_t between(int64_t t0, int64_t t1)
    {
        std::lock_guard lk(mu_);
        std::size_t n = 0;
        auto it = std::lower_bound(log_.begin(), log_.end(), std::make_pair(t0, std::size_t(0)));
        for (; it != log_.end() && it->first <= t1; ++it) n += it->second;
        return n;
    }

private:
    void note(std::size_t n)
    {
        if (!n) return;
        std::lock_guard lk(mu_);
        log_.emplace_back(nowNs(), n);
    }
    SimPeer& inner_;
    std::mutex mu_;
    std::vector<std::pair<int64_t, std::size_t>> log_;
};

struct Figures {
    double median = 0, p90 = 0, wireUs = 0;
    std::size_t chars = 0;
};

// Exchange windows [t0, t1] -> software times and the characters of each.
Figures figures(const std::vector<std::pair<int64_t, int64_t>>& windows, CountingPeer& line)
{
    std::vector<double> us;
    std::vector<std::size_t> chars;
    for (auto [t0, t1] : windows) {
        us.push_back(double(t1 - t0) / 1000.0);
        chars.push_back(line.between(t0, t1));
    }
    std::sort(us.begin(), us.end());
    std::sort(chars.begin(), chars.end());
    Figures f;
    f.median = us[us.size() / 2];
    f.p90 = us[us.size() * 9 / 10];
    f.chars = chars[chars.size() / 2];
    f.wireUs = double(f.chars) * kCharUs;
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf("%s\n", what);
    std::printf("  software time: median %.1f us, 90th percentile %.1f us\n", f.median, f.p90);
    std::printf("  on the wire: %zu characters (median), %.1f us at 115200 baud\n", f.chars, f.wireUs);
    std::printf("  software share: %.2f %% (median), %.2f %% (90th percentile)\n", 100.0 * f.median / f.wireUs,
                100.0 * f.p90 / f.wireUs);
}

// ---- The client process: the network library as a program uses it. ----

int clientMain(int rounds)
{
    NET_CTL_BLOCK ctl{};
    char name[] = "FRRLK01";
    if (net_open(name, &ctl) == -1) {
        std::printf("failed open\n");
        return 1;
    }
    if (net_attach(1, 0, &ctl) != 1) {
        std::printf("failed attach %u\n", unsigned(ctl.error));
        return 1;
    }
    std::printf("attached\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 1;  // the link is up
    const Bytes req = request();
    uint8_t reply[2048];
    auto exchange = [&] {
        ctl.mode = 0;
        return net_sendrcv(1, req.data(), int16_t(req.size()), reply, sizeof reply, 5000, &ctl) == int16_t(kSize);
    };
    for (int i = 0; i < kWarmUp; ++i)
        if (!exchange()) {
            std::printf("failed warm-up %d error %u\n", i, unsigned(ctl.error));
            return 1;
        }
    std::printf("ready\n");
    std::fflush(stdout);
    if (!std::fgets(line, sizeof line, stdin)) return 1;  // counting has begun
    std::vector<std::pair<int64_t, int64_t>> t;
    t.reserve(std::size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        int64_t t0 = nowNs();
        bool ok = exchange();
        int64_t t1 = nowNs();
        if (!ok) {
            std::printf("failed exchange %d error %u\n", i, unsigned(ctl.error));
            return 1;
        }
        t.emplace_back(t0, t1);
    }
    std::printf("done\n");
    std::fflush(stdout);
    for (auto [a, b] : t) std::printf("%lld %lld\n", (long long)a, (long long)b);
    std::printf("end\n");
    std::fflush(stdout);
    net_close(ctl.handle, &ctl);
    return 0;
}

// ---- perf stat over one process, enabled and disabled around the measured exchanges. ----

class PerfCount {
public:
    PerfCount(pid_t pid, const std::string& dir, const std::string& tag)
    {
        ctl_ = dir + "/perf-" + tag + ".ctl";
        ack_ = dir + "/perf-" + tag + ".ack";
        out_ = dir + "/perf-" + tag + ".csv";
        if (mkfifo(ctl_.c_str(), 0600) != 0 || mkfifo(ack_.c_str(), 0600) != 0) return;
        std::string p = std::to_string(pid), control = "fifo:" + ctl_ + "," + ack_;
        std::vector<std::string> args = {
            "perf", "stat", "-x",        ",",     "-e", "raw_syscalls:sys_enter,context-switches,task-clock",
            "-D",   "-1",   "--control", control, "-o", out_,
            "-p",   p};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&perf_, "perf", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            perf_ = -1;
            return;
        }
        ctlFd_ = ::open(ctl_.c_str(), O_WRONLY);
        ackFd_ = ::open(ack_.c_str(), O_RDONLY);
    }
    ~PerfCount()
    {
        if (ctlFd_ >= 0) ::close(ctlFd_);
        if (ackFd_ >= 0) ::close(ackFd_);
        ::unlink(ctl_.c_str());
        ::unlink(ack_.c_str());
    }
    bool command(const char* c)
    {
        if (ctlFd_ < 0 || ackFd_ < 0) return false;
        if (::write(ctlFd_, c, std::strlen(c)) != ssize_t(std::strlen(c))) return false;
        char a[8] = {};
        return ::read(ackFd_, a, sizeof a - 1) > 0;
    }
    struct Counts {
        double syscalls = -1, switches = -1, cpuMs = -1;
    };
    // Stops perf; its counts, when it counted.
    std::optional<Counts> finish()
    {
        if (perf_ <= 0) return std::nullopt;
        ::kill(perf_, SIGINT);
        int st = 0;
        waitpid(perf_, &st, 0);
        std::ifstream in(out_);
        std::string line;
        Counts k;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::string value, unit, event;
            std::getline(ls, value, ',');
            std::getline(ls, unit, ',');
            std::getline(ls, event, ',');
            char* end = nullptr;
            double v = std::strtod(value.c_str(), &end);
            if (end == value.c_str()) continue;
            if (event.find("sys_enter") != std::string::npos) k.syscalls = v;
            if (event.find("context-switches") != std::string::npos) k.switches = v;
            if (event.find("task-clock") != std::string::npos) k.cpuMs = v;  // in ms
        }
        ::unlink(out_.c_str());
        if (k.syscalls < 0 || k.switches < 0 || k.cpuMs < 0) return std::nullopt;
        return k;
    }

private:
    std::string ctl_, ack_, out_;
    pid_t perf_ = -1;
    int ctlFd_ = -1, ackFd_ = -1;
};

pid_t daemonPid(const DaemonRunner& d)
{
    std::string dev = d.devicePath();
    std::ifstream in(dev.substr(0, dev.rfind('/')) + "/dfrrlkd.pid");
    long pid = 0;
    in >> pid;
    return pid_t(pid);
}

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;  // its standard output
    int in = -1;          // its standard input
    std::string line()
    {
        char b[128];
        if (!std::fgets(b, sizeof b, out)) return "";
        std::string s(b);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    bool tell(const char* s) { return ::write(in, s, std::strlen(s)) == ssize_t(std::strlen(s)); }
};

bool spawnClient(int rounds, Child& c)
{
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    std::string r = std::to_string(rounds);
    char a0[] = "bench_driver_link", a1[] = "--client";
    char* argv[] = {a0, a1, r.data(), nullptr};
    int rc = posix_spawn(&c.pid, "/proc/self/exe", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) return false;
    c.in = toChild[1];
    c.out = fdopen(fromChild[0], "r");
    return c.out != nullptr;
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--client") == 0) return clientMain(std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;

    PtyPair pty;
    SimSlaveStation plc(0, 5, 0x7F);
    plc.setResponder([](const Bytes& d) -> std::optional<Bytes> {
        Bytes reply = {0x00, 0x05, 0x00, 0xFE, 0x01};  // from station 5 to socket 1
        reply.insert(reply.end(), d.begin() + 5, d.end());
        return reply;
    });
    CountingPeer line(plc);
    PtyPeerRunner runner(pty, line);
    runner.start();

    DaemonRunner daemon;
    daemon.setString("PortDevice", pty.slavePath());
    daemon.setDword("LinkType", 1);
    daemon.setDword("Speed", 19200);
    std::string why;
    if (!daemon.start(&why)) return fail(why);
    const std::string dev = daemon.devicePath();
    setenv("DFRRLK_DIR", dev.substr(0, dev.rfind('/')).c_str(), 1);

    // The test client holds socket 2 throughout, so the link runs from here to the end and is
    // not restarted between the two measures.
    DeviceClient client;
    if (!client.connect(dev, &why) || client.attach(2) != 2) return fail("cannot attach: " + why);

    // Through the network library, in a client process of its own.
    Child child;
    if (!spawnClient(rounds, child)) return fail("cannot start the client");
    if (child.line() != "attached") return fail("the client could not attach");
    if (!PtyPeerRunner::waitFor([&] { return pty.slaveBaud() == 19200; }, 10000)) return fail("no speed negotiated");
    child.tell("up\n");
    if (std::string s = child.line(); s != "ready") return fail("client: " + s);
    PerfCount perfDaemon(daemonPid(daemon), daemon.folder(), "daemon");
    PerfCount perfClient(child.pid, daemon.folder(), "client");
    const bool counting = perfDaemon.command("enable") && perfClient.command("enable");
    child.tell("go\n");
    if (std::string s = child.line(); s != "done") return fail("client: " + s);
    if (counting) {
        perfDaemon.command("disable");
        perfClient.command("disable");
    }
    std::vector<std::pair<int64_t, int64_t>> windows;
    for (std::string s = child.line(); s != "end" && !s.empty(); s = child.line()) {
        long long a = 0, b = 0;
        if (std::sscanf(s.c_str(), "%lld %lld", &a, &b) == 2) windows.emplace_back(a, b);
    }
    std::fclose(child.out);
    ::close(child.in);
    waitpid(child.pid, nullptr, 0);
    if (windows.size() != std::size_t(rounds)) return fail("the client's times are incomplete");

    std::printf("request %zu bytes, reply %zu bytes, %d rounds\n", kSize, kSize, rounds);
    print("net_sendrcv (mode 0) through the network library:", figures(windows, line));
    auto d = perfDaemon.finish();
    auto c = perfClient.finish();
    if (counting && d && c) {
        auto row = [rounds](const char* what, double daemonCount, double clientCount) {
            std::printf("  %s per exchange: %.1f (daemon %.1f, client %.1f)\n", what,
                        (daemonCount + clientCount) / rounds, daemonCount / rounds, clientCount / rounds);
        };
        row("system calls", d->syscalls, c->syscalls);
        row("context switches", d->switches, c->switches);
        row("processor time (us)", d->cpuMs * 1000.0, c->cpuMs * 1000.0);
    } else {
        std::printf("  system calls, context switches, processor time: not counted (no perf)\n");
    }

    // The test client, speaking the wire form from this process.
    // The client process's socket is given back once the daemon has seen it close.
    int attached = 0;
    if (!PtyPeerRunner::waitFor([&] { return (attached = client.attach(1)) == 1; }, 5000))
        return fail("the test client cannot attach: " + std::to_string(attached));
    const Block block = makeBlock(1, request(), 2048, 5000);
    std::vector<std::pair<int64_t, int64_t>> direct;
    for (int i = 0; i < rounds + kWarmUp; ++i) {
        int64_t t0 = nowNs();
        auto r = client.call(DeviceClient::kSendRcv, block, 5000);
        int64_t t1 = nowNs();
        if (!r || BlockView::status(r->block) != 0 || BlockView::rcvLength(r->block) != kSize)
            return fail("test client exchange " + std::to_string(i) + " failed");
        if (i >= kWarmUp) direct.emplace_back(t0, t1);
    }
    print("the test client (wire form, no network library):", figures(direct, line));
    client.close();
    daemon.stop();
    runner.stop();
    return 0;
}
