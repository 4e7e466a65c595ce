// The link's serial line: the port opened from the driver parameters, reads and writes with
// the line's time-outs, RTS and DTR, the turnaround and end-of-transmission timing, the
// line converter, speed detection and the modem connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/DfrrlkLink.h"
#include "driver/link/FrrlkFrame.h"
#include "platform/kernel/Clock.h"
#include "platform/serial/SerialPort.h"

namespace frrlk {

enum class RtsCommand { SetRts, ClearRts, SetDtr, ClearDtr };

class SerialLine {
public:
    SerialLine(serial::SerialPort& port, kern::Clock& clock, dfrrlk::LinkHost& host);

    // Link-start form: opens at the configured Speed, detects a converter, sets the local
    // station to 0.254. False with the reason traced.
    bool openForLink();
    // Reopen form at another speed (speed detection, the master's negotiation); the flow
    // control on CTS follows RtsCtsTempo.
    bool reopenAt(uint32_t baud);
    void close();

    std::size_t readLine(uint8_t* buf, std::size_t n);
    std::optional<uint8_t> readByte();
    bool writeLine(const uint8_t* bytes, std::size_t n);
    bool writeByte(uint8_t b) { return writeLine(&b, 1); }
    void setResetRts(RtsCommand c);
    void waitTransmitEnd();
    // Sends a transmission's last byte and releases the transmitter (RTS dropped once the
    // byte has left). False when the byte could not be written.
    bool sendLastByte(uint8_t b);
    // Sleeps ms in slices; false when a stop came meanwhile.
    bool pause(int64_t ms);

    // Sets the slave line up at the configured speed and, when AutoSpeed is not 0 and
    // trySpeeds, tries each speed in turn until a controller polls or sends to an address.
    bool autoSpeedDetect(bool trySpeeds = true);
    bool modemConnect();

    void setTimeouts(const serial::Timeouts& t) { port_.setTimeouts(t); }
    void setGuardPeriodNs(int64_t ns) { guardNs_ = ns; }
    void setLineTiming(int speedIdx);
    bool converterPresent() const { return converter_; }
    int64_t turnaroundDelayNs() const { return turnaroundNs_; }
    int64_t endOfTransmissionDelayNs() const { return endOfTxNs_; }
    serial::SerialPort& port() { return port_; }
    kern::Clock& clock() { return clock_; }

private:
    bool openPort(uint32_t baud, bool reopen);
    void detectConverter();
    // Feeds bytes to a receive machine over [low, high] until it sees a poll or frame for
    // us, until deadlineNs (0: none) or a stop.
    bool waitForPollOrFrame(uint8_t low, uint8_t high, int64_t deadlineNs, bool pollOnly, uint64_t* reads);

    serial::SerialPort& port_;
    kern::Clock& clock_;
    dfrrlk::LinkHost& host_;
    dfrrlk::DfrrlkParameters params_;
    bool converter_ = false;
    int64_t turnaroundNs_ = 0;
    int64_t endOfTxNs_ = 0;
    int64_t guardNs_ = 1000000000;
};

}  // namespace frrlk
