// The request exchange on the real road: the network library, dfrrlkd on a pty, and a
// controller polling the link whose answers each test scripts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/vqProgressRecorder.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SlaveRoad.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

// Matches the middle number of the address 0.5.0 written in SetUp; replies marked as from another
// station do not reach the client.
constexpr uint8_t kStation = 5;
constexpr std::size_t kLinkAddress = 6;  // the link address ahead of a frame's body

// What the scripted controller answers to a request body: nothing (silence), or the body of
// its reply, sent as from `from`.
struct Answer {
    bool silent = false;
    Bytes body;
    uint8_t from = kStation;
};
using Script = std::function<Answer(const Bytes& request)>;

Answer reply(Bytes body) { return Answer{false, std::move(body), kStation}; }

// Fixture for a scripted controller. open() starts the daemon, then the polling peer, then the
// link; each request then travels to plc_, whose responder runs the current script_ and wraps its
// Answer into a frame. The trace records the library calls the exchange makes. takeCalls() and
// takeRequests() empty their records, so a test calls them before an exchange to drop leftovers
// and after it to judge.
class ExchangeRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        road_.daemon().setDword("LinkTimeOut", 1);
        plc_.setResponder([this](uint8_t, const Bytes& d) -> std::optional<Bytes> {
            if (d.size() < kLinkAddress) return std::nullopt;
            const Bytes body(d.begin() + kLinkAddress, d.end());
            Script script;
            {
                // The script is copied under the lock and run without it. Some scripts sleep for
                // up to 600 ms, and holding m_ that long would block the trace callback and with
                // it the exchange being tested.
                std::lock_guard<std::mutex> lock(m_);
                script = script_;
            }
            if (!script) return std::nullopt;
            const Answer a = script(body);
            if (a.silent) return std::nullopt;
            // Six address bytes go ahead of the body, the third naming the answering station, so a
            // case can pose as station 6 by changing from alone.
            Bytes out = {0x20, 0x00, a.from, 0x00, 0x00, 0x00};
            out.insert(out.end(), a.body.begin(), a.body.end());
            return out;
        });
        // The first value is the exchange's own wait limit, the second the library's time-out,
        // both in milliseconds. Here the library's 300 expires first.
        plcx::SetLinkTimes({1000, 300});
        plcx::SetLinkTrace([this](const char* call) {
            std::lock_guard<std::mutex> lock(m_);
            calls_.push_back(call);
        });
        plcx::SetTargetPlc(true);
        ASSERT_TRUE(plcx::WriteAddress("0.5.0"));
    }
    void TearDown() override
    {
        // The order matters: the link closes while the daemon still runs, then the trace goes, as
        // it captures this fixture. The times, target and address outlive the fixture, so they are
        // put back for later tests; the road stops last.
        plcx::LinkClose();
        plcx::SetLinkTrace(nullptr);
        plcx::SetLinkTimes({});
        plcx::SetTargetPlc(false);
        plcx::WriteAddress("0.254.0");
        road_.stop();
    }
    void startDaemon()
    {
        std::string why;
        ASSERT_TRUE(road_.startDaemon(&why)) << why;
    }
    void open()
    {
        ASSERT_NO_FATAL_FAILURE(startDaemon());
        // The controller has to be polling before LinkOpen; without it the link never connects and
        // opening fails, as a later test shows.
        road_.startPeer();
        ASSERT_EQ(plcx::LinkOpen("FRRLK01"), plcx::LinkOk);
    }
    void script(Script s)
    {
        std::lock_guard<std::mutex> lock(m_);
        script_ = std::move(s);
    }
    std::vector<std::string> takeCalls()
    {
        std::lock_guard<std::mutex> lock(m_);
        return std::exchange(calls_, {});
    }
    // Request bodies the controller received since the last call.
    std::vector<Bytes> takeRequests()
    {
        // frames() returns the whole history, so seen_ marks where the last call stopped. Frames
        // shorter than the link address are left out of the result but still counted as seen.
        const auto frames = plc_.frames();
        std::vector<Bytes> out;
        for (std::size_t i = seen_; i < frames.size(); ++i)
            if (frames[i].data.size() >= kLinkAddress)
                out.emplace_back(frames[i].data.begin() + kLinkAddress, frames[i].data.end());
        seen_ = frames.size();
        return out;
    }

    SimLinkMaster plc_{{1, 2, 3}};
    // Built from plc_ and declared after it, so it is destroyed first and does not outlive the
    // controller it uses.
    SlaveRoad road_{plc_};
    // Guards script_ and calls_. seen_ needs no lock, being used only by takeRequests() on the
    // test's thread.
    std::mutex m_;
    Script script_;
    std::vector<std::string> calls_;
    std::size_t seen_ = 0;
};

