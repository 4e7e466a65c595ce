/*
 * Checks the frame codec, the address header conversions and the receive machine with literal
 * bytes, so no port, clock or host is involved. Frames are encoded to wire bytes, then fed back
 * through a byte source to the body reader, which starts after the three bytes the receive machine
 * consumes. Header tests go from a client header to the six-byte link address, and from a link
 * address back to a reply header that must itself parse. Nearly all tests are tables whose last
 * text names the failing case.
 */
#include <gtest/gtest.h>

#include "driver/link/FrrlkFrame.h"

using namespace frrlk;

namespace {

// The read position sits behind a shared pointer so that copies of the returned callable go on
// from the same byte instead of starting again at zero. The bytes themselves are captured by
// value, which lets callers pass a temporary. Past the end it returns nullopt, which stands for a
// line that has gone silent.
ByteSource over(const Bytes& b)
{
    auto pos = std::make_shared<std::size_t>(0);
    return [b, pos]() -> std::optional<uint8_t> {
        if (*pos >= b.size()) return std::nullopt;
        return b[(*pos)++];
    };
}

}  // namespace

TEST(FrrlkFrame, EncodeDoublesDleAndSumsBothCopies)
{
    struct Case {
        uint8_t addr;
        Bytes data;
        Bytes wire;
        const char* why;
    };
    // The length byte counts data bytes before doubling, while the checksum adds what really goes
    // out. In the second case the length is 1, yet 0x10 counts twice: 0x10 + 0x02 + 0x02 + 0x01 +
    // 0x10 + 0x10 = 0x35.
    const Case cases[] = {
        {1, {0x20, 0x00}, {0x10, 0x02, 0x01, 0x02, 0x20, 0x00, 0x35}, "plain"},
        {2, {0x10}, {0x10, 0x02, 0x02, 0x01, 0x10, 0x10, 0x35}, "data 0x10 twice"},
        {0, {}, {0x10, 0x02, 0x00, 0x00, 0x12}, "empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeSlaveFrame(c.addr, c.data), c.wire) << c.why;

    // A length of 16 goes twice and both copies count.
    Bytes sixteen(16, 0x01);
    Bytes w = encodeMasterFrame(sixteen);
    // Start pair, doubled length, sixteen data bytes and checksum make 21; a master frame has no
    // address byte.
    ASSERT_EQ(w.size(), 2u + 2 + 16 + 1);
    EXPECT_EQ(w[2], 0x10);
    EXPECT_EQ(w[3], 0x10);
    EXPECT_EQ(w.back(), uint8_t(0x10 + 0x02 + 0x10 + 0x10 + 16));
}

TEST(FrrlkFrame, ReadBodyRoundTripsAndRefusesBrokenBodies)
{
    Bytes data = {0x20, 0x10, 0x10, 0x05, 0xFF};
    Bytes wire = encodeSlaveFrame(3, data);
    // The source begins at the length byte, so the sum of the three bytes already consumed is
    // passed in as the starting value. Without it the checksum could not match.
    auto body = readFrameBody(over(Bytes(wire.begin() + 3, wire.end())), uint8_t(DLE + STX + 3), LengthRule::Slave);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->data, data);
    EXPECT_TRUE(body->checksumOk());

    Bytes bad = wire;
    // This turns the first 0x10 of a doubled pair into 0x11. Pairs then fall differently, but the
    // reader still consumes seven data bytes and finds the checksum in its place. The sum becomes
    // 0x7F against the 0x7E sent, so a body comes back and fails its check, unlike the cut-off
    // bodies below, which give no body.
    bad[5] ^= 0x01;
    body = readFrameBody(over(Bytes(bad.begin() + 3, bad.end())), uint8_t(DLE + STX + 3), LengthRule::Slave);
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->checksumOk()) << "one bit flipped";

    struct Case {
        Bytes rest;
        LengthRule rule;
        const char* why;
    };
    const Case refused[] = {
        {{}, LengthRule::Slave, "no length byte"},
        {{0xFF}, LengthRule::Slave, "length 0xFF"},
        {{0x10, 0xFF}, LengthRule::Slave, "second length 0xFF"},
        {{0x03, 0x01, 0x02}, LengthRule::Slave, "data cut short"},
        {{0x01, 0x10}, LengthRule::Master, "doubled byte cut short"},
        {{0x01, 0x00}, LengthRule::Master, "no checksum"},
    };
    for (const auto& c : refused) EXPECT_FALSE(readFrameBody(over(c.rest), 0, c.rule)) << c.why;
    EXPECT_TRUE(readFrameBody(over({0xFF, 0x00}), 0, LengthRule::Master) == std::nullopt)
        << "0xFF is a length on the master link: the data is then cut short";
}

