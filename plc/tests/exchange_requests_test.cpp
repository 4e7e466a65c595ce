// The controller requests end to end: the client's builders over the network library,
// dfrrlkd on a pty, the link master and the simulated controller answering from its state.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "plc/vqPlcExchange.h"
#include "plc/vqPlcIdentity.h"
#include "plc/vqPlcRequests.h"
#include "plc/tests/ReferenceRecords.h"
#include "plc/tests/RoadSuite.h"
#include "tests/support/SimController.h"
#include "tests/support/SimPeer.h"
#include "tests/support/SlaveRoad.h"

using namespace mztest;
using namespace plcx;

namespace {

// Each test drives the client's request builders and then looks into plc_, the simulated
// controller inherited from RoadSuite, so the checks cover what reached the controller as well as
// what came back.
class RequestsRoad : public RoadSuite {
protected:
    // Calls ReceiveListAsync until done (or a failure, or 5 s).
    static uint8_t collect(ReferenceRecord* records, bool withState, uint8_t* state)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            // Reset on every pass, so a zero result with done still 0 means keep polling; a
            // nonzero result ends the loop whatever done says.
            int done = 0;
            const uint8_t r = ReceiveListAsync(&done, records, withState, state);
            if (r || done) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // No answer within the deadline. 255 is nonzero, so a caller asserting 0 fails here
        // instead of hanging.
        return 255;
    }
};

TEST_F(RequestsRoad, IdentityAndRunState)
{
    uint8_t reply[kIdentSize];
    ASSERT_EQ(0, ReadPlcIdent(reply));
    vqPlcIdent ident;
    ident.SetValue(reply);
    EXPECT_EQ(std::string(ident.ProductName().charText()), "SIMPLC");
    EXPECT_EQ(ident.ProductRange(), 1u);
    EXPECT_EQ(ident.ProductVersion(), 0x10u);

    // Run comes first and stop second, so the state and its LED have to follow a change and cannot
    // pass on their starting values alone.
    for (bool run : {true, false}) {
        SCOPED_TRACE(run);
        ASSERT_EQ(0, SendRunStop(run));
        EXPECT_EQ(plc_->running(), run);
        uint8_t bytes[kStateSize];
        ASSERT_EQ(0, ReadPlcState(bytes));
        vqPlcState state;
        state.SetValue(bytes);
        EXPECT_EQ(state.IsRun(), run ? 1 : 0);
        EXPECT_EQ(state.LedRun(), run ? LedOn : LedOff);
        EXPECT_EQ(state.LedCom(), LedOn);
    }
    EXPECT_EQ(0, SendInit());
}

TEST_F(RequestsRoad, ReferencesWrittenAndReadBack)
{
    ASSERT_EQ(0, WriteReferenceRecord(rec(54, 3, 0, 0, 0x1234)));
    // The controller's own memory is checked apart from the read-back below, so matching mistakes
    // in writing and reading cannot hide each other.
    EXPECT_EQ(plc_->object(129, 2, 3, 3), 0x1234);
    ASSERT_EQ(0, WriteReferenceRecord(rec(77, 10, 0, 0, 1)));
    EXPECT_TRUE(plc_->bit(6, 10));
    ASSERT_EQ(0, WriteReferenceRecord(rec(81, 2, 0, 0, 0x0200)));
    EXPECT_EQ(plc_->object(104, 9, 2, 0), 0x0200);

    // Mixed kinds in one call, each answered in its own slot. Bit 11 was not written and reads 0
    // beside bit 10, so the write did not spill into its neighbour.
    ReferenceRecord list[4] = {rec(54, 3), rec(77, 10), rec(77, 11), rec(82, 2, 0, 9)};
    ASSERT_EQ(0, ReadReferences(list, 4));
    EXPECT_EQ(list[0].value[0], 0x1234u);
    EXPECT_EQ(list[1].value[0], 1u);
    EXPECT_EQ(list[2].value[0], 0u);
    EXPECT_EQ(list[3].value[0], 1u);  // bit 9 of 0x0200

    // Forcing: a write of kind 79 goes out as one item; a read of kind 80 from the table.
    ASSERT_EQ(0, WriteReferenceRecord(rec(79, 1, 5, 0, 1, 3)));
    ASSERT_EQ(plc_->forcingWrites(1).size(), 1u);
    EXPECT_EQ(plc_->forcingWrites(1)[0], (std::array<uint8_t, 3>{3, 5, 0x10}));
    std::array<uint8_t, 16> table{};
    table[4] = 12;
    // Bit 0 of table[5] puts the boundary at channel 0, so channels of kind 80 count from bit 0 of
    // table[8]: channel 0 finds it set and reads 1, channel 1 finds bit 1 clear and reads 0.
    table[5] = 0x01;
    table[8] = 0x01;
    plc_->setForcingTable(0, table);
    ReferenceRecord forced[2] = {rec(80, 0, 0), rec(80, 0, 1)};
    ASSERT_EQ(0, ReadReferences(forced, 2));
    EXPECT_EQ(forced[0].value[1], 1u);
    EXPECT_EQ(forced[1].value[1], 0u);
}

