// The dispatcher: one lock over the state of every event, semaphore, timer and thread
// object, one condition every waiter sleeps on, the clock, and the timer service.
#include <algorithm>
#include <limits>
#include <pthread.h>
#include <set>
#include <system_error>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/kernel/SpinLock.h"

namespace kern {

struct TimerCore {
  TimerType type = TimerType::Notification;
  bool pending = false;
  bool signaled = false;
  TimePoint due{0};
  std::function<void()> callback;
  bool queued = false;  // fired, its callback still to run
  int running = 0;      // callbacks running now
  std::thread::id runner;
  bool alive = true;

  // Fires it when its time has come.
  void pollLocked(TimePoint now) {
    if (pending && now >= due) {
      pending = false;
      signaled = true;
      if (callback) queued = true;
    }
  }
};

namespace {

TimePoint addSat(TimePoint t, Duration d) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  if (d.count() > 0 && t.count() > max - d.count()) return TimePoint(max);
  return t + d;
}

std::optional<TimePoint> earlier(std::optional<TimePoint> a, std::optional<TimePoint> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

struct Dispatcher {
  std::mutex mu;
  std::condition_variable cv;
  std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  std::set<std::shared_ptr<TimerCore>> timers;
  bool serviceStarted = false;

  static Dispatcher& get() {
    static Dispatcher* d = new Dispatcher;  // never destroyed: the service thread outlives main
    return *d;
  }

  // Fires what is due and takes the callbacks to run, in due order.
  std::vector<std::shared_ptr<TimerCore>> takeDueLocked(TimePoint now) {
    std::vector<std::shared_ptr<TimerCore>> out;
    for (const auto& t : timers) {
      t->pollLocked(now);
      if (t->queued) out.push_back(t);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->due < b->due; });
    for (const auto& t : out) t->queued = false;
    if (!out.empty()) cv.notify_all();
    return out;
  }

  // Runs taken callbacks outside the lock. A timer destroyed meanwhile is skipped; one
  // destroyed while its callback runs waits for it (Timer::~Timer).
  void run(const std::vector<std::shared_ptr<TimerCore>>& due) {
    for (const auto& t : due) {
      std::function<void()> cb;
      {
        std::lock_guard<std::mutex> g(mu);
        if (!t->alive || !t->callback) continue;
        cb = t->callback;
        ++t->running;
        t->runner = std::this_thread::get_id();
      }
      cb();
      std::lock_guard<std::mutex> g(mu);
      --t->running;
      cv.notify_all();
    }
  }

  void startServiceLocked() {
    if (serviceStarted) return;
    serviceStarted = true;
    std::thread([this] { service(); }).detach();
  }

  // Runs timer callbacks on the steady clock. On a manual clock advance() runs them, so
  // that a test knows they have run when it returns.
  void service() {
    pthread_setname_np(pthread_self(), "kern-timers");
    std::unique_lock<std::mutex> lk(mu);
    for (;;) {
      std::shared_ptr<Clock> c = clock;
      if (c->isManual()) {
        cv.wait(lk);
        continue;
      }
      auto due = takeDueLocked(c->now());
      if (!due.empty()) {
        lk.unlock();
        run(due);
        lk.lock();
        continue;
      }
      std::optional<TimePoint> wake;
      for (const auto& t : timers)
        if (t->pending && t->callback) wake = earlier(wake, t->due);
      c->block(lk, cv, wake);
    }
  }
};

// ---- clocks ----

TimePoint SteadyClock::now() {
  return std::chrono::duration_cast<Duration>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                        std::optional<TimePoint> deadline) {
  if (!deadline) {
    cv.wait(lk);
    return;
  }
  // A deadline far in the future would overflow the conversion: wait in slices.
  TimePoint now = SteadyClock::now();
  Duration left = *deadline - now;
  if (left > std::chrono::hours(24)) left = std::chrono::hours(24);
  cv.wait_for(lk, left);
}

TimePoint ManualClock::now() {
  int64_t step = step_.load();
  if (step != 0) return TimePoint(now_.fetch_add(step) + step);
  return TimePoint(now_.load());
}

void ManualClock::block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                        std::optional<TimePoint> deadline) {
  ++allWaiters_;
  if (deadline) ++timedWaiters_;
  countChanged_.notify_all();
  cv.wait(lk);  // only advance() or a signal ends it
  --allWaiters_;
  if (deadline) --timedWaiters_;
}

