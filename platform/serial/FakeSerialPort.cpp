/*
 * Plays a serial port from memory: fed bytes wait in a queue with their arrival times, readLine
 * hands them out against a deadline, and writeLine stores what is sent. One mutex guards the
 * queue, settings, lines and events. Both hooks run with it released, so they can call back into
 * the port. On a real clock a waiting read is woken by feedAt; on a manual clock it moves the time
 * forward instead of waiting. Opening empties the receive queue, so bytes must be fed after it.
 */
#include "platform/serial/FakeSerialPort.h"

#include <chrono>
#include <cstring>

namespace serial {

void FakeSerialPort::feed(const std::vector<uint8_t>& bytes) { feedAt(bytes, 0); }

void FakeSerialPort::feedAt(const std::vector<uint8_t>& bytes, int64_t atNs)
{
    {
        std::lock_guard<std::mutex> g(m_);
        // Bytes queue in the order fed, not by time. readLine checks only the time of the last
        // byte it needs, so feed them with times that don't go back.
        for (uint8_t b : bytes) rx_.push_back(Rx{b, atNs});
    }
    cv_.notify_all();
}

std::vector<uint8_t> FakeSerialPort::takeWritten()
{
    std::lock_guard<std::mutex> g(m_);
    std::vector<uint8_t> out;
    out.swap(written_);
    return out;
}

void FakeSerialPort::setInput(ModemLine l, bool on)
{
    std::lock_guard<std::mutex> g(m_);
    // Inputs and outputs share this array, so line() and output() read the same state. Unlike
    // setLine, this works on a closed port and records no event.
    lines_[int(l)] = on;
}

bool FakeSerialPort::output(ModemLine l) const
{
    std::lock_guard<std::mutex> g(m_);
    return lines_[int(l)];
}

void FakeSerialPort::setTransmitterEmpty(bool empty)
{
    std::lock_guard<std::mutex> g(m_);
    txEmpty_ = empty;
}

void FakeSerialPort::failNextOpen(const std::string& why)
{
    std::lock_guard<std::mutex> g(m_);
    // open takes a non-empty text as the order to fail, so an empty reason arms nothing.
    openFailure_ = why;
}

void FakeSerialPort::failWrites(bool fail)
{
    std::lock_guard<std::mutex> g(m_);
    // Holds until switched off, whereas failNextOpen spends itself on one open.
    failWrites_ = fail;
}

void FakeSerialPort::setWriteHook(WriteHook h)
{
    std::lock_guard<std::mutex> g(m_);
    writeHook_ = std::move(h);
}

void FakeSerialPort::setStarveHook(StarveHook h)
{
    std::lock_guard<std::mutex> g(m_);
    starveHook_ = std::move(h);
}

std::vector<FakeSerialPort::Event> FakeSerialPort::events() const
{
    std::lock_guard<std::mutex> g(m_);
    return events_;
}

int FakeSerialPort::readCalls() const
{
    std::lock_guard<std::mutex> g(m_);
    return readCalls_;
}

bool FakeSerialPort::open(const std::string& device, const LineSettings& s, std::string* why)
{
    std::lock_guard<std::mutex> g(m_);
    if (!openFailure_.empty()) {
        if (why) *why = openFailure_;
        // Cleared so that the next open succeeds. The failed one changes no other state and
        // records no event.
        openFailure_.clear();
        return false;
    }
    open_ = true;
    device_ = device;
    settings_ = s;
    rx_.clear();
    Event e{Event::Kind::Open, clock_.nowNs(), {}, ModemLine::RTS, false, s};
    events_.push_back(e);
    return true;
}

void FakeSerialPort::close()
{
    std::lock_guard<std::mutex> g(m_);
    if (!open_) return;
    open_ = false;
    events_.push_back(Event{Event::Kind::Close, clock_.nowNs(), {}, ModemLine::RTS, false, {}});
}

bool FakeSerialPort::isOpen() const
{
    std::lock_guard<std::mutex> g(m_);
    return open_;
}

bool FakeSerialPort::apply(const LineSettings& s, std::string* why)
{
    std::lock_guard<std::mutex> g(m_);
    if (!open_) {
        if (why) *why = "port not open";
        return false;
    }
    settings_ = s;
    events_.push_back(Event{Event::Kind::Apply, clock_.nowNs(), {}, ModemLine::RTS, false, s});
    return true;
}

LineSettings FakeSerialPort::settings() const
{
    std::lock_guard<std::mutex> g(m_);
    return settings_;
}

void FakeSerialPort::setTimeouts(const Timeouts& t)
{
    std::lock_guard<std::mutex> g(m_);
    timeouts_ = t;
}

Timeouts FakeSerialPort::timeouts() const
{
    std::lock_guard<std::mutex> g(m_);
    return timeouts_;
}

std::size_t FakeSerialPort::readLine(uint8_t* buf, std::size_t n)
{
    std::unique_lock<std::mutex> lk(m_);
    // Counted before the checks, so refused reads count too.
    ++readCalls_;
    if (!open_ || n > kMaxTransfer || n == 0) return 0;
    // Fixed once on entry, from the bytes queued at that moment; bytes that arrive during the wait
    // don't extend it.
    const int64_t deadline = clock_.nowNs() + int64_t(readTimeoutMs(n, rx_.size(), timeouts_)) * 1000000;
    // The n-th byte is there in time when it arrived by the deadline (late bytes stay queued).
    auto ready = [&] { return rx_.size() >= n && rx_[n - 1].atNs <= deadline; };
    for (;;) {
        if (ready()) break;
        // The peer is asked only once the line is quiet: bytes still on their way (or a
        // short frame's rest that never comes) make the read time out instead.
        if (starveHook_ && rx_.empty()) {
            // Works on a copy, so the hook may replace itself through setStarveHook while it runs.
            // The lock must be released because the mutex isn't recursive and the hook may call
            // feed. The queue may have changed by the time it is taken again, hence the second
            // ready().
            StarveHook hook = starveHook_;
            lk.unlock();
            hook(deadline);
            lk.lock();
            if (ready()) break;
            // The hook brought something, but not enough in time. With bytes now queued, the next
            // round goes to the time-out or the wait rather than asking it again.
            if (!rx_.empty() && clock_.nowNs() < deadline) continue;
        }
        if (clock_.isManual()) {
            int64_t now = clock_.nowNs();
            if (now < deadline) clock_.sleepNs(deadline - now);
            // A time-out consumes nothing: if 3 of 5 bytes came, those 3 stay queued for the next
            // read.
            return 0;
        }
        int64_t left = deadline - clock_.nowNs();
        if (left <= 0 || aborted()) return 0;
        // A starving hook is asked again now and then, the abort check too; feeds wake the
        // wait at once.
        auto wait = std::chrono::nanoseconds(std::min<int64_t>(left, starveHook_ ? 2000000 : 20000000));
        // Waits in slices: with 50 ms left, 20 ms at most, or 2 ms when a starve hook is set.
        cv_.wait_for(lk, wait, ready);
    }
    const int64_t arrived = rx_[n - 1].atNs;
    // Moves a manual clock to the last byte's arrival: a read begun at 0 whose last byte is due at
    // 3 ms returns at 3 ms.
    if (clock_.isManual() && arrived > clock_.nowNs()) clock_.sleepNs(arrived - clock_.nowNs());
    for (std::size_t i = 0; i < n; ++i) {
        buf[i] = rx_.front().byte;
        rx_.pop_front();
    }
    return n;
}

std::size_t FakeSerialPort::writeLine(const uint8_t* bytes, std::size_t n)
{
    WriteHook hook;
    std::vector<uint8_t> data(bytes, bytes + n);
    {
        std::lock_guard<std::mutex> g(m_);
        // A refused write leaves no trace: no bytes stored, no event, no hook call.
        if (!open_ || n > kMaxTransfer || failWrites_) return 0;
        written_.insert(written_.end(), data.begin(), data.end());
        events_.push_back(Event{Event::Kind::Write, clock_.nowNs(), data, ModemLine::RTS, false, {}});
        hook = writeHook_;
    }
    // Called on a copy after the lock is gone, so a peer can feed its answer from inside the hook
    // without deadlock.
    if (hook) hook(data);
    return n;
}

std::size_t FakeSerialPort::queued()
{
    std::lock_guard<std::mutex> g(m_);
    return rx_.size();
}

void FakeSerialPort::purge(bool receive, bool transmit)
{
    std::lock_guard<std::mutex> g(m_);
    // Only the receive side has a queue to empty, as writes land in written_ at once. The event is
    // recorded either way, even on a closed port.
    if (receive) rx_.clear();
    (void)transmit;
    events_.push_back(Event{Event::Kind::Purge, clock_.nowNs(), {}, ModemLine::RTS, false, {}});
}

bool FakeSerialPort::setLine(ModemLine l, bool on)
{
    std::lock_guard<std::mutex> g(m_);
    // The port drives only RTS and DTR; the other lines belong to the peer, which sets them
    // through setInput.
    if (!open_ || (l != ModemLine::RTS && l != ModemLine::DTR)) return false;
    lines_[int(l)] = on;
    events_.push_back(Event{Event::Kind::Line, clock_.nowNs(), {}, l, on, {}});
    return true;
}

bool FakeSerialPort::line(ModemLine l)
{
    std::lock_guard<std::mutex> g(m_);
    return lines_[int(l)];
}

bool FakeSerialPort::transmitterEmpty()
{
    std::lock_guard<std::mutex> g(m_);
    return txEmpty_;
}

}  // namespace serial
