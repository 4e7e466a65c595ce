// Line timing of the link: the speed table, the turnaround and end-of-transmission delays,
// the serial time-outs of each link role, the master's speed choice and the modem's texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"

namespace frrlk {

struct SpeedEntry {
    uint32_t baud;
    uint32_t perByteMs;  // read and write time-out per byte
    uint32_t endOfTxUs;  // default end-of-transmission delay
};

constexpr std::array<SpeedEntry, 10> kSpeedTable{{
    {300, 35, 6000},
    {600, 18, 3400},
    {1200, 10, 1600},
    {2400, 5, 800},
    {4800, 2, 400},
    {9600, 1, 200},
    {19200, 1, 50},
    {38400, 1, 25},
    {57600, 1, 10},
    {115200, 1, 5},
}};

// Highest index of the master's negotiation (19200 baud).
constexpr int kMaxNegotiatedIndex = 6;

// The index of a baud rate in the speed table, or -1.
int speedIndex(uint32_t baud);

// RxTxTempo (ms, -1 none) as nanoseconds waited before RTS is raised.
int64_t turnaroundNs(int32_t rxTxTempo);
// RtsDelay (µs; -1 none, 0 the table's value) as nanoseconds waited after a transmission.
int64_t endOfTransmissionNs(int32_t rtsDelay, int speedIdx);

// MaxTimeout outside 1000..10000 counts as 5000.
uint32_t effectiveMaxTimeout(uint32_t maxTimeout);

serial::Timeouts slaveTimeouts(int speedIdx, uint32_t maxTimeout);
serial::Timeouts masterTimeouts();

// The master's choice from the controller's speed mask (bit 1 << index): the highest index
// from 6 down to 1 whose bit is set and whose speed does not exceed the configured one;
// else 0 (300 baud).
int negotiatedIndex(uint8_t speedMask, uint32_t configuredSpeed);

// The 32-byte modem login frame. Only the first 8 characters of the password fit.
std::vector<uint8_t> modemLoginFrame(const std::string& pass, uint32_t adrBase, uint32_t adrNb);

// One step of sending the modem's initialisation text: a byte, or a one-second wait ("^W").
struct HayesStep {
    bool wait = false;
    uint8_t byte = 0;
};
// "^M" sends a carriage return, "^W" waits one second, every other character goes as it is.
std::vector<HayesStep> hayesSteps(const std::string& text);

}  // namespace frrlk
