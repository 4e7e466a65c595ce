// The whole road below the network library: a client speaking the daemon's wire form, the
// real dfrrlkd, its link on a pty, and a simulated controller on the other end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/support/DaemonRunner.h"
#include "tests/support/DeviceClient.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

// The body goes in bare and comes back behind a header: the echo responders skip six leading bytes
// of what reaches the slave link's peer, but five on the master link, so the two responders are
// not interchangeable.
Bytes request(uint8_t to, const Bytes& body) { return clientRequest(to, body); }

// Every test declares its simulated peer before its Road, so the Road is destroyed first and the
// runner has been stopped by the time the peer it works with goes away.
struct Road {
    PtyPair pty;
    DaemonRunner daemon;
    DeviceClient client;
    std::unique_ptr<PtyPeerRunner> runner;

    // These settings are in place before the daemon starts. A test may still override one between
    // construction and start(), as the 300 baud case does with Speed. The tests pair link type 0
    // with SimLinkMaster and 1 with SimSlaveStation.
    explicit Road(uint32_t linkType)
    {
        daemon.setString("PortDevice", pty.slavePath());
        daemon.setDword("LinkType", linkType);
        daemon.setDword("AutoSpeed", 0);
        daemon.setDword("Speed", 9600);
        daemon.setDword("MaxTimeout", 1000);
    }
    // Call once per Road, after the peer has its responder or hooks. The peer runs before the
    // daemon opens the port, so something is there to answer the link's first bytes. The fatal
    // assertions need a function returning void, so these steps cannot sit in the constructor.
    void start(SimPeer& peer, FaultyLine* faults = nullptr)
    {
        runner = std::make_unique<PtyPeerRunner>(pty, peer, faults);
        runner->start();
        std::string why;
        ASSERT_TRUE(daemon.start(&why)) << why;
        ASSERT_TRUE(client.connect(daemon.devicePath(), &why)) << why;
    }
    // The order runs from the top down: the client lets go of the daemon, the daemon lets go of
    // the pty, and only then does the peer stop. The runner is still null if start() was never
    // reached.
    ~Road()
    {
        client.close();
        daemon.stop();
        if (runner) runner->stop();
    }
};

// The third reply byte names the sender, station 5. The request must hold at least six bytes,
// since everything from offset 6 on is copied; a shorter one would give an invalid iterator range.
std::optional<Bytes> echoFromStation5(uint8_t, const Bytes& d)
{
    Bytes reply = {0x20, 0x00, 0x05, 0x00, 0x00, 0x00};
    reply.insert(reply.end(), d.begin() + 6, d.end());
    return reply;
}

}  // namespace

TEST(E2eSlaveLink, SendAndReceiveCompletesWithTheReplyHeader)
{
    SimLinkMaster plc({1, 2});
    Road road(0);
    plc.setResponder(echoFromStation5);
    road.start(plc);
    // On the slave link attach yields 101, whether asked for -1 or for 1, and each later block
    // must carry that number. The master link yields 1.
    ASSERT_EQ(road.client.attach(-1), 101);
    const Bytes body = {0x36, 0x10, 0x01};
    auto r = road.client.call(DeviceClient::kSendRcv, makeBlock(101, request(5, body), 512, 5000), 5000);
    ASSERT_TRUE(r);
    EXPECT_EQ(BlockView::status(r->block), 0) << "error " << BlockView::error(r->block);
    // The six bytes the peer put in front are replaced by seven, the last being the attached
    // number 101. With the three body bytes the length is 7 + 3 = 10.
    Bytes expected = {0xF1, 0x05, 0x00, 0xFE, 0x00, 0x19, 101};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(BlockView::rcvLength(r->block), expected.size());
    EXPECT_EQ(BlockView::data(r->block, expected.size()), expected);
    auto frames = plc.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].address, 1);
}

