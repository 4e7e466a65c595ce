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

// The completion model. The caller's block is shared with the library's completion threads:
// a completion writes only `error`, `rcvLength` and, last, `status`; every other field stays
// the caller's. Those three are reached only through the functions below (atomically, or
// under one lock for a block at an odd address), and the status is stored with release and
// read with acquire, so a caller that reads a final status sees the reply data and fields
// written before it.
uint16_t loadError(const NET_CTL_BLOCK* ctl);
uint16_t loadRcvLength(const NET_CTL_BLOCK* ctl);
void storeError(NET_CTL_BLOCK* ctl, uint16_t error);
void storeRcvLength(NET_CTL_BLOCK* ctl, uint16_t length);
void publishStatus(NET_CTL_BLOCK* ctl, int16_t status);  // also wakes waitWhilePending
int16_t readStatus(const NET_CTL_BLOCK* ctl);
// Blocks while the status is pending (-2); returns the status then.
int16_t waitWhilePending(const NET_CTL_BLOCK* ctl);
// The same for at most `milliseconds`: -2 when the time ran out first.
int16_t waitWhilePendingFor(const NET_CTL_BLOCK* ctl, int32_t milliseconds);

inline void fail(NET_CTL_BLOCK* ctl, uint16_t error)
{
    storeError(ctl, error);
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
    // What the call reads back into the block besides status and error (kAnswer...): a flush
    // made on a block must not overwrite the reply length that the block's queued request wrote.
    uint8_t answers = 0;
};
constexpr uint8_t kAnswerSocket = 1, kAnswerSndLength = 2, kAnswerRcvLength = 4;

// Writes a reply block as the driver left it into the caller's receive area (of the
// `dataLength` bytes the reply carries, at most its capacity and NET_DATA_MAX, none when the
// call failed) and into the block: error, the reply length when the call answers it, and
// the status last.
void reportReply(const Request& r, const NET_CTL_BLOCK& answer, const uint8_t* block, std::size_t dataLength);

// What the completion notice of modes 2 and 4 posts, taken from the block when the request is
// issued: the caller may set other notices on its block meanwhile.
struct Notice {
    uint16_t mode = 0;
    uint32_t target = 0;
    uint32_t message = 0;
    uint16_t wParam = 0;
    uint32_t lParam = 0;
};
Notice noticeOf(const NET_CTL_BLOCK& ctl);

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

void notify(const Notice& n);  // posts the completion message of modes 2 and 4

}  // namespace netlib
