// The link frame and the addresses it carries: pure functions over bytes, no I/O.
//
// Slave-link frame:  DLE STX address length data... checksum
// Master-link frame: DLE STX length data... checksum
// A length or data byte 0x10 goes on the wire twice; the checksum is the 8-bit sum of every
// byte before it, doubled bytes included, and is never doubled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/datagram/AddressHeader.h"

namespace frrlk {

constexpr uint8_t DLE = 0x10;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;

constexpr std::size_t kLinkAddressSize = 6;
constexpr std::size_t kMaxFrameData = 255;  // what the length byte can say

using Bytes = std::vector<uint8_t>;
using LinkAddress = std::array<uint8_t, kLinkAddressSize>;

// The six-byte link address leading a frame from the PC (AddrMode 1 carries gate 8's
// extension).
LinkAddress linkAddressFor(const AddressHeader& h, uint32_t addrMode);

// The client's reply header built from the link address q of a frame from a controller and
// the socket it came in on. Returns the header bytes (at most 16).
Bytes replyHeaderFor(const LinkAddress& q, uint8_t socket, uint32_t addrMode);

// Appends data to out with every 0x10 doubled; returns how many were doubled.
std::size_t stuff(const uint8_t* data, std::size_t size, Bytes& out);

uint8_t checksum(const uint8_t* bytes, std::size_t size, uint8_t start = 0);

// The head of a frame: DLE STX, the slave link's address, the length byte (doubled when it
// is 0x10).
struct FrameHead {
    std::array<uint8_t, 5> bytes{};
    std::size_t size = 0;
    const uint8_t* data() const { return bytes.data(); }
};
FrameHead slaveFrameHead(uint8_t address, uint8_t length);
FrameHead masterFrameHead(uint8_t length);
// The checksum that ends a frame: the sum of its head and its data as it goes on the wire
// (0x10 doubled).
uint8_t frameChecksum(const FrameHead& head, const uint8_t* wire, std::size_t size);

// Whole frames as they go on the wire. data.size() must not exceed kMaxFrameData.
Bytes encodeSlaveFrame(uint8_t address, const Bytes& data);
Bytes encodeMasterFrame(const Bytes& data);

// The body of a frame after its head (DLE STX [address]): length, data, checksum, read one
// byte at a time. `sum` is the checksum of the head. Nothing on a missing byte or, on the
// slave link, a length byte 0xFF.
struct FrameBody {
    Bytes data;
    uint8_t received = 0;  // the checksum byte as it came
    uint8_t computed = 0;
    bool checksumOk() const { return received == computed; }
};
using ByteSource = std::function<std::optional<uint8_t>()>;
enum class LengthRule { Slave, Master };
std::optional<FrameBody> readFrameBody(const ByteSource& next, uint8_t sum, LengthRule rule);

// The slave link's receive machine: DLE ENQ address is a poll, DLE STX address starts a
// frame, for an address in [low, high].
class ReceiveMachine {
public:
    enum class Seen { Nothing, PollForUs, FrameForUs };
    void reset() { state_ = 0; }
    int state() const { return state_; }
    Seen feed(uint8_t b, uint8_t low, uint8_t high);

private:
    int state_ = 0;
};

}  // namespace frrlk
