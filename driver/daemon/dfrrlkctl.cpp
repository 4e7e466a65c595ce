// dfrrlkctl start|stop|status: starts, stops and queries the driver daemon through its pid
// file, as the service control manager would. status also shows the COM name table and the
// port the driver uses.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver/DfrrlkParameters.h"
#include "driver/daemon/ServiceControl.h"
#include "platform/kernel/DeviceProtocol.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/SerialPort.h"

namespace {

using namespace std::chrono_literals;

// Path of the daemon next to this program's own executable: /opt/a/dfrrlkctl gives /opt/a/dfrrlkd.
std::string daemonPath()
{
    char self[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "dfrrlkd";
    self[n] = 0;
    std::string s(self);
    return s.substr(0, s.rfind('/') + 1) + "dfrrlkd";
}

// The server gives a socket its final name only after it listens, so the name appearing is the
// sign that clients can connect.
bool deviceReady(const std::string& dir)
{
    struct stat st {};
    return ::stat((dir + "/FRRLK01").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Forks the daemon and waits until it holds the pid lock and its device is there, so that a caller
// can use the device as soon as this returns 0. A daemon already running counts as success.
int start()
{
    const std::string dir = devproto::deviceDir();
    std::string why;
    if (!devproto::ensureDeviceDir(dir, &why)) {
        std::fprintf(stderr, "dfrrlkctl: %s\n", why.c_str());
        return 1;
    }
    if (pid_t p = dfrrlk::runningDaemon(dfrrlk::pidFilePath())) {
        std::printf("dfrrlkd is already running (pid %d)\n", int(p));
        return 0;
    }
    const std::string exe = daemonPath();
    pid_t child = fork();
    if (child < 0) {
        std::perror("dfrrlkctl: fork");
        return 1;
    }
    if (child == 0) {
        // A session of its own keeps the daemon from being hung up with the terminal that started
        // it.
        setsid();
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            // With DFRRLK_TRACE set, even to an empty value, stderr stays where the caller had it.
            if (!std::getenv("DFRRLK_TRACE")) dup2(null, 2);
        }
        execl(exe.c_str(), "dfrrlkd", static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the stdio buffers copied from the parent,
        // which would otherwise be flushed twice; the parent then reports exit 127.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG gives 0 while the child runs, so a match means it ended before it was ready. An
        // end by signal has no exit code and is shown as -1.
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "dfrrlkctl: dfrrlkd did not start (exit %d)\n",
                         WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return 1;
        }
        // The pid must be the child's: another instance may have taken the lock since the check
        // above. The lock alone is not enough, as it says nothing of the device socket.
        if (dfrrlk::runningDaemon(dfrrlk::pidFilePath()) == child && deviceReady(dir)) {
            std::printf("dfrrlkd started (pid %d)\n", int(child));
            return 0;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The child is not killed here and may still come up later.
    std::fprintf(stderr, "dfrrlkctl: dfrrlkd did not come up in time\n");
    return 1;
}

int stop()
{
    const std::string pidFile = dfrrlk::pidFilePath();
    pid_t p = dfrrlk::runningDaemon(pidFile);
    if (!p) {
        std::printf("dfrrlkd is not running\n");
        return 0;
    }
    // ESRCH means the daemon ended after its pid was read; the loop below then finds the lock
    // free.
    if (kill(p, SIGTERM) != 0 && errno != ESRCH) {
        std::perror("dfrrlkctl: kill");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The daemon is not a child of this process, so waitpid cannot tell its end. The lock can:
        // it goes when the daemon releases it or dies.
        if (!dfrrlk::runningDaemon(pidFile)) {
            std::printf("dfrrlkd stopped\n");
            return 0;
        }
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "dfrrlkctl: dfrrlkd (pid %d) did not stop\n", int(p));
    return 1;
}

// The COM name table and the port the driver opens at its next attach, as its parameters and
// the table say now.
void printPorts()
{
    const std::string path = reg::Registry::defaultPath();
    struct stat st {};
    // Tested before the registry is opened, so that a machine where the daemon never ran gets its
    // own message rather than a read error.
    if (::stat(path.c_str(), &st) != 0) {
        std::printf("no registry yet (%s): dfrrlkd makes the COM names when it starts\n", path.c_str());
        return;
    }
    auto store = std::make_shared<reg::Registry>(path);
    if (store->status() != reg::ERROR_SUCCESS) {
        std::printf("registry %s cannot be read: %s\n", path.c_str(), store->lastError().c_str());
        return;
    }
    std::printf("COM names (HKEY_LOCAL_MACHINE\\%.*s):\n", int(serial::kComTableKey.size()),
                serial::kComTableKey.data());
    const std::vector<serial::ComEntry> table = serial::readComTable(*store);
    for (const serial::ComEntry& e : table) {
        const char* note = "";
        if (e.device.empty()) note = " (no path)";
        else if (::stat(e.device.c_str(), &st) != 0) note = " (absent)";
        std::printf("  %-6s %s%s\n", e.name.c_str(), e.device.c_str(), note);
    }
    if (table.empty()) std::printf("  none\n");

    const dfrrlk::DfrrlkParameters p =
        dfrrlk::readDfrrlkParameters(dfrrlk::parametersKeyPath(dfrrlk::kDriverRegistryPath), store.get()).params;
    const uint32_t portName = uint32_t(p.PortName);
    serial::useComTable(store);
    const std::string device = serial::devicePathFor(portName, p.PortDevice);
    const char* from = "PortDevice";
    // Names the source of the path: PortDevice wins when set, then the table entry for the port,
    // then the default. PortName 0 with no PortDevice looks up COM1.
    if (p.PortDevice.empty() && !serial::comDevice(*store, serial::comName(portName)).empty()) from = "COM names";
    else if (p.PortDevice.empty()) from = "no such COM name: the default";
    std::printf("port: %s (PortName %u) = %s (%s)\n", serial::comName(portName).c_str(), portName, device.c_str(),
                from);
}

// Returns 0 when running and 3 when stopped, as LSB init scripts do for status. The ports are
// printed in both cases because they come from the registry, not from the daemon.
int status()
{
    int rc = 3;
    if (pid_t p = dfrrlk::runningDaemon(dfrrlk::pidFilePath())) {
        std::printf("dfrrlkd is running (pid %d)\n", int(p));
        rc = 0;
    } else {
        std::printf("dfrrlkd is stopped\n");
    }
    printPorts();
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    // No argument or more than one leaves cmd empty, which falls through to the usage text and
    // exit code 2.
    const std::string cmd = argc == 2 ? argv[1] : "";
    if (cmd == "start") return start();
    if (cmd == "stop") return stop();
    if (cmd == "status") return status();
    std::fprintf(stderr, "usage: %s start|stop|status\n", argv[0]);
    return 2;
}
