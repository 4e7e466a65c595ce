// Bytes from outside, as the daemon and the library read them: a frame header, then a request
// block decoded into a control block (which must encode back to the same 98 bytes) and, taken
// as a reply, written into a caller's block and a receive area whose capacity the header's id
// word chooses; the receive area is exactly that long, so a copy past it is caught.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netlib/NetBlock.h"
#include "platform/kernel/DeviceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < devproto::kHeaderSize) return 0;
    const devproto::Header h = devproto::decodeHeader(data);
    data += devproto::kHeaderSize;
    size -= devproto::kHeaderSize;

    std::array<uint8_t, devproto::kBlockSize> block{};
    std::memcpy(block.data(), data, std::min(size, block.size()));
    NET_CTL_BLOCK answer;
    netlib::decodeBlock(block.data(), answer);
    uint8_t again[NET_CTL_BLOCK_SIZE];
    netlib::encodeBlock(answer, again);
    if (std::memcmp(again, block.data(), sizeof again) != 0) std::abort();

    // An immediate reply carries its data length in the header, a queued one in rcvLength.
    const std::size_t capacity = h.a % (NET_DATA_MAX + 2);
    const std::size_t dataLength =
        h.magic == devproto::kReplyMagic && h.c > NET_CTL_BLOCK_SIZE ? h.c - NET_CTL_BLOCK_SIZE : answer.rcvLength;
    std::vector<uint8_t> receive(capacity);
    NET_CTL_BLOCK caller{};
    netlib::Request r;
    r.ctl = &caller;
    r.receive = capacity ? receive.data() : nullptr;
    r.receiveCapacity = capacity;
    r.answers = netlib::kAnswerRcvLength;
    netlib::reportReply(r, answer, block.data(), dataLength);
    if (netlib::readStatus(&caller) != answer.status || caller.rcvLength != answer.rcvLength) std::abort();
    return 0;
}
