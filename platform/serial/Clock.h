// Time as the serial line sees it. The link reads with time-outs of seconds and waits in
// whole seconds while it dials a modem or tries a speed; tests hand it a manual clock so
// that those waits cost nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace serial {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowNs() = 0;
  // Sleeps (or, on a manual clock, moves time forward) by ns.
  virtual void sleepNs(int64_t ns) = 0;
  // Spins for a short delay (turnaround, end of transmission), never longer than bound.
  virtual void busyWaitNs(int64_t ns, int64_t boundNs) = 0;
  // True when time moves only when someone waits: a reader then takes its whole time-out
  // at once instead of waiting for bytes that nobody else can deliver meanwhile.
  virtual bool isManual() const { return false; }

  int64_t nowMs() { return nowNs() / 1000000; }
  void sleepMs(int64_t ms) { sleepNs(ms * 1000000); }
};

// The monotonic system clock.
Clock& systemClock();

// Time that moves only when asked to.
class ManualClock : public Clock {
 public:
  int64_t nowNs() override { return now_.load(); }
  void sleepNs(int64_t ns) override { if (ns > 0) now_ += ns; }
  void busyWaitNs(int64_t ns, int64_t boundNs) override {
    sleepNs(ns < boundNs ? ns : boundNs);
  }
  bool isManual() const override { return true; }
  void advanceMs(int64_t ms) { now_ += ms * 1000000; }

 private:
  std::atomic<int64_t> now_{0};
};

}  // namespace serial
