// The simulated controller on the whole road: a client (CDtgrVyre over the network library),
// dfrrlkd on a pty, the link master polling the PC and the controller answering through it.
// Replies are checked against the request and reply layouts byte by byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/datagram/CDtgrVyre.h"
#include "tests/support/SlaveRoad.h"
#include "tests/support/SimController.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

constexpr uint16_t kTimeoutError = 13;  // the driver's time-out

// What one exchange gave. The status stays -1 and the reply empty when the request could not be
// built or the send failed; the error is then the driver's own code.
struct Outcome {
    int16_t status = -1;
    uint16_t error = 0;
    Bytes reply;  // reply code first
};

// The first operand is taken by value, so the caller's bytes stay as they were and calls can be
// nested.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sub-code 22, address low byte first: memoryRead(0x7FFB, 1) gives 0x90, 0, 22, 0, 0xFB, 0x7F, 1.
// The length is passed on unchecked, so a test can ask for 0 or 122 bytes and see the refusal.
Bytes memoryRead(uint16_t address, uint8_t length)
{
    return {0x90, 0, 22, 0, uint8_t(address), uint8_t(address >> 8), length};
}
// The tests use sub-code 23 for a plain write and 39 for a segment of a transfer. The length byte
// comes from the data and holds at most 255; a request whose length disagrees with its data has to
// be spelled out by hand.
Bytes memoryWrite(uint8_t sub, uint16_t address, const Bytes& data)
{
    return concat({0x90, 0, sub, 0, uint8_t(address), uint8_t(address >> 8), uint8_t(data.size())}, data);
}
// One six-byte item of the 0x38 list read, its address low byte first: 0x0105 becomes 0x05, 0x01.
// A list request puts the number of such items in front of them.
Bytes listItem(uint8_t segment, uint8_t type, uint16_t address, uint8_t field)
{
    return {segment, type, uint8_t(address), uint8_t(address >> 8), 2, field};
}

// One daemon, link and client for the whole suite; each test gets a fresh controller.
class SimControllerRoad : public ::testing::Test {
protected:
    // A failure here is kept as text instead of being asserted, and SetUp reports it for each
    // test. When the daemon does not start, client_ stays null and no client call is made.
    static void SetUpTestSuite()
    {
        road_ = new ControllerRoad;
        std::string why;
        if (!road_->start(&why)) {
            failure_ = "daemon: " + why;
            return;
        }
        client_ = new CDtgrVyre(nullptr);
        // The chain stops at the first call that fails, so the driver error read below belongs to
        // that call.
        if (client_->OpenDriver("frrlk01") == -1 || client_->AttachSocket(-1, 0) <= 0 ||
            client_->WaitConnection(5000) != 0 || client_->SetLocalAddr(1) != 0 ||
            client_->SetDestAddr("0.5.0", 1) != 0 || client_->SetMessage(0, 0, 0, 0) != 0)
            failure_ = "client: error " + std::to_string(client_->GetDriverError());
    }
    static void TearDownTestSuite()
    {
        // The client goes before the road it talks over. Either pointer may be null after a failed
        // start, which delete accepts.
        delete client_;
        delete road_;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a null
        // client or an empty plc_.
        ASSERT_TRUE(failure_.empty()) << failure_;
        road_->renewController(plc_);
    }
    void TearDown() override { plc_.reset(); }

    // Sends one request and waits up to timeoutMs for its reply. A negative status returns early
    // with an empty reply, and the error is filled in whatever the result, which lets the time-out
    // tests look at it.
    static Outcome exchange(const Bytes& request, int timeoutMs = 2000)
    {
        Outcome o;
        if (client_->Build(request.data(), int(request.size()), nullptr) <= 0) {
            o.error = client_->GetDriverError();
            return o;
        }
        o.status = client_->SendReceive(timeoutMs, -1);
        o.error = client_->GetDriverError();
        if (o.status < 0) return o;
        int16_t length = 0;
        const uint8_t* data = client_->GetRcvData(&length);
        if (data) o.reply.assign(data, data + length);
        return o;
    }
    static Bytes reply(const Bytes& request)
    {
        const Outcome o = exchange(request);
        // A non-fatal check, as gtest's fatal ones need a function returning void. After a failure
        // the reply is empty, so the caller's comparison fails too.
        EXPECT_GE(o.status, 0) << "error " << o.error;
        return o.reply;
    }

