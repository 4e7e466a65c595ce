/*
 * Pins the control block's layout in memory and its encoded form. The first test compares each
 * field's offset with a fixed table, and the second encodes a block, looks at chosen bytes and
 * decodes it again. A field moved, widened or padded shows up here before it reaches another
 * process.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "netlib/NetBlock.h"
#include "netlib/wnodrix2.h"

using namespace netlib;

// The block crosses to the driver and to other processes: its layout is fixed to the byte.
TEST(ControlBlock, FieldsStandAtTheirOffsets)
{
    // The fields are packed: lParam follows the two-byte wParam at 60 and so stands at 62, where
    // natural alignment would move it to 64 and shift everything behind it.
    static_assert(sizeof(NET_CTL_BLOCK) == 98);
    struct Case {
        std::size_t offset, expected;
        const char* field;
    };
    const Case cases[] = {
        {offsetof(NET_CTL_BLOCK, flags), 2, "flags"},
        {offsetof(NET_CTL_BLOCK, socket), 4, "socket"},
        {offsetof(NET_CTL_BLOCK, mode), 6, "mode"},
        {offsetof(NET_CTL_BLOCK, status), 8, "status"},
        {offsetof(NET_CTL_BLOCK, error), 10, "error"},
        {offsetof(NET_CTL_BLOCK, rcvLength), 16, "rcvLength"},
        {offsetof(NET_CTL_BLOCK, sndLength), 18, "sndLength"},
        {offsetof(NET_CTL_BLOCK, rcvBuffer), 20, "rcvBuffer"},
        {offsetof(NET_CTL_BLOCK, sndBuffer), 28, "sndBuffer"},
        {offsetof(NET_CTL_BLOCK, timeout), 36, "timeout"},
        {offsetof(NET_CTL_BLOCK, flushType), 44, "flushType"},
        {offsetof(NET_CTL_BLOCK, attachOption), 46, "attachOption"},
        {offsetof(NET_CTL_BLOCK, pendingRef), 48, "pendingRef"},
        {offsetof(NET_CTL_BLOCK, target), 52, "target"},
        {offsetof(NET_CTL_BLOCK, message), 56, "message"},
        {offsetof(NET_CTL_BLOCK, wParam), 60, "wParam"},
        {offsetof(NET_CTL_BLOCK, lParam), 62, "lParam"},
        {offsetof(NET_CTL_BLOCK, clientPid), 66, "clientPid"},
        {offsetof(NET_CTL_BLOCK, handle), 70, "handle"},
        {offsetof(NET_CTL_BLOCK, thread), 74, "thread"},
        {offsetof(NET_CTL_BLOCK, overlapped), 78, "overlapped"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.offset, c.expected) << c.field;
}

TEST(ControlBlock, EncodesLittleEndianFieldByField)
{
    NET_CTL_BLOCK b{};
    b.socket = -1;
    b.status = -2;
    // Four different bytes make the order visible: 0x44 must land at offset 36 and 0x11 at 39.
    b.timeout = 0x11223344;
    b.lParam = 0xA1B2C3D4;
    b.handle = 0x0102;
    uint8_t bytes[98];
    encodeBlock(b, bytes);
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(bytes[5], 0xFF);
    // -2 is 0xFFFE, so its low byte comes first.
    EXPECT_EQ(bytes[8], 0xFE);
    EXPECT_EQ(bytes[36], 0x44);
    EXPECT_EQ(bytes[39], 0x11);
    EXPECT_EQ(bytes[62], 0xD4);
    EXPECT_EQ(bytes[65], 0xA1);
    EXPECT_EQ(bytes[70], 0x02);
    NET_CTL_BLOCK back;
    decodeBlock(bytes, back);
    // back was never initialised, so equality over the whole block also shows that decoding fills
    // each byte.
    EXPECT_EQ(std::memcmp(&b, &back, sizeof b), 0);
}
