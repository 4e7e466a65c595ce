// The controller requests against a scripted local answerer: the bytes each builder sends,
// and what it makes of replies, refusals and replies cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "plc/vqPlcExchange.h"
#include "plc/vqPlcRequests.h"
#include "plc/tests/ReferenceRecords.h"

using namespace plcx;
using Bytes = std::vector<uint8_t>;

namespace {

// Answers in place of a controller: a queued reply (wire form, code first) or a result. The
// length it gives counts the laid-out reply (code, zero, data), all of which is copied back.
class Script : public vqPlcEmulation {
public:
    struct Step {
        uint8_t result = 0;
        Bytes reply;
    };
    std::deque<Step> steps;
    std::vector<Bytes> sent;

    uint8_t Answer(uint8_t* request, int length, int* replyLength) override
    {
        sent.emplace_back(request, request + length);
        Step s = steps.empty() ? Step{0, {uint8_t(request[0] + kReplyOffset)}} : steps.front();
        if (!steps.empty()) steps.pop_front();
        if (s.result) return s.result;
        std::memset(request, 0xEE, kRequestMax);  // nothing of the request may read as reply
        request[0] = s.reply[0];
        request[1] = 0;
        std::memcpy(request + 2, s.reply.data() + 1, s.reply.size() - 1);
        *replyLength = int(s.reply.size()) + 1;
        return 0;
    }
};

class Requests : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTargetPlc(false);
        previous_ = SetPlcEmulation(&script_);
    }
    void TearDown() override { SetPlcEmulation(previous_); }
    void reply(Bytes r) { script_.steps.push_back({0, std::move(r)}); }
    void refuse(uint8_t reason) { script_.steps.push_back({reason, {}}); }
    const Bytes& last() const { return script_.sent.back(); }

    Script script_;
    vqPlcEmulation* previous_ = nullptr;
};