TEST(AddressHeader, ParsesElementsAndRefusesBadHeaders)
{
    struct Case {
        Bytes h;
        bool valid;
        std::size_t length;
        const char* why;
    };
    // A set low bit in byte 0 announces elements after the five fixed bytes. In a tag such as 0x39
    // the low three bits give the number of data bytes, 0x08 marks the last element and the high
    // nibble tells the kind. For a refused header, length shows how far parsing got: a repeated
    // 0x19 after 0x11 stops at 7, before the second tag.
    const Case cases[] = {
        {{0x00, 0x01, 0x00, 0xFE, 0x00}, true, 5, "plain, station 254"},
        {{0x00, 0x01, 0x00, 64, 0x00}, false, 5, "station 64"},
        {{0x01, 0x01, 0x00, 0x02, 0x00, 0x11, 0x04, 0x39, 0x07}, true, 9, "two elements"},
        {{0x01, 0x01, 0x00, 0x02, 0x00, 0x11, 0x04, 0x19, 0x07}, false, 7, "repeated tag: stops at it"},
        {{0x01, 0x01, 0x00, 0x02, 0x00, 0x77, 0x04}, false, 5, "unknown tag"},
        {{0x01, 0x01, 0x00, 0x02, 0x00, 0x31, 0x80 | 0x08}, false, 7, "never ends"},
        {{0x01, 0x01, 0x00, 0x02, 0x00, 0x39, 0x80}, false, 7, "network 128"},
        {{0x00, 0x01, 0x00}, false, 3, "shorter than a header"},
    };
    for (const auto& c : cases) {
        AddressHeader h = parseAddressHeader(c.h.data(), c.h.size());
        EXPECT_EQ(h.valid, c.valid) << c.why;
        EXPECT_EQ(h.length, c.length) << c.why;
    }
    // The first list must end before byte 20.
    Bytes longList = {0x01, 1, 0, 2, 0, 0x01, 1, 0x11, 1, 0x21, 1, 0x31, 1, 0x42, 1, 1, 0x5A, 1, 1};
    // Five fixed bytes, four elements of two bytes and two of three bytes give 5 + 8 + 6 = 19.
    EXPECT_TRUE(parseAddressHeader(longList.data(), longList.size()).valid) << "ends at 19";
    longList.insert(longList.begin() + 5, {0x01, 1});
    EXPECT_FALSE(parseAddressHeader(longList.data(), longList.size()).valid) << "ends past 20";
}

TEST(AddressHeader, LinkAddressCarriesTheDestinationExtension)
{
    // Destination gate 5 with extension 0x52: byte 4 = h*16 + l, byte 5 = b.
    Bytes g5 = {0x03, 0x01, 0x00, 0x07, 0x25, 0x5A, 0x3C, 0x44};
    AddressHeader h = parseAddressHeader(g5.data(), g5.size());
    ASSERT_TRUE(h.valid);
    // Byte 4 of the header, 0x25, splits into network 2 and gate 5. Bit 0x02 of the first header
    // byte is carried over, giving 0x22 here and 0x20 for the gate 8 header below.
    EXPECT_EQ(linkAddressFor(h, 1), (LinkAddress{0x22, 0x02, 0x07, 0x05, 0x3C, 0x44}));

    // Gate 8 and its second list (0x72: high nibble, third part, then second part).
    Bytes g8 = {0x01, 0x01, 0x00, 0x07, 0x18, 0x11, 0x08 | 0x00, 0x7A, 0x3C, 0x44};
    // Setting 0x08 in the tag closes the first list at byte 7, so 0x7A and its two bytes are read
    // as the second list and the header ends at 10.
    g8[5] = 0x19;  // destination gate 8 as an element too, marked last
    g8[6] = 0x08;
    h = parseAddressHeader(g8.data(), g8.size());
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.length, 10u);
    EXPECT_EQ(linkAddressFor(h, 1), (LinkAddress{0x20, 0x01, 0x07, 0x08, 0x3C, 0x44}));
    EXPECT_EQ(linkAddressFor(h, 0), (LinkAddress{0x20, 0x01, 0x07, 0x08, 0x00, 0x00})) << "not carried with AddrMode 0";
}

