#include "platform/ui/ProcessLauncher.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ui {

namespace {

// Runs in the child of a fork: only calls that are safe there.
[[noreturn]] void runChild(char* const* args, const char* folder, int report)
{
    if (folder && ::chdir(folder) != 0) {
        const int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    ::execvp(args[0], args);
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

pid_t waitFor(pid_t pid, int* status)
{
    pid_t r;
    do r = ::waitpid(pid, status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

LaunchResult launchProgram(const std::vector<std::string>& argv, const std::string& folder, bool wait)
{
    LaunchResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = EINVAL;
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* dir = folder.empty() ? nullptr : folder.c_str();

    // The child writes the errno of a failed start into the pipe; a start closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    if (pid == 0) {
        ::close(report[0]);
        if (wait) runChild(args.data(), dir, report[1]);
        // Not waited for: a grandchild runs the program, so that it is nobody's zombie here.
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        if (grandchild == 0) runChild(args.data(), dir, report[1]);
        ::_exit(0);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t n;
    do n = ::read(report[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    if (!wait) waitFor(pid, &status);  // the intermediate child, which ends at once
    if (n == ssize_t(sizeof childError)) {
        if (wait) waitFor(pid, &status);
        result.error = childError;
        return result;
    }
    result.started = true;
    if (!wait) return result;
    if (waitFor(pid, &status) == pid && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace ui
