/*
 * Runs the daemon as a child process on files that belong to one test. The constructor makes the
 * folder and derives the paths, start writes the collected parameters into the registry file,
 * forks, and polls until the device socket appears, and stop ends and reaps the child. pid_ ties
 * these together: it is above zero just while there is a child to signal or wait for. Parameters
 * have to be set before start, because they are not written to the file at any other time.
 */
#include "tests/support/DaemonRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

#include "platform/registry/Registry.h"

namespace mztest {

namespace {
constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters";
}

DaemonRunner::DaemonRunner()
{
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/dfrrlk-testXXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("no temporary folder");
    folder_ = buf.data();
    deviceDir_ = folder_ + "/dev";
    registry_ = folder_ + "/registry.db";
    logPath_ = folder_ + "/dfrrlkd.log";
}

DaemonRunner::~DaemonRunner()
{
    // The daemon has to be gone before its folder is deleted. The error_code form keeps a failed
    // removal from throwing out of the destructor.
    stop();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

bool DaemonRunner::writeRegistry(std::string* why)
{
    reg::Registry r(registry_);
    if (r.status() != reg::ERROR_SUCCESS) {
        if (why) *why = "registry: " + r.lastError();
        return false;
    }
    reg::Key k;
    if (r.createKey(reg::HKEY_LOCAL_MACHINE, kParametersKey, reg::KEY_ALL_ACCESS, k) != reg::ERROR_SUCCESS) {
        if (why) *why = "registry: cannot create the Parameters key";
        return false;
    }
    for (auto& [n, v] : dwords_) k.setDword(n, v);
    for (auto& [n, v] : strings_) k.setString(n, v);
    return true;
}

bool DaemonRunner::start(std::string* why)
{
    // A second start while the child is held does nothing, so parameters set since then are not
    // written.
    if (pid_ > 0) return true;
    if (!writeRegistry(why)) return false;
    const std::string program = std::string(MZ_BIN_DIR) + "/dfrrlkd";
    // The environment is made before fork: the child only execs.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // strncmp gives non-zero for a different name; 11 and 12 are the prefix lengths with the
        // equals sign. Inherited values are dropped so that the ones added below are not
        // duplicates.
        if (std::strncmp(*e, "DFRRLK_DIR=", 11) && std::strncmp(*e, "MZ_REGISTRY=", 12)) env.push_back(*e);
    }
    env.push_back("DFRRLK_DIR=" + deviceDir_);
    env.push_back("MZ_REGISTRY=" + registry_);
    // The daemon names the machine's serial devices when it starts; a test that does not give
    // it a device folder of its own gets an empty one, so no real port is opened to probe it.
    if (!std::getenv("MZ_DEV_ROOT")) {
        const std::string devRoot = folder_ + "/machine-dev";
        ::mkdir(devRoot.c_str(), 0700);
        env.push_back("MZ_DEV_ROOT=" + devRoot);
    }
    // These pointers lead into the strings of env, which must not change from here until execve.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        if (why) *why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // A daemon outlives no test: it ends with the process that started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            // Standard output goes to the log too, not just standard error.
            dup2(fd, 2);
            ::close(fd);
        }
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        // Reached when execve fails. _exit skips the exit handlers and stream buffers copied from
        // the test process.
        _exit(127);
    }
    pid_ = pid;
    const std::string sock = devicePath();
    // Up to 1000 waits of 5 ms, so at least five seconds. A daemon that dies early is noticed in
    // the loop and reported with its log.
    for (int i = 0; i < 1000; ++i) {
        struct stat st {};
        if (::stat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (why) *why = "dfrrlkd ended at start: " + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (why) *why = "dfrrlkd made no device socket: " + log();
    stop();
    return false;
}

// The result is the raw waitpid status, to be read with WIFEXITED and its like, or -1 when there
// was no child.
int DaemonRunner::stop()
{
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    // This wait may block, because SIGKILL cannot be caught or ignored.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::string DaemonRunner::devicePath(const std::string& name) const { return deviceDir_ + "/" + name; }

std::string DaemonRunner::log() const
{
    std::ifstream f(logPath_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace mztest
