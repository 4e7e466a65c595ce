#include "platform/serial/SerialPort.h"

#include <chrono>
#include <thread>

#include "platform/serial/Clock.h"
#include "platform/serial/ComPorts.h"

namespace serial {

LineSettings settingsFromComConf(uint32_t comConf, uint32_t baud) {
  LineSettings s;
  s.baud = baud;
  s.dataBits = (comConf & 0x03) == 2 ? 7 : 8;
  s.stopBits = (comConf & 0x04) ? 2 : 1;
  switch (comConf & 0x18) {
    case 0x00: s.parity = Parity::None; break;
    case 0x08: s.parity = Parity::Odd; break;
    default: s.parity = Parity::Even; break;
  }
  return s;
}

std::string devicePathFor(uint32_t portName, const std::string& portDevice) {
  if (!portDevice.empty()) return portDevice;
  if (auto table = comTable()) {
    std::string device = comDevice(*table, comName(portName));
    if (!device.empty()) return device;
  }
  // Installs from before the table: the name has no entry, the port is what it was.
  return "/dev/ttyS" + std::to_string(portName);
}

namespace {

class SystemClock : public Clock {
 public:
  int64_t nowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void sleepNs(int64_t ns) override {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
  void busyWaitNs(int64_t ns, int64_t boundNs) override {
    // Turnaround delays are microseconds: spinning is more exact than a sleep.
    const int64_t until = nowNs() + (ns < boundNs ? ns : boundNs);
    while (nowNs() < until) {
    }
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace serial
