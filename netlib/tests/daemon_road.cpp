// The network library on the real road: dfrrlkd on a pty with a simulated controller on the
// other end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "netlib/wnodrix2.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SlaveRoad.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

// The tests drive the exported calls through a running daemon to a simulated master and back. The
// fixture's responder echoes a request body as station 5; startRoad brings up the daemon, the
// peer, the handle and a socket in that order, and waitConnected then polls until the link can
// carry data. ctl_ holds the handle that TearDown closes, so tests that need a second block copy
// the handle into it. The first test takes the steps one by one to see the state before the
// controller polls.
Bytes request(const Bytes& body) { return clientRequest(5, body); }

std::optional<Bytes> echoFromStation5(uint8_t, const Bytes& d)
{
    // These six bytes replace the first six of the request and the rest is returned unchanged, so
    // the last byte sent is also the last received. The request must hold at least six bytes.
    Bytes reply = {0x20, 0x00, 0x05, 0x00, 0x00, 0x00};
    reply.insert(reply.end(), d.begin() + 6, d.end());
    return reply;
}

class DaemonRoad : public ::testing::Test {
protected:
    void SetUp() override { plc_.setResponder(echoFromStation5); }
    void TearDown() override
    {
        // Closed while the daemon still runs. A failed or missing open leaves the handle at 0, and
        // then there is nothing to close.
        if (ctl_.handle > 0) net_close(ctl_.handle, &ctl_);
        road_.stop();
    }
    void startDaemon()
    {
        std::string why;
        ASSERT_TRUE(road_.startDaemon(&why)) << why;
    }
    void startPeer() { road_.startPeer(); }
    void open()
    {
        // A writable array, since net_open upper-cases the name in place.
        char name[] = "frrlk01";
        ASSERT_NE(net_open(name, &ctl_), -1);
    }
    // The daemon with a controller polling it, the device opened and a socket attached.
    void startRoad()
    {
        // A fatal assertion leaves just the helper it stands in; the wrapper makes startRoad stop
        // too, so that later steps do not run without a daemon.
        ASSERT_NO_FATAL_FAILURE(startDaemon());
        startPeer();
        ASSERT_NO_FATAL_FAILURE(open());
        socket_ = net_attach(-1, 0, &ctl_);
        ASSERT_GT(socket_, 0) << "error " << ctl_.error;
    }
    // Polls local information until the link has its connection.
    bool waitConnected()
    {
        uint8_t info[40];
        // Up to 300 tries with 10 ms between them, about three seconds of sleeping. An error other
        // than a missing connection ends the wait at once, since more polling would not cure it.
        for (int i = 0; i < 300; ++i) {
            if (net_localinfo(info, &ctl_) == 0) return true;
            if (ctl_.error != NET_E_NOCONNECTION) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Declared before road_, which is built from it, so it is constructed first and destroyed
    // last.
    SimLinkMaster plc_{{1, 2, 3}};  // polls every slave address of the PC
    SlaveRoad road_{plc_};
    NET_CTL_BLOCK ctl_{};
    int16_t socket_ = -1;
};

TEST_F(DaemonRoad, LocalInformationWaitsForTheLinkThenExchangesInEveryMode)
{
    startDaemon();
    open();
    int16_t socket = net_attach(-1, 0, &ctl_);
    ASSERT_GT(socket, 0) << "error " << ctl_.error;
    uint8_t info[40];
    EXPECT_EQ(net_localinfo(info, &ctl_), -1) << "no controller has polled us yet";
    EXPECT_EQ(+ctl_.error, NET_E_NOCONNECTION);

    startPeer();
    ASSERT_TRUE(waitConnected());

    const Bytes req = request({0x36, 0x10, 0x01});
    uint8_t reply[256];
    // Modes 0 and 1 wait inline.
    for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
        ctl_.mode = mode;
        int16_t n = net_sendrcv(socket, req.data(), int16_t(req.size()), reply, sizeof reply, 5000, &ctl_);
        ASSERT_GT(n, 0) << "mode " << mode << " error " << ctl_.error;
        // The echo returns the request's last byte, 0x01.
        EXPECT_EQ(reply[n - 1], 0x01);
        EXPECT_EQ(reply[1], 0x05) << "the reply comes from station 5";
    }
    // Mode 2 is pending at once and polled.
    net_SetMessage(0, 0x400, 0, 0, &ctl_);
    // The target is 0, so no notice is posted and polling is how the end is seen.
    EXPECT_EQ(net_sendrcv(socket, req.data(), int16_t(req.size()), reply, sizeof reply, 5000, &ctl_), -2);
    int16_t s = -2;
    // Bounded to 500 rounds of 2 ms, so a lost reply fails the test instead of hanging it.
    for (int i = 0; i < 500 && s == -2; ++i) {
        s = net_query(&ctl_, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(s, 0);
    EXPECT_GT(+ctl_.rcvLength, 0);

    ctl_.mode = 0;
    EXPECT_EQ(net_flush(socket, 3, &ctl_), 0);
    EXPECT_EQ(net_detach(socket, &ctl_), 0);
}

TEST_F(DaemonRoad, ReceiveTimesOutByCancel)
{
    ASSERT_NO_FATAL_FAILURE(startRoad());
    const int16_t socket = socket_;
    ASSERT_TRUE(waitConnected());
    uint8_t in[64];
    auto t0 = std::chrono::steady_clock::now();
    // The block is still in mode 0 from the open, so the call waits here. Nothing is sent to the
    // socket, and the 200 time-out ends the request with the cancel error.
    EXPECT_EQ(net_receive(socket, in, sizeof in, 200, &ctl_), -1);
    EXPECT_EQ(+ctl_.error, NET_E_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

TEST_F(DaemonRoad, FlushDropsAPendingReceive)
{
    ASSERT_NO_FATAL_FAILURE(startRoad());
    const int16_t socket = socket_;
    // A second block on the same connection, as a client with two blocks has.
    NET_CTL_BLOCK other{};
    // The handle is all the second block needs: its zero flags already choose the kernel
    // transport.
    other.handle = ctl_.handle;
    net_SetMessage(0, 0x400, 0, 0, &other);
    uint8_t in[64];
    EXPECT_EQ(net_receive(socket, in, sizeof in, -1, &other), -2);
    // Gives the receive time to reach the daemon, so that the flush finds it queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctl_.mode = 0;
    EXPECT_EQ(net_flush(socket, 3, &ctl_), 0);
    // Leaves time for a completion that should not come; without the pause the check below could
    // pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(net_query(&other, 0), -2) << "a dropped request reports nothing";
}

TEST_F(DaemonRoad, ResetIsRefusedWhileASocketIsAttached)
{
    ASSERT_NO_FATAL_FAILURE(startRoad());
    const int16_t socket = socket_;
    // The first two bytes are the length, 4, which is also what the accepted reset returns at the
    // end.
    uint8_t params[4] = {4, 0, 0, 0};
    EXPECT_EQ(net_reset(params, &ctl_), -1);
    EXPECT_EQ(+ctl_.error, NET_E_DEVICE);
    ASSERT_EQ(net_detach(socket, &ctl_), 0);
    EXPECT_EQ(net_reset(params, &ctl_), 4) << "error " << ctl_.error;
}

TEST_F(DaemonRoad, TwoClientProcessesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startRoad());
    const int16_t socket = socket_;
    ASSERT_TRUE(waitConnected());
    const std::string probe = std::string(MZ_BIN_DIR) + "/net_probe";
    const std::string barrier = road_.daemon().folder() + "/go";
    // Each probe is given the path of a file that does not exist yet; creating it further down is
    // the common signal to go on.
    FILE* a = popen((probe + " " + barrier + " a").c_str(), "r");
    FILE* b = popen((probe + " " + barrier + " b").c_str(), "r");
    ASSERT_TRUE(a && b);
    // Both hold a socket before either sends.
    char la[64] = {}, lb[64] = {};
    // fgets blocks until the probe has printed its line, so after both reads each process has its
    // socket.
    ASSERT_NE(fgets(la, sizeof la, a), nullptr);
    ASSERT_NE(fgets(lb, sizeof lb, b), nullptr);
    int sa = 0, sb = 0;
    ASSERT_EQ(std::sscanf(la, "attached %d", &sa), 1) << la;
    ASSERT_EQ(std::sscanf(lb, "attached %d", &sb), 1) << lb;
    EXPECT_NE(sa, sb) << "each process got its own socket";
    EXPECT_NE(sa, socket);
    EXPECT_NE(sb, socket);
    FILE* go = std::fopen(barrier.c_str(), "w");
    ASSERT_NE(go, nullptr);
    std::fclose(go);

    const Bytes req = request({0x36, 0x10, 0x02});
    uint8_t reply[256];
    // This process exchanges as a third client while the probes do theirs.
    int16_t n = net_sendrcv(socket, req.data(), int16_t(req.size()), reply, sizeof reply, 5000, &ctl_);
    EXPECT_GT(n, 0) << "error " << ctl_.error;
    ASSERT_NE(fgets(la, sizeof la, a), nullptr);
    ASSERT_NE(fgets(lb, sizeof lb, b), nullptr);
    // pclose waits for the probe to end. The line read before it is kept for the failure message.
    EXPECT_EQ(WEXITSTATUS(pclose(a)), 0) << la;
    EXPECT_EQ(WEXITSTATUS(pclose(b)), 0) << lb;
}

}  // namespace
