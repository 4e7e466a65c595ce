// CDtgrVyre on the real road: the network library, dfrrlkd on a pty, and a simulated
// controller polling it that answers the read and mirror requests of the driver test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/datagram/CDtgrVyre.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SlaveRoad.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

// READ %S6 and MIRROR requests, as the driver test sends them.
Bytes readRequest() { return {0x01, 0x07, 0x06, 0x00}; }
Bytes mirrorRequest(std::size_t length)
{
    Bytes r(length);
    r[0] = 0xFA;
    r[1] = 0x07;
    for (std::size_t i = 2; i < length; ++i) r[i] = uint8_t((i - 2) % 197 + 1);
    return r;
}

// Station 5 answers: 0x31 with %S6 set to a read, 0xFB and the echo to a mirror.
std::optional<Bytes> station5(uint8_t, const Bytes& d)
{
    Bytes reply = {0x20, 0x00, 0x05, 0x00, 0x00, 0x00};
    const Bytes body(d.begin() + 6, d.end());
    if (body.size() >= 1 && body[0] == 0x01) {
        reply.insert(reply.end(), {0x31, 0x40});
    } else if (body.size() >= 2 && body[0] == 0xFA) {
        reply.push_back(0xFB);
        reply.insert(reply.end(), body.begin() + 2, body.end());
    } else {
        return std::nullopt;
    }
    return reply;
}

class DtgrVyreRoad : public ::testing::Test {
protected:
    void SetUp() override { plc_.setResponder(station5); }
    void TearDown() override { road_.stop(); }
    void startDaemon()
    {
        std::string why;
        ASSERT_TRUE(road_.startDaemon(&why)) << why;
    }
    void startPeer() { road_.startPeer(); }
    // As the driver test's worker waits: again while the driver says the link is starting.
    static bool waitConnected(CDtgrVyre& v)
    {
        for (int i = 0; i < 500; ++i) {
            if (v.WaitConnection(0) == 0) return true;
            if (v.GetDriverError() != NET_E_NOCONNECTION) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Open, attach, connected, source and destination set.
    static void connect(CDtgrVyre& v, const char* destination)
    {
        ASSERT_TRUE(v.IsObjectOk());
        ASSERT_NE(v.OpenDriver("frrlk01"), -1) << "error " << v.GetDriverError();
        ASSERT_GT(v.AttachSocket(-1, 0), 0) << "error " << v.GetDriverError();
        ASSERT_TRUE(waitConnected(v)) << "error " << v.GetDriverError();
        ASSERT_EQ(v.SetLocalAddr(1), 0);
        ASSERT_EQ(v.SetDestAddr(destination, 1), 0);
    }
    static int16_t waitDone(CDtgrVyre& v)
    {
        int16_t s = -2;
        for (int i = 0; i < 5000 && s == -2; ++i) {
            s = v.Query(0);
            if (s == -2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return s;
    }

    SimLinkMaster plc_{{1, 2, 3}};
    SlaveRoad road_{plc_};
};

TEST_F(DtgrVyreRoad, ConnectsThenExchangesSynchronouslyAndPending)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    CDtgrVyre v(nullptr);
    ASSERT_NE(v.OpenDriver("frrlk01"), -1) << "error " << v.GetDriverError();
    const int16_t socket = v.AttachSocket(-1, 0);
    ASSERT_EQ(socket, 101) << "error " << v.GetDriverError();
    EXPECT_EQ(v.WaitConnection(0), -1) << "no controller polls yet";
    EXPECT_EQ(v.GetDriverError(), NET_E_NOCONNECTION);
    startPeer();
    ASSERT_EQ(v.WaitConnection(5000), 0) << "error " << v.GetDriverError();
    EXPECT_STREQ(v.GetLocalInfo()->address, "0.254.101");
    EXPECT_EQ(v.GetLocalInfo()->socket, 101);
    ASSERT_EQ(v.SetLocalAddr(1), 0);
    ASSERT_EQ(v.SetDestAddr("0.5.0", 1), 0);

    // Synchronous: READ %S6.
    const Bytes read = readRequest();
    ASSERT_GT(v.Build(read.data(), int(read.size()), nullptr), 0);
    ASSERT_EQ(v.SetMessage(0, 0, 0, 0), 0);
    const int16_t n = v.SendReceive(3000, -1);
    ASSERT_GT(n, 0) << "error " << v.GetDriverError();
    ASSERT_NE(v.GetRcvDtgr(), nullptr);
    EXPECT_EQ(v.GetRcvDtgrLen(), n);
    EXPECT_EQ(v.Query(0), 0);
    int16_t length = 0;
    const uint8_t* reply = v.GetRcvData(&length);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0x31, 0x40}));
    EXPECT_EQ(reply, v.GetRcvDtgr() + (n - 2)) << "the data lies inside the reply datagram";
    // The reply datagram is the driver's header naming our socket, then the data.
    EXPECT_EQ(Bytes(v.GetRcvDtgr(), v.GetRcvDtgr() + n), (Bytes{0xF1, 0x05, 0x00, 0xFE, 0x00, 0x19, 101, 0x31, 0x40}));
    // What went on the line: the link address of 0.5.0, then the request.
    const auto frames = plc_.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].data, (Bytes{0x20, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x07, 0x06, 0x00}));

    // Pending, polled: MIRROR of 240 bytes, its echo compared. A bad wait is refused without
    // touching the pending exchange.
    const Bytes mirror = mirrorRequest(240);
    ASSERT_GT(v.Build(mirror.data(), int(mirror.size()), nullptr), 0);
    ASSERT_EQ(v.SetMessage(1, 0x400, 0, 0), 0);
    ASSERT_EQ(v.SendReceive(3000, -1), -2);
    EXPECT_EQ(v.GetRcvData(&length), nullptr) << "nothing to read while pending";
    EXPECT_EQ(v.Query(5), -1);
    EXPECT_EQ(v.GetDriverError(), NET_E_ARGUMENT);
    ASSERT_EQ(waitDone(v), 0) << "error " << v.GetDriverError();
    reply = v.GetRcvData(&length);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(length, 239);
    EXPECT_EQ(reply[0], 0xFB);
    EXPECT_EQ(Bytes(reply + 1, reply + length), Bytes(mirror.begin() + 2, mirror.end()));

    // MIRROR of 1024 bytes builds but is longer than a frame of the link can carry.
    const Bytes big = mirrorRequest(1024);
    ASSERT_GT(v.Build(big.data(), int(big.size()), nullptr), 0);
    ASSERT_EQ(v.SetMessage(0, 0, 0, 0), 0);
    EXPECT_EQ(v.SendReceive(3000, -1), -1);
    EXPECT_EQ(v.GetDriverError(), 0xFFFF);
    EXPECT_EQ(v.GetRcvData(&length), nullptr);
    EXPECT_EQ(v.Query(0), -1);

    EXPECT_EQ(v.CloseDriver(), 0);
    EXPECT_EQ(v.CloseDriver(), -1) << "closed already";
}

