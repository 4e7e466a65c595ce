/*
 * Runs the master link against a simulated controller, station 5, joined to it through a fake
 * serial port. Each test but the one for frame preparation builds a rig, opens the line with start
 * and drives the link one step at a time in the test's own thread. Requests and receives go in
 * through the fake host; results are read from the request objects, the simulator's counts and the
 * host's traces. The link identifies the controller and agrees on a speed before it reaches its
 * Poll state, so some tests wait for that state before they set up theirs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "driver/link/FrrlkFrame.h"
#include "driver/link/MasterLink.h"
#include "driver/link/tests/FakeLinkHost.h"
#include "platform/serial/FakeSerialPort.h"
#include "tests/support/SimPeer.h"

using namespace frrlk;
using linktest::FakeLinkHost;
using Ev = serial::FakeSerialPort::Event;

namespace {

// The helper takes the gate last, so the arguments change places here.
Bytes request(uint8_t to, uint8_t gate, const Bytes& body) { return mztest::clientRequest(to, body, gate); }

// The link is declared last and is therefore destroyed first, while the line and host it works
// with still exist.
struct MasterRig {
    kern::SelfAdvancingClock clock;
    serial::FakeSerialPort port{clock};
    FakeLinkHost host;
    SerialLine line{port, clock, host};
    mztest::SimSlaveStation plc;
    std::unique_ptr<MasterLink> link;

    explicit MasterRig(uint8_t mask = 0x3F, uint32_t speed = 19200) : plc(0, 5, mask)
    {
        host.p.LinkType = 1;
        host.p.Speed = speed;
        host.p.PortDevice = "fake";
        mztest::attachToFakePort(port, plc, nullptr, &clock);
    }
    // Kept apart from the constructor so that a test can change parameters or the simulator before
    // the line opens. It returns void because ASSERT_TRUE may only be used in a function that
    // returns nothing.
    void start()
    {
        ASSERT_TRUE(line.openForLink());
        link = std::make_unique<MasterLink>(line, host);
    }
    // The condition is tested before each step, so nothing runs if it already holds, and once more
    // after the last one. The step limit makes a link that never gets there fail the test instead
    // of looping on.
    bool stepUntil(const std::function<bool()>& done, int maxSteps = 5000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return true;
            if (!link->step()) return done();
        }
        return done();
    }
    std::vector<uint32_t> speeds() const
    {
        std::vector<uint32_t> v;
        for (const Ev& e : port.events())
            if (e.kind == Ev::Kind::Open) v.push_back(e.settings.baud);
        return v;
    }
};

}  // namespace

TEST(MasterLink, NegotiatesTheHighestCommonSpeed)
{
    struct Case {
        uint8_t mask;
        uint32_t speed;
        int index;
        uint32_t baud;
    };
    const Case cases[] = {{0x3F, 19200, 5, 9600}, {0x3F, 4800, 4, 4800}, {0x00, 9600, 0, 300}};
    for (const auto& c : cases) {
        MasterRig r(c.mask, c.speed);
        r.start();
        ASSERT_TRUE(r.link->identify());
        EXPECT_EQ(r.plc.selectedIndex(), c.index);
        // Three opens are expected: at the configured speed, at 300 for the identification and at
        // the agreed speed. The last reopen takes place even when the agreed speed is 300 as well.
        EXPECT_EQ(r.speeds(), std::vector<uint32_t>({c.speed, 300, c.baud}));
        EXPECT_EQ(r.host.localStation, 5);
        EXPECT_EQ(r.host.speedSet, 0) << "the configured Speed stays";
    }
}

TEST(MasterLink, DamagedIdentificationIsRefusedAndAskedAgain)
{
    MasterRig r;
    r.plc.corruptIdentification(2);
    r.start();
    ASSERT_TRUE(r.link->identify());
    // Two damaged identifications bring two NAKs, and the third, intact one completes the
    // negotiation.
    EXPECT_EQ(r.plc.naksFromPc(), 2);
    EXPECT_EQ(r.plc.selectedIndex(), 5);
    EXPECT_EQ(r.host.localStation, 5);
}

TEST(MasterLink, SendsForSockets1To3InTurnAfterEot)
{
    MasterRig r;
    r.start();
    auto a = r.host.send(1, request(5, 0, {1}), false);
    auto b = r.host.send(2, request(5, 0, {2}), false);
    auto c = r.host.send(3, request(5, 0, {3}), false);
    ASSERT_TRUE(r.stepUntil([&] { return a->done && b->done && c->done; }));
    auto frames = r.plc.frames();
    ASSERT_EQ(frames.size(), 3u);
    // The sockets' request bodies are 1, 2 and 3, so the last byte of each frame tells which
    // socket it came from.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[std::size_t(i)].data.back(), i + 1);
    EXPECT_TRUE(r.host.isConnected(1));
    EXPECT_TRUE(r.host.isConnected(3));
}

TEST(MasterLink, SixNaksGiveError20)
{
    MasterRig r;
    r.start();
    ASSERT_TRUE(r.stepUntil([&] { return r.link->state() == MasterLink::State::Poll; }));
    // Armed after the link has reached Poll, so that the NAKs meet the request and not the
    // exchanges that set up the connection.
    r.plc.nakNext(6);
    auto a = r.host.send(1, request(5, 0, {1}), false);
    ASSERT_TRUE(r.stepUntil([&] { return a->done; }));
    EXPECT_EQ(a->error, 20);
    // The sixth NAK ends the request, so there is no seventh transmission.
    EXPECT_EQ(r.plc.frames().size(), 6u);
}

TEST(MasterLink, ControllerFramesAreCheckedAndDeliveredByGate)
{
    MasterRig r;
    r.start();
    ASSERT_TRUE(r.stepUntil([&] { return r.link->state() == MasterLink::State::Poll; }));
    // Both receives wait on socket 2 and are filled in the order they were made, so the second one
    // marks the end of the run.
    auto first = r.host.receive(2);
    auto second = r.host.receive(2);
    // Bad checksum: NAK, and delivered only once repeated whole; gate 5: dropped; a frame
    // shorter than its header: dropped.
    r.plc.queueFrame({0x00, 0x05, 0x00, 0xFE, 0x02, 0xAA}, /*corrupt*/ true);
    r.plc.queueFrame({0x00, 0x05, 0x00, 0xFE, 0x05, 0xBB});
    r.plc.queueFrame({0x00, 0x05});
    r.plc.queueFrame({0x00, 0x05, 0x00, 0xFE, 0x02, 0xCC});
    ASSERT_TRUE(r.stepUntil([&] { return second->done; }));
    // One NAK, for the bad checksum. The frames for gate 5 and the short one arrived intact, so
    // they are dropped without a NAK, which would only bring them back.
    EXPECT_EQ(r.plc.naksFromPc(), 1);
    EXPECT_EQ(first->reply, Bytes({0x00, 0x05, 0x00, 0xFE, 0x02, 0xAA}));
    EXPECT_EQ(second->reply, Bytes({0x00, 0x05, 0x00, 0xFE, 0x02, 0xCC}));
    EXPECT_TRUE(r.host.traced("Mauvaise Socket: 5"));
    EXPECT_TRUE(r.host.traced("trame trop courte"));
}

TEST(MasterLink, SendPreparationRefusesWhatAFrameCannotCarry)
{
    std::array<uint8_t, kDataAreaSize> data{};
    // A master frame can use the full range of its one length byte, so 255 passes and 256 is
    // refused with 0xFFFF.
    EXPECT_EQ(prepareMasterSend(data.data(), 255), 0);
    EXPECT_EQ(prepareMasterSend(data.data(), 256), 0xFFFF);
    EXPECT_EQ(prepareMasterSend(data.data(), 4000), 0xFFFF) << "longer than the data area";
    EXPECT_EQ(prepareMasterSend(data.data(), 4), 9) << "shorter than an address header";
}

TEST(MasterLink, StopEndsTheThreadAndLeavesRequestsToTheDevice)
{
    MasterRig r;
    r.start();
    auto req = r.host.send(1, {0x00, 0x00, 0x00, 0x05, 0x01, 0xAA}, false);
    ASSERT_TRUE(req);
    // Set before run is called, so that the loop ends in this thread with the request still
    // queued.
    r.host.stop = true;
    r.link->run();
    EXPECT_FALSE(req->done) << "the device drops what the link left";
    EXPECT_TRUE(r.host.traced("End of polling thread"));
}
