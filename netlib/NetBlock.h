// The control block as bytes (it crosses into the driver and the driver process as a field-by-
// field copy) and the few rules about writing the caller's status.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "netlib/wnodrix2.h"
#include "platform/ByteOrder.h"

namespace netlib {

void encodeBlock(const NET_CTL_BLOCK& b, uint8_t out[NET_CTL_BLOCK_SIZE]);
void decodeBlock(const uint8_t in[NET_CTL_BLOCK_SIZE], NET_CTL_BLOCK& b);

// The caller may poll `status` from another thread: every other field of the result is written
// before it, and it is read before anything else.
void publishStatus(NET_CTL_BLOCK* ctl, int16_t status);
int16_t readStatus(const NET_CTL_BLOCK* ctl);

inline void fail(NET_CTL_BLOCK* ctl, uint16_t error) {
  ctl->error = error;
  publishStatus(ctl, -1);
}

using le::getU16;
using le::getU32;
using le::putU16;
using le::putU32;

// One request as the exports hand it to a transport.
struct Request {
  uint32_t code = 0;
  bool queued = false;
  const uint8_t* send = nullptr;
  std::size_t sendLength = 0;
  uint8_t* receive = nullptr;
  std::size_t receiveCapacity = 0;
  NET_CTL_BLOCK* ctl = nullptr;
};

// Queued requests in modes 2 and 4 finish on a thread of the library; the export lets it go
// only once it has read the pending status, so the caller always sees -2 first.
class Completion {
 public:
  virtual ~Completion() = default;
  virtual void complete() = 0;
  void resume();
  // Runs complete() on a thread of its own, once resumed.
  static void startThread(const std::shared_ptr<Completion>& c);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool resumed_ = false;
};

void notify(const NET_CTL_BLOCK& ctl);  // posts the completion message of modes 2 and 4

}  // namespace netlib