    // Static because gtest builds a new fixture object for each test, while the road and the
    // client have to last through the suite.
    static inline ControllerRoad* road_ = nullptr;
    static inline CDtgrVyre* client_ = nullptr;
    static inline std::string failure_;
    std::unique_ptr<SimController> plc_;
};

// A mirror request: two lead bytes, then 1 to 197 over and over, never 0. The period is prime, so
// a dropped or shifted piece shows. A length of 32 gives 1 to 30 after the lead; the length must
// be at least 2.
Bytes mirror(std::size_t length)
{
    Bytes r(length);
    r[0] = 0xFA;
    r[1] = 0x07;
    for (std::size_t i = 2; i < length; ++i) r[i] = uint8_t((i - 2) % 197 + 1);
    return r;
}

// One row of the table below: prepare sets the controller up before the request goes out, after
// looks at it once the reply is in, and either may be null.
struct KindCase {
    const char* name;
    std::function<void(SimController&)> prepare;
    Bytes request;
    Bytes expected;
    std::function<void(const SimController&)> after;
};

TEST_F(SimControllerRoad, AnswersEachRequestKindWithItsLayout)
{
    const std::array<uint8_t, 16> sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes sixteenBytes(sixteen.begin(), sixteen.end());
    const Bytes mirror32 = mirror(32);
    // Refusals in this table read 0xFD, then the sub-code or segment (0 where the request has
    // none), then 0xFF. The sizes sit just past the limits: 122 bytes against a block of 121, 21
    // list items, and 0xFFF0 + 0x20 = 0x10010, beyond a 16-bit address. Bit reads return a whole
    // byte: %S6 set gives 0x40, while %S5 set gives 0x20, which shows that %S6 is clear.
    const std::vector<KindCase> cases = {
        {"identification",
         nullptr,
         {0x0F, 0x00},
         concat({0x3F, 0x00, 0x01, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 0x03}, Bytes(12, 0)),
         nullptr},
        {"identification as set",
         [](SimController& c) {
             // Eleven bytes are set and come back behind the reply code; 16 zeros then fill the
             // reply to 28 bytes, the same length as the default identification's.
             c.setIdentification({0, 7, 3, 2, 'A', 'B', 0, 0, 9, 8, 7});
         },
         {0x0F, 0x00},
         concat({0x3F, 0, 7, 3, 2, 'A', 'B', 0, 0, 9, 8, 7}, Bytes(16, 0)),
         nullptr},
        {"read of %S6 set",
         [](SimController& c) { c.setSystemBit(6, true); },
         {0x01, 0x07, 0x06, 0x00},
         {0x31, 0x40},
         nullptr},
        {"read of %S6 clear",
         [](SimController& c) { c.setSystemBit(5, true); },
         {0x01, 0x07, 0x06, 0x00},
         {0x31, 0x20},
         nullptr},
        {"mirror of 32 bytes", nullptr, mirror32, concat({0xFB}, Bytes(mirror32.begin() + 2, mirror32.end())), nullptr},
        {"run", nullptr, {0x24, 0x00}, {0x54}, [](const SimController& c) { EXPECT_TRUE(c.running()); }},
        {"stop",
         [](SimController& c) { c.setRunning(true); },
         {0x25, 0x00},
         {0x55},
         [](const SimController& c) { EXPECT_FALSE(c.running()); }},
        {"init", nullptr, {0x33, 0x00, 0x01}, {0x63}, nullptr},
        {"Grafcet step bits",
         [&](SimController& c) { c.setGrafcetBits(sixteen); },
         {0x2A, 0x00, 0x01, 0x00},
         concat({0x5A}, sixteenBytes),
         nullptr},
        // No application, stopped: only the link LED and the compatible bit.
        {"state of an empty controller",
         nullptr,
         {0x4F, 0x07, 0x00},
         {0x7F, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x00},
         nullptr},
        {"state while running, protected, autoload",
         [](SimController& c) {
             c.setRunning(true);
             // Writes image bytes 27 and 28. Together with running, this turns the first two state
             // bytes from 0x40, 0 into 0x41, 1 and the last two from 0x20, 0 into 0x28, 0x10.
             c.poke(0xC000 + 27, {1, 1});
         },
         {0x4F, 0x07, 0x00},
         {0x7F, 0x00, 0x41, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x28, 0x10},
         nullptr},
        {"state as overridden",
         [](SimController& c) {
             // All 13 state bytes come back exactly as given, behind 0x7F, 0, with nothing worked
             // out from the controller's real condition.
             c.overrideState(std::array<uint8_t, 13>{3, 0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x3E});
         },
         {0x4F, 0x07, 0x00},
         {0x7F, 0x00, 3, 0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x3E},
         nullptr},
        {"forcing table of module 1",
         [&](SimController& c) { c.setForcingTable(1, sixteen); },
         {0x49, 0x00, 0x00, 0x01, 0x01, 0x04},
         concat({0x79, 0x00, 0x00}, sixteenBytes),
         nullptr},
        {"forcing write of two items",
         nullptr,
         {0x4A, 0x00, 0x00, 0x01, 0x00, 0x02, 0xFF, 0, 0x00, 3, 5, 0x11},
         {0x7A},
         [](const SimController& c) {
             using Item = std::array<uint8_t, 3>;
             // Request byte 4 names the module and byte 5 the number of three-byte items. They are
             // kept in the order sent, under module 0 only.
             EXPECT_EQ(c.forcingWrites(0), (std::vector<Item>{{0xFF, 0, 0x00}, {3, 5, 0x11}}));
             EXPECT_TRUE(c.forcingWrites(1).empty());
         }},
        {"forcing write held in the table: output 1 forced to 1, input 2 forced then unforced",
         [](SimController& c) {
             std::array<uint8_t, 16> t{};
             t[4] = 12;    // channels
             t[5] = 0x10;  // four inputs
             c.setForcingTable(0, t);
         },
         {0x4A, 0x00, 0x00, 0x01, 0x00, 0x03, 1, 1, 0x11, 1, 2, 0x00, 2, 2, 0x00},
         {0x7A},
         [](const SimController& c) {
             // Items take effect in order. The second forces input 2, which is bit 2 (0x04), and
             // the third lifts it again, so only output 1 is left: the four inputs come first,
             // hence bit 5.
             EXPECT_EQ(c.forcingTable(0)[8], 0x20);  // channel 4 + 1
             EXPECT_EQ(c.object(142, 0, 1, 0), 0x02);
             EXPECT_EQ(c.object(141, 0, 2, 0), 0x00);  // forced to 0
         }},
        {"unforce all clears the module's forced channels",
         [](SimController& c) {
             std::array<uint8_t, 16> t{};
             t[4] = 12;
             t[5] = 0x10;
             // Forced bits in both bytes, so that clearing just the first of them would be
             // noticed.
             t[8] = 0x24;
             t[9] = 0x01;
             c.setForcingTable(0, t);
         },
         {0x4A, 0x00, 0x00, 0x01, 0x00, 0x01, 0xFF, 0, 0x00},
         {0x7A},
         [](const SimController& c) {
             const auto t = c.forcingTable(0);
             EXPECT_EQ(t[8], 0);
             EXPECT_EQ(t[9], 0);
             // The channel count survives: unforcing clears the forced marks and not the whole
             // table.
             EXPECT_EQ(t[4], 12);
         }},
        {"set bit object (0x11)",
         nullptr,
         {0x11, 0x00, 10, 0, 1},
         {0x41},
         [](const SimController& c) {
             // 0x11 sets a bit of type 6 and leaves type 5 alone. The next case clears bit 300 of
             // type 5 with 0x10, its number sent low byte first as 0x2C, 0x01.
             EXPECT_TRUE(c.bit(6, 10));
             EXPECT_FALSE(c.bit(5, 10));
         }},
        {"clear bit object (0x10)",
         [](SimController& c) { c.setBit(5, 300, true); },
         {0x10, 0x00, 0x2C, 0x01, 0},
         {0x40},
         [](const SimController& c) { EXPECT_FALSE(c.bit(5, 300)); }},
        {"set word object (0x14)",
         nullptr,
         {0x14, 0x00, 4, 0, 0x34, 0x12},
         {0x44},
         [](const SimController& c) {
             // 0x14 writes type 7, low byte first: 0x34, 0x12 is stored as 0x1234. Type 9, which
             // 0x15 writes, must stay 0.
             EXPECT_EQ(c.object(104, 7, 4, 0), 0x1234);
             EXPECT_EQ(c.object(104, 9, 4, 0), 0);
         }},
        {"memory probe outside the windows",
         [](SimController& c) { c.poke(0x7FFB, {0x14}); },
         memoryRead(0x7FFB, 1),
         {0xC0, 22, 0, 0xFB, 0x7F, 1, 0x14},
         nullptr},
        {"transfer start",
         nullptr,
         {0x90, 0x00, 35, 0x00},
         {0xC0, 35, 0},
         [](const SimController& c) { EXPECT_TRUE(c.transferOpen()); }},
        {"transfer end",
         nullptr,
         {0x90, 0x00, 36, 0x00},
         {0xC0, 36, 0},
         [](const SimController& c) { EXPECT_FALSE(c.transferOpen()); }},
        {"unknown request", nullptr, {0x77, 0x00}, {0xFD, 0x00, 0xFF}, nullptr},
        {"unknown sub-code", nullptr, {0x90, 0x00, 99, 0x00}, {0xFD, 99, 0xFF}, nullptr},
        {"memory read of 0 bytes", nullptr, memoryRead(0xC000, 0), {0xFD, 22, 0xFF}, nullptr},
        {"memory read past the block size", nullptr, memoryRead(0xC000, 122), {0xFD, 22, 0xFF}, nullptr},
        {"memory read past the top of memory", nullptr, memoryRead(0xFFF0, 0x20), {0xFD, 22, 0xFF}, nullptr},
        {"memory write shorter than its length",
         nullptr,
         Bytes{0x90, 0, 23, 0, 0x00, 0xC0, 3, 1, 2},
         {0xFD, 23, 0xFF},
         nullptr},
        {"list read of 21 items", nullptr, concat({0x38, 0, 0, 21}, Bytes(6 * 21, 0)), {0xFD, 0x00, 0xFF}, nullptr},
        {"forcing read of module 2", nullptr, {0x49, 0x00, 0x00, 0x01, 0x02, 0x04}, {0xFD, 0x00, 0xFF}, nullptr},
        {"object read of other than a clock", nullptr, {0x82, 0, 129, 2, 0, 0, 1, 1, 0}, {0xFD, 129, 0xFF}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each row, so no setting leaks into the next and the request counts
        // below start from 0.
        road_->renewController(plc_);
        if (c.prepare) c.prepare(*plc_);
        EXPECT_EQ(reply(c.request), c.expected);
        // The reply alone would not show a request altered on its way; this compares the bytes
        // that reached the controller.
        EXPECT_EQ(plc_->lastRequest(), c.request);
        EXPECT_EQ(plc_->seen(c.request[0]), 1);
        // Requests with code 0x90 are also counted by their sub-code, the third byte, even when
        // that is unknown and refused.
        if (c.request[0] == 0x90) {
            EXPECT_EQ(plc_->seenSub(c.request[2]), 1);
        }
        if (c.after) c.after(*plc_);
    }
}

TEST_F(SimControllerRoad, ObjectsWrittenAreReadBackByTheListRead)
{
    // Bit 10 of type 6 by 0x11, word 3 of type 9 by 0x15, a word field and a byte field of
    // segment 129 by the object write.
    ASSERT_EQ(reply({0x11, 0x00, 10, 0, 1}), (Bytes{0x41}));
    ASSERT_EQ(reply({0x15, 0x00, 3, 0, 0xCD, 0xAB}), (Bytes{0x45}));
    ASSERT_EQ(reply({0x83, 0x00, 129, 2, 7, 0, 2, 3, 0x34, 0x12}), (Bytes{0xB3, 129, 2, 7, 0, 2, 0, 0}));
    ASSERT_EQ(reply({0x83, 0x00, 129, 3, 5, 0, 2, 4, 0x99, 0x00}), (Bytes{0xB3, 129, 3, 5, 0, 2, 0, 0}));
    // Put straight into the controller. Number 0x0105 and value 0x8001 need both of their bytes,
    // so a read that drops or swaps one fails.
    plc_->setObject(143, 0x22, 0x0105, 0, 0x8001);
    // A word field next to byte field 4 of the same object, written above; reading both shows that
    // they do not overlap.
    plc_->setObject(129, 3, 5, 3, 0x0102);

    // The reply carries no lengths, so its values can be told apart only by the order of these
    // items. Bit 10 comes back as 0x04, bit 2 of the byte holding bits 8 to 15. Object 8 of type 2
    // was never written and reads as status 0, value 0.
    Bytes items;
    for (const Bytes& item :
         {listItem(100, 6, 10, 0), listItem(104, 9, 3, 0), listItem(129, 2, 7, 3), listItem(129, 3, 5, 4),
          listItem(143, 0x22, 0x0105, 0), listItem(254, 0, 0, 0), listItem(129, 2, 8, 3), listItem(129, 3, 5, 3)})
        items = concat(items, item);
    const Bytes request = concat({0x38, 0x00, 0x00, 8}, items);
    // Status and value per item: a byte for bits and byte fields, a little-endian word else;
    // the configuration segment has no object: status 1, no value.
    EXPECT_EQ(reply(request), (Bytes{0x68, 0x00, 0x00, 8,    0,    0x04, 0, 0xCD, 0xAB, 0, 0x34, 0x12,
                                     0,    0x99, 0,    0x01, 0x80, 1,    0, 0x00, 0x00, 0, 0x02, 0x01}));
    EXPECT_EQ(plc_->object(129, 2, 7, 3), 0x1234);
    // All eight items travelled in a single request.
    EXPECT_EQ(plc_->seen(0x38), 1);

    // A write of an unknown segment or of the wrong count is answered with status 1.
    EXPECT_EQ(reply({0x83, 0x00, 77, 2, 7, 0, 2, 3, 0x34, 0x12}), (Bytes{0xB3, 77, 2, 7, 0, 2, 0, 1}));
    EXPECT_EQ(reply({0x83, 0x00, 129, 2, 7, 0, 3, 3, 0x34, 0x12}), (Bytes{0xB3, 129, 2, 7, 0, 3, 0, 1}));
}

TEST_F(SimControllerRoad, ClockWrittenIsReadBackInBcd)
{
    // Friday 31 December 1999, 23:59:58.
    const Bytes data = {1, 0, 0, 0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19};
    // The data is a lead of 1, 0, 0 and then eight bytes: day of the week (4 for Friday, counted
    // from Monday as 0), seconds, minutes, hours, day, month, year and century. BCD keeps the
    // decimal digits readable in hex, so 58 seconds is 0x58.
    const Bytes write = concat({0x83, 0x00, 128, 1, 3, 0, 255}, data);
    // Seven header bytes and eleven of data.
    ASSERT_EQ(write.size(), 18u);
    EXPECT_EQ(reply(write), (Bytes{0xB3, 128, 1, 3, 0, 255, 0, 0}));
    EXPECT_EQ(plc_->clock(3), (std::array<uint8_t, 8>{0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19}));

    // Reply bytes 0-6 echo the request's, byte 7 is 0, bytes 8-15 the clock.
    EXPECT_EQ(reply({0x82, 0x00, 128, 1, 3, 0, 255, 1, 0}),
              (Bytes{0xB2, 128, 1, 3, 0, 255, 1, 0, 0, 0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19}));
    // The other clock keeps its own value.
    EXPECT_EQ(reply({0x82, 0x00, 128, 1, 4, 0, 255, 1, 0}),
              (Bytes{0xB2, 128, 1, 4, 0, 255, 1, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x20}));
    // A clock write without its 1, 0, 0 lead changes nothing.
    Bytes bad = write;
    // Byte 7 is the first of the lead. The reply then ends in status 1 where the good write got 0.
    bad[7] = 0;
    EXPECT_EQ(reply(bad), (Bytes{0xB3, 128, 1, 3, 0, 255, 0, 1}));
    EXPECT_EQ(plc_->clock(3)[0], 0x04);
}

TEST_F(SimControllerRoad, MemoryWrittenIsReadBack)
{
    // imageOffset is where the block lies in the image, and is empty when the block is not wholly
    // inside a window.
    struct Case {
        uint16_t address;
        Bytes data;
        std::optional<std::size_t> imageOffset;
    };
    // 121 bytes is the longest block the controller takes; the values run from 0x10 to 0x88.
    Bytes block(121);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0x10 + i);  // 0x10 goes doubled on the line
    // The image joins two windows: 0xC000 maps to offset 0, and 0xFB80 to 0x1C80, right after the
    // lower window's last byte. So 0xFEFD lies at 0x1C80 + 0x37D = 0x1FFD, and its three bytes end
    // the image.
    const std::vector<Case> cases = {
        {0xC000, {1, 1, 0, 0x10}, 0},   {0xDC7E, {0xBE, 0xEF}, 0x1C7E},       {0xFB80, block, 0x1C80},
        {0xFEFD, {7, 8, 9}, 0x1FFD},    {0xDC7F, {0xA1, 0xA2}, std::nullopt},  // past the lower window's end: partly outside
        {0x7FFB, {0x55}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const uint8_t n = uint8_t(c.data.size());
        // A write's reply repeats the address and length without the data, so only the read that
        // follows shows what was stored.
        EXPECT_EQ(reply(memoryWrite(23, c.address, c.data)),
                  (Bytes{0xC0, 23, 0, uint8_t(c.address), uint8_t(c.address >> 8), n}));
        EXPECT_EQ(reply(memoryRead(c.address, n)),
                  concat({0xC0, 22, 0, uint8_t(c.address), uint8_t(c.address >> 8), n}, c.data));
        if (c.imageOffset) {
            const Bytes image = plc_->image();
            EXPECT_EQ(Bytes(image.begin() + long(*c.imageOffset), image.begin() + long(*c.imageOffset + n)), c.data);
        }
    }
    // 0xDC7F is the lower window's last byte; 0xDC80 lies outside both windows.
    EXPECT_EQ(plc_->image()[0x1C7F], 0xA1);
    EXPECT_EQ(plc_->peek(0xDC80, 1), (Bytes{0xA2}));
    // One controller serves all the cases, so the counts add up to one write and one read for
    // each.
    EXPECT_EQ(plc_->seenSub(23), int(cases.size()));
    EXPECT_EQ(plc_->seenSub(22), int(cases.size()));
}

// The segment plan of a whole transfer: 60 × 121 and 36 bytes from 0xC000, then 7 × 121 and
// 49 bytes from 0xFB80.
std::vector<std::pair<uint16_t, std::size_t>> segmentPlan()
{
    std::vector<std::pair<uint16_t, std::size_t>> plan;
    for (int i = 0; i < 60; ++i) plan.push_back({uint16_t(0xC000 + 121 * i), 121});
    // This piece starts at 0xDC5C and ends at 0xDC7F, the lower window's last byte: 60 × 121 + 36
    // = 7296 = 0x1C80 bytes.
    plan.push_back({uint16_t(0xC000 + 121 * 60), 36});
    for (int i = 0; i < 7; ++i) plan.push_back({uint16_t(0xFB80 + 121 * i), 121});
    // From 0xFECF to 0xFEFF. The upper window holds 7 × 121 + 49 = 896 bytes, which makes 8192 for
    // both.
    plan.push_back({uint16_t(0xFB80 + 121 * 7), 49});
    return plan;
}

TEST_F(SimControllerRoad, WholeImageBySegmentsReadsBackTheSame)
{
    Bytes image(SimController::kImageSize);
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes neighbouring pages differ, so a
    // segment stored a page away is caught.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 8));
    // These bytes are settled before the checksum is taken. Bytes 27 and 28 are the two that
    // change the state in the protected, autoload case, so 0 keeps their bits out of the state
    // checked at the end.
    image[0] = 1;
    image[27] = 0;
    image[28] = 0;
    const uint16_t sum = SimController::imageChecksum(image);
    // High byte first, unlike the addresses in the requests, in the last two bytes of the lower
    // window.
    image[0x1C7E] = uint8_t(sum >> 8);
    image[0x1C7F] = uint8_t(sum);

    const auto plan = segmentPlan();
    ASSERT_EQ(plan.size(), 69u);
    // Fatal checks from here on: a broken transfer stops at its first bad answer instead of
    // waiting out a time-out for each of the 69 segments.
    ASSERT_EQ(reply({0x90, 0x00, 35, 0x00}), (Bytes{0xC0, 35, 0}));
    std::size_t offset = 0;
    for (const auto& [address, length] : plan) {
        const Bytes data(image.begin() + long(offset), image.begin() + long(offset + length));
        ASSERT_EQ(reply(memoryWrite(39, address, data)),
                  (Bytes{0xC0, 39, 0, uint8_t(address), uint8_t(address >> 8), uint8_t(length)}))
            << std::hex << address;
        offset += length;
    }
    // The plan used up the image exactly, with no byte left over.
    ASSERT_EQ(offset, SimController::kImageSize);
    ASSERT_EQ(reply({0x90, 0x00, 36, 0x00}), (Bytes{0xC0, 36, 0}));
    EXPECT_EQ(plc_->image(), image);
    EXPECT_EQ(plc_->seenSub(39), 69);

    Bytes back;
    for (const auto& [address, length] : plan) {
        const Bytes r = reply(memoryRead(address, uint8_t(length)));
        // Must come before the insert: the data starts after a six-byte header, and begin() + 6
        // would not be valid on an empty reply.
        ASSERT_EQ(r.size(), 6 + length);
        back.insert(back.end(), r.begin() + 6, r.end());
    }
    EXPECT_EQ(back, image);
    // An application with a good checksum: present, checksum good, executable, compatible.
    EXPECT_EQ(plc_->state()[11], 0x27);
}

TEST_F(SimControllerRoad, RefusesWithAReason)
{
    // Told to refuse the next 0x90: other codes pass, then the 0x90 is refused once.
    plc_->misbehave({SimController::Misbehaviour::Kind::Refuse, 8, 0, 0, uint8_t(0x90), 1});
    // This also sets the controller running, which the refusals further down depend on.
    EXPECT_EQ(reply({0x24, 0x00}), (Bytes{0x54}));
    EXPECT_EQ(reply(memoryRead(0xC000, 1)), (Bytes{0xFD, 22, 8}));
    // The refusal is used up, and a memory read is answered even while the controller runs.
    EXPECT_EQ(reply(memoryRead(0xC000, 1)), (Bytes{0xC0, 22, 0, 0x00, 0xC0, 1, 0}));

    // While running a transfer's start and segments are refused with reason 8, and the
    // image stays as it was.
    EXPECT_EQ(reply({0x90, 0x00, 35, 0x00}), (Bytes{0xFD, 35, 8}));
    EXPECT_FALSE(plc_->transferOpen());
    EXPECT_EQ(reply(memoryWrite(39, 0xC000, {9})), (Bytes{0xFD, 39, 8}));
    EXPECT_EQ(plc_->image()[0], 0);
    // Two reads, the transfer start and the segment: refused requests are counted as well.
    EXPECT_EQ(plc_->seen(0x90), 4);
}

TEST_F(SimControllerRoad, SilenceTimesTheClientOut)
{
    plc_->misbehave({SimController::Misbehaviour::Kind::Silent, 0, 0, 0, std::nullopt, 1});
    // A short wait, as no answer will come; the status and error checked below are the time-out's.
    const Outcome o = exchange({0x0F, 0x00}, 300);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.error, kTimeoutError);
    EXPECT_EQ(plc_->seen(0x0F), 1) << "the request reached the controller";
    // The next request is answered.
    EXPECT_EQ(reply({0x25, 0x00}), (Bytes{0x55}));
}

