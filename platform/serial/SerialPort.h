// The serial port as the link sees it: whole reads and writes with time-outs, purge, the
// modem lines and the transmitter state. TermiosPort reaches a real tty (or a pty, which has
// no modem lines); FakeSerialPort stands in for it in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace serial {

// The most a single read or write moves (the size of the port's line buffers).
constexpr std::size_t kMaxTransfer = 600;

enum class Parity : uint8_t { None, Odd, Even };

struct LineSettings {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;
    Parity parity = Parity::Odd;
    uint8_t stopBits = 1;
    bool ctsFlowControl = false;  // output held while CTS is low
};

// Character format of the driver's "ComConf": bits 0-1 equal to 2 give 7 data bits, else 8;
// bit 2 two stop bits; bits 3-4: 0 none, 0x08 odd, 0x10 or 0x18 even.
LineSettings settingsFromComConf(uint32_t comConf, uint32_t baud);

// Time-outs in milliseconds, as the link sets them (the read interval is kept but unused:
// the link always gives 0).
struct Timeouts {
    uint32_t readInterval = 0;
    uint32_t readMultiplier = 0;
    uint32_t readConstant = 0;
    uint32_t writeMultiplier = 0;
    uint32_t writeConstant = 0;
};

// How long a read of n bytes waits when `queued` of them are already there.
inline uint64_t readTimeoutMs(std::size_t n, std::size_t queued, const Timeouts& t)
{
    std::size_t missing = n > queued ? n - queued : 0;
    return uint64_t(missing) * t.readMultiplier + t.readConstant;
}
// How long a write of n bytes may take before it counts as failed.
inline uint64_t writeTimeoutMs(std::size_t n, const Timeouts& t)
{
    return uint64_t(n) * t.writeMultiplier + t.writeConstant;
}

enum class ModemLine : uint8_t { RTS, DTR, CTS, DSR, DCD };

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device and applies the settings. False with a reason on failure.
    virtual bool open(const std::string& device, const LineSettings& s, std::string* why) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Applies new settings to the open port (speed detection and the master's negotiation).
    // A device that cannot keep part of the character format works with what it keeps.
    virtual bool apply(const LineSettings& s, std::string* why) = 0;
    // The settings in force.
    virtual LineSettings settings() const = 0;

    virtual void setTimeouts(const Timeouts& t) = 0;
    virtual Timeouts timeouts() const = 0;

    // Reads exactly n bytes (n <= kMaxTransfer) within readTimeoutMs; returns n, or 0 on a
    // time-out, an error or an n too large. Bytes that came before a time-out stay queued.
    virtual std::size_t readLine(uint8_t* buf, std::size_t n) = 0;
    // Writes n bytes (n <= kMaxTransfer) within writeTimeoutMs; returns n, or 0 when fewer went.
    virtual std::size_t writeLine(const uint8_t* bytes, std::size_t n) = 0;
    // Number of received bytes waiting to be read.
    virtual std::size_t queued() = 0;
    virtual void purge(bool receive, bool transmit) = 0;
    virtual void clearError() = 0;

    // RTS and DTR are set; CTS, DSR and DCD are read. False when the port has no such line.
    virtual bool setLine(ModemLine line, bool on) = 0;
    virtual bool line(ModemLine line) = 0;
    // True once every written byte has left the transmitter (a port that cannot tell says so
    // after its output queue has drained).
    virtual bool transmitterEmpty() = 0;
    // False when transmitterEmpty() can only say that the output queue has drained, or
    // nothing: the link then waits the end-of-transmission time of the speed instead.
    virtual bool tellsTransmitterEmpty() const { return true; }

    // A blocked read gives up (returns 0) soon after this says true: the link's stop must not
    // wait out a read time-out of several seconds.
    void setAbortCheck(std::function<bool()> check) { abort_ = std::move(check); }

protected:
    bool aborted() const { return abort_ && abort_(); }

private:
    std::function<bool()> abort_;
};

// The device path of port index n ("PortName", the port COM<n+1>): the driver's "PortDevice"
// when set, else the entry of the COM name table installed with useComTable (ComPorts.h),
// else /dev/ttyS<n>.
std::string devicePathFor(uint32_t portName, const std::string& portDevice);

}  // namespace serial
