// Dispatcher objects of the driver core: events, semaphores, kernel timers and system
// threads, with waits that end when an object is signalled or when a time-out passes on the
// current clock (Clock.h). Objects may not be moved; create them before any thread waits on
// them and destroy them after.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Status.h"

namespace kern {

struct TimerCore;
struct Dispatcher;

class Waitable {
 public:
  Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

  // Called with the dispatcher's lock held.
  virtual bool signaledLocked(TimePoint now) = 0;
  virtual void acquiredLocked() {}  // a wait was satisfied by this object
  // When the object will become signalled by itself (a timer's due time).
  virtual std::optional<TimePoint> dueLocked() const { return std::nullopt; }
};

// Waits for one object: STATUS_SUCCESS, or STATUS_TIMEOUT after timeout on the current
// clock (zero: just test). An auto-reset event, a semaphore or a synchronization timer is
// taken by the wait that it satisfies.
NTSTATUS waitFor(Waitable& object, Duration timeout = kInfinite);
// Waits for the first of several: STATUS_WAIT_0 + the index of the object that satisfied
// the wait (the lowest index when several are signalled), or STATUS_TIMEOUT.
NTSTATUS waitAny(std::initializer_list<Waitable*> objects, Duration timeout = kInfinite);
NTSTATUS waitAny(Waitable* const* objects, std::size_t count, Duration timeout);
// Sleeps for d on the current clock.
void sleep(Duration d);

enum class EventType {
  Notification,     // manual reset: stays signalled until reset, releases every waiter
  Synchronization,  // auto reset: releases one waiter and resets itself
};

class Event : public Waitable {
 public:
  explicit Event(EventType type = EventType::Notification, bool signaled = false);

  bool set();    // returns the state before
  bool reset();  // returns the state before
  void clear() { reset(); }
  bool readState() const;
  NTSTATUS wait(Duration timeout = kInfinite) { return waitFor(*this, timeout); }

  bool signaledLocked(TimePoint) override { return signaled_; }
  void acquiredLocked() override;

 private:
  EventType type_;
  bool signaled_;
};

// A counting semaphore; Semaphore(1, 1) is the binary one that guards the in-flight table.
class Semaphore : public Waitable {
 public:
  Semaphore(int32_t count, int32_t limit);

  NTSTATUS wait(Duration timeout = kInfinite) { return waitFor(*this, timeout); }
  // Returns the count before, or -1 without any change when the count would pass the limit
  // (or adjustment is not positive).
  int32_t release(int32_t adjustment = 1);
  int32_t readState() const;

  bool signaledLocked(TimePoint) override { return count_ > 0; }
  void acquiredLocked() override { --count_; }

 private:
  int32_t count_;
  int32_t limit_;
};

enum class TimerType {
  Notification,     // stays signalled after it fired until it is set again
  Synchronization,  // a satisfied wait resets it
};

// A kernel timer: set to fire once after a due time on the current clock, polled with
// readState(), waited on, and optionally running a callback (the deferred procedure) once,
// on the timer service thread (or in ManualClock::advance), outside every lock.
class Timer : public Waitable {
 public:
  explicit Timer(TimerType type = TimerType::Notification);
  // Cancels the timer and waits for a callback of it that is running in another thread.
  ~Timer() override;

  // Sets the timer to fire after dueIn (zero or negative: at once); a pending setting is
  // replaced. The timer is no longer signalled. Returns true when it was pending.
  bool set(Duration dueIn, std::function<void()> callback = {});
  // The same with a Windows due time: negative 100-ns units relative to now, positive an
  // absolute time in 100-ns units on the current clock.
  bool setDueTime(int64_t dueTime100ns, std::function<void()> callback = {});
  // Takes a pending timer off; true when it was pending. The signalled state stays.
  bool cancel();
  // Signalled: it fired since it was last set.
  bool readState();
  NTSTATUS wait(Duration timeout = kInfinite) { return waitFor(*this, timeout); }

  bool signaledLocked(TimePoint now) override;
  void acquiredLocked() override;
  std::optional<TimePoint> dueLocked() const override;

 private:
  // Shared with the dispatcher, so that a timer destroyed from its own callback is safe.
  std::shared_ptr<TimerCore> core_;
};

// A system thread. The object is signalled once the body has returned.
class SystemThread : public Waitable {
 public:
  SystemThread() = default;
  // Joins a thread still running: stop it first (its stop flag and wake event).
  ~SystemThread() override;

  // STATUS_INSUFFICIENT_RESOURCES when the thread cannot be made, STATUS_UNSUCCESSFUL when
  // this object holds a thread not yet joined.
  NTSTATUS start(std::function<void()> body, std::string name = {});
  void join();
  bool joinable() const { return thread_.joinable(); }
  bool ended();
  // Kept for the record; threads of this layer all run at the normal priority.
  void setPriority(int priority) { priority_ = priority; }
  int priority() const { return priority_; }
  std::thread::id id() const { return thread_.get_id(); }

  bool signaledLocked(TimePoint) override { return ended_; }

 private:
  std::thread thread_;
  bool ended_ = false;
  int priority_ = 8;
};

}  // namespace kern