TEST(E2eSlaveLink, SixNaksGiveError20)
{
    SimLinkMaster plc({1});
    Road road(0);
    // Six is the exact limit: a seventh attempt would no longer be refused and the send could end
    // with status 0 instead of error 20.
    plc.nakNext(6);
    road.start(plc);
    ASSERT_EQ(road.client.attach(1), 101);
    auto r = road.client.call(DeviceClient::kSend, makeBlock(101, request(5, {1, 2})), 5000);
    ASSERT_TRUE(r);
    EXPECT_EQ(BlockView::status(r->block), -1);
    EXPECT_EQ(BlockView::error(r->block), 20);
    EXPECT_EQ(plc.nakedByUs(), 6);
}

TEST(E2eSlaveLink, BadChecksumIsNeitherAcknowledgedNorDelivered)
{
    SimLinkMaster plc({1});
    Road road(0);
    road.start(plc);
    ASSERT_EQ(road.client.attach(1), 101);
    // submit returns without waiting, so the receive is already pending when the frame is queued;
    // its result is collected later by this id, and 0 would mean it was not submitted.
    const uint32_t id = road.client.submit(DeviceClient::kReceive, makeBlock(101, {}, 512, 5000));
    ASSERT_NE(id, 0u);
    // An EOT seen by the peer proves that the link is up and answering, so the damaged frame meets
    // a working link and not one still starting.
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return plc.eots() > 0; }, 3000));
    plc.queueFrame(1, {0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x42}, /*corrupt*/ true);
    auto r = road.client.wait(id, 5000);
    ASSERT_TRUE(r);
    EXPECT_EQ(BlockView::status(r->block), 0);
    // Delivered from the repetition; the damaged copy got no ACK. (A loaded machine may make
    // the simulated master give up on an answer early, so the counts are lower bounds.)
    EXPECT_GE(plc.silencesAfterFrame(), 1);
    // The reply may reach us before the peer's thread has read the ACK that preceded it.
    EXPECT_TRUE(PtyPeerRunner::waitFor([&] { return plc.acksFromPc() >= 1; }, 2000));
    const uint16_t n = BlockView::rcvLength(r->block);
    // Seven header bytes plus the single body byte 0x42.
    ASSERT_EQ(n, 8);
    EXPECT_EQ(BlockView::data(r->block, n).back(), 0x42);

    auto spy = road.client.call(DeviceClient::kSpy, makeBlock(101, {}, 44));
    ASSERT_TRUE(spy);
    // The 44 bytes are eleven four-byte counters. Indexing by n * 4 reads only the low byte of
    // counter n, which is enough for the small counts here.
    auto counters = BlockView::data(spy->block, 44);
    EXPECT_EQ(counters[7 * 4], 1) << "one frame with a bad checksum";
    EXPECT_GE(counters[5 * 4], 1) << "the repetition acknowledged";
}

TEST(E2eMasterLink, NegotiatesFrom300To9600AndExchanges)
{
    // The mask has one bit per speed index: 0x3F sets bits 0 to 5, so index 5 is the highest on
    // offer and the one expected to be selected.
    SimSlaveStation plc(0, 5, 0x3F);
    Road road(1);
    // Written by the hook on the peer's thread and read by the test's, hence atomic. Zero means
    // the hook has not run yet.
    std::atomic<uint32_t> baudAtSelection{0};
    plc.onSpeedSelected([&](int) { baudAtSelection = road.pty.slaveBaud(); });
    plc.setResponder([](const Bytes& d) -> std::optional<Bytes> {
        // Back to the request's socket (gate 1) from station 5.
        Bytes reply = {0x00, 0x05, 0x00, 0xFE, 0x01};
        reply.insert(reply.end(), d.begin() + 5, d.end());
        return reply;
    });
    road.start(plc);
    ASSERT_EQ(road.client.attach(-1), 1);
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return plc.selectedIndex() >= 0; }, 5000));
    EXPECT_EQ(plc.selectedIndex(), 5);
    // The peer runs its hook after it has recorded the selection.
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return baudAtSelection.load() != 0; }, 3000));
    // The selection itself still travels at 300 baud; the port may change to 9600 only afterwards,
    // which the next wait checks.
    EXPECT_EQ(baudAtSelection.load(), 300u);
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return road.pty.slaveBaud() == 9600; }, 3000));

    auto r = road.client.call(DeviceClient::kSendRcv, makeBlock(1, request(5, {0x24, 0x10}), 512, 5000), 5000);
    ASSERT_TRUE(r);
    ASSERT_EQ(BlockView::status(r->block), 0) << "error " << BlockView::error(r->block);
    // Unlike on the slave link, the peer's five header bytes arrive unchanged, followed by the two
    // body bytes.
    EXPECT_EQ(BlockView::data(r->block, BlockView::rcvLength(r->block)),
              Bytes({0x00, 0x05, 0x00, 0xFE, 0x01, 0x24, 0x10}));

    // The identification named the controller: local information says station 5.
    auto info = road.client.call(DeviceClient::kLocalInfo, makeBlock(1, Bytes(40, 0), 40));
    ASSERT_TRUE(info);
    EXPECT_EQ(BlockView::status(info->block), 0);
    EXPECT_EQ(BlockView::data(info->block, 4)[2], 5);
}