TEST_F(DtgrVyreRoad, ResetIsRefusedWhileASocketIsAttachedAndTakenAfter)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    startPeer();
    CDtgrVyre client(nullptr), server(nullptr);
    ASSERT_NO_FATAL_FAILURE(connect(client, "0.254.0"));
    ASSERT_NE(server.OpenDriver("FRRLK01"), -1);

    // The word alone, on the heap at its size: the 26 bytes it announces are not read from it.
    auto word = std::make_unique<uint8_t[]>(2);
    word[0] = 26;
    word[1] = 0;
    EXPECT_EQ(server.ResetDriver(word.get(), 0), -1);
    EXPECT_EQ(server.GetDriverError(), NET_E_DEVICE) << "the driver refuses while attached";

    ASSERT_EQ(client.CloseDriver(), 0);
    EXPECT_EQ(server.ResetDriver(word.get(), 0), 26) << "error " << server.GetDriverError();
    EXPECT_EQ(server.ResetDriver(word.get(), 0), 26) << "the reset attached nothing";

    // Lengths the driver's block cannot have.
    const uint8_t tooShort[2] = {1, 0};
    const uint8_t tooLong[2] = {0x01, 0x08};  // 2049
    EXPECT_EQ(server.ResetDriver(tooShort, 2), -1);
    EXPECT_EQ(server.GetDriverError(), NET_E_LENGTH);
    EXPECT_EQ(server.ResetDriver(tooLong, 2), -1);
    EXPECT_EQ(server.GetDriverError(), NET_E_LENGTH);

    // With its own socket attached the same object is refused too.
    ASSERT_GT(server.AttachSocket(-1, 0), 0);
    EXPECT_EQ(server.ResetDriver(word.get(), 0), -1);
    EXPECT_EQ(server.GetDriverError(), NET_E_DEVICE);
    EXPECT_EQ(server.CloseDriver(), 0);
}

