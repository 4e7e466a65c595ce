// A serial port for tests. The test (or a simulated peer hooked in) plays the other end:
// it feeds bytes to be read, sees what was written, sets CTS, DSR and DCD and the
// transmitter state, and reads back every write and line change with its time. On a manual
// clock a read that lacks bytes takes its whole time-out at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/serial/SerialPort.h"

namespace serial {

class FakeSerialPort : public SerialPort {
public:
    struct Event {
        enum class Kind { Write, Line, Open, Close, Apply, Purge } kind;
        int64_t timeNs = 0;
        std::vector<uint8_t> bytes;       // Write
        ModemLine line = ModemLine::RTS;  // Line
        bool on = false;                  // Line
        LineSettings settings;            // Open, Apply
    };
    // Called (without the port's lock) with every write, so a peer can answer at once.
    using WriteHook = std::function<void(const std::vector<uint8_t>&)>;
    // Called when a read finds nothing queued, with the time the read gives up; the hook may
    // feed bytes (the peer speaks) or move a manual clock.
    using StarveHook = std::function<void(int64_t deadlineNs)>;

    explicit FakeSerialPort(kern::Clock& clock = kern::steadyClock()) : clock_(clock) {}

    // The other end.
    void feed(const std::vector<uint8_t>& bytes);
    void feed(std::initializer_list<uint8_t> bytes) { feed(std::vector<uint8_t>(bytes)); }
    // Bytes that reach the port only at the clock's time atNs (a late byte on a manual clock).
    void feedAt(const std::vector<uint8_t>& bytes, int64_t atNs);
    std::vector<uint8_t> takeWritten();
    void setInput(ModemLine l, bool on);
    bool output(ModemLine l) const;
    void setTransmitterEmpty(bool empty);
    // A port that can tell only that its output queue drained (a pty, a USB adapter).
    void setTellsTransmitterEmpty(bool tells) { tells_ = tells; }
    void failNextOpen(const std::string& why);
    void failWrites(bool fail);
    void setWriteHook(WriteHook h);
    void setStarveHook(StarveHook h);
    std::vector<Event> events() const;
    int readCalls() const;

    // SerialPort
    bool open(const std::string& device, const LineSettings& s, std::string* why) override;
    void close() override;
    bool isOpen() const override;
    bool apply(const LineSettings& s, std::string* why) override;
    LineSettings settings() const override;
    void setTimeouts(const Timeouts& t) override;
    Timeouts timeouts() const override;
    std::size_t readLine(uint8_t* buf, std::size_t n) override;
    std::size_t writeLine(const uint8_t* bytes, std::size_t n) override;
    std::size_t queued() override;
    void purge(bool receive, bool transmit) override;
    void clearError() override {}
    bool setLine(ModemLine line, bool on) override;
    bool line(ModemLine line) override;
    bool transmitterEmpty() override;
    bool tellsTransmitterEmpty() const override { return tells_; }

    const std::string& device() const { return device_; }

private:
    kern::Clock& clock_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    std::string device_;
    std::string openFailure_;
    bool failWrites_ = false;
    LineSettings settings_;
    Timeouts timeouts_;
    struct Rx {
        uint8_t byte;
        int64_t atNs;
    };
    std::deque<Rx> rx_;
    std::vector<uint8_t> written_;
    bool lines_[5] = {false, false, false, false, false};
    bool txEmpty_ = true;
    std::atomic<bool> tells_{true};
    int readCalls_ = 0;
    std::vector<Event> events_;
    WriteHook writeHook_;
    StarveHook starveHook_;
};

}  // namespace serial
