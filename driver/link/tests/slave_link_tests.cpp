/*
 * Runs the slave link against a simulated master that polls a list of addresses through a fake
 * serial port. Requests are queued in the fake host and leave when their address is polled; frames
 * from the master travel the other way to a waiting receive or request. Tests set parameters and
 * faults first, call start, then step the link until a condition holds. What happened is read from
 * the simulator's frames and counts and from the host's counters. The preparation of a send is
 * also tested alone, on a bare data area.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "driver/link/FrrlkFrame.h"
#include "driver/link/SlaveLink.h"
#include "driver/link/tests/FakeLinkHost.h"
#include "platform/serial/FakeSerialPort.h"
#include "tests/support/SimPeer.h"

using namespace frrlk;
using dfrrlk::Counter;
using linktest::FakeLinkHost;

namespace {

Bytes request(uint8_t to, const Bytes& body) { return mztest::clientRequest(to, body); }

// By default the master polls one address more than the driver answers, 4 after 1 to 3. AutoSpeed
// is 0 so that no speed search comes before the exchange. The fault list is attached empty and has
// no effect until a test adds to it.
struct SlaveRig {
    kern::SelfAdvancingClock clock;
    serial::FakeSerialPort port{clock};
    FakeLinkHost host;
    SerialLine line{port, clock, host};
    mztest::SimLinkMaster master;
    mztest::FaultyLine faults;
    std::unique_ptr<SlaveLink> link;

    explicit SlaveRig(std::vector<uint8_t> polled = {1, 2, 3, 4}) : master(std::move(polled))
    {
        host.p.AutoSpeed = 0;
        host.p.PortDevice = "fake";
        mztest::attachToFakePort(port, master, &faults, &clock);
    }
    // Opening is left to this call because NumPlc and the line faults are set on the rig after it
    // is built.
    void start()
    {
        ASSERT_TRUE(line.openForLink());
        link = std::make_unique<SlaveLink>(line, host);
    }
    // A false result from step ends the wait early, but the condition still decides the outcome,
    // since that last step may have fulfilled it.
    bool stepUntil(const std::function<bool()>& done, int maxSteps = 5000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return true;
            if (!link->step()) return done();
        }
        return done();
    }
};

}  // namespace

TEST(SlaveLink, SendAndReceiveCompletesWithTheReplyFrame)
{
    SlaveRig r;
    r.master.setResponder([](uint8_t, const Bytes& d) -> std::optional<Bytes> {
        // From network 0, station 5, gate 0 back to us: the reply body echoes the request's.
        Bytes reply = {0x20, 0x00, 0x05, 0x00, 0x00, 0x00};
        // The first six bytes of what arrives are the link address; the rest is the client's body,
        // sent back unchanged.
        reply.insert(reply.end(), d.begin() + 6, d.end());
        return reply;
    });
    r.start();
    // The last argument asks for a reply as well: the request stays open after the ACK and ends
    // with the answering frame. With false, the ACK alone completes it.
    auto req = r.host.send(101, request(5, {0x10, 0x41, 0x42}), true);
    ASSERT_TRUE(req);
    ASSERT_TRUE(r.stepUntil([&] { return req->done; }));
    EXPECT_EQ(req->error, 0);
    // The six-byte link address has been replaced by a seven-byte reply header from station 5 to
    // station 254, with socket 101 in its last element. The body starts with 0x10, which went
    // doubled on the line in both directions and is single again here.
    EXPECT_EQ(req->reply, Bytes({0xF1, 0x05, 0x00, 0xFE, 0x00, 0x19, 101, 0x10, 0x41, 0x42}));
    auto frames = r.master.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].address, 1);
    EXPECT_EQ(frames[0].data, Bytes({0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x10, 0x41, 0x42}));
    EXPECT_TRUE(frames[0].checksumOk);
    EXPECT_EQ(r.host.counters[size_t(Counter::Acked)], 1u);
    EXPECT_EQ(r.host.counters[size_t(Counter::FramesAcked)], 1u);
    ASSERT_FALSE(r.host.senders.empty());
    EXPECT_EQ(r.host.senders[0].station, 5);
    EXPECT_EQ(r.master.acksFromPc(), 1);
}

TEST(SlaveLink, SixNaksGiveError20AndAnAckResetsTheCount)
{
    struct Case {
        int naks;
        uint16_t error;
        int transmissions;
        const char* why;
    };
    // The limit counts transmissions, the first included. Five NAKs leave the sixth transmission
    // to succeed; a sixth NAK gives error 20 and adds one to GaveUp.
    const Case cases[] = {
        {5, 0, 6, "sixth transmission acknowledged"},
        {6, 20, 6, "sixth NAK ends the request"},
    };
    for (const auto& c : cases) {
        SlaveRig r;
        r.master.nakNext(c.naks);
        r.start();
        auto req = r.host.send(102, request(5, {1, 2, 3}), false);
        ASSERT_TRUE(r.stepUntil([&] { return req->done; })) << c.why;
        EXPECT_EQ(req->error, c.error) << c.why;
        EXPECT_EQ(int(r.master.frames().size()), c.transmissions) << c.why;
        EXPECT_EQ(r.host.counters[size_t(Counter::NotAcked)], uint32_t(c.naks)) << c.why;
        EXPECT_EQ(r.host.counters[size_t(Counter::GaveUp)], c.error ? 1u : 0u) << c.why;
    }
}

TEST(SlaveLink, FrameWithBadChecksumIsNeitherAcknowledgedNorDelivered)
{
    SlaveRig r;
    r.start();
    auto rcv = r.host.receive(103);
    r.master.queueFrame(3, {0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x77}, /*corrupt*/ true);
    // The first copy is ignored: no ACK, nothing delivered; the repetition goes through.
    ASSERT_TRUE(r.stepUntil([&] { return r.master.silencesAfterFrame() >= 1; }));
    EXPECT_FALSE(rcv->done);
    // A slave answers a bad checksum with silence instead of a NAK, and it is the silence that
    // makes the master repeat the frame.
    EXPECT_EQ(r.master.acksFromPc(), 0);
    EXPECT_EQ(r.host.counters[size_t(Counter::BadChecksum)], 1u);
    ASSERT_TRUE(r.stepUntil([&] { return rcv->done; }));
    EXPECT_EQ(r.master.acksFromPc(), 1);
    EXPECT_EQ(rcv->reply.back(), 0x77);
}

