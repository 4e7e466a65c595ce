// The dispatcher: one lock over the state of every event, semaphore and thread object, one
// condition every waiter sleeps on, and the clock.
#include <algorithm>
#include <limits>
#include <pthread.h>
#include <thread>
#include <system_error>

#include "platform/kernel/Clock.h"
#include "platform/kernel/KernelObjects.h"

namespace kern {

namespace {

// Adds without wrapping past the last representable time, so a huge time-out means "at the end of
// time" and not a deadline in the past. With t at max - 5 and d at 10, t exceeds max - 10 and the
// result is max.
TimePoint addSat(TimePoint t, Duration d)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    if (d.count() > 0 && t.count() > max - d.count()) return TimePoint(max);
    return t + d;
}

}  // namespace

struct Dispatcher {
    std::mutex mu;
    // Waiters for different objects share this one condition, so a change that can satisfy a wait
    // must use notify_all; each woken thread then tests its own objects again.
    std::condition_variable cv;
    std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();

    static Dispatcher& get()
    {
        static Dispatcher* d = new Dispatcher;  // never destroyed: objects may outlive main
        return *d;
    }
};

// ---- clocks ----

TimePoint SteadyClock::now()
{
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

// May return before the deadline, on a signal, a spurious wake-up or the end of a slice, so the
// caller has to test its condition again in a loop.
void SteadyClock::block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                        std::optional<TimePoint> deadline)
{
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

void SteadyClock::sleepFor(Duration d)
{
    if (d > Duration(0)) std::this_thread::sleep_for(d);
}

// Spins for the shorter of d and bound: with d at 50 and bound at 10 it gives up after 10. A zero
// or negative d ends at once.
void SteadyClock::busyWait(Duration d, Duration bound)
{
    const TimePoint until = now() + (d < bound ? d : bound);
    while (now() < until) {}
}

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

void ManualClock::block(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                        std::optional<TimePoint> deadline)
{
    // The counts change under lk, which is released only inside cv.wait(). A thread that sees the
    // new count under the lock therefore knows this waiter is already asleep and cannot miss the
    // next advance().
    ++allWaiters_;
    if (deadline) ++timedWaiters_;
    countChanged_.notify_all();
    cv.wait(lk);  // only advance() or a signal ends it
    --allWaiters_;
    if (deadline) --timedWaiters_;
}

void ManualClock::sleepFor(Duration d)
{
    Dispatcher& disp = Dispatcher::get();
    std::unique_lock<std::mutex> lk(disp.mu);
    // A negative d counts as zero. The loop is needed because any signalled object also wakes this
    // condition.
    const TimePoint until = addSat(now(), std::max(d, Duration(0)));
    while (now() < until) block(lk, disp.cv, until);
}

void ManualClock::advance(Duration d) { advanceTo(addSat(now(), d)); }

// Time never runs backwards: an earlier target leaves it as it is. The store is made under the
// lock so that it cannot fall between a waiter's deadline test and its sleep.
void ManualClock::advanceTo(TimePoint target)
{
    Dispatcher& d = Dispatcher::get();
    std::lock_guard<std::mutex> g(d.mu);
    if (target.count() > now_.load()) now_.store(target.count());
    d.cv.notify_all();
}

// Sleeping moves the clock itself by d and returns without blocking; other waiters whose deadlines
// that passes are woken.
void SelfAdvancingClock::sleepFor(Duration d)
{
    if (d > Duration(0)) advance(d);
}

std::size_t ManualClock::waiters(bool timedOnly) const
{
    std::lock_guard<std::mutex> g(Dispatcher::get().mu);
    return timedOnly ? timedWaiters_ : allWaiters_;
}

// Waits in real time, not on this clock, until at least n threads are blocked; false when
// realLimit passes first. Call it before advance() so that the waiter is in place.
bool ManualClock::waitForWaiters(std::size_t n, bool timedOnly, std::chrono::milliseconds realLimit)
{
    std::unique_lock<std::mutex> lk(Dispatcher::get().mu);
    return countChanged_.wait_for(lk, realLimit, [&] { return (timedOnly ? timedWaiters_ : allWaiters_) >= n; });
}

std::shared_ptr<Clock> currentClock()
{
    Dispatcher& d = Dispatcher::get();
    std::lock_guard<std::mutex> g(d.mu);
    return d.clock;
}

TimePoint now() { return currentClock()->now(); }

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock)
{
    Dispatcher& d = Dispatcher::get();
    std::lock_guard<std::mutex> g(d.mu);
    std::shared_ptr<Clock> old = std::move(d.clock);
    d.clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    d.cv.notify_all();
    return old;
}

