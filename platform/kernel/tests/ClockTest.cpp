/*
 * Checks the kernel wait objects, the clocks, the system thread and the spin lock. Most timed
 * tests install a manual clock, start a waiter in a second thread, wait until the clock counts
 * that waiter, and only then advance time or signal. That order matters: an advance made before
 * the waiter has registered would not count towards its deadline. Helper limits and short sleeps
 * run on real time, so they still pass while the manual clock stands still.
 */
#include "platform/kernel/Clock.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/kernel/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace kern;
using namespace std::chrono_literals;

namespace {

// Runs f in a thread and hands back its result.
template <class F> auto inThread(F f) { return std::async(std::launch::async, std::move(f)); }

// The limit is real time, even under a manual clock. A false result only reports: a future from
// std::async still blocks in its destructor until its thread ends.
bool finishes(std::future<NTSTATUS>& f, std::chrono::milliseconds limit = 2000ms)
{
    return f.wait_for(limit) == std::future_status::ready;
}

// True says only that no result came within 20 ms of real time, so it is used after an advance
// that must not end the wait.
bool stillWaiting(std::future<NTSTATUS>& f) { return f.wait_for(20ms) == std::future_status::timeout; }

// set() hands back the state before the call, hence false and then true. The waiters may arrive
// before or after the signal; both succeed either way because a notification event stays set until
// reset().
TEST(EventTest, NotificationStaysSetAndReleasesEveryWaiter)
{
    Event ev(EventType::Notification);
    EXPECT_EQ(waitFor(ev, 0ns), STATUS_TIMEOUT);
    auto a = inThread([&] { return ev.wait(); });
    auto b = inThread([&] { return ev.wait(); });
    EXPECT_FALSE(ev.set());
    EXPECT_TRUE(ev.set());
    ASSERT_TRUE(finishes(a));
    ASSERT_TRUE(finishes(b));
    EXPECT_EQ(a.get(), STATUS_SUCCESS);
    EXPECT_EQ(b.get(), STATUS_SUCCESS);
    EXPECT_TRUE(ev.readState());
    EXPECT_EQ(waitFor(ev, 0ns), STATUS_SUCCESS);
    EXPECT_TRUE(ev.reset());
    EXPECT_FALSE(ev.readState());
}

// With the manual clock at rest, the waiter that loses cannot time out by itself, so the count of
// released threads can be checked without haste.
TEST(EventTest, SynchronizationReleasesOneWaiterAndResets)
{
    ManualClockScope clock;
    Event ev(EventType::Synchronization);
    std::atomic<int> released{0};
    auto waiter = [&] {
        NTSTATUS s = ev.wait(10s);
        if (s == STATUS_SUCCESS) ++released;
        return s;
    };
    auto a = inThread(waiter);
    auto b = inThread(waiter);
    // Both threads must be inside the wait before the signal, or the test would not show one
    // signal choosing between two waiters.
    ASSERT_TRUE(clock->waitForWaiters(2));
    ev.set();
    // Polls for up to 2000 steps of 1 ms and leaves at the first release; the check below then
    // catches a missing or a second one.
    for (int i = 0; i < 2000 && released.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(ev.readState());
    ASSERT_TRUE(clock->waitForWaiters(1));
    EXPECT_EQ(clock->waiters(), 1u);
    clock->advance(10s);  // the other one times out
    ASSERT_TRUE(finishes(a));
    ASSERT_TRUE(finishes(b));
    EXPECT_EQ(released.load(), 1);
    // Which thread wins is open, so only the difference is checked: one result is STATUS_SUCCESS,
    // the other STATUS_TIMEOUT.
    EXPECT_NE(a.get(), b.get());
}

// The deadline itself counts as passed: 999 ms leaves a wait of 1 s running, and the next 1 ms,
// which makes exactly 1 s, ends it.
TEST(ManualClockTest, TimedWaitEndsOnlyWhenTheClockPassesItsDeadline)
{
    ManualClockScope clock;
    Event ev;
    auto w = inThread([&] { return ev.wait(1s); });
    ASSERT_TRUE(clock->waitForWaiters(1));
    clock->advance(999ms);
    EXPECT_TRUE(stillWaiting(w));
    clock->advance(1ms);
    ASSERT_TRUE(finishes(w));
    EXPECT_EQ(w.get(), STATUS_TIMEOUT);

    // A signal before the deadline wins.
    auto s = inThread([&] { return ev.wait(1s); });
    // The clock is not advanced from here on, so the signal alone can end this wait.
    ASSERT_TRUE(clock->waitForWaiters(1));
    ev.set();
    ASSERT_TRUE(finishes(s));
    EXPECT_EQ(s.get(), STATUS_SUCCESS);
}

// The clock starts at 5 s, so a sleep of 1500 ms is due at 6.5 s. Advancing by 1 s reaches 6 s and
// the sleeper stays; going to 7 s passes the deadline and frees it.
TEST(ManualClockTest, SleepAndNow)
{
    ManualClockScope clock(TimePoint(5s));
    EXPECT_EQ(now(), TimePoint(5s));
    auto s = inThread([] {
        sleep(1500ms);
        return now() >= TimePoint(6500ms) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    });
    ASSERT_TRUE(clock->waitForWaiters(1));
    clock->advance(1s);
    EXPECT_TRUE(stillWaiting(s));
    clock->advanceTo(TimePoint(7s));
    ASSERT_TRUE(finishes(s));
    EXPECT_EQ(s.get(), STATUS_SUCCESS);
    clock->advanceTo(TimePoint(1s));  // time never runs back
    EXPECT_EQ(now(), TimePoint(7s));
    // Nobody waits any more, so this gives up after its own 10 ms limit and returns false.
    EXPECT_FALSE(clock->waitForWaiters(1, true, 10ms));
}

TEST(ManualClockTest, ScopeRestoresTheSteadyClock)
{
    {
        ManualClockScope clock;
        EXPECT_TRUE(currentClock()->isManual());
    }
    EXPECT_FALSE(currentClock()->isManual());
}

TEST(ManualClockTest, SleepOnTheClockItselfWaitsForTheTest)
{
    // Not installed: a layer that holds the clock by reference (the serial line) sleeps on it.
    ManualClock clock;
    // Atomic because the sleeper thread writes it while the test reads it.
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.sleepMs(300);
        woke = true;
    });
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(299ms);
    // Gives the sleeper real time to wake wrongly at 299 ms, which the check below would notice.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke.load());
    clock.advance(1ms);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(clock.nowMs(), 300);
}