TEST_F(DtgrVyreRoad, CloseWaitsForAPendingExchange)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    startPeer();
    // The library's completion thread writes the object's block and receive area when the
    // reply comes (or when it cancels at the time-out): close must not free them under it.
    auto v = std::make_unique<CDtgrVyre>(nullptr);
    ASSERT_NO_FATAL_FAILURE(connect(*v, "0.5.0"));
    const Bytes mirror = mirrorRequest(128);
    ASSERT_GT(v->Build(mirror.data(), int(mirror.size()), nullptr), 0);
    ASSERT_EQ(v->SetMessage(1, 0x400, 0, 0), 0);
    ASSERT_EQ(v->SendReceive(3000, -1), -2);
    EXPECT_EQ(v->CloseDriver(), 0);
    EXPECT_GE(plc_.acksFromPc(), 1) << "close returned only once the reply had come";
    v.reset();

    // A request the station never answers ends by the library's cancel at its time-out.
    // Its completion is chosen before the driver is opened, and holds.
    auto w = std::make_unique<CDtgrVyre>(nullptr);
    ASSERT_EQ(w->SetMessage(1, 0x400, 0, 0), 0);
    ASSERT_NO_FATAL_FAILURE(connect(*w, "0.5.0"));
    const Bytes unknown = {0x55, 0x07};
    ASSERT_GT(w->Build(unknown.data(), int(unknown.size()), nullptr), 0);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(w->SendReceive(300, -1), -2);
    EXPECT_EQ(w->CloseDriver(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    w.reset();

    // The sockets went back: a new client gets the first one again.
    CDtgrVyre again(nullptr);
    ASSERT_NE(again.OpenDriver("FRRLK01"), -1);
    EXPECT_EQ(again.AttachSocket(-1, 0), 101);
}

TEST_F(DtgrVyreRoad, ASynchronousExchangeDroppedByTheDriverIsAFailure)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    startPeer();
    CDtgrVyre v(nullptr);
    ASSERT_TRUE(v.IsObjectOk());
    const int32_t handle = v.OpenDriver("FRRLK01");
    ASSERT_NE(handle, -1);
    const int16_t socket = v.AttachSocket(-1, 0);
    ASSERT_GT(socket, 0);
    ASSERT_TRUE(waitConnected(v));
    ASSERT_EQ(v.SetLocalAddr(1), 0);
    ASSERT_EQ(v.SetDestAddr("0.5.0", 1), 0);
    const Bytes unknown = {0x55, 0x07};  // the station never answers it
    ASSERT_GT(v.Build(unknown.data(), int(unknown.size()), nullptr), 0);
    ASSERT_EQ(v.SetMessage(0, 0, 0, 0), 0);

    // A second block on the object's connection flushes the socket while the exchange waits
    // inline: the driver drops the request and the library reports nothing for it.
    std::thread flusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        NET_CTL_BLOCK other{};
        other.handle = handle;
        net_flush(socket, 3, &other);
    });
    const int16_t r = v.SendReceive(5000, -1);
    flusher.join();
    EXPECT_EQ(r, -1) << "not pending, not done";
    EXPECT_EQ(v.GetDriverError(), NET_E_DROPPED);
    int16_t length = 0;
    EXPECT_EQ(v.GetRcvData(&length), nullptr);
    EXPECT_EQ(v.CloseDriver(), 0);
}

TEST(DtgrVyre, CallsOutOfOrderAreRefused)
{
    char folder[] = "/tmp/dtgr-empty-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("DFRRLK_DIR", folder, 1);
    CDtgrVyre v(nullptr);
    ASSERT_TRUE(v.IsObjectOk());
    const uint8_t word[2] = {26, 0};
    const Bytes read = readRequest();

    int16_t length = 0;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        uint16_t error;
    };
    const Case cases[] = {
        {"attach", [&] { return v.AttachSocket(-1, 0); }, NET_E_OPEN},
        {"wait", [&] { return v.WaitConnection(0); }, NET_E_OPEN},
        {"reset", [&] { return v.ResetDriver(word, 2); }, NET_E_OPEN},
        {"send", [&] { return v.SendReceive(3000, -1); }, NET_E_OPEN},
        {"query", [&] { return v.Query(0); }, NET_E_QUERYMODE},
        {"close", [&] { return v.CloseDriver(); }, NET_E_OPEN},
        {"no device", [&] { return v.OpenDriver("FRRLK01"); }, NET_E_OPEN},
        {"bad name", [&] { return v.OpenDriver("FR/../RLK"); }, NET_E_OPEN},
        {"no name", [&] { return v.OpenDriver(nullptr); }, NET_E_OPEN},
        {"source before local information", [&] { return v.SetLocalAddr(1); }, NET_E_NOCONNECTION},
        {"reserved", [&] { return v.Build(read.data(), int(read.size()), &length); }, 18},
        {"too long", [&] { return v.Build(read.data(), DTGR5_DATA_MAX + 1, nullptr); }, NET_E_LENGTH},
    };
    for (const Case& c : cases) {
        EXPECT_LT(c.call(), 0) << c.what;
        EXPECT_EQ(v.GetDriverError(), c.error) << c.what;
    }
    EXPECT_EQ(v.SetDestAddr("0.254.8", 1), DTGR5_E_ADDRESS);
    EXPECT_EQ(v.SetDestAddr("0.254.0", 2), DTGR5_E_ARGUMENT);
    EXPECT_EQ(v.GetRcvData(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(v.GetRcvDtgr(), nullptr);
    EXPECT_EQ(v.GetRcvDtgrLen(), 0);
    rmdir(folder);
}

}  // namespace
