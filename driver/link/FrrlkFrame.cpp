/*
 * Translates addresses between the client's header and the six-byte link form, and turns data into
 * wire frames and back. The encoders build a head, double each 0x10 in the data, then append a sum
 * over the doubled bytes. Reception runs in two stages: ReceiveMachine spots a frame start byte by
 * byte, then readFrameBody takes the rest from a ByteSource, continuing the checksum of the head.
 * Apart from the machine's state, nothing is kept between calls.
 */
#include "driver/link/FrrlkFrame.h"

namespace frrlk {

LinkAddress linkAddressFor(const AddressHeader& h, uint32_t addrMode)
{
    LinkAddress a{};
    a[0] = (h.kind & 0x02) ? 0x22 : 0x20;
    a[1] = h.dstNetwork;
    a[2] = h.dstStation;
    a[3] = h.dstGate;
    const Extension& e = h.dstExt;
    // The extension is packed differently per gate: first 1, second 7, third 0x25 give 0x17, 0x25
    // for gate 5 but 0x15, 0x07 for gate 8. For other gates bytes 4 and 5 stay zero.
    if (h.dstGate == 5) {
        a[4] = uint8_t(e.first * 16 + e.second);
        a[5] = e.third;
    } else if (h.dstGate == 8 && addrMode == 1) {
        a[4] = uint8_t(e.first * 16 + (e.third & 0x0F));
        a[5] = e.second;
    }
    return a;
}

Bytes replyHeaderFor(const LinkAddress& q, uint8_t socket, uint32_t addrMode)
{
    Bytes h;
    h.reserve(16);
    auto put = [&h](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) h.push_back(b);
    };
    // Network and gate share one byte while each fits in four bits: network 2, gate 3 gives 0x23.
    // A larger value leaves its half at 0 and follows in an extension, so network 20 adds 0x21,
    // 0x14.
    put({uint8_t(q[0] == 0x22 ? 0xF3 : 0xF1), q[2], uint8_t((q[1] <= 15 ? q[1] * 16 : 0) + (q[3] <= 15 ? q[3] : 0)),
         0xFE, 0x00});
    if (q[1] > 15) put({0x21, q[1]});
    if (q[3] > 15) put({0x01, q[3]});
    if (q[3] == 5) put({0x42, q[4], q[5]});
    put({0x19, socket});
    if (addrMode == 1 && q[3] == 8) put({0x6A, q[4], q[5]});
    return h;
}

std::size_t stuff(const uint8_t* data, std::size_t size, Bytes& out)
{
    std::size_t doubled = 0;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == DLE) {
            out.push_back(DLE);
            ++doubled;
        }
    }
    return doubled;
}

uint8_t checksum(const uint8_t* bytes, std::size_t size, uint8_t start)
{
    uint8_t s = start;
    for (std::size_t i = 0; i < size; ++i) s = uint8_t(s + bytes[i]);
    return s;
}

namespace {

FrameHead head(std::initializer_list<uint8_t> start, uint8_t length)
{
    FrameHead h;
    for (uint8_t b : start) h.bytes[h.size++] = b;
    h.bytes[h.size++] = length;
    // A length of 16 in a slave head fills the five-byte array exactly.
    if (length == DLE) h.bytes[h.size++] = DLE;
    return h;
}

Bytes encode(const FrameHead& h, const Bytes& data)
{
    Bytes f(h.data(), h.data() + h.size);
    stuff(data.data(), data.size(), f);
    // Runs after stuffing so both copies count: master data of one 0x10 gives 10 02 01 10 10 and
    // checksum 0x33.
    f.push_back(checksum(f.data(), f.size()));
    return f;
}

}  // namespace

FrameHead slaveFrameHead(uint8_t address, uint8_t length) { return head({DLE, STX, address}, length); }

FrameHead masterFrameHead(uint8_t length) { return head({DLE, STX}, length); }

uint8_t frameChecksum(const FrameHead& h, const uint8_t* wire, std::size_t size)
{
    return checksum(wire, size, checksum(h.data(), h.size));
}

Bytes encodeSlaveFrame(uint8_t address, const Bytes& data)
{
    return encode(slaveFrameHead(address, uint8_t(data.size())), data);
}

Bytes encodeMasterFrame(const Bytes& data) { return encode(masterFrameHead(uint8_t(data.size())), data); }

std::optional<FrameBody> readFrameBody(const ByteSource& next, uint8_t sum, LengthRule rule)
{
    auto len = next();
    if (!len || (rule == LengthRule::Slave && *len == 0xFF)) return std::nullopt;
    sum = uint8_t(sum + *len);
    if (*len == DLE) {
        auto again = next();
        if (!again || (rule == LengthRule::Slave && *again == 0xFF)) return std::nullopt;
        sum = uint8_t(sum + *again);
        len = again;
    }
    FrameBody body;
    body.data.reserve(*len);
    while (body.data.size() < *len) {
        auto b = next();
        if (!b) return std::nullopt;
        sum = uint8_t(sum + *b);
        if (*b == DLE) {
            // A doubled 0x10 is one data byte; both copies count in the checksum.
            auto twin = next();
            if (!twin) return std::nullopt;
            sum = uint8_t(sum + *twin);
        }
        body.data.push_back(*b);
    }
    // The checksum is read once even when it is 0x10; waiting for a twin would swallow the next
    // byte. With length 0 it directly follows the length.
    auto c = next();
    if (!c) return std::nullopt;
    body.received = *c;
    body.computed = sum;
    return body;
}

ReceiveMachine::Seen ReceiveMachine::feed(uint8_t b, uint8_t low, uint8_t high)
{
    switch (state_) {
    case 0: state_ = b == DLE ? 1 : 0; return Seen::Nothing;
    // A second DLE returns to state 0, so a doubled 0x10 followed by 0x02 inside data is not taken
    // for a frame start.
    case 1: state_ = b == ENQ ? 2 : b == STX ? 3 : 0; return Seen::Nothing;
    case 2:
    case 3: {
        const bool ours = b >= low && b <= high;
        const bool poll = state_ == 2;
        state_ = 0;
        if (!ours) return Seen::Nothing;
        return poll ? Seen::PollForUs : Seen::FrameForUs;
    }
    }
    state_ = 0;
    return Seen::Nothing;
}

}  // namespace frrlk