TEST_F(Requests, EachBuilderSendsItsBytes)
{
    uint8_t buf[128] = {};
    const uint8_t forcingItems[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t seg[3] = {0xAA, 0xBB, 0xCC};
    const struct {
        const char* name;
        std::function<void()> call;
        Bytes expected;
    } cases[] = {
        {"ident", [&] { ReadPlcIdent(buf); }, {0x0F, 0}},
        {"state", [&] { ReadPlcState(buf); }, {0x4F, 7, 0}},
        {"bit 77", [&] { WriteBitObject(77, 0x1234, 1); }, {0x11, 0, 0x34, 0x12, 1}},
        {"bit 78", [&] { WriteBitObject(78, 3, 0); }, {0x10, 0, 3, 0, 0}},
        {"word 81", [&] { WriteWordObject(81, 0x0102, 0xBEEF); }, {0x15, 0, 2, 1, 0xEF, 0xBE}},
        {"word 83", [&] { WriteWordObject(83, 7, 1); }, {0x14, 0, 7, 0, 1, 0}},
        {"run", [&] { SendRunStop(true); }, {0x24, 0}},
        {"stop", [&] { SendRunStop(false); }, {0x25, 0}},
        {"grafcet", [&] { ReadG7Bit(0x0203, buf); }, {0x2A, 0, 3, 2}},
        {"init", [&] { SendInit(); }, {0x33, 0, 1}},
        {"forcing read", [&] { ReadForcing(1, buf); }, {0x49, 0, 0, 1, 1, 4}},
        {"forcing write", [&] { WriteForcing(0, forcingItems, 2); }, {0x4A, 0, 0, 1, 0, 2, 1, 2, 3, 4, 5, 6}},
        {"object read",
         [&] {
             int got;
             ReadObject(128, 1, 4, 255, 1, buf, 16, &got);
         },
         {0x82, 0, 128, 1, 4, 0, 255, 1, 0}},
        {"object write",
         [&] { WriteObject(129, 2, 0x0305, 2, seg, 3, buf); },
         {0x83, 0, 129, 2, 5, 3, 2, 0xAA, 0xBB, 0xCC}},
        {"protect", [&] { SendSubRequest(21, nullptr, 0); }, {0x90, 0, 21, 0}},
        {"autoload",
         [&] {
             uint8_t one = 1;
             SendSubRequest(28, &one, 1);
         },
         {0x90, 0, 28, 0, 1}},
        {"memory read", [&] { ReadMemory(0x7FFB, 1, buf); }, {0x90, 0, 22, 0, 0xFB, 0x7F, 1}},
        {"memory write", [&] { WriteMemory(0xC010, 3, seg); }, {0x90, 0, 23, 0, 0x10, 0xC0, 3, 0xAA, 0xBB, 0xCC}},
        {"download segment", [&] { WriteMemory(0xC000, 1, seg, 39); }, {0x90, 0, 39, 0, 0, 0xC0, 1, 0xAA}},
        {"program check", [&] { CheckProgram(buf); }, {0x90, 0, 26, 0, 0, 0, 0, 0}},
        {"probe",
         [&] {
             uint8_t b;
             ProbeListCapacity(&b);
         },
         {0x90, 0, 22, 0, 0xFB, 0x7F, 1}},
        {"clock read 1",
         [&] {
             unsigned v[8];
             ReadClock(1, v);
         },
         {0x82, 0, 128, 1, 4, 0, 255, 1, 0}},
        {"clock read 2",
         [&] {
             unsigned v[8];
             ReadClock(2, v);
         },
         {0x82, 0, 128, 1, 3, 0, 255, 1, 0}},
        // 1999-12-31, a Friday, 23:59:58.
        {"clock write",
         [&] { WriteClock(19, 99, 12, 31, 4, 23, 59, 58); },
         {0x83, 0, 128, 1, 3, 0, 255, 1, 0, 0, 0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A state request first leaves byte 1 set: nothing of it may linger.
        ReadPlcState(buf);
        c.call();
        EXPECT_EQ(last(), c.expected);
        EXPECT_EQ(RequestLength(), c.expected.size());
    }
}

TEST_F(Requests, SubRequestsCarryTheirData)
{
    uint8_t line[18];
    for (int i = 0; i < 18; ++i) line[i] = uint8_t(0x40 + i);
    for (uint8_t sub : {uint8_t(2), uint8_t(3)}) {
        reply({0xC0, sub, 0});
        EXPECT_EQ(0, SendSubRequest(sub, line, 18));
        ASSERT_EQ(last().size(), 22u);
        EXPECT_EQ(last()[2], sub);
        EXPECT_EQ(0, std::memcmp(last().data() + 4, line, 18));
    }
    // The reading kind sends the caller's bytes and takes as many back from reply byte 4.
    Bytes r = {0xC0, 1, 0};
    for (int i = 0; i < 18; ++i) r.push_back(uint8_t(0x80 + i));
    reply(r);
    EXPECT_EQ(0, SendSubRequestRead(1, line, 18));
    EXPECT_EQ(line[0], 0x80);
    EXPECT_EQ(line[17], 0x91);
    // Status 1 still hands the bytes over; any other status leaves them alone.
    r[2] = 1;
    r[3] = 0x11;
    reply(r);
    EXPECT_EQ(1, SendSubRequestRead(1, line, 18));
    EXPECT_EQ(line[0], 0x11);
    r[2] = 3;
    r[3] = 0x22;
    reply(r);
    EXPECT_EQ(3, SendSubRequestRead(1, line, 18));
    EXPECT_EQ(line[0], 0x11);
    // Too little behind the status: no bytes, no success.
    reply({0xC0, 1, 0, 1, 2});
    EXPECT_EQ(RequestUnexpected, SendSubRequestRead(1, line, 18));
    EXPECT_EQ(line[0], 0x11);
    // A run of lines fills the whole record.
    uint8_t run[124] = {};
    reply({0xC0, 7, 0});
    EXPECT_EQ(0, SendSubRequest(7, run, 124));
    // A reply without its status byte is no success, whatever an earlier reply held there.
    EXPECT_EQ(RequestUnexpected, SendSubRequest(7, run, 124));
    EXPECT_EQ(last().size(), 128u);
    EXPECT_EQ(RefBadCount, SendSubRequest(7, run, 125));
}

TEST_F(Requests, RepliesDecoded)
{
    uint8_t b[32] = {};
    // Identification: the 27 bytes behind the code.
    Bytes ident = {0x3F};
    for (int i = 0; i < 27; ++i) ident.push_back(uint8_t(i + 1));
    reply(ident);
    EXPECT_EQ(0, ReadPlcIdent(b));
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[26], 27);
    // State: 13 bytes behind the code and the echoed byte.
    Bytes state = {0x7F, 7};
    for (int i = 0; i < 13; ++i) state.push_back(uint8_t(0x50 + i));
    reply(state);
    EXPECT_EQ(0, ReadPlcState(b));
    EXPECT_EQ(b[0], 0x50);
    EXPECT_EQ(b[12], 0x5C);
    // Forcing table: status then 16 bytes.
    Bytes forcing = {0x79, 0, 0};
    for (int i = 0; i < 16; ++i) forcing.push_back(uint8_t(0xA0 + i));
    reply(forcing);
    EXPECT_EQ(0, ReadForcing(0, b));
    EXPECT_EQ(b[0], 0xA0);
    EXPECT_EQ(b[15], 0xAF);
    forcing[2] = 10;
    reply(forcing);
    EXPECT_EQ(10, ReadForcing(0, b));
    // Memory read: the bytes from reply byte 7, once the address and length are echoed.
    reply({0xC0, 22, 0, 0xFB, 0x7F, 1, 0x14});
    uint8_t probe = 0;
    EXPECT_EQ(0, ProbeListCapacity(&probe));
    EXPECT_EQ(probe, 0x14);
    reply({0xC0, 22, 0, 0xFA, 0x7F, 1, 0x15});
    EXPECT_EQ(RequestUnexpected, ReadMemory(0x7FFB, 1, &probe));
    EXPECT_EQ(probe, 0x14);
    // Grafcet bits.
    Bytes g = {0x5A};
    for (int i = 0; i < 16; ++i) g.push_back(uint8_t(i));
    reply(g);
    EXPECT_EQ(0, ReadG7Bit(0, b));
    EXPECT_EQ(b[15], 15);
    // Program check: a broken rule's code and line.
    reply({0xC0, 26, 1, 9, 0, 0x34, 0x12});
    EXPECT_EQ(1, CheckProgram(b));
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[2] | (b[3] << 8), 0x1234);
}

TEST_F(Requests, ClockReadFromBcd)
{
    // Reply bytes 8-15 behind the echoed request: weekday, second, minute, hour, day, month,
    // year, century.
    reply({0xB2, 128, 1, 4, 0, 255, 1, 0, 0, 0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19});
    unsigned v[8] = {};
    EXPECT_EQ(0, ReadClock(1, v));
    const unsigned expected[8] = {4, 58, 59, 23, 31, 12, 99, 19};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], expected[i]) << i;
    // One byte short of the sixteen.
    reply({0xB2, 128, 1, 4, 0, 255, 1, 0, 0, 0x04, 0x58, 0x59, 0x23, 0x31, 0x12});
    EXPECT_EQ(81, ReadClock(1, v));
    // A clock write the controller did not take.
    reply({0xB3, 128, 1, 3, 0, 255, 0, 1});
    EXPECT_EQ(RefWriteRefused, WriteClock(20, 0, 1, 3, 0, 0, 0, 0));
}

