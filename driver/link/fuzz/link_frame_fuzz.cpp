// The link frame decoder on arbitrary bytes: the slave link's receive machine, the body of a
// frame (slave or master length rule) and the address header inside it; then the round trip
// of the encoder, whose frames must decode to the data they were made from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "driver/link/FrrlkFrame.h"

using namespace frrlk;

namespace {

// The bytes of the input one at a time, as the line gives them; nothing at the end.
struct Source {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::optional<uint8_t> next()
    {
        if (pos >= size) return std::nullopt;
        return data[pos++];
    }
};

void decodeAll(const uint8_t* data, std::size_t size, LengthRule rule)
{
    Source src{data, size};
    ReceiveMachine m;
    uint8_t low = 1, high = 120;
    if (size >= 2) {
        low = data[0];
        high = data[1];
    }
    uint8_t prev = 0;
    for (;;) {
        auto b = src.next();
        if (!b) return;
        const ReceiveMachine::Seen seen = m.feed(*b, low, high);
        const bool master = rule == LengthRule::Master && prev == DLE && *b == STX;
        prev = *b;
        if (seen != ReceiveMachine::Seen::FrameForUs && !master) continue;
        const uint8_t head = master ? uint8_t(DLE + STX) : uint8_t(DLE + STX + *b);
        auto body = readFrameBody([&src] { return src.next(); }, head, rule);
        if (!body) return;
        if (body->data.size() > kMaxFrameData) std::abort();
        const AddressHeader h = parseAddressHeader(body->data.data(), body->data.size());
        if (h.length > body->data.size()) std::abort();
        if (body->data.size() >= kLinkAddressSize) {
            LinkAddress q;
            std::copy(body->data.begin(), body->data.begin() + kLinkAddressSize, q.begin());
            if (replyHeaderFor(q, 101, body->data[0] & 1).size() > 16) std::abort();
        }
        (void)linkAddressFor(h, 1);
    }
}

void roundTrip(const uint8_t* data, std::size_t size, bool slave)
{
    const std::size_t n = size > kMaxFrameData ? kMaxFrameData : size;
    const Bytes payload(data, data + n);
    const uint8_t address = n ? data[0] : 1;
    const Bytes wire = slave ? encodeSlaveFrame(address, payload) : encodeMasterFrame(payload);
    const std::size_t headSize = slave ? 3 : 2;
    Source src{wire.data() + headSize, wire.size() - headSize};
    const uint8_t head = uint8_t(checksum(wire.data(), headSize));
    // A slave frame of 255 bytes has the length byte 0xFF, which the slave rule refuses.
    const LengthRule rule = slave && n < 255 ? LengthRule::Slave : LengthRule::Master;
    auto body = readFrameBody([&src] { return src.next(); }, head, rule);
    if (!body || body->data != payload || !body->checksumOk() || src.pos != src.size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decodeAll(data, size, LengthRule::Slave);
    decodeAll(data, size, LengthRule::Master);
    roundTrip(data, size, true);
    roundTrip(data, size, false);
    return 0;
}
