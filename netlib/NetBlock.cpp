/*
 * Converts the control block to and from its wire bytes, and carries a request's outcome back to
 * the caller's block. Replies pass through reportReply, which copies the data, stores error and
 * length, and ends in publishStatus; that store releases the earlier writes and wakes the waiters.
 * All blocks share one wait mutex and condition variable, and one more mutex covers fields at odd
 * addresses. Completion holds a detached thread back until resume() is called.
 */
#include "netlib/NetBlock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace netlib {

void encodeBlock(const NET_CTL_BLOCK& b, uint8_t o[NET_CTL_BLOCK_SIZE])
{
    std::memset(o, 0, NET_CTL_BLOCK_SIZE);
    putU16(o + 0, b.reserved0);
    o[2] = b.flags;
    o[3] = b.reserved3;
    putU16(o + 4, uint16_t(b.socket));
    putU16(o + 6, b.mode);
    // Read before error and length: the acquire load of a final status guarantees that the two
    // loads after it see the values stored with it.
    putU16(o + 8, uint16_t(readStatus(&b)));
    putU16(o + 10, loadError(&b));
    putU32(o + 12, b.reserved12);
    putU16(o + 16, loadRcvLength(&b));
    putU16(o + 18, b.sndLength);
    putU32(o + 20, b.rcvBuffer);
    putU32(o + 24, b.reserved24);
    putU32(o + 28, b.sndBuffer);
    putU32(o + 32, b.reserved32);
    putU32(o + 36, b.timeout);
    putU32(o + 40, b.reserved40);
    putU16(o + 44, b.flushType);
    putU16(o + 46, b.attachOption);
    putU32(o + 48, b.pendingRef);
    putU32(o + 52, b.target);
    putU32(o + 56, b.message);
    putU16(o + 60, b.wParam);
    putU32(o + 62, b.lParam);
    putU32(o + 66, b.clientPid);
    // Wire offsets have no padding: wParam takes bytes 60 and 61, so this four-byte field starts
    // at 62.
    putU32(o + 70, uint32_t(b.handle));
    putU32(o + 74, b.thread);
    std::memcpy(o + 78, b.overlapped, sizeof b.overlapped);
}

// Writes the fields plainly, without the atomic accessors, so the target must be a block that no
// other thread is using yet. Signed fields survive the round trip: status -2 travels as 0xFFFE and
// the cast restores -2.
void decodeBlock(const uint8_t in[NET_CTL_BLOCK_SIZE], NET_CTL_BLOCK& b)
{
    b.reserved0 = getU16(in + 0);
    b.flags = in[2];
    b.reserved3 = in[3];
    b.socket = int16_t(getU16(in + 4));
    b.mode = getU16(in + 6);
    b.status = int16_t(getU16(in + 8));
    b.error = getU16(in + 10);
    b.reserved12 = getU32(in + 12);
    b.rcvLength = getU16(in + 16);
    b.sndLength = getU16(in + 18);
    b.rcvBuffer = getU32(in + 20);
    b.reserved24 = getU32(in + 24);
    b.sndBuffer = getU32(in + 28);
    b.reserved32 = getU32(in + 32);
    b.timeout = getU32(in + 36);
    b.reserved40 = getU32(in + 40);
    b.flushType = getU16(in + 44);
    b.attachOption = getU16(in + 46);
    b.pendingRef = getU32(in + 48);
    b.target = getU32(in + 52);
    b.message = getU32(in + 56);
    b.wParam = getU16(in + 60);
    b.lParam = getU32(in + 62);
    b.clientPid = getU32(in + 66);
    b.handle = int32_t(getU32(in + 70));
    b.thread = getU32(in + 74);
    std::memcpy(b.overlapped, in + 78, sizeof b.overlapped);
}

namespace {

// Blocks at an odd address cannot hold an atomic 16-bit field: theirs go under this lock.
std::mutex g_oddMu;
// Wakes the callers waiting for a pending status.
std::mutex g_waitMu;
std::condition_variable g_waitCv;

// The offset is the one in the struct, not the wire offset. Going through an integer also drops
// const, which lets load and store share this helper.
template <class T> T* fieldAt(const NET_CTL_BLOCK* ctl, std::size_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(ctl) + offset);
}

template <class T> T load(const NET_CTL_BLOCK* ctl, std::size_t offset, std::memory_order order)
{
    T* f = fieldAt<T>(ctl, offset);
    // The choice depends on the address alone, so every access to a given field takes the same
    // path and atomic and locked accesses never mix on it.
    if (reinterpret_cast<uintptr_t>(f) % std::atomic_ref<T>::required_alignment == 0)
        return std::atomic_ref<T>(*f).load(order);
    std::lock_guard lk(g_oddMu);
    T v;
    std::memcpy(&v, f, sizeof v);
    return v;
}

