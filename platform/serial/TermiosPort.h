// A serial port over termios. Reads and writes run on the system clock with poll(); the
// modem lines go through TIOCMGET/TIOCMBIS/TIOCMBIC, which a pseudo-terminal refuses (the
// calls then report false and the link goes on without them). A character format the device
// cannot keep (parity, 7 data bits on a pseudo-terminal) is not a failure: settings() says
// what is in force; only a speed or raw mode that did not take fails the open.
#pragma once

#include <mutex>
#include <vector>

#include "platform/serial/SerialPort.h"

namespace serial {

class TermiosPort : public SerialPort {
public:
    TermiosPort() = default;
    ~TermiosPort() override;
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    bool open(const std::string& device, const LineSettings& s, std::string* why) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool apply(const LineSettings& s, std::string* why) override;
    LineSettings settings() const override { return settings_; }
    void setTimeouts(const Timeouts& t) override { timeouts_ = t; }
    Timeouts timeouts() const override { return timeouts_; }
    std::size_t readLine(uint8_t* buf, std::size_t n) override;
    std::size_t writeLine(const uint8_t* bytes, std::size_t n) override;
    std::size_t queued() override;
    void purge(bool receive, bool transmit) override;
    void clearError() override {}
    bool setLine(ModemLine line, bool on) override;
    bool line(ModemLine line) override;
    bool transmitterEmpty() override;
    bool tellsTransmitterEmpty() const override { return tx_ == TxState::LineStatus; }

    int fd() const { return fd_; }
    // Reads of the device since it was opened.
    uint64_t deviceReads() const { return deviceReads_; }

private:
    // Moves what the device holds into rx_ without waiting; false on a hang-up or an error.
    bool drainDevice();
    // Finds out once which question about the transmitter the device answers.
    void probeTransmitter();

    // LineStatus: the transmitter-empty bit; OutputQueue: only that the output queue has
    // drained (a pseudo-terminal, many USB adapters); Unknown: neither.
    enum class TxState { LineStatus, OutputQueue, Unknown };

    int fd_ = -1;
    LineSettings settings_;
    Timeouts timeouts_;
    std::vector<uint8_t> rx_;
    TxState tx_ = TxState::Unknown;
    uint64_t deviceReads_ = 0;
};

// The termios speed constant of a baud rate, or 0 when termios has none.
unsigned termiosSpeed(uint32_t baud);

}  // namespace serial
