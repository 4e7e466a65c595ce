// The service control manager's stand-in for the daemon: a pid file in the device folder,
// held under an exclusive lock for as long as the daemon runs, so that a second instance is
// refused and a stale file (a daemon killed outright) is told from a running one.
#pragma once

#include <string>
#include <sys/types.h>

namespace dfrrlk {

// "<device folder>/dfrrlkd.pid".
std::string pidFilePath();

// The running daemon's hold on the pid file.
class PidLock {
public:
    PidLock() = default;
    ~PidLock();
    PidLock(const PidLock&) = delete;
    PidLock& operator=(const PidLock&) = delete;

    // Takes the lock and writes this process's id. False when another process holds it
    // (*holder: its pid when known) or the file cannot be made (*why).
    bool acquire(const std::string& path, pid_t* holder, std::string* why);
    // Removes the file, then lets the lock go.
    void release();

private:
    int fd_ = -1;
    std::string path_;
};

// The pid of the daemon holding the lock on path, or 0 when none does.
pid_t runningDaemon(const std::string& path);

}  // namespace dfrrlk
