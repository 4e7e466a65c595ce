/*
 * Tells a running daemon by the lock on its pid file, not by the file being there.
 * PidLock::acquire takes an exclusive flock, writes the pid and keeps the descriptor open, because
 * the lock lasts only as long as it does. runningDaemon tries a shared lock on the same path and
 * reads the pid only when that is refused, so a file left by a killed process counts as no daemon.
 */
#include "driver/daemon/ServiceControl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/kernel/DeviceProtocol.h"

namespace dfrrlk {

namespace {

pid_t readPid(int fd)
{
    char buf[32] = {};
    ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    long v = std::strtol(buf, &end, 10);
    return v > 0 ? pid_t(v) : 0;
}

}  // namespace

std::string pidFilePath() { return devproto::deviceDir() + "/dfrrlkd.pid"; }

PidLock::~PidLock() { release(); }

bool PidLock::acquire(const std::string& path, pid_t* holder, std::string* why)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (holder) *holder = readPid(fd);
        if (why) *why = "already running";
        ::close(fd);
        return false;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    // Emptied only under the lock, so a refused second instance leaves the holder's pid readable.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        if (why) *why = "cannot write " + path;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void PidLock::release()
{
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

pid_t runningDaemon(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    pid_t pid = 0;
    // Also 0 while the holder has not yet written its pid.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) pid = readPid(fd);
    ::close(fd);  // a shared lock taken here goes with the descriptor
    return pid;
}

}  // namespace dfrrlk
