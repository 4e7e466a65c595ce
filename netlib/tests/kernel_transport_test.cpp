// The network library against a scripted device socket: the fields each call sets, the
// argument refusals, and how queued requests complete, time out and fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netlib/NetBlock.h"
#include "netlib/tests/FakeDevice.h"
#include "netlib/wnodrix2.h"

using namespace netlib;

namespace {

// Each test scripts a FakeDevice in a temporary directory, opens it through the exported calls and
// checks three things: what the caller gets back, what stands in the block, and which bytes
// reached the device. Scripts either answer at once through answerWith or hold a call, so that the
// test decides when and in which order replies come. Numeric offsets into a block are those of the
// control block: 4 socket, 8 status, 10 error, 16 receive length, 18 send length, 36 time-out, 48
// pending reference, and data from 98.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return getU32(p); }

// An answer that copies the request block and sets status, error and reply data.
FakeAnswer answerWith(const FakeCall& c, int16_t status, uint16_t error, const std::string& data = "")
{
    // Starting from the request's own block keeps the fields the driver would not change.
    FakeAnswer a;
    a.block = c.block;
    putU16(a.block.data() + 8, uint16_t(status));
    putU16(a.block.data() + 10, error);
    putU16(a.block.data() + 16, uint16_t(data.size()));
    // The data must fit the room behind the 98-byte block, as the copy does not check it. For
    // "abc" the receive length is 3 and bytes becomes 101.
    std::memcpy(a.block.data() + 98, data.data(), data.size());
    a.bytes = uint32_t(98 + data.size());
    return a;
}

// Leaves every call unanswered, as the driver does with a queued request it keeps.
FakeAnswer holdEvery(const FakeCall&, FakeDevice&)
{
    FakeAnswer a;
    a.reply = false;
    return a;
}

class KernelTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/netlibXXXXXX";
        dir_ = mkdtemp(tmpl);
        chmod(dir_.c_str(), 0700);
        // Points the library at this test's directory; it has to be set before the first open.
        setenv("DFRRLK_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        // The device goes first because its destructor removes the socket file, and rmdir succeeds
        // on an empty directory alone.
        device_.reset();
        std::string cmd = dir_;
        rmdir(cmd.c_str());
    }
    void start(FakeDevice::Script s, const char* name = "FRRLK01")
    {
        // The new device is built before the assignment destroys the old one, whose destructor
        // unlinks its path. A test that starts the same name twice must therefore reset device_
        // first, or the new socket file would vanish.
        device_ = std::make_unique<FakeDevice>(dir_, name, std::move(s));
    }
    int32_t open(NET_CTL_BLOCK& ctl)
    {
        char name[] = "FRRLK01";
        return net_open(name, &ctl);
    }
    // A device that holds every call, and a receive pending on ctl in mode 2.
    void pendingReceive(NET_CTL_BLOCK& ctl, uint8_t* in, int16_t capacity)
    {
        // The order matters: the open clears the block, so the mode is set after it, and the wait
        // at the end makes sure calls()[0] exists for answerFirst. Callers wrap this helper in
        // ASSERT_NO_FATAL_FAILURE to stop when a step fails.
        start(holdEvery);
        ASSERT_NE(open(ctl), -1);
        net_SetMessage(0, 0x400, 0, 0, &ctl);
        ASSERT_EQ(net_receive(1, in, capacity, -1, &ctl), -2);
        ASSERT_TRUE(device_->waitCalls(1));
    }
    // Answers the first call with data.
    void answerFirst(const std::string& data);

    std::string dir_;
    std::unique_ptr<FakeDevice> device_;
};

FakeAnswer echoOk(const FakeCall& c, FakeDevice&)
{
    // Takes as many bytes as the send length at offset 18 says, from the data behind the block.
    std::string data(reinterpret_cast<const char*>(c.block.data() + 98), u16(c.block.data() + 18));
    return answerWith(c, 0, 0, data);
}

