// What the link thread needs of the driver core: the parameters, the in-flight table and the
// socket queues, the counters and flags. The core implements it over its device; tests
// implement it over plain queues. Calls marked "in flight" are made with the in-flight
// semaphore held (lockInFlight), as the link holds it over a whole exchange.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frrlk {

// The driver parameters the link reads.
struct LinkParams {
  uint32_t portName = 0;
  std::string portDevice;  // device path of the port; empty: /dev/ttyS<PortName>
  uint32_t speed = 9600;
  uint32_t autoSpeed = 10;
  uint32_t adrBase = 1;
  uint32_t adrNb = 3;
  uint32_t addrMode = 1;
  uint32_t comConf = 11;
  int32_t rxTxTempo = -1;
  int32_t rtsDelay = -1;
  uint32_t rtsCtsTempo = 0;
  uint32_t linkType = 0;
  uint32_t connMode = 0;
  uint32_t numPlc = 0;
  uint32_t maxTimeout = 5000;
  std::string modemNumber;
  std::string modemHayes;
  std::string modemPass;  // never traced
};

// The link counters, by their index in the counters record.
enum class Counter : int {
  Acked = 0, NotAcked = 1, GaveUp = 2, FramesReceived = 3, WriteFailed = 4, FramesAcked = 5,
  AckWriteFailed = 6, BadChecksum = 7, NoReceiver = 8, ReadFailed = 9,
};

enum class ModemState : int { None = 0, Dialling = 1, Failed = 2, Connected = 3 };

// The frame of a queued send as the send preparation left it in the request's block:
// the data length before doubling and the bytes as they go on the wire. Valid while the
// in-flight semaphore is held.
struct OutgoingFrame {
  uint8_t length = 0;
  const uint8_t* wire = nullptr;
  std::size_t wireSize = 0;
};

// Who sent a frame, as its addresses say.
struct Sender {
  uint8_t network = 0;
  uint8_t station = 0;
};

class LinkHost {
 public:
  virtual ~LinkHost() = default;

  virtual LinkParams params() = 0;
  virtual void setSpeed(uint32_t baud) = 0;  // speed detection found another speed
  virtual void setLocalStation(uint8_t network, uint8_t station) = 0;
  virtual void setModemState(ModemState s) = 0;
  virtual void setConnected(int socket) = 0;
  virtual bool connected(int socket) = 0;
  virtual void count(Counter c) = 0;
  virtual void trace(const std::string& text) = 0;
  // True once the link must end (the stop flag); checked between steps and in long waits.
  virtual bool stopRequested() = 0;
  // Blocks until stopRequested() (a link that failed to start waits so).
  virtual void waitForStop() = 0;

  virtual void lockInFlight() = 0;
  virtual void unlockInFlight() = 0;
  // In flight: whether the socket has a request in flight or in its send queue.
  virtual bool hasSendWork(int socket) = 0;
  // In flight: the socket's in-flight request, else the first of its send queue, which then
  // goes in flight with a failure count of 0. Nothing when there is none.
  virtual std::optional<OutgoingFrame> frameToSend(int socket) = 0;
  // In flight: the frame was acknowledged. The request leaves the in-flight table; a
  // send-and-receive waits on its socket's receive queue, a send completes.
  virtual void sendAcknowledged(int socket) = 0;
  // In flight: the frame was not acknowledged. True when the request gave up after its
  // retries (it then completed with error 20); false when it stays in flight.
  virtual bool sendNotAcknowledged(int socket) = 0;
  // In flight: hands a received frame's reply data to the first receive request of the
  // socket that expects this sender. False when none waits.
  virtual bool deliver(int socket, const Sender& from, const std::vector<uint8_t>& data) = 0;
  // At the end of the slave link: drops the in-flight requests and the first receive
  // request of every socket.
  virtual void purgePending() = 0;
  // At the end of the master link: drops the in-flight requests (the queues stay).
  virtual void dropInFlight() = 0;
};

}  // namespace frrlk