TEST(AddressHeader, ReplyHeaderNamesTheSocket)
{
    struct Case {
        LinkAddress q;
        uint32_t mode;
        Bytes header;
        const char* why;
        bool readable = true;
    };
    // Network and gate share byte 2 of the reply when both fit in a nibble: network 1 and gate 0
    // give 0x10. Network 0x20 and gate 0x12 do not fit, so byte 2 is zero and elements 0x21 and
    // 0x01 carry them. The socket, 101, always travels in element 0x19.
    const Case cases[] = {
        {{0x20, 0x01, 0x05, 0x00, 0, 0}, 1, {0xF1, 0x05, 0x10, 0xFE, 0x00, 0x19, 101}, "plain"},
        {{0x22, 0x20, 0x05, 0x12, 0, 0},
         1,
         {0xF3, 0x05, 0x00, 0xFE, 0x00, 0x21, 0x20, 0x01, 0x12, 0x19, 101},
         "big net and gate"},
        {{0x20, 0x00, 0x05, 0x05, 0x12, 0x34},
         1,
         {0xF1, 0x05, 0x05, 0xFE, 0x00, 0x42, 0x12, 0x34, 0x19, 101},
         "gate 5"},
        {{0x20, 0x00, 0x05, 0x08, 0x12, 0x34},
         1,
         {0xF1, 0x05, 0x08, 0xFE, 0x00, 0x19, 101, 0x6A, 0x12, 0x34},
         "gate 8"},
        {{0x20, 0x00, 0x05, 0x08, 0x12, 0x34},
         0,
         {0xF1, 0x05, 0x08, 0xFE, 0x00, 0x19, 101},
         "gate 8, AddrMode 0",
         false},
    };
    for (const auto& c : cases) {
        Bytes r = replyHeaderFor(c.q, 101, c.mode);
        EXPECT_EQ(r, c.header) << c.why;
        // What the driver builds, a client must be able to read back (gate 8 without its
        // extension lacks the second list a gate 8 header calls for).
        if (!c.readable) continue;
        AddressHeader h = parseAddressHeader(r.data(), r.size());
        EXPECT_TRUE(h.valid) << c.why;
        EXPECT_EQ(h.length, r.size()) << c.why;
        EXPECT_EQ(h.dstGate, 101) << c.why;
    }
}

TEST(ReceiveMachine, PollsAndFramesForOurAddressesOnly)
{
    struct Case {
        Bytes in;
        ReceiveMachine::Seen seen;
        const char* why;
    };
    using S = ReceiveMachine::Seen;
    const Case cases[] = {
        {{DLE, ENQ, 1}, S::PollForUs, "poll of 1"},
        {{DLE, ENQ, 3}, S::PollForUs, "poll of 3"},
        {{DLE, ENQ, 4}, S::Nothing, "poll of 4 is not ours"},
        {{DLE, STX, 2}, S::FrameForUs, "frame for 2"},
        {{0x00, DLE, DLE, ENQ, 1}, S::Nothing, "DLE DLE resets"},
        {{0x55, DLE, ENQ, 2}, S::PollForUs, "noise first"},
    };
    for (const auto& c : cases) {
        ReceiveMachine m;
        S last = S::Nothing;
        // Addresses 1 to 3 are ours. Only the result of the last byte is kept, since a poll or
        // frame is recognised on its address byte. The machine must then be back in state 0, also
        // after an address that is not ours, or the next sequence would be misread.
        for (uint8_t b : c.in) last = m.feed(b, 1, 3);
        EXPECT_EQ(last, c.seen) << c.why;
        EXPECT_EQ(m.state(), 0) << c.why;
    }
}