void ManualClock::advance(Duration d) { advanceTo(addSat(TimePoint(now_.load()), d)); }

void ManualClock::advanceTo(TimePoint target) {
  Dispatcher& d = Dispatcher::get();
  for (;;) {
    std::vector<std::shared_ptr<TimerCore>> due;
    {
      std::lock_guard<std::mutex> g(d.mu);
      // Step to the next timer due on the way, so each fires at its own time.
      std::optional<TimePoint> next;
      for (const auto& t : d.timers)
        if (t->pending && t->due <= target) next = earlier(next, t->due);
      TimePoint step = next ? *next : target;
      if (step.count() > now_.load()) now_.store(step.count());
      due = d.takeDueLocked(TimePoint(now_.load()));
      d.cv.notify_all();
      if (due.empty() && !next) return;
    }
    d.run(due);
  }
}

std::size_t ManualClock::waiters(bool timedOnly) const {
  std::lock_guard<std::mutex> g(Dispatcher::get().mu);
  return timedOnly ? timedWaiters_ : allWaiters_;
}

bool ManualClock::waitForWaiters(std::size_t n, bool timedOnly,
                                 std::chrono::milliseconds realLimit) {
  std::unique_lock<std::mutex> lk(Dispatcher::get().mu);
  return countChanged_.wait_for(lk, realLimit, [&] {
    return (timedOnly ? timedWaiters_ : allWaiters_) >= n;
  });
}

std::shared_ptr<Clock> currentClock() {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  return d.clock;
}

TimePoint now() { return currentClock()->now(); }

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock) {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  std::shared_ptr<Clock> old = std::move(d.clock);
  d.clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
  d.cv.notify_all();
  return old;
}

ManualClockScope::ManualClockScope(TimePoint start)
    : clock_(std::make_shared<ManualClock>(start)), previous_(setClock(clock_)) {}

ManualClockScope::~ManualClockScope() { setClock(previous_); }

// ---- waits ----

NTSTATUS waitAny(Waitable* const* objects, std::size_t count, Duration timeout) {
  Dispatcher& d = Dispatcher::get();
  std::unique_lock<std::mutex> lk(d.mu);
  std::shared_ptr<Clock> c = d.clock;
  std::optional<TimePoint> deadline;
  if (timeout != kInfinite) deadline = addSat(c->now(), std::max(timeout, Duration(0)));
  for (;;) {
    TimePoint now = c->now();
    for (std::size_t i = 0; i < count; ++i) {
      if (objects[i]->signaledLocked(now)) {
        objects[i]->acquiredLocked();
        return STATUS_WAIT_0 + NTSTATUS(i);
      }
    }
    if (deadline && now >= *deadline) return STATUS_TIMEOUT;
    // A timer among the objects wakes the wait when it falls due.
    std::optional<TimePoint> wake = deadline;
    for (std::size_t i = 0; i < count; ++i) wake = earlier(wake, objects[i]->dueLocked());
    c->block(lk, d.cv, wake);
  }
}

NTSTATUS waitAny(std::initializer_list<Waitable*> objects, Duration timeout) {
  return waitAny(objects.begin(), objects.size(), timeout);
}

NTSTATUS waitFor(Waitable& object, Duration timeout) {
  Waitable* one = &object;
  return waitAny(&one, 1, timeout);
}

void sleep(Duration d) { waitAny(nullptr, 0, d); }

// ---- events and semaphores ----

Event::Event(EventType type, bool signaled) : type_(type), signaled_(signaled) {}

