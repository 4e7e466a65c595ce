// Dispatcher objects of the driver core: events, semaphores and system threads, with waits
// that end when an object is signalled or when a time-out passes on the current clock
// (Clock.h). Objects may not be moved; create them before any thread waits on them and
// destroy them after.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Status.h"

namespace kern {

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
};

// Waits for one object: STATUS_SUCCESS, or STATUS_TIMEOUT after timeout on the current
// clock (zero: just test). An auto-reset event or a semaphore is taken by the wait that it
// satisfies.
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