TEST_F(ExchangeRoad, RepliesAreCheckedAndOnlyFailuresOfTheLinkOrTheEchoAreTriedAgain)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // A good reply to a read echoes the request code plus 0x30: 0x01 gives 0x31, and likewise 0x90
    // gives 0xC0. For 0xCD that sum is 0xFD, the refusal code, and the refusal reading wins. The
    // object write 0x83 is acknowledged with 0xFE instead.
    const Bytes read = {0x01, 0x07, 0x06, 0x00};
    const Bytes write = {0x83, 0x07, 0x06, 0x00, 0x01};
    // Sub-requests carry their sub-code, 22, in byte 2. The reply must repeat it right after its
    // code, and a refusal's reason counts only when the refusal repeats it too.
    const Bytes sub = {0x90, 0x00, 22, 0x00, 0x00, 0xC0, 0x01};
    Bytes tooLong = {0x31};
    tooLong.resize(129, 0x55);  // 128 bytes after the code

    struct Case {
        const char* what;
        Bytes request;
        Answer answer;
        uint8_t result;
        int tries;
        // The caller sees a zero byte put in after the code, so the controller's 0x31 0x40 arrives
        // as 0x31 0x00 0x40.
        Bytes reply;  // the caller's reply from byte 0 (successes only)
    };
    // A good reply, a refusal or a wrong code to an object write settles the matter after one try.
    // Wrong echoes, link failures and silence use up all three.
    const Case cases[] = {
        {"read", read, reply({0x31, 0x40}), 0, 1, {0x31, 0x00, 0x40}},
        {"acknowledge", write, reply({0xFE}), 0, 1, {0xFE, 0x00}},
        {"sub-request", sub, reply({0xC0, 22, 0x00, 0xAB}), 0, 1, {0xC0, 0x00, 22, 0x00, 0xAB}},
        {"refusal with a reason", sub, reply({0xFD, 22, 8}), 8, 1, {}},
        {"refusal with reason 0", sub, reply({0xFD, 22, 0}), plcx::RequestRefused, 1, {}},
        {"refusal of another sub-code", sub, reply({0xFD, 23, 8}), plcx::RequestRefused, 1, {}},
        {"refusal of two bytes", sub, reply({0xFD, 22}), plcx::RequestRefused, 1, {}},
        {"refusal of a plain request", read, reply({0xFD, 0x00, 8}), plcx::RequestRefused, 1, {}},
        {"refusal of a code whose echo would be 0xFD", Bytes{0xCD, 0x00}, reply({0xFD}), plcx::RequestRefused, 1, {}},
        {"unexpected code to an object write", write, reply({0x31}), plcx::RequestWriteUnexpected, 1, {}},
        {"stale reply", read, reply({0x32, 0x40}), plcx::RequestUnexpected, 3, {}},
        {"sub-request reply of another sub-code", sub, reply({0xC0, 23, 0x00}), plcx::RequestUnexpected, 3, {}},
        {"sub-request reply without its sub-code", sub, reply({0xC0}), plcx::RequestUnexpected, 3, {}},
        {"reply without data", read, reply({}), plcx::RequestLinkFailed, 3, {}},
        {"reply too long", read, reply(tooLong), plcx::RequestLinkFailed, 3, {}},
        // The driver does not hand it to our socket: the request goes unanswered.
        {"reply from another station", read, Answer{false, {0x31, 0x40}, 6}, plcx::RequestTimeout, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script([&c](const Bytes&) { return c.answer; });
        takeRequests();
        takeCalls();
        uint8_t reply[plcx::kRequestMax];
        // The filler shows that a successful exchange clears the rest of the buffer: the bytes
        // past the reply must be 0, not 0xEE.
        std::memset(reply, 0xEE, sizeof reply);
        int length = -5;
        const uint8_t r = plcx::TransactPlc(c.request.data(), int(c.request.size()), reply, &length);
        EXPECT_EQ(r, c.result);
        const auto requests = takeRequests();
        EXPECT_EQ(int(requests.size()), c.tries);
        for (const Bytes& q : requests) EXPECT_EQ(q, c.request);
        if (c.result == 0) {
            // The length is the index of the last byte, so the three bytes 0x31 0x00 0x40 give 2.
            EXPECT_EQ(length, int(c.reply.size()) - 1);
            EXPECT_EQ(Bytes(reply, reply + c.reply.size()), c.reply);
            for (std::size_t i = c.reply.size(); i < sizeof reply; ++i)
                ASSERT_EQ(reply[i], 0) << "byte " << i << " left from before";
        } else {
            EXPECT_EQ(length, 0);
        }
        // Each failed try is followed by a flush before the next one.
        const auto calls = takeCalls();
        int sends = 0;
        bool flushed = true;
        for (const std::string& call : calls) {
            if (call == "sendrcv") {
                EXPECT_TRUE(flushed) << "a try without a flush after the one before";
                ++sends;
                flushed = false;
            }
            if (call == "flush") flushed = true;
        }
        EXPECT_EQ(sends, c.tries);
        // A single try ends without a flush, even when it was refused; after three tries the last
        // one has been flushed as well.
        EXPECT_EQ(flushed, c.tries > 1) << "the last failed try is flushed too";
    }
}