TEST(E2eMasterLink, FlushDropsTheRequestInFlight)
{
    SimSlaveStation plc(0, 5, 0x3F);
    Road road(1);
    road.start(plc);
    ASSERT_EQ(road.client.attach(1), 1);
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return plc.selectedIndex() >= 0; }, 5000));
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return road.pty.slaveBaud() == 9600; }, 3000));
    // Muting must wait until the negotiation is over, because that needs the peer's answers.
    plc.setMute(true);  // frames go unanswered: the send stays in flight through its retries
    const uint32_t id = road.client.submit(DeviceClient::kSend, makeBlock(1, request(5, {7})));
    // Once the peer has recorded a frame the request is truly on the wire, so the flush is tested
    // against a send in progress and not one merely queued.
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return !plc.frames().empty(); }, 5000));
    auto f = road.client.call(DeviceClient::kFlush, makeBlock(1), 5000);
    ASSERT_TRUE(f);
    EXPECT_EQ(BlockView::status(f->block), 0);
    auto r = road.client.wait(id, 2500);
    ASSERT_TRUE(r) << "the flush must not leave the request to its retries";
    EXPECT_EQ(BlockView::error(r->block), 26);
}

TEST(E2eSlaveLink, ReplyGoesToTheRequestThatAskedItsSender)
{
    SimLinkMaster plc({1});
    Road road(0);
    road.start(plc);
    ASSERT_EQ(road.client.attach(1), 101);
    const uint32_t to5 = road.client.submit(DeviceClient::kSendRcv, makeBlock(101, request(5, {0x05}), 512, 5000));
    const uint32_t to7 = road.client.submit(DeviceClient::kSendRcv, makeBlock(101, request(7, {0x07}), 512, 5000));
    // Both requests must be outstanding before either reply is queued, or there would be no wrong
    // request for station 7's answer to end.
    ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return plc.frames().size() >= 2; }, 3000));
    // Station 7 answers first: its reply must not end the request waiting for station 5.
    plc.queueFrame(1, {0x20, 0x00, 0x07, 0x00, 0x00, 0x00, 0x77});
    plc.queueFrame(1, {0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x55});
    // The waits run in the opposite order to the answers, so the result for station 5 is collected
    // first although station 7 replied first.
    auto r5 = road.client.wait(to5, 5000);
    auto r7 = road.client.wait(to7, 5000);
    ASSERT_TRUE(r5 && r7);
    ASSERT_EQ(BlockView::status(r5->block), 0);
    ASSERT_EQ(BlockView::status(r7->block), 0);
    EXPECT_EQ(BlockView::data(r5->block, BlockView::rcvLength(r5->block)).back(), 0x55);
    EXPECT_EQ(BlockView::data(r7->block, BlockView::rcvLength(r7->block)).back(), 0x77);
}