TEST_F(KernelTransport, OpenUpperCasesTheNameInPlaceAndClearsTheBlock)
{
    start(echoOk);
    NET_CTL_BLOCK ctl;
    // A non-zero fill, so that a field the open forgot to clear would differ from the expected
    // block.
    std::memset(&ctl, 0x5A, sizeof ctl);
    char name[] = "frrlk01";
    int32_t h = net_open(name, &ctl);
    ASSERT_NE(h, -1);
    EXPECT_STREQ(name, "FRRLK01");
    EXPECT_EQ(+ctl.handle, h);
    NET_CTL_BLOCK expect{};
    expect.handle = h;
    EXPECT_EQ(std::memcmp(&ctl, &expect, sizeof ctl), 0);
    EXPECT_EQ(net_close(h, &ctl), 0);
}

TEST_F(KernelTransport, OpenOfReadOnlyTextDoesNotFault)
{
    start(echoOk);
    // Writing to this text directly would fault. The name stays in lower case here, and the open
    // works from the library's own copy.
    static const char name[] = "frrlk01";  // in a read-only section
    NET_CTL_BLOCK ctl{};
    int32_t h = net_open(const_cast<char*>(name), &ctl);
    EXPECT_NE(h, -1);
    net_close(h, &ctl);
}

TEST_F(KernelTransport, FailedOpenLeavesOnlyStatusAndError)
{
    struct Case {
        std::string name;
        const char* why;
    };
    // The first name is well formed and fails because no device is listening; the others are
    // refused for their text.
    const Case cases[] = {
        {"FRRLK01", "no daemon"},
        {std::string(200, 'A'), "over-long"},
        {"../FRRLK01", "a path"},
        {"FR RLK", "a blank"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        NET_CTL_BLOCK ctl;
        std::memset(&ctl, 0x77, sizeof ctl);
        // A copy, because net_open wants writable text and the table is const.
        std::string text = c.name;
        EXPECT_EQ(net_open(text.data(), &ctl), -1) << c.why;
        NET_CTL_BLOCK expect{};
        expect.status = -1;
        expect.error = NET_E_OPEN;
        EXPECT_EQ(std::memcmp(&ctl, &expect, sizeof ctl), 0) << c.why;
    }
}

TEST_F(KernelTransport, QubNamesNeverReachADevice)
{
    // The device listens under the very name being opened, so a wrong turn to the device road
    // would succeed and show in the connection count.
    start(echoOk, "QUB05");
    unsetenv("QUBAUTOSTART");
    // The process id in the prefix keeps the names of test processes running side by side apart.
    setenv("MZ_QUB_PREFIX", ("mzk" + std::to_string(getpid()) + "_").c_str(), 1);
    NET_CTL_BLOCK ctl{};
    char name[] = "qub05";
    EXPECT_EQ(net_open(name, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_OPEN);
    EXPECT_EQ(device_->connections(), 0);
}

TEST_F(KernelTransport, ArgumentRefusalsSendNothing)
{
    start(echoOk);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    // Larger than the longest length tried below, so the refusals are about the length argument
    // and not about a short buffer.
    uint8_t buf[2100] = {};

    EXPECT_EQ(net_flush(0, 0, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_ARGUMENT);
    EXPECT_EQ(net_flush(0, 4, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_ARGUMENT);

    // The wait argument is checked before the mode, so this gives the argument error although the
    // mode would be refused as well.
    EXPECT_EQ(net_query(&ctl, 5), -1);
    EXPECT_EQ(+ctl.error, NET_E_ARGUMENT);
    ctl.mode = 0;
    EXPECT_EQ(net_query(&ctl, 0), -1);
    EXPECT_EQ(+ctl.error, NET_E_QUERYMODE);

    // Mode 3 lies between valid modes and is stopped by the mode check of net_send.
    ctl.mode = 3;
    EXPECT_EQ(net_send(0, buf, 10, 100, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_MODE);

    ctl.mode = 0;
    // One byte over the 2048 limit. The mode is valid now, so the call passes the first check and
    // fails on its length; the next call does the same with the receive capacity.
    EXPECT_EQ(net_send(0, buf, 2049, 100, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_LENGTH);
    EXPECT_EQ(net_sendrcv(0, buf, 10, buf, 2049, 100, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_LENGTH);

    // No refusal may cost a round trip: the device would have recorded any frame it had read.
    EXPECT_TRUE(device_->calls().empty());
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, SendOfExactly2048BytesIsIssued)
{
    start(echoOk);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    std::vector<uint8_t> buf(2048, 0x3C);
    // The largest accepted length; a successful send returns the send length from the block.
    EXPECT_EQ(net_send(2, buf.data(), 2048, 1000, &ctl), 2048);
    ASSERT_EQ(device_->calls().size(), 1u);
    const FakeCall c = device_->calls()[0];
    EXPECT_EQ(c.code, NET_IOCTL_SEND);
    EXPECT_EQ(u16(c.block.data() + 18), 2048);
    // The last data byte, at 98 + 2047, shows that the payload arrived whole.
    EXPECT_EQ(c.block[98 + 2047], 0x3C);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, TimeOutArgumentIsStoredUnsigned)
{
    start(echoOk);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    uint8_t b[4] = {1, 2, 3, 4};
    // In mode 0 each send is finished before the next starts, so the calls stand in the order made
    // and no cancel is mixed in.
    net_send(0, b, 4, -1, &ctl);
    net_send(0, b, 4, -2, &ctl);
    net_send(0, b, 4, 7000, &ctl);
    auto calls = device_->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(u32(calls[0].block.data() + 36), 0xFFFFFFFFu);
    // -2 is widened as unsigned 16 bits, 65534; sign extension would have given 4294967294. Just
    // -1 means no limit.
    EXPECT_EQ(u32(calls[1].block.data() + 36), 65534u);
    EXPECT_EQ(u32(calls[2].block.data() + 36), 7000u);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, SendReceiveCopiesNoMoreThanTheCallerAllows)
{
    start([](const FakeCall& c, FakeDevice&) { return answerWith(c, 0, 0, std::string(100, 'r')); });
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    uint8_t out[3] = {1, 2, 3};
    uint8_t in[20];
    // The fill marks bytes 10 to 19, which must survive the copy.
    std::memset(in, 0xEE, sizeof in);
    // The driver claims 100 bytes; the caller has room for 10.
    EXPECT_EQ(net_sendrcv(1, out, 3, in, 10, 1000, &ctl), 100);
    EXPECT_EQ(+ctl.status, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in[i], 'r');
    for (int i = 10; i < 20; ++i) EXPECT_EQ(in[i], 0xEE) << "byte " << i << " overwritten";
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, LocalInfoCopiesFortyBytesOnlyOnSuccess)
{
    std::atomic<int> n{0};
    start([&](const FakeCall& c, FakeDevice&) {
        // The first answer offers 60 bytes, more than the 40 allowed; later ones fail but still
        // carry data, which must not be copied.
        if (n++ == 0) return answerWith(c, 0, 0, std::string(60, 'L'));
        return answerWith(c, -1, NET_E_NOCONNECTION, std::string(40, 'Z'));
    });
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    uint8_t info[50];
    std::memset(info, 0, sizeof info);
    EXPECT_EQ(net_localinfo(info, &ctl), 0);
    EXPECT_EQ(info[39], 'L');
    // The first byte behind the 40 is untouched, so the surplus of 20 was left out.
    EXPECT_EQ(info[40], 0);
    std::memset(info, 0, sizeof info);
    EXPECT_EQ(net_localinfo(info, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_NOCONNECTION);
    // The area was cleared before the second call, so a 'Z' here would mean that failed data got
    // through.
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(device_->calls()[0].code, NET_IOCTL_LOCALINFO);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, RefusedResetReachesTheCallerAsError2)
{
    start([](const FakeCall& c, FakeDevice&) {
        // The block names one error while the call as a whole fails. The caller must see
        // NET_E_DEVICE, so the block of a failed call does not decide the error.
        FakeAnswer a = answerWith(c, -1, NET_E_OPEN);
        a.result = 1;  // the driver failed the call outright
        return a;
    });
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    uint8_t params[8] = {8, 0};
    EXPECT_EQ(net_reset(params, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_DEVICE);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, AttachReturnsTheSocketTheDriverChose)
{
    start([](const FakeCall& c, FakeDevice&) {
        FakeAnswer a = answerWith(c, 0, 0);
        // Offset 46 is the attach option: 0 is accepted and anything else gets the option error.
        if (u16(c.block.data() + 46) != 0) return answerWith(c, -1, NET_E_OPTION);
        // The driver's choice replaces the -1 that was asked for, and net_attach returns it.
        putU16(a.block.data() + 4, 7);
        return a;
    });
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    EXPECT_EQ(net_attach(-1, 0, &ctl), 7);
    EXPECT_EQ(net_attach(-1, 1, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_OPTION);
    EXPECT_EQ(device_->calls()[0].code, NET_IOCTL_ATTACH);
    // The request itself still carried -1, stored as 0xFFFF.
    EXPECT_EQ(int16_t(u16(device_->calls()[0].block.data() + 4)), -1);
    net_close(ctl.handle, &ctl);
}

// The hook runs on another thread than the test that reads these, hence the atomics.
std::atomic<int> g_posts{0};
std::atomic<int16_t> g_statusAtPost{0};
NET_CTL_BLOCK* g_watched = nullptr;
void hook(uint16_t mode, uint32_t target, uint32_t message, uint16_t wParam, uint32_t lParam)
{
    // A notice counts only when all five values match those set by watchNotices, so the count also
    // checks that they were passed on unchanged.
    if (mode == 2 && target == 0x1234 && message == 0x401 && wParam == 9 && lParam == 77) {
        // Stored before the count goes up, so a test that sees the new count also sees the status
        // belonging to it.
        g_statusAtPost = readStatus(g_watched);
        ++g_posts;
    }
}

// Mode 2 on the block, with the hook counting its notices.
void watchNotices(NET_CTL_BLOCK& ctl)
{
    // The count and the watched block are set before the hook is installed, so a first notice
    // finds both ready.
    g_posts = 0;
    g_watched = &ctl;
    net_SetNotifyHook(hook);
    net_SetMessage(0x1234, 0x401, 9, 77, &ctl);
}

TEST_F(KernelTransport, Mode2ReturnsPendingAndPostsAfterTheFinalStatus)
{
    start(holdEvery);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    watchNotices(ctl);
    uint8_t out[2] = {5, 6};
    uint8_t in[8] = {};
    EXPECT_EQ(net_sendrcv(1, out, 2, in, 8, 2000, &ctl), -2);
    // The device holds the call, so the request is sure to be pending still.
    EXPECT_EQ(net_query(&ctl, 0), -2);
    ASSERT_TRUE(device_->waitCalls(1));
    FakeCall c = device_->calls()[0];
    device_->answer(c.id, answerWith(c, 0, 0, "abc"));
    // Sleeps until the completion has stored the final status; data and length are in place by
    // then.
    EXPECT_EQ(net_query(&ctl, -1), 0);
    EXPECT_EQ(+ctl.rcvLength, 3);
    EXPECT_EQ(std::memcmp(in, "abc", 3), 0);
    // The notice follows the final status, so net_query may return before it is posted. The loop
    // allows about one second.
    for (int i = 0; i < 200 && g_posts == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_posts, 1);
    // 0 and not -2: a receiver of the notice can read the result straight away.
    EXPECT_EQ(g_statusAtPost, 0);
    // The hook reads a block that lives in this test, so it is removed before the test ends.
    net_SetNotifyHook(nullptr);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, ATimedQuerySleepsUntilTheCompletionOrItsTime)
{
    start(holdEvery);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    // The mode is set alone and the target stays 0, so this request posts no notice.
    ctl.mode = 2;
    uint8_t out[2] = {5, 6};
    uint8_t in[8] = {};
    ASSERT_EQ(net_sendrcv(1, out, 2, in, 8, 5000, &ctl), -2);
    ASSERT_TRUE(device_->waitCalls(1));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(net_QueryWait(&ctl, 60), -2) << "still pending when its time runs out";
    // Guards against a wait that gives up early; the request itself must survive it and is waited
    // on again below.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(60));

    // The completion wakes the sleeper long before its time.
    const FakeCall c = device_->calls()[0];
    // Answers from a second thread while the test sleeps in net_QueryWait.
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device_->answer(c.id, answerWith(c, 0, 0, "abc"));
    });
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(net_QueryWait(&ctl, 20000), 0);
    // The limit given was 20 seconds, so a return within 5 shows that the completion woke the
    // sleeper.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    answer.join();
    EXPECT_EQ(+ctl.rcvLength, 3);
    EXPECT_EQ(net_QueryWait(&ctl, 20000), 0) << "a completed block answers at once";

    ctl.mode = 0;
    EXPECT_EQ(net_QueryWait(&ctl, 10), -1) << "only the polled modes";
    EXPECT_EQ(+ctl.error, NET_E_QUERYMODE);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, TimedOutRequestIsCancelledByItsId)
{
    // The cancel can be answered with either error, and the caller must get the one the device
    // gave, not a fixed one.
    for (uint16_t outcome : {uint16_t(NET_E_CANCELLED), uint16_t(NET_E_NOACK)}) {
        // The request is held for good and only the cancel gets an answer, so that answer has to
        // end the call.
        start([outcome](const FakeCall& c, FakeDevice& d) {
            if (c.code == NET_IOCTL_CANCEL) return answerWith(c, -1, outcome);
            return holdEvery(c, d);
        });
        NET_CTL_BLOCK ctl{};
        ASSERT_NE(open(ctl), -1);
        uint8_t out[2] = {5, 6};
        uint8_t in[8] = {};
        // Mode 0 waits inside the call, which runs into its time-out of 50.
        EXPECT_EQ(net_sendrcv(1, out, 2, in, 8, 50, &ctl), -1);
        EXPECT_EQ(+ctl.error, outcome);
        auto calls = device_->calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].code, NET_IOCTL_CANCEL);
        // The pending reference at offset 48 must equal the id from the header of the first frame.
        EXPECT_EQ(u32(calls[1].block.data() + 48), calls[0].id) << "cancel names the request by its id";
        net_close(ctl.handle, &ctl);
        // Removes the old device before the next round listens under the same name.
        device_.reset();
    }
}

TEST_F(KernelTransport, DroppedRequestReportsNothing)
{
    start(holdEvery);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    watchNotices(ctl);
    uint8_t b[2] = {};
    EXPECT_EQ(net_receive(1, b, 2, 2000, &ctl), -2);
    ASSERT_TRUE(device_->waitCalls(1));
    FakeCall c = device_->calls()[0];
    device_->answer(c.id, answerWith(c, -1, NET_E_DROPPED));
    // The reply is read on another thread; the pause gives a wrong report time to appear before
    // the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The block keeps -2 after the drop, so a net_query with wait -1 would not return here.
    EXPECT_EQ(net_query(&ctl, 0), -2);
    EXPECT_EQ(g_posts, 0);
    net_SetNotifyHook(nullptr);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, PendingRequestFailsAtOnceWhenTheDaemonGoesAway)
{
    start(holdEvery);
    // One device serves both rounds: after the client is lost it goes back to accepting, and the
    // second open connects anew.
    for (uint16_t mode : {uint16_t(0), uint16_t(2)}) {
        NET_CTL_BLOCK ctl{};
        ASSERT_NE(open(ctl), -1);
        ctl.mode = mode;
        uint8_t b[2] = {};
        std::thread killer([&] {
            // The list of calls keeps growing over the rounds, so mode 0 waits for the first call
            // and mode 2 for the second. The connection is cut only when the request has arrived.
            device_->waitCalls(mode == 0 ? 1 : 2);
            device_->closeClient();
        });
        auto t0 = std::chrono::steady_clock::now();
        int16_t r = net_sendrcv(1, b, 2, b, 2, -1, &ctl);  // no time-out: only the loss ends it
        if (mode == 2) {
            EXPECT_EQ(r, -2);
            // Mode 2 has returned -2 already, so the loss is picked up by the waiting query; from
            // here both modes are checked alike.
            r = net_query(&ctl, -1);
        }
        killer.join();
        EXPECT_EQ(r, -1);
        EXPECT_EQ(+ctl.error, NET_E_WAIT);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        net_close(ctl.handle, &ctl);
    }
}

// Waits (bounded) until the hook has counted `n` notices.
bool waitPosts(int n)
{
    for (int i = 0; i < 400 && g_posts < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Equality, so a surplus notice fails as well as a missing one.
    return g_posts == n;
}

TEST_F(KernelTransport, CloseEndsTheCompletionsOfItsHandleBeforeItReturns)
{
    start(holdEvery);
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    watchNotices(ctl);
    uint8_t in[8] = {};
    // No time-out and no answer: the close is what ends this request.
    ASSERT_EQ(net_receive(1, in, 8, -1, &ctl), -2);
    ASSERT_TRUE(device_->waitCalls(1));
    EXPECT_EQ(net_close(ctl.handle, &ctl), 0);
    // Nothing of the library touches the block after the close: it has ended and posted.
    EXPECT_EQ(readStatus(&ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_WAIT);
    // Checked without waiting, unlike in the other tests, because the notice must be out before
    // net_close returns.
    EXPECT_EQ(g_posts, 1);
    net_SetNotifyHook(nullptr);
}

TEST_F(KernelTransport, RepliesReachTheirCallersWhoeverReadsTheSocket)
{
    // Two callers in mode 0 on one handle; the replies come in either order.
    for (bool secondFirst : {true, false}) {
        start(holdEvery);
        NET_CTL_BLOCK first{};
        ASSERT_NE(open(first), -1);
        NET_CTL_BLOCK second{};
        // The second caller shares the connection through the handle, with a block of its own.
        second.handle = first.handle;
        uint8_t a[4] = {}, b[4] = {};
        int16_t ra = 0, rb = 0;
        std::thread ta([&] { ra = net_sendrcv(1, "a", 1, a, 4, 3000, &first); });
        // The second thread starts after the first request has arrived, so calls[0] is known to
        // belong to the first caller.
        ASSERT_TRUE(device_->waitCalls(1));
        std::thread tb([&] { rb = net_sendrcv(1, "b", 1, b, 4, 3000, &second); });
        ASSERT_TRUE(device_->waitCalls(2));
        auto calls = device_->calls();
        const FakeCall& ca = calls[0];
        const FakeCall& cb = calls[1];
        // One of the two lines around the first answer runs, so the replies come as B, A in one
        // round and A, B in the other.
        if (secondFirst) device_->answer(cb.id, answerWith(cb, 0, 0, "BBB"));
        device_->answer(ca.id, answerWith(ca, 0, 0, "AA"));
        if (!secondFirst) device_->answer(cb.id, answerWith(cb, 0, 0, "BBB"));
        ta.join();
        tb.join();
        // The replies differ in length, 2 and 3, so a mix-up shows in the return values as well as
        // in the data.
        EXPECT_EQ(ra, 2) << "error " << first.error;
        EXPECT_EQ(rb, 3) << "error " << second.error;
        EXPECT_EQ(std::memcmp(a, "AA", 2), 0);
        EXPECT_EQ(std::memcmp(b, "BBB", 3), 0);
        net_close(first.handle, &first);
        device_.reset();
    }
}

TEST_F(KernelTransport, FlushOnTheBlockWhileItsRequestCompletes)
{
    // The daemon ends the queued receive just before it answers the flush made on the same
    // block: the completion writes its fields while the caller's flush writes the socket.
    start([](const FakeCall& c, FakeDevice& d) {
        if (c.code == NET_IOCTL_FLUSH) {
            auto calls = d.calls();
            // Searched from the end, because earlier rounds have left their own receives in the
            // list.
            auto held = std::find_if(calls.rbegin(), calls.rend(),
                                     [](const FakeCall& k) { return k.code == NET_IOCTL_RECEIVE; });
            // Sent from inside the script, so this reply is on the wire before the flush gets its
            // answer.
            if (held != calls.rend()) d.answer(held->id, answerWith(*held, 0, 0, "late"));
            return answerWith(c, 0, 0);
        }
        return holdEvery(c, d);
    });
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    for (int round = 0; round < 10; ++round) {
        // Resets the count for each round, so that exactly one notice is expected every time.
        watchNotices(ctl);
        uint8_t in[8] = {};
        ASSERT_EQ(net_receive(1, in, 8, -1, &ctl), -2);
        EXPECT_EQ(net_flush(2, 3, &ctl), 0);
        // The flush stored socket 2 over the receive's 1, and the completion must not put the old
        // value back.
        EXPECT_EQ(+ctl.socket, 2);
        // The flush may return before the receive's completion has finished; once the notice is
        // counted, its fields can be checked.
        ASSERT_TRUE(waitPosts(1)) << "round " << round;
        EXPECT_EQ(readStatus(&ctl), 0);
        EXPECT_EQ(+ctl.rcvLength, 4);
        EXPECT_EQ(std::memcmp(in, "late", 4), 0);
        EXPECT_EQ(+ctl.mode, 2) << "the completion leaves the caller's fields alone";
    }
    net_SetNotifyHook(nullptr);
    net_close(ctl.handle, &ctl);
}

void KernelTransport::answerFirst(const std::string& data)
{
    // Needs a recorded call; pendingReceive has waited for one.
    FakeCall c = device_->calls()[0];
    device_->answer(c.id, answerWith(c, 0, 0, data));
}

TEST_F(KernelTransport, PollingCallerSeesTheWholeReplyWithTheFinalStatus)
{
    NET_CTL_BLOCK ctl{};
    // Filled with zeros, so a part of the reply not yet copied would differ from 'q'.
    std::vector<uint8_t> in(NET_DATA_MAX, 0);
    ASSERT_NO_FATAL_FAILURE(pendingReceive(ctl, in.data(), int16_t(in.size())));
    std::string seen;
    uint16_t length = 0;
    std::thread poller([&] {
        // Polls without a pause on purpose, to catch a status stored before the data or the
        // length.
        while (net_query(&ctl, 0) == -2) {}
        length = ctl.rcvLength;
        seen.assign(in.begin(), in.end());
    });
    answerFirst(std::string(NET_DATA_MAX, 'q'));
    // The join comes before the checks, since length and seen are plain variables written by the
    // poller.
    poller.join();
    EXPECT_EQ(length, NET_DATA_MAX);
    EXPECT_EQ(seen, std::string(NET_DATA_MAX, 'q'));
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, BlockAtAnOddAddressCompletesAlike)
{
    // The caller's block is byte-packed and may sit anywhere: its status cannot always be an
    // atomic 16-bit word.
    alignas(8) uint8_t room[sizeof(NET_CTL_BLOCK) + 1] = {};
    auto* ctl = reinterpret_cast<NET_CTL_BLOCK*>(room + 1);
    uint8_t in[4] = {};
    ASSERT_NO_FATAL_FAILURE(pendingReceive(*ctl, in, 4));
    answerFirst("odd");
    EXPECT_EQ(net_query(ctl, -1), 0);
    EXPECT_EQ(+ctl->rcvLength, 3);
    EXPECT_EQ(std::memcmp(in, "odd", 3), 0);
    net_close(ctl->handle, ctl);
}

TEST_F(KernelTransport, RefusedQueryLeavesAPendingRequestPending)
{
    NET_CTL_BLOCK ctl{};
    uint8_t in[4] = {};
    ASSERT_NO_FATAL_FAILURE(pendingReceive(ctl, in, 4));
    // The refusal is seen in the return value alone; the status and error in the block stay with
    // the pending request.
    EXPECT_EQ(net_query(&ctl, 5), -1);
    EXPECT_EQ(ctl.status, -2) << "a bad wait must not end the request";
    ctl.mode = 0;
    EXPECT_EQ(net_query(&ctl, 0), -1);
    EXPECT_EQ(ctl.status, -2) << "nor a query outside modes 2 and 4";
    // net_query accepts modes 2 and 4, so the mode is put back before waiting.
    ctl.mode = 2;
    answerFirst("ok");
    EXPECT_EQ(net_query(&ctl, -1), 0);
    EXPECT_EQ(std::memcmp(in, "ok", 2), 0);
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, QueryWaitsWithoutSpinning)
{
    NET_CTL_BLOCK ctl{};
    uint8_t in[4] = {};
    ASSERT_NO_FATAL_FAILURE(pendingReceive(ctl, in, 4));
    // -3 is not expected from the query, so a waiter that never stored its result would show.
    int16_t result = -3;
    double cpuMs = 0;
    std::thread waiter([&] {
        timespec a{}, b{};
        // This clock counts the processor time of the calling thread, so both readings must be
        // taken inside the waiter.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        result = net_query(&ctl, -1);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        cpuMs = double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
    });
    // Keeps the waiter blocked for about 300 ms; a spinning wait would burn close to that much,
    // well over the limit of 100.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    answerFirst("ok");
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(cpuMs, 100.0) << "a 300 ms wait took that much processor time";
    net_close(ctl.handle, &ctl);
}

TEST_F(KernelTransport, SpyAndIoctlPassTheirLengths)
{
    start([](const FakeCall& c, FakeDevice&) {
        // The script accepts the spy call only with 44 at offset 16, which proves that the
        // caller's rcvLength went out as the capacity.
        if (c.code == NET_IOCTL_SPY && u16(c.block.data() + 16) != 44) return answerWith(c, -1, NET_E_LENGTH);
        if (c.code == NET_IOCTL_SPY) return answerWith(c, 0, 0, std::string(44, 'c'));
        // The length is given because the data ends in a zero byte; built from the literal alone
        // the string would stop after one character.
        return answerWith(c, 0, 0, std::string("\x1e\x00", 2));
    });
    NET_CTL_BLOCK ctl{};
    ASSERT_NE(open(ctl), -1);
    uint8_t counters[44] = {};
    ctl.rcvLength = 44;
    EXPECT_EQ(net_spy(counters, &ctl), 0);
    EXPECT_EQ(counters[43], 'c');
    // Set anew before the second call, this time too small for the script.
    ctl.rcvLength = 40;
    EXPECT_EQ(net_spy(counters, &ctl), -1);
    EXPECT_EQ(+ctl.error, NET_E_LENGTH);
    uint8_t word[2] = {};
    // The result is the length of the reply, 2, and function 64 maps to the link time-out code
    // checked below.
    EXPECT_EQ(net_ioctl(64, word, 2, &ctl), 2);
    EXPECT_EQ(word[0], 0x1e);
    EXPECT_EQ(device_->calls().back().code, NET_IOCTL_LINKTIMEOUT);
    net_close(ctl.handle, &ctl);
}

}  // namespace