TEST_F(RequestsRoad, ClockAndMemory)
{
    // 1999-12-31, a Friday, 23:59:58.
    ASSERT_EQ(0, WriteClock(19, 99, 12, 31, 4, 23, 59, 58));
    // Bytes are packed decimal, weekday first and then from seconds up to century: 58 is stored as
    // 0x58. The weekday counts from Monday as 0, so Friday is 4.
    EXPECT_EQ(plc_->clock(3), (std::array<uint8_t, 8>{0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19}));
    unsigned v[8] = {};
    ASSERT_EQ(0, ReadClock(2, v));
    // ReadClock keeps the controller's byte order but unpacks each byte, so 0x58 comes back as 58.
    const unsigned expected[8] = {4, 58, 59, 23, 31, 12, 99, 19};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], expected[i]) << i;

    const uint8_t data[5] = {1, 2, 0x0A, 0xFD, 0x30};
    ASSERT_EQ(0, WriteMemory(0xC100, 5, data));
    uint8_t back[5] = {};
    ASSERT_EQ(0, ReadMemory(0xC100, 5, back));
    EXPECT_EQ(0, std::memcmp(back, data, 5));
    // The probe's answer comes from this byte: 20 stored at 0x7FFB is returned as 20.
    plc_->poke(0x7FFB, {20});
    uint8_t probe = 0;
    ASSERT_EQ(0, ProbeListCapacity(&probe));
    EXPECT_EQ(probe, 20);
}

