// A reply datagram from the controller through the checks of the exchange: byte 0 is the
// request code, byte 1 its sub-code, byte 2 the station the request went to; the rest is the
// datagram as received. Whatever the bytes, a refusal never reads as success and nothing past
// the reply's data is used.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plc/vqPlcExchange.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t request[4] = {data[0], 0x00, data[1], 0x00};
    DTGR5_STATION to{};
    to.station = data[2];
    const size_t length = size - 3 > size_t(plcx::kBufferSize) ? size_t(plcx::kBufferSize) : size - 3;
    // The datagram on the heap at its own size, so a read past it is caught.
    auto* datagram = new uint8_t[length ? length : 1];
    std::memcpy(datagram, data + 3, length);

    uint8_t reply[plcx::kRequestMax];
    std::memset(reply, 0xAA, sizeof reply);
    int n = 0;
    const int r = plcx::ReadReplyDatagram(datagram, int(length), to, reply + 1, plcx::kRequestMax - 1, &n);
    if (r == plcx::LinkOk) {
        check(n >= 1 && n <= plcx::kRequestMax - 1);
        reply[0] = reply[1];
        reply[1] = 0;
        std::memset(reply + 1 + n, 0, size_t(plcx::kRequestMax - 1 - n));
        const uint8_t result = plcx::CheckReply(request, int(sizeof request), reply, n);
        if (result == plcx::RequestOk)
            check(reply[0] == plcx::kAcknowledge || reply[0] == uint8_t(request[0] + plcx::kReplyOffset));
        if (reply[0] == plcx::kRefusal) check(result != plcx::RequestOk);
    } else {
        check(r == plcx::LinkBadReply && n == -1);
    }
    delete[] datagram;
    return 0;
}