TEST(SlaveLink, PollsOutsideOurAddressesAreNotAnswered)
{
    SlaveRig r;
    r.start();
    ASSERT_TRUE(r.stepUntil([&] { return r.master.pollsSent() >= 8; }));
    // Addresses 1-3 answered EOT; 4 gets nothing.
    EXPECT_GE(r.master.eots(), 5);
    EXPECT_LE(r.master.eots(), 6);
    // Being polled is enough to mark an address as connected: socket 101 belongs to address 1, and
    // 103 to address 3.
    EXPECT_TRUE(r.host.isConnected(101));
    EXPECT_TRUE(r.host.isConnected(103));
    EXPECT_FALSE(r.host.isConnected(104));
}

TEST(SlaveLink, FrameShorterThanItsLinkAddressIsDropped)
{
    SlaveRig r;
    r.start();
    auto rcv = r.host.receive(101);
    r.master.queueFrame(1, {0x20, 0x00, 0x05});
    // The frame is intact on the line, so it is acknowledged first and dropped afterwards for its
    // length.
    ASSERT_TRUE(r.stepUntil([&] { return r.master.acksFromPc() >= 1; }));
    // Fifty more steps give a wrong delivery time to show up. The result is ignored because the
    // condition can never hold.
    r.stepUntil([] { return false; }, 50);
    EXPECT_FALSE(rcv->done) << "three bytes cannot carry a six-byte link address";
    EXPECT_EQ(r.host.counters[size_t(Counter::NoReceiver)], 0u);
}

TEST(SlaveLink, ReplyFromAnotherStationDoesNotEndTheRequest)
{
    SlaveRig r;
    r.start();
    auto req = r.host.send(101, request(5, {9}), true);
    // The replies are queued only after the request has been acknowledged, so that they find it
    // waiting for an answer.
    ASSERT_TRUE(r.stepUntil([&] { return r.host.counters[size_t(Counter::Acked)] == 1; }));
    r.master.queueFrame(1, {0x20, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01});  // station 7
    r.master.queueFrame(1, {0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02});  // station 5
    ASSERT_TRUE(r.stepUntil([&] { return req->done; }));
    EXPECT_EQ(req->reply.back(), 0x02);
    // The frame from station 7 finds no taker, since the one open request expects station 5. It is
    // counted and dropped, and the request goes on waiting.
    EXPECT_EQ(r.host.counters[size_t(Counter::NoReceiver)], 1u);
}