bool Event::set() {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  bool before = signaled_;
  signaled_ = true;
  d.cv.notify_all();
  return before;
}

bool Event::reset() {
  std::lock_guard<std::mutex> g(Dispatcher::get().mu);
  bool before = signaled_;
  signaled_ = false;
  return before;
}

bool Event::readState() const {
  std::lock_guard<std::mutex> g(Dispatcher::get().mu);
  return signaled_;
}

void Event::acquiredLocked() {
  if (type_ == EventType::Synchronization) signaled_ = false;
}

Semaphore::Semaphore(int32_t count, int32_t limit)
    : count_(std::clamp(count, 0, std::max(limit, 1))), limit_(std::max(limit, 1)) {}

int32_t Semaphore::release(int32_t adjustment) {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  if (adjustment <= 0 || count_ > limit_ - adjustment) return -1;
  int32_t before = count_;
  count_ += adjustment;
  d.cv.notify_all();
  return before;
}

int32_t Semaphore::readState() const {
  std::lock_guard<std::mutex> g(Dispatcher::get().mu);
  return count_;
}

// ---- timers ----

Timer::Timer(TimerType type) : core_(std::make_shared<TimerCore>()) {
  core_->type = type;
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  d.timers.insert(core_);
}

Timer::~Timer() {
  Dispatcher& d = Dispatcher::get();
  std::unique_lock<std::mutex> lk(d.mu);
  core_->pending = false;
  core_->queued = false;
  core_->alive = false;
  // A callback running in another thread may still use what the timer's owner owns.
  d.cv.wait(lk, [&] {
    return core_->running == 0 || core_->runner == std::this_thread::get_id();
  });
  d.timers.erase(core_);
}

bool Timer::set(Duration dueIn, std::function<void()> callback) {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  bool was = core_->pending;
  core_->due = addSat(d.clock->now(), std::max(dueIn, Duration(0)));
  core_->pending = true;
  core_->signaled = false;
  core_->queued = false;
  core_->callback = std::move(callback);
  if (core_->callback) d.startServiceLocked();
  d.cv.notify_all();
  return was;
}

bool Timer::setDueTime(int64_t dueTime100ns, std::function<void()> callback) {
  if (dueTime100ns < 0) return set(fromRelative100ns(dueTime100ns), std::move(callback));
  Duration absolute(dueTime100ns * 100);
  return set(absolute - kern::now(), std::move(callback));
}

bool Timer::cancel() {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  bool was = core_->pending;
  core_->pending = false;
  core_->queued = false;
  d.cv.notify_all();
  return was;
}

bool Timer::readState() {
  Dispatcher& d = Dispatcher::get();
  std::lock_guard<std::mutex> g(d.mu);
  return signaledLocked(d.clock->now());
}

bool Timer::signaledLocked(TimePoint now) {
  core_->pollLocked(now);
  return core_->signaled;
}

std::optional<TimePoint> Timer::dueLocked() const {
  if (!core_->pending) return std::nullopt;
  return core_->due;
}

void Timer::acquiredLocked() {
  if (core_->type == TimerType::Synchronization) core_->signaled = false;
}

// ---- threads ----

SystemThread::~SystemThread() { join(); }

NTSTATUS SystemThread::start(std::function<void()> body, std::string name) {
  if (thread_.joinable()) return STATUS_UNSUCCESSFUL;
  {
    std::lock_guard<std::mutex> g(Dispatcher::get().mu);
    ended_ = false;
  }
  try {
    thread_ = std::thread([this, body = std::move(body), name = std::move(name)] {
      if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      body();
      Dispatcher& d = Dispatcher::get();
      std::lock_guard<std::mutex> g(d.mu);
      ended_ = true;
      d.cv.notify_all();
    });
  } catch (const std::system_error&) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

void SystemThread::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool SystemThread::ended() {
  std::lock_guard<std::mutex> g(Dispatcher::get().mu);
  return ended_;
}

SpinLock& cancelSpinLock() {
  static SpinLock lock;
  return lock;
}

}  // namespace kern