TEST_F(ExchangeRoad, SilenceIsTriedThreeTimesWithAFlushAfterEach)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const Bytes read = {0x01, 0x07, 0x06, 0x00};
    // The library's time-out ends each try, or the exchange's own wait limit comes first.
    struct Case {
        const char* what;
        plcx::LinkTimes times;
        // The smaller of the two times, since whichever runs out first ends the try: 300 of {1000,
        // 300}, 250 of {250, 3000}.
        int perTryMs;
    };
    const Case cases[] = {
        {"the library's time-out", {1000, 300}, 300},
        {"the wait limit", {250, 3000}, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plcx::SetLinkTimes(c.times);
        script([](const Bytes&) { return Answer{true, {}, kStation}; });
        // This array hides the helper of the same name, which is why the script further down calls
        // ::reply.
        uint8_t reply[plcx::kRequestMax];
        std::memset(reply, 0xEE, sizeof reply);
        takeRequests();
        takeCalls();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), plcx::RequestTimeout);
        const auto elapsed = std::chrono::steady_clock::now() - t0;
        // Three tries make at least 900 ms or 750 ms. The upper bound also shows that the second
        // case does not sit out the library's 3000 ms per try, which would take 9 s.
        EXPECT_GE(elapsed, std::chrono::milliseconds(3 * c.perTryMs));
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        EXPECT_EQ(takeRequests().size(), 3u);
        for (uint8_t b : reply) ASSERT_EQ(b, 0) << "nothing of a failed exchange reads as a reply";

        std::vector<std::string> order;
        // Queries and waits are left out, so a flush must be the very next entry after each send.
        for (const std::string& call : takeCalls())
            if (call == "sendrcv" || call == "flush") order.push_back(call);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), "sendrcv");
        EXPECT_EQ(order.back(), "flush");
        int sends = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] != "sendrcv") continue;
            ++sends;
            ASSERT_LT(i + 1, order.size());
            EXPECT_EQ(order[i + 1], "flush");
        }
        EXPECT_EQ(sends, 3);

        // The link is still good for the next request once the controller answers again.
        script([](const Bytes&) { return ::reply({0x31, 0x40}); });
        EXPECT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), 0);
        EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x31, 0x00, 0x40}));
    }
}

