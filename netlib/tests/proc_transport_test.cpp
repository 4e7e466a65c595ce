// The driver-process road for "QUB00" to "QUB09", against a small driver process of the tests
// that speaks the shared-memory protocol.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "netlib/NetBlock.h"
#include "netlib/ProcMapping.h"
#include "netlib/wnodrix2.h"

using namespace netlib;

namespace {

// Drives the public net_ calls end to end against a driver process that the library itself
// launches from the path in QUBAUTOSTART. The fixture gives the process its own object prefix and
// clears autostart, so a test gets a driver only after startDriver() and an open. The index n in
// "QUB0n" selects the driver, and the first data byte of a queued request selects how that driver
// answers. TearDown finds each driver through the process id in its shared mapping and stops it,
// so that no state is carried into the next test.
const std::string kDriver = std::string(MZ_BIN_DIR) + "/qub_test_driver";

class ProcTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names of our own, so that test processes running side by side never meet.
        setenv("MZ_QUB_PREFIX", ("mzq" + std::to_string(getpid()) + "_").c_str(), 1);
        // The environment outlives a test, so a value left by an earlier startDriver() has to go
        // first.
        unsetenv("QUBAUTOSTART");
    }
    void TearDown() override
    {
        // Tries all ten indices, so a test need not record which ones it opened; an index without
        // a mapping is skipped.
        for (int n = 0; n < 10; ++n) stopDriver(n);
    }
    // Reads the id from the first four bytes of the driver's mapping. Returns 0 when the mapping
    // does not exist or is too short, which the tests take as "no driver running".
    static pid_t driverPid(int n)
    {
        int fd = shm_open(procObjectName("QUB_MAPFILE_0", n).c_str(), O_RDONLY, 0);
        if (fd < 0) return 0;
        uint8_t b[4] = {};
        pid_t pid = pread(fd, b, 4, 0) == 4 ? pid_t(getU32(b)) : 0;
        close(fd);
        return pid;
    }
    static void stopDriver(int n)
    {
        pid_t pid = driverPid(n);
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        // Signal 0 delivers nothing and only tells whether the process still exists. The wait, at
        // most 100 times 10 ms, gives the driver time to remove its named objects before another
        // test opens the same index.
        for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int32_t open(int n, NET_CTL_BLOCK& ctl)
    {
        // Index 4 gives "QUB04". The string is a local variable because net_open takes a writable
        // char pointer.
        std::string name = "QUB0" + std::to_string(n);
        return net_open(name.data(), &ctl);
    }
    void startDriver() { setenv("QUBAUTOSTART", kDriver.c_str(), 1); }
};

TEST_F(ProcTransport, WithoutAutostartNothingIsStarted)
{
    // Null stands for the variable being unset. The cast is needed because a braced list of a bare
    // nullptr and string literals has no common type to deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "no", "NO"}) {
        if (value) setenv("QUBAUTOSTART", value, 1);
        else unsetenv("QUBAUTOSTART");
        NET_CTL_BLOCK ctl{};
        EXPECT_EQ(open(4, ctl), -1);
        // The unary plus hands the macro a copy of the value instead of a reference into the
        // control block.
        EXPECT_EQ(+ctl.error, NET_E_OPEN);
        EXPECT_EQ(driverPid(4), 0);
    }
}

TEST_F(ProcTransport, FirstOpenStartsTheDriverProcessForItsIndex)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    int32_t h = open(4, ctl);
    ASSERT_NE(h, -1);
    // 0x51 is the handle the test driver writes for every open. The flags below hold 0x10 plus the
    // index, here 4.
    EXPECT_EQ(h, 0x51);
    EXPECT_EQ(+ctl.flags, 0x14);
    EXPECT_NE(driverPid(4), 0) << "the driver was told its index by -I4";
    EXPECT_EQ(net_close(h, &ctl), 0);
}

TEST_F(ProcTransport, IndexStaysConnectedUntilTheLastClose)
{
    startDriver();
    NET_CTL_BLOCK a{}, b{};
    int32_t ha = open(1, a), hb = open(1, b);
    ASSERT_NE(ha, -1);
    ASSERT_NE(hb, -1);
    EXPECT_EQ(net_close(ha, &a), 0);
    // The test driver answers each attach with socket 5, so a 5 proves that the request still
    // reached it.
    EXPECT_EQ(net_attach(-1, 0, &b), 5) << "still connected after one of two closes";
    EXPECT_EQ(net_close(hb, &b), 0);
    EXPECT_EQ(net_attach(-1, 0, &b), -1) << "disconnected after the second";
}