TEST(SlaveLink, NumPlcSendsRequestsOfSockets101To116InTurnOnPollsOfAddress1)
{
    SlaveRig r({1, 2});
    // With NumPlc set, the sockets from 101 to 116 share address 1 instead of having an address
    // each. It is set before start.
    r.host.p.NumPlc = 1;
    r.start();
    auto a = r.host.send(103, request(5, {3}), false);
    auto b = r.host.send(101, request(5, {1}), false);
    auto c = r.host.send(116, request(5, {16}), false);
    ASSERT_TRUE(r.stepUntil([&] { return a->done && b->done && c->done; }));
    auto frames = r.master.frames();
    ASSERT_EQ(frames.size(), 3u);
    for (auto& f : frames) EXPECT_EQ(f.address, 1) << "only polls of 1 carry requests";
    // The requests were queued as 103, 101, 116 but leave as 101, 103, 116: the order is that of
    // the sockets, not of arrival.
    EXPECT_EQ(frames[0].data.back(), 1);
    EXPECT_EQ(frames[1].data.back(), 3);
    EXPECT_EQ(frames[2].data.back(), 16);
    EXPECT_TRUE(r.host.isConnected(116));
}

TEST(SlaveLink, StopEndsTheThreadAndLeavesRequestsToTheDevice)
{
    SlaveRig r;
    r.start();
    auto req = r.host.send(101, request(5, {1}), false);
    auto rcv = r.host.receive(101);
    ASSERT_TRUE(req);
    r.host.stop = true;
    r.link->run();
    EXPECT_FALSE(req->done) << "the device drops what the link left";
    EXPECT_FALSE(rcv->done);
    EXPECT_TRUE(r.host.traced("End of polling thread"));
}

TEST(SendPreparation, LengthsAndDoubling)
{
    struct Case {
        std::size_t size;
        uint16_t error;
        const char* why;
    };
    // The limit is one below the master link's because a slave frame may not have 0xFF as its
    // length. Too long gives 0xFFFF, too short gives 9.
    const Case cases[] = {
        {254, 0, "254 bytes are framed"},
        {255, 0xFFFF, "255 bytes are refused"},
        {3, 9, "shorter than its address header"},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, kDataAreaSize> data{};
        // Byte 3 is the destination station; with 5 there and zeros elsewhere, the area starts
        // with a valid plain header and the size alone decides.
        data[3] = 5;
        EXPECT_EQ(prepareSlaveSend(data.data(), c.size, 1), c.error) << c.why;
    }
    // Data 0x10 and a frame length of 16 both go twice; the checksum covers both copies.
    std::array<uint8_t, kDataAreaSize> data{};
    Bytes client = request(5, Bytes(10, 0x10));
    std::copy(client.begin(), client.end(), data.begin());
    // The request is converted in place: the prepared frame and its working values are afterwards
    // read from the same data area.
    ASSERT_EQ(prepareSlaveSend(data.data(), client.size(), 1), 0);
    dfrrlk::OutgoingFrame f = preparedFrame(data.data());
    // Six link address bytes and ten body bytes make a length of 16. Ten of them are 0x10 and go
    // twice, so the data takes 16 + 10 = 26 bytes on the wire.
    EXPECT_EQ(f.length, 16);
    EXPECT_EQ(f.wireSize, 26u);
    EXPECT_EQ(data[kWorkDoubled], 10);
}

TEST(SlaveLink, FrameDamagedOnTheLineIsRepeatedAndDeliveredOnce)
{
    struct Case {
        mztest::Fault fault;
        const char* why;
    };
    // Byte 3 of what the master sends is the first frame's length: the master polls once
    // first (3 bytes), so the frame starts at byte 3.
    const Case cases[] = {
        {{mztest::Fault::Kind::Drop, 6}, "a data byte lost"},
        {{mztest::Fault::Kind::Corrupt, 8}, "a data byte changed"},
        {{mztest::Fault::Kind::Delay, 7, 7000}, "a byte later than the read time-out"},
    };
    for (const auto& c : cases) {
        SlaveRig r({1});
        // Faults are added before start, so they count from the first byte the master sends.
        r.faults.add(c.fault);
        r.start();
        auto rcv = r.host.receive(101);
        r.master.queueFrame(1, {0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x31, 0x32});
        ASSERT_TRUE(r.stepUntil([&] { return rcv->done; })) << c.why;
        EXPECT_EQ(rcv->reply.back(), 0x32) << c.why;
        // Exactly one ACK is expected: the damaged copy must get none, whether a byte is lost,
        // changed or late, and the repeated copy gets the only one. The silence checked below is
        // what the master saw after the damaged copy.
        EXPECT_EQ(r.master.acksFromPc(), 1) << c.why;
        EXPECT_GE(r.master.silencesAfterFrame(), 1) << c.why;
    }
}