TEST_F(ExchangeRoad, APendingListReadIsCompletedAndKeptForItsCollector)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Each read is answered with its own address byte, so the replies cannot be mixed up.
    script([](const Bytes& q) { return reply({0x31, q.size() > 2 ? q[2] : uint8_t(0)}); });

    int done = -1, length = 0;
    uint8_t data[plcx::kRequestMax] = {};
    EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkTimeout) << "nothing started";
    EXPECT_EQ(done, 0);

    const Bytes first = {0x01, 0x07, 0x11, 0x00};
    const Bytes second = {0x01, 0x07, 0x22, 0x00};
    ASSERT_EQ(plcx::LinkSendAsync(first.data(), int(first.size())), plcx::LinkOk);
    EXPECT_EQ(plcx::LinkSendAsync(second.data(), int(second.size())), plcx::LinkFailure) << "one at a time";
    uint8_t reply[plcx::kRequestMax] = {};
    int replyLength = 0;
    // The exchange first finishes the pending read and puts its reply aside, then sends its own
    // request. Byte 0x22 in the reply shows it got its own answer and not the 0x11 one.
    ASSERT_EQ(plcx::TransactPlc(second.data(), int(second.size()), reply, &replyLength), 0);
    EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x31, 0x00, 0x22}));
    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], first) << "the pending request went first";

    EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkOk);
    EXPECT_EQ(done, 1);
    // Asynchronous data is as the controller sent it, without the zero after the code, and length
    // is a plain byte count: 2 here.
    EXPECT_EQ(Bytes(data, data + length), (Bytes{0x31, 0x11}));
    EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkTimeout) << "handed out once";

    // Collected while it is still on its way, then abandoned.
    script([](const Bytes&) { return Answer{true, {}, kStation}; });
    ASSERT_EQ(plcx::LinkSendAsync(first.data(), int(first.size())), plcx::LinkOk);
    // LinkOk with done 0 means still on its way, unlike LinkTimeout, which here means there is
    // nothing to collect.
    EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkOk);
    EXPECT_EQ(done, 0);
    plcx::LinkFlushAsync();
    EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkTimeout);
}

TEST_F(ExchangeRoad, APendingListReadThatIsNeverAnsweredGivesWayToTheNextRequest)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // A wait limit far below the library's time-out: the exchange gives up on the list read after
    // 250 ms, while the library would hold it for 3000 ms.
    plcx::SetLinkTimes({250, 3000});
    // The station ignores the list read (address 0x11) and answers the rest.
    script([](const Bytes& q) {
        if (q.size() > 2 && q[2] == 0x11) return Answer{true, {}, kStation};
        return reply({0x31, 0x40});
    });
    const Bytes list = {0x01, 0x07, 0x11, 0x00};
    const Bytes read = {0x01, 0x07, 0x06, 0x00};
    ASSERT_EQ(plcx::LinkSendAsync(list.data(), int(list.size())), plcx::LinkOk);
    uint8_t reply[plcx::kRequestMax] = {};
    // The first try gives up waiting for the list read; the flush drops it and the next try goes.
    EXPECT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), 0);
    EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x31, 0x00, 0x40}));
    EXPECT_EQ(takeRequests(), (std::vector<Bytes>{list, read})) << "the try that gave up sent nothing";
    int done = -1, length = 0;
    uint8_t data[plcx::kRequestMax] = {};
    EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkTimeout) << "abandoned";
    EXPECT_EQ(done, 0);

    // Closing while one is in flight waits for the library to be done with the buffers.
    plcx::SetLinkTimes({1000, 300});
    ASSERT_EQ(plcx::LinkSendAsync(list.data(), int(list.size())), plcx::LinkOk);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(plcx::LinkClose(), plcx::LinkOk);
    // The controller does not answer the list read, so the library ends it after about 300 ms; 200
    // leaves room for time already gone since the send.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_FALSE(plcx::IsLinkOpen());
    EXPECT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), plcx::RequestLinkFailed) << "no link";
}

