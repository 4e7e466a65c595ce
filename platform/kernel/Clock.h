// The one clock of the kernel and serial layers: every timed wait of the kernel objects, and
// the serial line's time-outs, turnaround delays and speed trials, run on a Clock.
//
// SteadyClock is the system's monotonic clock. Tests use one of two manual clocks:
// - ManualClock: time stands still until the test advances it, which wakes every waiter
//   whose deadline has passed; waitForWaiters tells the test that the thread under test has
//   reached its wait. Install it as the kernel objects' clock with ManualClockScope.
// - SelfAdvancingClock: time moves by itself whenever someone sleeps on it, so a link that
//   waits out a one-second silence, a speed trial or a modem's pause costs no real time.
//
// Install a clock only while no wait is active (at a test's set-up and tear-down).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kern {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::nanoseconds;  // since the clock's origin
inline constexpr Duration kInfinite = Duration::max();

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    // True when time moves only when someone waits or a test advances it: a reader then
    // takes its whole time-out at once instead of waiting for bytes nobody else can deliver.
    virtual bool isManual() const { return false; }

    // Used by the dispatcher: blocks on cv (lk held, the dispatcher's lock) until it is
    // notified or, for a real clock, until deadline.
    virtual void block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                       std::optional<TimePoint> deadline) = 0;
    // Sleeps for d on this clock.
    virtual void sleepFor(Duration d) = 0;
    // A short delay (turnaround, end of transmission), never longer than bound: spun on the
    // steady clock, which is more exact than a sleep for microseconds.
    virtual void busyWait(Duration d, Duration bound) { sleepFor(d < bound ? d : bound); }

    int64_t nowNs() { return now().count(); }
    int64_t nowMs() { return nowNs() / 1000000; }
    void sleepNs(int64_t ns) { sleepFor(Duration(ns)); }
    void sleepMs(int64_t ms) { sleepFor(std::chrono::milliseconds(ms)); }
    void busyWaitNs(int64_t ns, int64_t boundNs) { busyWait(Duration(ns), Duration(boundNs)); }
};

class SteadyClock : public Clock {
public:
    TimePoint now() override;
    void block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
               std::optional<TimePoint> deadline) override;
    void sleepFor(Duration d) override;
    void busyWait(Duration d, Duration bound) override;
};

// The process's steady clock, for the layers that take a Clock& (the serial line).
Clock& steadyClock();

class ManualClock : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint(0)) : now_(start.count()) {}

    TimePoint now() override { return TimePoint(now_.load()); }
    bool isManual() const override { return true; }
    void block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
               std::optional<TimePoint> deadline) override;
    // Blocks until the test has advanced the clock by d.
    void sleepFor(Duration d) override;

    // Moves time on (never back) and wakes the waiters.
    void advance(Duration d);
    void advanceTo(TimePoint t);

    // Threads blocked right now in a wait with a deadline (timedOnly) or in any wait.
    std::size_t waiters(bool timedOnly = true) const;
    // Blocks the test (up to realLimit of real time) until at least n threads are blocked in
    // such waits; true when they are. Use it before advance() to know the thread under test
    // has reached its wait.
    bool waitForWaiters(std::size_t n, bool timedOnly = true,
                        std::chrono::milliseconds realLimit = std::chrono::milliseconds(5000));

private:
    std::atomic<int64_t> now_;
    std::size_t timedWaiters_ = 0;  // guarded by the dispatcher's lock
    std::size_t allWaiters_ = 0;
    std::condition_variable countChanged_;
};

// Time that moves as its sleepers sleep: the serial line's tests, where the link is the one
// thread that waits and a peer answers from inside its reads.
class SelfAdvancingClock : public ManualClock {
public:
    using ManualClock::ManualClock;
    void sleepFor(Duration d) override;
};

// The clock of the kernel objects, and the time on it.
std::shared_ptr<Clock> currentClock();
TimePoint now();
// Installs a clock; null restores the steady clock. Returns the one it replaces.
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock);

// Installs a fresh ManualClock for its lifetime and puts the previous clock back after.
class ManualClockScope {
public:
    explicit ManualClockScope(TimePoint start = TimePoint(0));
    ~ManualClockScope();
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock& clock() { return *clock_; }
    ManualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace kern