TEST_F(ProcTransport, CloseRefusesBadHandleAndIndex)
{
    NET_CTL_BLOCK ctl{};
    // Index 11 lies outside 0 to 9 and is refused although the handle looks good. With the valid
    // index 2 in 0x12, it is the handles 0 and -1 that are refused, with a different error.
    ctl.flags = 0x10 | 0x0B;
    EXPECT_EQ(net_close(0x51, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_WAIT);
    ctl.flags = 0x12;
    EXPECT_EQ(net_close(0, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_DEVICE);
    EXPECT_EQ(net_close(-1, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_DEVICE);
}

TEST_F(ProcTransport, QueuedRequestsCompleteEachWay)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(2, ctl), -1);
    uint8_t in[16];

    // Finished within the exchange: only the control block counts.
    uint8_t now[] = {'E', 1, 2};
    std::memset(in, 0, sizeof in);
    // For 'E' the driver leaves the receive length as it came, and the 16 returned equals the
    // capacity passed in.
    EXPECT_EQ(net_sendrcv(0, now, 3, in, 16, 1000, &ctl), 16);
    EXPECT_EQ(+ctl.status, 0);

    // Answered later through the asynchronous area, inline (mode 0).
    uint8_t later[] = {'A', 2, 'x', 'y'};
    // The second byte, 2, delays the answer by 20 ms. The driver echoes the whole request, so the
    // command and delay bytes come back too.
    EXPECT_EQ(net_sendrcv(0, later, 4, in, 16, 2000, &ctl), 4);
    EXPECT_EQ(std::memcmp(in, later, 4), 0);

    // The reply is bounded by the caller's capacity.
    uint8_t guard[8];
    std::memset(guard, 0xEE, sizeof guard);
    // The return value is the full reply length, 4, although only two bytes are stored: guard[1]
    // holds the echoed 2 and guard[2] keeps its 0xEE filling.
    EXPECT_EQ(net_sendrcv(0, later, 4, guard, 2, 2000, &ctl), 4);
    EXPECT_EQ(guard[1], 2);
    EXPECT_EQ(guard[2], 0xEE);

    // Mode 2: pending at once, then polled.
    net_SetMessage(0, 0x400, 0, 0, &ctl);
    EXPECT_EQ(net_sendrcv(0, later, 4, in, 16, 2000, &ctl), -2);
    // The answer is still about 20 ms away here, so the query has to wait for it to return 0.
    EXPECT_EQ(net_query(&ctl, -1), 0);
    EXPECT_EQ(+ctl.rcvLength, 4);
    net_close(ctl.handle, &ctl);
}

TEST_F(ProcTransport, HeldRequestIsCancelledAfterItsTimeOut)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(3, ctl), -1);
    uint8_t hold[] = {'H'};
    uint8_t in[4];
    auto t0 = std::chrono::steady_clock::now();
    // The driver never answers 'H' by itself, so only the 100 ms limit can end this call. The
    // two-second bound below leaves room for a slow machine.
    EXPECT_EQ(net_sendrcv(0, hold, 1, in, 4, 100, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    net_close(ctl.handle, &ctl);
}

// Atomic because the hook can run while the test thread sleeps in its polling loop.
std::atomic<int> g_posted{0};
void countPosts(uint16_t, uint32_t, uint32_t message, uint16_t, uint32_t)
{
    // Counts just the number the tests register with net_SetMessage, so another message cannot
    // satisfy them.
    if (message == 0x777) ++g_posted;
}

TEST_F(ProcTransport, DroppedRequestKeepsPendingButStillPosts)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(6, ctl), -1);
    g_posted = 0;
    net_SetNotifyHook(countPosts);
    net_SetMessage(0x99, 0x777, 0, 0, &ctl);
    uint8_t drop[] = {'D', 1};
    uint8_t in[4];
    EXPECT_EQ(net_sendrcv(0, drop, 2, in, 4, 2000, &ctl), -2);
    for (int i = 0; i < 200 && g_posted == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_posted, 1);
    // The driver did answer, with status -1 and error 26, yet the request still reads as pending
    // after its post.
    EXPECT_EQ(net_query(&ctl, 0), -2);
    net_SetNotifyHook(nullptr);
    net_close(ctl.handle, &ctl);
}

TEST_F(ProcTransport, CloseCancelsTheHandlesHeldRequestBeforeItReturns)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(5, ctl), -1);
    g_posted = 0;
    net_SetNotifyHook(countPosts);
    net_SetMessage(0x99, 0x777, 0, 0, &ctl);
    uint8_t hold[] = {'H'};
    uint8_t in[4];
    // Without a time limit the held request can end only through the close below.
    ASSERT_EQ(net_sendrcv(0, hold, 1, in, 4, -1, &ctl), -2);
    // The close gets a control block of its own, so the status and error checked in ctl are those
    // of the cancelled request. The flags are copied because they carry the driver index.
    NET_CTL_BLOCK closer{};
    closer.flags = ctl.flags;
    EXPECT_EQ(net_close(ctl.handle, &closer), 0);
    // The request ended (cancelled) and posted before the close returned.
    EXPECT_EQ(g_posted, 1);
    EXPECT_EQ(readStatus(&ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_CANCELLED);
    net_SetNotifyHook(nullptr);
}

TEST_F(ProcTransport, DriverProcessEndingFailsTheWaitingRequestAtOnce)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(7, ctl), -1);
    uint8_t die[] = {'X'};
    uint8_t in[4];
    auto t0 = std::chrono::steady_clock::now();
    // The driver first reports the request as pending and exits about 100 ms later, so the failure
    // has to come from noticing that the process is gone.
    EXPECT_EQ(net_sendrcv(0, die, 1, in, 4, -1, &ctl), -1);  // no time-out of its own
    EXPECT_EQ(+ctl.error, NET_E_OPEN);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

TEST_F(ProcTransport, ImmediateRequestsExchangeData)
{
    startDriver();
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(0, ctl), -1);
    uint8_t info[40] = {};
    EXPECT_EQ(net_localinfo(info, &ctl), 0);
    EXPECT_EQ(info[0], 0xA0);
    EXPECT_EQ(info[39], 0xA0 + 39);
    std::vector<uint8_t> big(2049);
    EXPECT_EQ(net_send(0, big.data(), 2049, 100, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_LENGTH);
    net_close(ctl.handle, &ctl);
}

}  // namespace