// The processor time of the calling thread, in milliseconds.
double threadCpuMs()
{
    // Time spent asleep does not count here, which is how waiting is told from spinning. Seconds
    // and nanoseconds join into milliseconds: 0 s and 150,000,000 ns give 150.
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

TEST_F(ExchangeRoad, ASlowReplyIsWaitedForWithoutSpinning)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Both times exceed the 600 ms delay, so a late reply is neither timed out nor tried again.
    plcx::SetLinkTimes({2000, 1500});
    // The list read (address 0x11) and the read (0x06) are answered after 600 ms.
    static constexpr int kLateMs = 600;
    // The delay is spent on the controller's side and adds nothing to the measured processor time.
    // kLateMs is static, so this lambda can use it without a capture.
    script([](const Bytes& q) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
        return reply({0x31, q.size() > 2 ? q[2] : uint8_t(0)});
    });
    const Bytes list = {0x01, 0x07, 0x11, 0x00};
    const Bytes read = {0x01, 0x07, 0x06, 0x00};
    uint8_t reply[plcx::kRequestMax] = {};
    uint8_t data[plcx::kRequestMax] = {};
    int done = 0, length = 0;
    struct Case {
        const char* what;
        std::function<void()> run;
        int lateReplies;  // replies waited for in turn
    };
    const Case cases[] = {
        {"one exchange", [&] { EXPECT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), 0); }, 1},
        {"an exchange behind a pending list read",
         [&] {
             ASSERT_EQ(plcx::LinkSendAsync(list.data(), int(list.size())), plcx::LinkOk);
             EXPECT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), 0);
             EXPECT_EQ(plcx::LinkReceiveAsync(&done, data, sizeof data, &length), plcx::LinkOk);
             EXPECT_EQ(done, 1);
         },
         2},
        {"a pending list read abandoned",
         [&] {
             ASSERT_EQ(plcx::LinkSendAsync(list.data(), int(list.size())), plcx::LinkOk);
             // Abandoning is no shortcut: the flush stays until the library has finished with the
             // request, so this case too lasts 600 ms or more.
             plcx::LinkFlushAsync();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        takeCalls();
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuMs();
        c.run();
        const double cpu = threadCpuMs() - cpu0;
        // For the exchange behind a list read that is 2 * 600 = 1200 ms, as the two replies come
        // one after the other.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(c.lateReplies * kLateMs));
        EXPECT_LT(cpu, 150.0) << "the thread spun while the reply was on its way";
        int polls = 0, waits = 0;
        for (const std::string& call : takeCalls()) {
            polls += call == "query";
            waits += call == "wait";
        }
        EXPECT_GE(waits, c.lateReplies);
        EXPECT_LE(polls, 4 * c.lateReplies) << "it polls before and after each wait only";
    }
    // Closing while a slow read is on its way waits for it the same way.
    ASSERT_EQ(plcx::LinkSendAsync(list.data(), int(list.size())), plcx::LinkOk);
    const double cpu0 = threadCpuMs();
    EXPECT_EQ(plcx::LinkClose(), plcx::LinkOk);
    EXPECT_LT(threadCpuMs() - cpu0, 150.0);
}

TEST_F(ExchangeRoad, TheWaitRepaintsAndDropsInputOnlyWithAnEepromBar)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The controller takes a while, so the exchange waits in its loop.
    script([](const Bytes&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return reply({0x31, 0x40});
    });
    const Bytes read = {0x01, 0x07, 0x06, 0x00};
    uint8_t reply[plcx::kRequestMax];
    {
        vqProgressRecorder recorder;
        ASSERT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), 0);
        EXPECT_EQ(recorder.steps, 0) << "no bar registered: the wait does not step";
        EXPECT_EQ(recorder.pumps, 0) << "no bar registered: the windows are not served";
    }
    vqProgressRecorder recorder;
    recorder.recordSleeps();
    SetProgressBar(&recorder, ProgressEeprom);
    ASSERT_EQ(plcx::TransactPlc(read.data(), int(read.size()), reply, nullptr), 0);
    // Taken before the bar is removed, so nothing its removal does can enter the counts.
    const int steps = recorder.steps, pumps = recorder.pumps;
    const std::vector<int> sleeps = recorder.sleeps;
    SetProgressBar(nullptr, ProgressEeprom);
    EXPECT_GE(steps, 1);
    EXPECT_EQ(pumps, steps) << "each step lets the paint messages through and drops the rest";
    // Each step comes with exactly one sleep of 100, which paces the loop.
    ASSERT_EQ(int(sleeps.size()), steps);
    for (int s : sleeps) EXPECT_EQ(s, 100);
}