TEST_F(SimControllerRoad, ShortAnswerIsCut)
{
    // Keeps two bytes of the identification reply, once; the request after it gets all 28 again.
    plc_->misbehave({SimController::Misbehaviour::Kind::Short, 0, 0, 2, uint8_t(0x0F), 1});
    EXPECT_EQ(reply({0x0F, 0x00}), (Bytes{0x3F, 0x00}));
    EXPECT_EQ(reply({0x0F, 0x00}).size(), 28u);
}

TEST_F(SimControllerRoad, LateAnswerArrivesAfterItsDelay)
{
    // The reply is held for 400 ms, well within the 3000 ms the client waits, so it must arrive,
    // and not before the delay is over.
    plc_->misbehave({SimController::Misbehaviour::Kind::Late, 0, 400, 0, std::nullopt, 1});
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = exchange({0x24, 0x00}, 3000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_GE(o.status, 0) << "error " << o.error;
    EXPECT_EQ(o.reply, (Bytes{0x54}));
    EXPECT_GE(ms.count(), 400);
    // Later than the client waits: it times out.
    plc_->misbehave({SimController::Misbehaviour::Kind::Late, 0, 600, 0, std::nullopt, 1});
    // The client gives up after 200 ms while the reply is still due at 600.
    EXPECT_EQ(exchange({0x25, 0x00}, 200).error, kTimeoutError);
    // Let the late reply land so it cannot meet the next test's request.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

TEST_F(SimControllerRoad, ChangeBehindTheClientsBackIsSeen)
{
    ASSERT_EQ(reply(memoryWrite(23, 0xC010, {1, 2, 3})), (Bytes{0xC0, 23, 0, 0x10, 0xC0, 3}));
    // Changes the middle one of the three bytes just written, without a request. The read must
    // give 1, 0xEE, 3, so it comes from the controller's memory and not from what the client sent.
    plc_->poke(0xC011, {0xEE});
    EXPECT_EQ(reply(memoryRead(0xC010, 3)), (Bytes{0xC0, 22, 0, 0x10, 0xC0, 3, 1, 0xEE, 3}));
    plc_->setRunning(true);
    // Reply byte 3 is the second state byte, 1 while the controller runs.
    EXPECT_EQ(reply({0x4F, 0x07, 0x00})[3], 0x01);
}

// Without the road: the link address leads the reply as it led the request, and answer()
// leaves the misbehaviour to the frames.
TEST(SimController, RespondKeepsTheLinkAddressAndAnswerIgnoresMisbehaviour)
{
    SimController plc;
    const Bytes link = {0x22, 0x01, 0x05, 0x05, 0x12, 0x34};
    // respond() takes a whole frame: the first six bytes are the link address and the request
    // starts after them.
    EXPECT_EQ(plc.respond(2, concat(link, {0x24, 0x00})), concat(link, {0x54}));
    EXPECT_EQ(plc.respond(2, link), std::nullopt) << "a frame with no request";
    // Silent for two frames. The answer() call below must not use one up, or the second respond()
    // after it would get a reply.
    plc.misbehave({SimController::Misbehaviour::Kind::Silent, 0, 0, 0, std::nullopt, 2});
    EXPECT_EQ(plc.answer({0x25, 0x00}), (Bytes{0x55}));
    EXPECT_EQ(plc.respond(2, concat(link, {0x24, 0x00})), std::nullopt);
    EXPECT_EQ(plc.respond(2, concat(link, {0x24, 0x00})), std::nullopt);
    EXPECT_EQ(plc.respond(2, concat(link, {0x24, 0x00})), concat(link, {0x54}));
    // The first frame, the two left unanswered and the last: silence does not keep a request from
    // being counted.
    EXPECT_EQ(plc.seen(0x24), 4);
    EXPECT_EQ(plc.seen(0x25), 0) << "answer() is not a request seen";
}

}  // namespace
