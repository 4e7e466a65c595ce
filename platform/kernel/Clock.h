// The clock that every timed wait and kernel timer of this layer runs on.
//
// By default it is the system's monotonic clock. A test installs a ManualClock (most simply
// with ManualClockScope) before it creates the objects under test; time then stands still
// until the test advances it, which wakes every waiter whose deadline has passed and runs
// the timer callbacks that fell due, in due order. A one-second silence thus costs nothing.
//
// Install a clock only while no wait or timer is active (at a test's set-up and tear-down).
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

// Windows due times count 100-ns units, negative meaning relative: -10'000'000 is one second.
inline constexpr Duration fromRelative100ns(int64_t dueTime) { return Duration(-dueTime * 100); }

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual bool isManual() const { return false; }

  // Used by the dispatcher: blocks on cv (lk held, the dispatcher's lock) until it is
  // notified or, for a real clock, until deadline.
  virtual void block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                     std::optional<TimePoint> deadline) = 0;
};

class SteadyClock : public Clock {
 public:
  TimePoint now() override;
  void block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
             std::optional<TimePoint> deadline) override;
};

class ManualClock : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint(0)) : now_(start.count()) {}

  TimePoint now() override;
  bool isManual() const override { return true; }
  void block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
             std::optional<TimePoint> deadline) override;

  // Moves time on. Timers due on the way fire one by one at their own due time (their
  // callbacks run in this thread, outside every lock), and waiters are woken at each step.
  void advance(Duration d);
  void advanceTo(TimePoint t);

  // Every reading of now() moves the clock on by step: lets a busy-wait loop that polls a
  // timer's state end without another thread advancing. Callbacks of timers that fall due
  // this way run at the next advance(). Zero (the default) turns it off.
  void setAutoAdvance(Duration step) { step_.store(step.count()); }

  // Threads blocked right now in a wait with a deadline (timedOnly) or in any wait.
  std::size_t waiters(bool timedOnly = true) const;
  // Blocks the test (up to realLimit of real time) until at least n threads are blocked in
  // such waits; true when they are. Use it before advance() to know the thread under test
  // has reached its wait.
  bool waitForWaiters(std::size_t n, bool timedOnly = true,
                      std::chrono::milliseconds realLimit = std::chrono::milliseconds(5000));

 private:
  std::atomic<int64_t> now_;
  std::atomic<int64_t> step_{0};
  std::size_t timedWaiters_ = 0;  // guarded by the dispatcher's lock
  std::size_t allWaiters_ = 0;
  std::condition_variable countChanged_;
};

// The clock in use, and the time on it.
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