TEST_F(ExchangeRoad, OpenGivesUpWhenTheLinkNeverConnects)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());  // no controller polls the link
    takeCalls();
    vqProgressRecorder recorder;
    recorder.pos = 500;  // at its end: taking it away waits for nothing
    SetProgressBar(&recorder, ProgressOpenComm);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(plcx::LinkOpen("FRRLK01"), plcx::LinkOpenFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    SetProgressBar(nullptr, ProgressOpenComm);
    EXPECT_FALSE(plcx::IsLinkOpen());
    // The wait for the link moves the open-communication bar and keeps the windows painted,
    // at about a hundred tries a second.
    EXPECT_GE(recorder.steps, 10);
    // A second or so of tries should give around 100 steps. The limits are wide enough for a slow
    // machine and still catch a loop that hardly steps or does not pause.
    EXPECT_LE(recorder.steps, 400);
    EXPECT_EQ(recorder.pumps, recorder.steps);
    const auto calls = takeCalls();
    ASSERT_FALSE(calls.empty());
    // A failed open closes the link again itself, so the caller has nothing to release.
    EXPECT_EQ(calls.back(), "close");
    EXPECT_EQ(plcx::LinkOpen("NOSUCH"), plcx::LinkOpenFailed);
}

// A stand-in for the emulation that answers every request with fixed bytes.
class ScriptedEmulation : public plcx::vqPlcEmulation {
public:
    uint8_t Answer(uint8_t* request, int length, int* replyLength) override
    {
        // Saved before the answer overwrites it, because request and reply share this buffer.
        asked.assign(request, request + length);
        // Copies the whole answer whatever reportedLength says, which lets a case report a length
        // that does not fit the bytes.
        std::memcpy(request, answer.data(), answer.size());
        *replyLength = reportedLength;
        return result;
    }
    Bytes asked;
    Bytes answer = {0x31, 0x00, 0x40};
    int reportedLength = 3;
    uint8_t result = 0;
};