// A pty keeps no parity: with the default character format (odd parity) the port used to be
// refused when the link set it to the speed it already had, and the link went silent.
TEST(E2eMasterLink, NegotiationEndingAt300BaudStillExchanges)
{
    struct Case {
        uint32_t speed;
        uint8_t mask;
        const char* why;
    };
    // Both cases must end at index 0, for opposite reasons: in the first the configured speed is
    // the ceiling although the mask offers six, in the second the mask 0x01 has only bit 0
    // although 9600 is allowed.
    const Case cases[] = {
        {300, 0x3F, "configured 300: open, identify and select all at 300"},
        {9600, 0x01, "the controller offers 300 only: index 0"},
    };
    for (const auto& c : cases) {
        SimSlaveStation plc(0, 5, c.mask);
        Road road(1);
        road.daemon.setDword("Speed", c.speed);
        plc.setResponder([](const Bytes& d) -> std::optional<Bytes> {
            Bytes reply = {0x00, 0x05, 0x00, 0xFE, 0x01};
            reply.insert(reply.end(), d.begin() + 5, d.end());
            return reply;
        });
        road.start(plc);
        ASSERT_EQ(road.client.attach(-1), 1) << c.why;
        ASSERT_TRUE(PtyPeerRunner::waitFor([&] { return plc.selectedIndex() >= 0; }, 10000)) << c.why;
        EXPECT_EQ(plc.selectedIndex(), 0) << c.why;
        auto r = road.client.call(DeviceClient::kSendRcv, makeBlock(1, request(5, {0x24}), 512, 5000), 10000);
        ASSERT_TRUE(r) << c.why;
        EXPECT_EQ(BlockView::status(r->block), 0) << c.why << ": error " << BlockView::error(r->block);
        // Read after the exchange, so it also shows that the port did not move to another speed
        // once the selection was made.
        EXPECT_EQ(road.pty.slaveBaud(), 300u) << c.why;
    }
}

TEST(E2eSlaveLink, ReattachAfterTheLastDetachStartsTheLinkAgain)
{
    SimLinkMaster plc({1});
    Road road(0);
    plc.setResponder(echoFromStation5);
    road.start(plc);
    // Round 0 is the first start; rounds 1 and 2 each need the link to come back after a complete
    // stop, with the same daemon and peer.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(road.client.attach(1), 101) << "round " << round;
        auto r =
            road.client.call(DeviceClient::kSendRcv, makeBlock(101, request(5, {uint8_t(round)}), 512, 5000), 5000);
        ASSERT_TRUE(r) << "round " << round;
        EXPECT_EQ(BlockView::status(r->block), 0) << "round " << round << ": error " << BlockView::error(r->block);
        // This client is the only one attached, so every detach here is the last one.
        auto d = road.client.call(DeviceClient::kDetach, makeBlock(101));
        ASSERT_TRUE(d);
        EXPECT_EQ(BlockView::status(d->block), 0) << "round " << round;
    }
}

TEST(E2eMasterLink, ReattachAfterTheLastDetachNegotiatesAgain)
{
    // The port is reopened at 300 baud, the speed it was left at or another, for each attach.
    SimSlaveStation plc(0, 5, 0x3F);
    Road road(1);
    plc.setResponder([](const Bytes& d) -> std::optional<Bytes> {
        Bytes reply = {0x00, 0x05, 0x00, 0xFE, 0x01};
        reply.insert(reply.end(), d.begin() + 5, d.end());
        return reply;
    });
    road.start(plc);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(road.client.attach(-1), 1) << "round " << round;
        // Nothing waits for the selection here, so the request may be submitted while the speed is
        // still being negotiated; the client therefore waits 10000, longer than the 5000 given in
        // the block.
        auto r = road.client.call(DeviceClient::kSendRcv, makeBlock(1, request(5, {uint8_t(round)}), 512, 5000), 10000);
        ASSERT_TRUE(r) << "round " << round;
        EXPECT_EQ(BlockView::status(r->block), 0) << "round " << round << ": error " << BlockView::error(r->block);
        auto d = road.client.call(DeviceClient::kDetach, makeBlock(1));
        ASSERT_TRUE(d);
        EXPECT_EQ(BlockView::status(d->block), 0) << "round " << round;
    }
}
