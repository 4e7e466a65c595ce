// Spin locks of the driver core. In user space a short-held mutex does the same job without
// burning a processor; the interface is that of a standard lockable, so std::lock_guard works.
#pragma once

#include <mutex>

namespace kern {

class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }
    // The driver's own words for the same.
    void acquire() { lock(); }
    void release() { unlock(); }

private:
    std::mutex m_;
};

using SpinLockGuard = std::lock_guard<SpinLock>;

}  // namespace kern