TEST(ExchangeLocal, TheLocalTargetNeverTouchesTheLink)
{
    std::vector<std::string> calls;
    plcx::SetLinkTrace([&](const char* call) { calls.push_back(call); });
    plcx::SetTargetPlc(false);
    // Without an emulation: the one a PLC object of an earlier test installed for the process
    // is put aside for the test, and back afterwards.
    plcx::vqPlcEmulation* const installed = plcx::SetPlcEmulation(nullptr);
    uint8_t request[plcx::kRequestMax] = {0x01, 0x07, 0x06, 0x00};
    uint8_t reply[plcx::kRequestMax] = {};
    int length = -1;
    EXPECT_EQ(plcx::SendRequest(request, 4, reply, &length), plcx::RequestLinkFailed) << "no emulation to answer";

    ScriptedEmulation emulation;
    plcx::SetPlcEmulation(&emulation);
    EXPECT_EQ(plcx::SendRequest(request, 4, reply, &length), 0);
    EXPECT_EQ(emulation.asked, (Bytes{0x01, 0x07, 0x06, 0x00}));
    EXPECT_EQ(Bytes(reply, reply + 3), emulation.answer);
    EXPECT_EQ(length, 2) << "the index of the last byte, as the link counts it";

    struct Case {
        const char* what;
        int reported;
        uint8_t result;
        uint8_t expected;
    };
    // A nonzero result is passed on as it is. With result 0, reported lengths 0 and 1 are too
    // short and kRequestMax + 1 is too long, and all three become link failures.
    const Case cases[] = {
        {"refused by the emulation", 3, 8, 8},
        {"no reply bytes", 0, 0, plcx::RequestLinkFailed},
        {"a code without the byte after it", 1, 0, plcx::RequestLinkFailed},
        {"more than the reply buffer", plcx::kRequestMax + 1, 0, plcx::RequestLinkFailed},
    };
    for (const Case& c : cases) {
        emulation.reportedLength = c.reported;
        emulation.result = c.result;
        std::memset(reply, 0xEE, sizeof reply);
        EXPECT_EQ(plcx::SendRequest(request, 4, reply, &length), c.expected) << c.what;
        EXPECT_EQ(length, 0) << c.what;
        // A failed exchange over the link leaves the buffer zeroed; a failed local request leaves
        // it untouched.
        EXPECT_EQ(reply[0], 0xEE) << c.what << ": nothing copied";
    }
    // Put back before emulation goes out of scope, since the pointer is kept for the whole
    // process. The trace refers to the local calls and is removed for the same reason.
    plcx::SetPlcEmulation(installed);
    plcx::SetLinkTrace(nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST(ExchangeLocal, AReplyDatagramIsUsedOnlyWhenItsHeaderDataAndSenderHold)
{
    // The header the driver writes on a reply to socket 101 (from station, network 0).
    auto datagram = [](uint8_t from, uint8_t network, const Bytes& data) {
        // Seven header bytes: the second is the station and the third holds the network in its
        // high half, so network 2 becomes 0x20.
        Bytes d = {0xF1, from, uint8_t(network << 4), 0xFE, 0x00, 0x19, 101};
        d.insert(d.end(), data.begin(), data.end());
        return d;
    };
    DTGR5_STATION station5{}, station5net2{}, shorthand{};
    station5.station = 5;
    station5net2.station = 5;
    station5net2.network = 2;
    shorthand.station = 254;
    // 127 data bytes are the most these cases accept and over has one more, so the pair marks the
    // limit from both sides.
    Bytes full(127, 0x31);
    Bytes over(128, 0x31);

    struct Case {
        const char* what;
        Bytes datagram;
        DTGR5_STATION to;
        // The caller's own limit on data bytes, without the header: two bytes against a maximum of
        // 1 are refused.
        int maximum;
        int result;
        Bytes data;
    };
    const Case cases[] = {
        {"from the station asked", datagram(5, 0, {0x31, 0x40}), station5, 127, plcx::LinkOk, {0x31, 0x40}},
        {"from another station", datagram(6, 0, {0x31, 0x40}), station5, 127, plcx::LinkBadReply, {}},
        {"from another network", datagram(5, 0, {0x31, 0x40}), station5net2, 127, plcx::LinkBadReply, {}},
        {"network asked and answering", datagram(5, 2, {0x31}), station5net2, 127, plcx::LinkOk, {0x31}},
        {"a shorthand is answered by any station", datagram(6, 0, {0xFE}), shorthand, 127, plcx::LinkOk, {0xFE}},
        {"header alone", datagram(5, 0, {}), station5, 127, plcx::LinkBadReply, {}},
        {"header cut short", Bytes{0xF1, 0x05, 0x00, 0xFE}, station5, 127, plcx::LinkBadReply, {}},
        {"empty", Bytes{}, station5, 127, plcx::LinkBadReply, {}},
        {"as long as the room", datagram(5, 0, full), station5, 127, plcx::LinkOk, full},
        {"longer than the room", datagram(5, 0, over), station5, 127, plcx::LinkBadReply, {}},
        {"longer than the caller's maximum", datagram(5, 0, {0x31, 0x40}), station5, 1, plcx::LinkBadReply, {}},
    };
    for (const Case& c : cases) {
        uint8_t data[plcx::kRequestMax];
        std::memset(data, 0xEE, sizeof data);
        int length = 0;
        EXPECT_EQ(plcx::ReadReplyDatagram(c.datagram.data(), int(c.datagram.size()), c.to, data, c.maximum, &length),
                  c.result)
            << c.what;
        if (c.result == plcx::LinkOk) {
            EXPECT_EQ(Bytes(data, data + length), c.data) << c.what;
        } else {
            // The length starts at 0, so -1 is set by the refusal itself and cannot be mistaken
            // for an empty reply.
            EXPECT_EQ(length, -1) << c.what;
            EXPECT_EQ(data[0], 0xEE) << c.what << ": nothing copied";
        }
    }
}

TEST(ExchangeLocal, AddressTextsLongerThanTheirRoomAreRefused)
{
    // The limit counts characters without the terminator. A row of ones is not a station address,
    // yet it is accepted, so the form of the text is not checked at this point.
    const std::string longest(plcx::kAddressMax, '1');
    ASSERT_TRUE(plcx::WriteAddress(longest.c_str()));
    EXPECT_EQ(plcx::ReadAddress(), longest);
    EXPECT_FALSE(plcx::WriteAddress((longest + "1").c_str()));
    EXPECT_EQ(plcx::ReadAddress(), longest);
    EXPECT_FALSE(plcx::WriteAddress(nullptr));
    // The address is kept for the process, so the value that TearDown also sets is put back for
    // the tests that follow.
    ASSERT_TRUE(plcx::WriteAddress("0.254.0"));
    EXPECT_STREQ(plcx::ReadAddress(), "0.254.0");
}

}  // namespace