// No second thread is needed, as a sleep on this clock moves its time and returns. From 2 s,
// sleeping 1500 ms gives 3500 ms.
TEST(SelfAdvancingClockTest, TimeMovesAsItsSleepersSleep)
{
    SelfAdvancingClock clock(TimePoint(2s));
    EXPECT_TRUE(clock.isManual());
    clock.sleepMs(1500);
    EXPECT_EQ(clock.nowMs(), 3500);
    // Asks for 5 ms with a bound of 1 ms, so only 1 ms is added: 3500 becomes 3501.
    clock.busyWaitNs(5'000'000, 1'000'000);
    EXPECT_EQ(clock.now(), TimePoint(3501ms)) << "a busy wait is held to its bound";
    // A negative sleep adds nothing, just as a step back to 1 s is ignored on the next line.
    clock.sleepFor(-1s);
    clock.advanceTo(TimePoint(1s));
    EXPECT_EQ(clock.nowMs(), 3501) << "time never runs back";
    clock.advance(1s);
    EXPECT_EQ(clock.nowMs(), 4501);
}

// Asks for 10 s with a bound of 2 ms. The lower check proves that the wait really took place; the
// upper one is a wide 1 s so that a busy machine does not fail it.
TEST(SteadyClockTest, BusyWaitIsHeldToItsBound)
{
    Clock& c = steadyClock();
    EXPECT_FALSE(c.isManual());
    auto start = std::chrono::steady_clock::now();
    c.busyWaitNs(10'000'000'000, 2'000'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2ms);
}

TEST(WaitTest, SteadyClockTimeOut)
{
    Event ev;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ev.wait(30ms), STATUS_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

// The first wait finds b at index 1 and takes its signal, since b is a synchronization event. The
// second finds c at index 2, which stays set until the reset, after which nothing is left.
TEST(WaitTest, WaitAnyGivesTheLowestSignalledIndex)
{
    ManualClockScope clock;
    Event a, b(EventType::Synchronization, true), c(EventType::Notification, true);
    EXPECT_EQ(waitAny({&a, &b, &c}, 0ns), STATUS_WAIT_0 + 1);
    EXPECT_EQ(waitAny({&a, &b, &c}, 0ns), STATUS_WAIT_0 + 2);  // b was taken
    c.reset();
    EXPECT_EQ(waitAny({&a, &b, &c}, 0ns), STATUS_TIMEOUT);

    // A wait without limit counts among all waiters, not the timed ones, and ends on a signal.
    Event stop, wake;
    auto w = inThread([&] { return waitAny({&stop, &wake}, kInfinite); });
    // The second argument false counts waits without a deadline too; with the timed ones alone
    // this wait would not be seen.
    ASSERT_TRUE(clock->waitForWaiters(1, false));
    EXPECT_EQ(clock->waiters(true), 0u);
    clock->advance(1h);
    EXPECT_TRUE(stillWaiting(w));
    wake.set();
    ASSERT_TRUE(finishes(w));
    EXPECT_EQ(w.get(), STATUS_WAIT_0 + 1);
}

// release() gives the count before the call, or -1 when it is refused. At line's end the count is
// 1 of 1, so one more release fails and the count stays as it was.
TEST(SemaphoreTest, BinarySemaphore)
{
    ManualClockScope clock;
    Semaphore sem(1, 1);
    EXPECT_EQ(sem.wait(0ns), STATUS_SUCCESS);
    EXPECT_EQ(sem.readState(), 0);
    EXPECT_EQ(sem.wait(0ns), STATUS_TIMEOUT);
    auto w = inThread([&] { return sem.wait(5s); });
    ASSERT_TRUE(clock->waitForWaiters(1));
    // The count before the release was 0; the waiter takes the new unit at once, so the next
    // release finds 0 again.
    EXPECT_EQ(sem.release(), 0);
    ASSERT_TRUE(finishes(w));
    EXPECT_EQ(w.get(), STATUS_SUCCESS);
    EXPECT_EQ(sem.release(), 0);
    EXPECT_EQ(sem.release(), -1);  // past its limit
    EXPECT_EQ(sem.readState(), 1);
    EXPECT_EQ(sem.release(0), -1);

    Semaphore counting(0, 3);
    EXPECT_EQ(counting.release(2), 0);
    // A release is granted whole or not at all: 2 + 2 would pass the limit of 3, so the count
    // stays 2 and is not filled up to 3.
    EXPECT_EQ(counting.release(2), -1);
    EXPECT_EQ(counting.readState(), 2);
}

// The thread counts one step for each second that passes on the clock and ends when the stop event
// is set.
TEST(SystemThreadTest, StartEndAndJoin)
{
    ManualClockScope clock;
    Event stop;
    std::atomic<int> steps{0};
    SystemThread t;
    ASSERT_EQ(t.start(
                  [&] {
                      while (stop.wait(1s) == STATUS_TIMEOUT) ++steps;
                  },
                  "link"),
              STATUS_SUCCESS);
    // A second start is refused while the object still holds its running thread.
    EXPECT_EQ(t.start([] {}), STATUS_UNSUCCESSFUL);
    t.setPriority(31);
    EXPECT_EQ(t.priority(), 31);
    // Each round waits until the thread is back in its wait, advances 1 s and then waits for the
    // step to be counted. Without that last part the next round could still see the old wait, and
    // two advances might yield one step.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(clock->waitForWaiters(1));
        clock->advance(1s);
        while (steps.load() < i) std::this_thread::yield();
    }
    EXPECT_FALSE(t.ended());
    EXPECT_EQ(waitFor(t, 0ns), STATUS_TIMEOUT);
    stop.set();
    // The clock is not advanced, so success can come only from the thread's end and not from the
    // 10 s limit.
    EXPECT_EQ(waitFor(t, 10s), STATUS_SUCCESS);
    EXPECT_TRUE(t.ended());
    t.join();
    EXPECT_EQ(steps.load(), 3);
    EXPECT_EQ(t.start([] {}), STATUS_SUCCESS);  // the object runs a new thread once joined
    t.join();
}

// The counter is a plain int, so four threads with 1000 additions reach 4000 only if the lock
// keeps them apart.
TEST(SpinLockTest, GuardsAndTries)
{
    SpinLock lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) {
                SpinLockGuard g(lock);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4000);
    lock.acquire();
    // The try is made from another thread because calling try_lock on a std::mutex that the same
    // thread already holds is undefined.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.try_lock(); }).get());
    lock.release();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

}  // namespace