template <class T> void store(NET_CTL_BLOCK* ctl, std::size_t offset, T v, std::memory_order order)
{
    T* f = fieldAt<T>(ctl, offset);
    if (reinterpret_cast<uintptr_t>(f) % std::atomic_ref<T>::required_alignment == 0) {
        std::atomic_ref<T>(*f).store(v, order);
        return;
    }
    std::lock_guard lk(g_oddMu);
    std::memcpy(f, &v, sizeof v);
}

}  // namespace

// Relaxed order is enough here and in the next three functions, because the release and acquire on
// status order these fields.
uint16_t loadError(const NET_CTL_BLOCK* ctl)
{
    return load<uint16_t>(ctl, offsetof(NET_CTL_BLOCK, error), std::memory_order_relaxed);
}
uint16_t loadRcvLength(const NET_CTL_BLOCK* ctl)
{
    return load<uint16_t>(ctl, offsetof(NET_CTL_BLOCK, rcvLength), std::memory_order_relaxed);
}
void storeError(NET_CTL_BLOCK* ctl, uint16_t error)
{
    store<uint16_t>(ctl, offsetof(NET_CTL_BLOCK, error), error, std::memory_order_relaxed);
}
void storeRcvLength(NET_CTL_BLOCK* ctl, uint16_t length)
{
    store<uint16_t>(ctl, offsetof(NET_CTL_BLOCK, rcvLength), length, std::memory_order_relaxed);
}

void publishStatus(NET_CTL_BLOCK* ctl, int16_t status)
{
    store<int16_t>(ctl, offsetof(NET_CTL_BLOCK, status), status, std::memory_order_release);
    // Taking the lock orders the store before a waiter's check, so no wake-up is lost.
    {
        std::lock_guard lk(g_waitMu);
    }
    // Waiters for different blocks share this condition variable, so all must wake and recheck
    // their own status.
    g_waitCv.notify_all();
}

int16_t readStatus(const NET_CTL_BLOCK* ctl)
{
    return load<int16_t>(ctl, offsetof(NET_CTL_BLOCK, status), std::memory_order_acquire);
}

int16_t waitWhilePending(const NET_CTL_BLOCK* ctl)
{
    int16_t s = readStatus(ctl);
    if (s != -2) return s;
    std::unique_lock lk(g_waitMu);
    // The predicate keeps the value it tested in s, so the status returned is the one that ended
    // the wait.
    g_waitCv.wait(lk, [&] { return (s = readStatus(ctl)) != -2; });
    return s;
}

int16_t waitWhilePendingFor(const NET_CTL_BLOCK* ctl, int32_t milliseconds)
{
    int16_t s = readStatus(ctl);
    // Zero or a negative time makes this a single poll that may return -2.
    if (s != -2 || milliseconds <= 0) return s;
    std::unique_lock lk(g_waitMu);
    g_waitCv.wait_for(lk, std::chrono::milliseconds(milliseconds), [&] { return (s = readStatus(ctl)) != -2; });
    return s;
}

void reportReply(const Request& r, const NET_CTL_BLOCK& answer, const uint8_t* block, std::size_t dataLength)
{
    if (answer.status != -1 && r.receive) {
        // The smallest limit wins: 600 bytes of data for a 512-byte receive area copies 512.
        std::size_t n = std::min({dataLength, r.receiveCapacity, std::size_t(NET_DATA_MAX)});
        std::memcpy(r.receive, block + NET_CTL_BLOCK_SIZE, n);
    }
    storeError(r.ctl, answer.error);
    if (r.answers & kAnswerRcvLength) storeRcvLength(r.ctl, answer.rcvLength);
    publishStatus(r.ctl, answer.status);
}

Notice noticeOf(const NET_CTL_BLOCK& ctl) { return Notice{ctl.mode, ctl.target, ctl.message, ctl.wParam, ctl.lParam}; }

// The flag stays set, so a resume that comes before the thread starts waiting still counts.
void Completion::resume()
{
    std::lock_guard lk(mu_);
    resumed_ = true;
    cv_.notify_all();
}

void Completion::startThread(const std::shared_ptr<Completion>& c)
{
    // The captured shared_ptr keeps the object alive on the detached thread after the caller lets
    // go of its own.
    std::thread([c] {
        {
            std::unique_lock lk(c->mu_);
            c->cv_.wait(lk, [&] { return c->resumed_; });
        }
        // Runs after the lock is released, so a long completion never blocks a call to resume().
        c->complete();
    }).detach();
}

}  // namespace netlib