TEST_F(Requests, RefusalsNeverReadAsSuccess)
{
    uint8_t b[32] = {};
    unsigned v[8];
    ReferenceRecord r = rec(54, 1);
    const struct {
        const char* name;
        std::function<uint8_t()> call;
        uint8_t expected;
    } cases[] = {
        {"ident", [&] { return ReadPlcIdent(b); }, 8},
        {"state", [&] { return ReadPlcState(b); }, 8},
        {"run", [&] { return SendRunStop(true); }, 8},
        {"list read", [&] { return ReadReferences(&r, 1); }, 85},
        {"reference write", [&] { return WriteReferenceRecord(rec(54, 1, 0, 0, 5)); }, 85},
        {"clock", [&] { return ReadClock(1, v); }, 85},
        {"probe", [&] { return ProbeListCapacity(b); }, 37},
        {"memory", [&] { return ReadMemory(0xC000, 4, b); }, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refuse(8);
        EXPECT_EQ(c.expected, c.call());
    }
    // Reason 1 counts as a success for a command; a read refused so has no bytes.
    refuse(1);
    EXPECT_EQ(RequestRefused, ReadMemory(0xC000, 4, b));
    refuse(1);
    EXPECT_EQ(RequestRefused, SendSubRequestRead(4, b, 18));
    EXPECT_NE(0, TranslateTransfer(RequestRefused));
    // Link failures through the tables.
    refuse(RequestLinkFailed);
    EXPECT_EQ(83, ReadReferences(&r, 1));
    refuse(RequestTimeout);
    EXPECT_EQ(82, ProbeListCapacity(b));
    refuse(RequestUnexpected);
    EXPECT_EQ(81, WriteReferenceRecord(rec(54, 1)));
}

TEST_F(Requests, RepliesCutShortAreNotUsed)
{
    uint8_t b[32];
    std::memset(b, 0x77, sizeof b);
    reply({0x3F, 0, 1, 2});
    EXPECT_EQ(RequestUnexpected, ReadPlcIdent(b));
    reply({0x7F, 7, 1, 2, 3});
    EXPECT_EQ(RequestUnexpected, ReadPlcState(b));
    reply({0x79, 0, 0, 1, 2});
    EXPECT_EQ(RequestUnexpected, ReadForcing(0, b));
    reply({0x5A, 1});
    EXPECT_EQ(RequestUnexpected, ReadG7Bit(0, b));
    reply({0xB3, 0});
    EXPECT_EQ(RequestUnexpected, WriteObject(129, 2, 0, 2, b, 3, b));
    reply({0xC0, 22, 0, 0, 0xC0, 8, 1, 2});
    EXPECT_EQ(RequestUnexpected, ReadMemory(0xC000, 8, b));
    for (uint8_t x : b) EXPECT_EQ(x, 0x77);
}

TEST_F(Requests, ListItemsOfReferences)
{
    const struct {
        ReferenceRecord r;
        uint8_t result;
        Bytes item;
    } cases[] = {
        {rec(54, 0x0102), 0, {129, 2, 2, 1, 2, 3}},
        // Only types 7 and 8 of segment 129 combine X and Y.
        {rec(60, 5, 3), 0, {129, 3, 5, 0, 2, 3}},
        {rec(91, 5, 3), 0, {129, 7, 3, 5, 2, 3}},
        {rec(92, 1, 2), 0, {129, 8, 2, 1, 2, 3}},
        // Type taken from the reference: the low byte of X, the address Y.
        {rec(85, 0x1F4, 0x0203), 0, {143, 0xF4, 3, 2, 2, 0}},
        {rec(79, 1, 6), 0, {141, 1, 6, 0, 2, 0}},
        {rec(77, 300), 0, {100, 6, 0x2C, 1, 2, 0}},
        {rec(39, 2), 0, {129, 11, 2, 0, 2, 7}},
        {rec(100, 4), 0, {129, 9, 4, 0, 2, 4}},
        {rec(89, 4), 0, {105, 7, 4, 0, 2, 0}},
        {rec(12), 73, {}},   // kept in the configuration
        {rec(0), 73, {}},    // the same, segment 254
        {rec(10), 73, {}},   // not in the table
        {rec(135), 73, {}},  // not in the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r.kind);
        uint8_t item[6] = {};
        EXPECT_EQ(c.result, BuildListItem(c.r, item));
        if (!c.result) {
            EXPECT_EQ(Bytes(item, item + 6), c.item);
        }
    }
    // Every kind of the table is found, every other is not.
    int found = 0;
    for (int k = 0; k < 256; ++k) found += FindObjectAccess(k) != nullptr;
    EXPECT_EQ(found, 133);
}

TEST_F(Requests, ListReadValues)
{
    ReferenceRecord r[5] = {rec(54, 1), rec(82, 2, 0, 9), rec(77, 10), rec(56, 3), rec(100, 4)};
    for (auto& x : r) x.value[0] = 0xDEAD;
    // Count 5; word LE; word with bit 9 set; byte of bit 10 (bit 2); status 1, no value; byte.
    reply({0x68, 0, 0, 5, 0, 0x34, 0x12, 0, 0x00, 0x02, 0, 0x04, 1, 0, 0x99});
    EXPECT_EQ(RefItemFailed, ReadReferences(r, 5));
    ASSERT_EQ(last().size(), 6u * 5 + 4);
    EXPECT_EQ(last()[3], 5);
    EXPECT_EQ(Bytes(last().begin() + 4, last().begin() + 10), (Bytes{129, 2, 1, 0, 2, 3}));
    EXPECT_EQ(r[0].value[0], 0x1234u);
    EXPECT_EQ(r[1].value[0], 1u);
    EXPECT_EQ(r[2].value[0], 1u);
    EXPECT_EQ(r[3].value[0], 0u);
    EXPECT_EQ(r[4].value[0], 0x99u);
    // Bit 9 clear, bit 2 clear: 0.
    reply({0x68, 0, 0, 3, 0, 0x34, 0x12, 0, 0xFF, 0xFD, 0, 0xFB});
    EXPECT_EQ(0, ReadReferences(r, 3));
    EXPECT_EQ(r[1].value[0], 0u);
    EXPECT_EQ(r[2].value[0], 0u);
    // A different echoed count; a reply that stops inside a value; a nonzero status byte.
    reply({0x68, 0, 0, 2, 0, 0x34, 0x12});
    EXPECT_EQ(RefBadCount, ReadReferences(r, 1));
    reply({0x68, 0, 0, 1, 0});
    EXPECT_EQ(81, ReadReferences(r, 1));
    reply({0x68, 0, 4, 1, 0, 0x34, 0x12});
    EXPECT_EQ(85, ReadReferences(r, 1));
    // Counts: none sends nothing; more than 20 is refused; a configuration object stops it.
    const std::size_t before = script_.sent.size();
    ReferenceRecord many[21];
    EXPECT_EQ(0, ReadReferences(many, 0));
    EXPECT_EQ(RefBadCount, ReadReferences(many, 21));
    ReferenceRecord config[2] = {rec(54), rec(12)};
    EXPECT_EQ(RefUnknownKind, ReadReferences(config, 2));
    EXPECT_EQ(script_.sent.size(), before);
}

// A forcing table of n channels, the boundary bits from R5 and value bytes from `at`.
Bytes forcingReply(uint8_t n, Bytes boundary, int at, Bytes values)
{
    Bytes r = {0x79, 0, 0, 0, 0, 0, 0, n};
    r.resize(3 + 16, 0);
    for (std::size_t i = 0; i < boundary.size(); ++i) r[3 + 5 + i] = boundary[i];
    for (std::size_t i = 0; i < values.size(); ++i) r[3 + at + i] = values[i];
    return r;
}

TEST_F(Requests, ForcingReadRefinesKinds79And80)
{
    const struct {
        const char* name;
        ReferenceRecord r;
        Bytes table;
        uint8_t result;
        uint32_t value;
    } cases[] = {
        // n = 12, bit 0 of R5 set: k = 0.
        {"no first range", rec(79, 0, 0), forcingReply(12, {0x01}, 8, {0xFF}), RefChannelRange, 0},
        {"second range ch 0", rec(80, 0, 0), forcingReply(12, {0x01}, 8, {0x01}), 0, 1},
        {"second range ch 0 clear", rec(80, 0, 0), forcingReply(12, {0x01}, 8, {0xFE}), 0, 0},
        {"second range ch 11", rec(80, 0, 11), forcingReply(12, {0x01}, 8, {0, 0x08}), 0, 1},
        {"second range ch 12", rec(80, 0, 12), forcingReply(12, {0x01}, 8, {0xFF, 0xFF}), RefChannelRange, 0},
        // Boundary at bit 4: channels 0-3 first, 4-11 second (m = 4 + Y).
        {"first range ch 3", rec(79, 0, 3), forcingReply(12, {0x10}, 8, {0x08}), 0, 1},
        {"first range ch 4", rec(79, 0, 4), forcingReply(12, {0x10}, 8, {0xFF}), RefChannelRange, 0},
        {"second range ch 1", rec(80, 0, 1), forcingReply(12, {0x10}, 8, {0x20}), 0, 1},
        {"second range ch 8", rec(80, 0, 8), forcingReply(12, {0x10}, 8, {0xFF, 0xFF}), RefChannelRange, 0},
        // Boundary in the next byte (position 9); n = 16 puts the values at R8.
        {"boundary past a byte", rec(79, 1, 8), forcingReply(16, {0x00, 0x02}, 8, {0, 0x01}), 0, 1},
        // No boundary bit at all: every channel is of the first range.
        {"no boundary", rec(80, 0, 0), forcingReply(4, {0x00}, 7, {0xFF}), RefChannelRange, 0},
        {"no boundary first", rec(79, 0, 3), forcingReply(4, {0x00}, 7, {0x08}), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceRecord r = c.r;
        reply({0x68, 0, 0, 1, 0, 0x00});
        reply(c.table);
        EXPECT_EQ(c.result, ReadReferences(&r, 1));
        EXPECT_EQ(r.value[1], c.value);
        EXPECT_EQ(last(), (Bytes{0x49, 0, 0, 1, uint8_t(c.r.x), 4}));
    }
    // An item that failed is not hidden by a forcing read that succeeds after it.
    ReferenceRecord two[2] = {rec(54, 1), rec(80, 0, 0)};
    reply({0x68, 0, 0, 2, 1, 0, 0x00});
    reply(forcingReply(12, {0x01}, 8, {0x01}));
    EXPECT_EQ(RefItemFailed, ReadReferences(two, 2));
    EXPECT_EQ(two[1].value[1], 1u);
    // A refused forcing read.
    ReferenceRecord one = rec(80, 0, 0);
    reply({0x68, 0, 0, 1, 0, 0x00});
    refuse(8);
    EXPECT_EQ(85, ReadReferences(&one, 1));
}

TEST_F(Requests, WritingReferences)
{
    const struct {
        const char* name;
        ReferenceRecord r;
        uint8_t result;
        Bytes sent;  // empty: nothing sent
    } cases[] = {
        {"bit 77", rec(77, 9, 0, 0, 0x101), 0, {0x11, 0, 9, 0, 1}},
        {"bit 78", rec(78, 2, 0, 0, 0), 0, {0x10, 0, 2, 0, 0}},
        {"word 81", rec(81, 4, 0, 0, 0x12345), 0, {0x15, 0, 4, 0, 0x45, 0x23}},
        {"word 83", rec(83, 4, 0, 0, 7), 0, {0x14, 0, 4, 0, 7, 0}},
        {"forcing 79", rec(79, 1, 5, 0, 1, 3), 0, {0x4A, 0, 0, 1, 1, 1, 3, 5, 0x10}},
        {"forcing 80", rec(80, 0, 2, 0, 0, 255), 0, {0x4A, 0, 0, 1, 0, 1, 255, 2, 0x01}},
        {"forcing 79 order 0", rec(79, 1, 5, 0, 1, 0), RefReadOnly, {}},
        {"object 54", rec(54, 0x0102, 0, 0, 0xABCD), 0, {0x83, 0, 129, 2, 2, 1, 2, 0x03, 0xCD, 0xAB}},
        {"object 91", rec(91, 1, 2, 0, 5), RefReadOnly, {}},
        {"object 87", rec(87, 6, 0x10, 0, 5), 0, {0x83, 0, 144, 6, 0x10, 0, 2, 0, 5, 0}},
        {"read only 56", rec(56, 1), RefReadOnly, {}},
        {"configuration 12", rec(12), RefConfigNoTransaction, {}},
        {"configuration 89", rec(89), RefConfigNoTransaction, {}},
        {"unknown", rec(10), RefUnknownKind, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = script_.sent.size();
        if (c.sent.size() && c.sent[0] == 0x83) reply({0xB3, 0, 0, 0, 0, 2, 0, 0});
        EXPECT_EQ(c.result, WriteReferenceRecord(c.r));
        if (c.sent.empty()) {
            EXPECT_EQ(script_.sent.size(), before);
        } else {
            EXPECT_EQ(last(), c.sent);
        }
    }
    // The object write's status byte.
    reply({0xB3, 129, 2, 1, 0, 2, 0, 1});
    EXPECT_EQ(RefWriteRefused, WriteReferenceRecord(rec(54, 1)));
}

}  // namespace