ManualClockScope::ManualClockScope(TimePoint start)
    : clock_(std::make_shared<ManualClock>(start)), previous_(setClock(clock_))
{}

// Puts back the clock found at construction, so nested scopes must end in reverse order.
ManualClockScope::~ManualClockScope() { setClock(previous_); }

// ---- waits ----

NTSTATUS waitAny(Waitable* const* objects, std::size_t count, Duration timeout)
{
    Dispatcher& d = Dispatcher::get();
    std::unique_lock<std::mutex> lk(d.mu);
    // The wait keeps the clock it started with, even across a setClock(), because its deadline is
    // a time on that clock.
    std::shared_ptr<Clock> c = d.clock;
    std::optional<TimePoint> deadline;
    if (timeout != kInfinite) deadline = addSat(c->now(), std::max(timeout, Duration(0)));
    for (;;) {
        TimePoint now = c->now();
        // Objects are tested before the deadline, so a zero or negative time-out can still take a
        // signalled object. Test and acquisition share one hold of the lock, which lets a single
        // waiter win an auto-reset event. If only the second object is signalled, the result is
        // STATUS_WAIT_0 + 1.
        for (std::size_t i = 0; i < count; ++i) {
            if (objects[i]->signaledLocked(now)) {
                objects[i]->acquiredLocked();
                return STATUS_WAIT_0 + NTSTATUS(i);
            }
        }
        if (deadline && now >= *deadline) return STATUS_TIMEOUT;
        c->block(lk, d.cv, deadline);
    }
}

NTSTATUS waitAny(std::initializer_list<Waitable*> objects, Duration timeout)
{
    return waitAny(objects.begin(), objects.size(), timeout);
}

NTSTATUS waitFor(Waitable& object, Duration timeout)
{
    Waitable* one = &object;
    return waitAny(&one, 1, timeout);
}

// With no objects only the deadline can end the wait, so kInfinite never returns.
void sleep(Duration d) { waitAny(nullptr, 0, d); }

// ---- events and semaphores ----

Event::Event(EventType type, bool signaled) : type_(type), signaled_(signaled) {}

bool Event::set()
{
    Dispatcher& d = Dispatcher::get();
    std::lock_guard<std::mutex> g(d.mu);
    bool before = signaled_;
    signaled_ = true;
    d.cv.notify_all();
    return before;
}

// No notification here, as a reset cannot satisfy any wait.
bool Event::reset()
{
    std::lock_guard<std::mutex> g(Dispatcher::get().mu);
    bool before = signaled_;
    signaled_ = false;
    return before;
}

bool Event::readState() const
{
    std::lock_guard<std::mutex> g(Dispatcher::get().mu);
    return signaled_;
}

void Event::acquiredLocked()
{
    if (type_ == EventType::Synchronization) signaled_ = false;
}

// The limit is raised to at least 1 and the count is held within 0 and that limit: (5, 3) starts
// at 3, and (0, 0) starts at 0 with a limit of 1.
Semaphore::Semaphore(int32_t count, int32_t limit)
    : count_(std::clamp(count, 0, std::max(limit, 1))), limit_(std::max(limit, 1))
{}

int32_t Semaphore::release(int32_t adjustment)
{
    Dispatcher& d = Dispatcher::get();
    std::lock_guard<std::mutex> g(d.mu);
    // Subtracting from the limit avoids overflow in the sum. With limit 3, count 2 and adjustment
    // 2, 2 > 1 refuses the whole release.
    if (adjustment <= 0 || count_ > limit_ - adjustment) return -1;
    int32_t before = count_;
    count_ += adjustment;
    d.cv.notify_all();
    return before;
}

int32_t Semaphore::readState() const
{
    std::lock_guard<std::mutex> g(Dispatcher::get().mu);
    return count_;
}

// ---- threads ----

SystemThread::~SystemThread() { join(); }

NTSTATUS SystemThread::start(std::function<void()> body, std::string name)
{
    // A thread whose body has returned is still joinable, so join() must come before a second
    // start().
    if (thread_.joinable()) return STATUS_UNSUCCESSFUL;
    {
        // Cleared before the thread exists; later, it could overwrite the true set by a body that
        // ends quickly.
        std::lock_guard<std::mutex> g(Dispatcher::get().mu);
        ended_ = false;
    }
    try {
        thread_ = std::thread([this, body = std::move(body), name = std::move(name)] {
            // Linux takes thread names of at most 15 characters and rejects longer ones outright.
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

void SystemThread::join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool SystemThread::ended()
{
    std::lock_guard<std::mutex> g(Dispatcher::get().mu);
    return ended_;
}

}  // namespace kern