TEST_F(RequestsRoad, RefusedAndShortRepliesAreFailures)
{
    SimController::Misbehaviour refuse;
    refuse.reason = 8;
    // Picks the request to refuse: list reads go out with code 0x38, the capacity probe below with
    // 0x90.
    refuse.code = 0x38;
    plc_->misbehave(refuse);
    // Only a sub-request's refusal carries a usable reason: this one is a bare refusal (80).
    ReferenceRecord r = rec(54, 3);
    EXPECT_EQ(80, ReadReferences(&r, 1));

    refuse.code = 0x90;
    plc_->misbehave(refuse);
    uint8_t probe = 0;
    EXPECT_EQ(37, ProbeListCapacity(&probe));

    // One byte short of what each reply carries.
    const struct {
        uint8_t code;
        // Reply bytes left after the cut. For the memory read, 6 + 3 keeps the six bytes ahead of
        // the data and three of the four data bytes asked for.
        std::size_t keep;
        std::function<uint8_t()> call;
        // The clock and list reads report a short reply as 81, the other four as
        // RequestUnexpected.
        uint8_t expected;
    } cases[] = {
        {0x0F, 27,
         [] {
             uint8_t b[kIdentSize];
             return ReadPlcIdent(b);
         },
         RequestUnexpected},
        {0x4F, 14,
         [] {
             uint8_t b[kStateSize];
             return ReadPlcState(b);
         },
         RequestUnexpected},
        {0x90, 6 + 3,
         [] {
             uint8_t b[4];
             return ReadMemory(0xC000, 4, b);
         },
         RequestUnexpected},
        {0x2A, 16,
         [] {
             uint8_t b[16];
             return ReadG7Bit(0, b);
         },
         RequestUnexpected},
        {0x82, 16,
         [] {
             unsigned v[8];
             return ReadClock(1, v);
         },
         81},
        {0x38, 5,
         [] {
             ReferenceRecord r = rec(54, 3);
             return ReadReferences(&r, 1);
         },
         81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        SimController::Misbehaviour cut;
        cut.kind = SimController::Misbehaviour::Kind::Short;
        cut.keep = c.keep;
        cut.code = c.code;
        plc_->misbehave(cut);
        EXPECT_EQ(c.expected, c.call());
    }
}

TEST_F(RequestsRoad, AsynchronousListReadWithForcingAndState)
{
    plc_->setObject(129, 2, 3, 3, 0xBEEF);
    std::array<uint8_t, 16> table{};
    table[4] = 12;
    table[5] = 0x10;  // boundary at channel 4
    table[8] = 0x28;  // channel 3 of the first range, channel 1 of the second
    plc_->setForcingTable(0, table);
    plc_->setRunning(true);

    ReferenceRecord list[3] = {rec(54, 3), rec(79, 0, 3), rec(80, 0, 1)};
    const int forcingBefore = plc_->seen(0x49), stateBefore = plc_->seen(0x4F);
    ASSERT_EQ(0, SendListAsync(list, 3));
    uint8_t bytes[kStateSize] = {};
    ASSERT_EQ(0, collect(list, true, bytes));
    EXPECT_EQ(list[0].value[0], 0xBEEFu);
    // Channel 3 of the first range is bit 3 of 0x28. The next record's channel 1 belongs to the
    // second range, which starts at 4, so it is bit 5; both are set.
    EXPECT_EQ(list[1].value[1], 1u);
    EXPECT_EQ(list[2].value[1], 1u);
    // Both forcing records of module 0 came from one table read.
    EXPECT_EQ(plc_->seen(0x49) - forcingBefore, 1);
    EXPECT_EQ(plc_->seen(0x4F) - stateBefore, 1);
    const auto expected = plc_->state();
    EXPECT_EQ(0, std::memcmp(bytes, expected.data(), kStateSize));
    vqPlcState state;
    state.SetValue(bytes);
    EXPECT_EQ(state.IsRun(), 1);

    // Flushed while in flight: the next read starts clean and still gets its answer.
    ReferenceRecord again[1] = {rec(54, 3)};
    ASSERT_EQ(0, SendListAsync(again, 1));
    FlushListAsync();
    ASSERT_EQ(0, SendListAsync(again, 1));
    ASSERT_EQ(0, collect(again, false, bytes));
    EXPECT_EQ(again[0].value[0], 0xBEEFu);

    // Without the state: done after the values; a channel out of range fails the read.
    ReferenceRecord out[2] = {rec(79, 0, 4), rec(54, 3)};
    ASSERT_EQ(0, SendListAsync(out, 2));
    // The boundary at 4 leaves the first range channels 0 to 3, so channel 4 of kind 79 is
    // refused, while the other record of the list still gets its value.
    EXPECT_EQ(RefChannelRange, collect(out, false, bytes));
    EXPECT_EQ(out[1].value[0], 0xBEEFu);
    // Still the single state read from the first collect: passing false asks for none.
    EXPECT_EQ(plc_->seen(0x4F) - stateBefore, 1);

    // A refused list read.
    SimController::Misbehaviour refuse;
    refuse.reason = 8;
    refuse.code = 0x38;
    plc_->misbehave(refuse);
    ASSERT_EQ(0, SendListAsync(out, 1));
    // The send itself succeeds; the refusal shows only when the reply is collected.
    EXPECT_EQ(RefAsyncBadReply, collect(out, false, bytes));
    FlushListAsync();
    // A configuration object is never sent.
    ReferenceRecord config = rec(12);
    EXPECT_EQ(RefUnknownKind, SendListAsync(&config, 1));
}

}  // namespace
