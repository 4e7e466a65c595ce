// The Test page's worker on the daemon road without any window: the page's side is played on
// the shared state alone (connect, start, pause, the questions answered), so that
// ThreadSanitizer sees the worker and its partner with nothing of a window system around.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "drvmanager/VyreTestThread.h"
#include "platform/datagram/CDtgrVyre.h"
#include "tests/support/SlaveRoad.h"

using namespace vyre;

namespace {

// Plays the page against a real worker and a simulated controller. Both sides meet only in
// shared_: the test changes it through set(), watches it through until(), and compares what the
// worker reports with what plc_ has seen on the line.
class WorkerRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // A fatal failure here makes gtest skip the test body but still run TearDown, so the
        // resets there must cope with empty pointers.
        ASSERT_TRUE(road_.start(&why)) << why;
        road_.renewController(plc_);
    }
    void TearDown() override
    {
        // The worker goes first, because it may still be exchanging requests with the controller
        // that the next line destroys.
        worker_.reset();
        plc_.reset();
    }
    // Waits for a condition on the shared state, as the page's timer would look at it.
    bool until(const std::function<bool(TestShared&)>& done, int ms = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                // The lock is held for the check alone and released before the sleep, so the
                // worker can move on. The condition runs under a std::mutex and so must not call
                // set() or requests(), which would lock it again.
                std::lock_guard<std::mutex> g(shared_->lock);
                if (done(*shared_)) return true;
            }
            // The deadline is looked at after the condition, so the condition is tried at least
            // once, even with a wait of 0.
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void set(const std::function<void(TestShared&)>& change)
    {
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            change(*shared_);
        }
        // Notifying after the lock is released lets the woken worker take it at once.
        shared_->changed.notify_all();
    }
    // Both fields change under one lock, so the worker cannot see answered set beside an old
    // answer.
    void answer(int a)
    {
        set([a](TestShared& s) {
            s.answer = a;
            s.answered = true;
        });
    }
    // The order is fixed: the type must be in shared_ before buildRequest, and the driver opened
    // and the socket attached before resume lets the worker run. State 2 is then the worker's own
    // sign that it is connected. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void connect(int type)
    {
        set([type](TestShared& s) {
            s.requestType = type;
            s.timeoutMs = 600;
            s.state = 1;
        });
        worker_ = std::make_unique<VyreTestThread>(shared_, 0x0409);
        ASSERT_TRUE(worker_->makeDtgr());
        ASSERT_NE(worker_->dtgr()->OpenDriver("FRRLK01"), -1);
        ASSERT_NE(worker_->dtgr()->AttachSocket(-1, 0), -1);
        ASSERT_TRUE(worker_->buildRequest());
        worker_->resume();
        ASSERT_TRUE(until([](TestShared& s) { return s.state == 2; }));
    }
    unsigned long requests()
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        return shared_->lastRequest;
    }

    mztest::ControllerRoad road_;
    std::unique_ptr<mztest::SimController> plc_;
    std::shared_ptr<TestShared> shared_ = std::make_shared<TestShared>();
    std::unique_ptr<VyreTestThread> worker_;
};

TEST_F(WorkerRoad, CountsOnlyWhileRunning)
{
    // Set before connecting, so that the very first read already brings the bit back as 1.
    plc_->setSystemBit(6, true);
    connect(0);
    EXPECT_TRUE(until([](TestShared& s) { return !s.localAddress.empty(); }, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 0x01 is the first byte of the read request, so this counts the reads that reached the
    // controller.
    EXPECT_EQ(plc_->seen(0x01), 0) << "nothing is sent before Start";
    set([](TestShared& s) { s.running = true; });
    ASSERT_TRUE(until([](TestShared& s) { return s.lastRequest >= 5; }));
    EXPECT_TRUE(until([](TestShared& s) { return s.s6 == 1; }, 100));
    set([](TestShared& s) { s.running = false; });
    // A request may be under way when running turns false; this wait lets it finish before the
    // count is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int paused = plc_->seen(0x01);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(plc_->seen(0x01), paused) << "a pause holds the worker at its check point";

    // Rebuilt as a mirror of 128 bytes at the next start (the slave link frames less than 255 bytes).
    set([](TestShared& s) {
        s.requestType = 3;
        s.rebuild = true;
        s.running = true;
    });
    // Read after the restart, so a mirror that is already through only raises the bar: three more
    // must still follow. The comparison also relies on lastRequest not starting over at a rebuild.
    const unsigned long before = requests();
    ASSERT_TRUE(until([&](TestShared& s) { return s.lastRequest >= before + 3; })) << shared_->boxText;
    EXPECT_GE(plc_->seen(0xFA), 3);
    EXPECT_FALSE(shared_->endRequest);
}

TEST_F(WorkerRoad, QuestionsWaitForTheAnswer)
{
    connect(1);
    set([](TestShared& s) { s.running = true; });
    // Two good exchanges first, so that the question below can come only from the silence.
    ASSERT_TRUE(until([](TestShared& s) { return s.lastRequest >= 2; }));
    mztest::SimController::Misbehaviour silent;
    silent.kind = mztest::SimController::Misbehaviour::Kind::Silent;
    plc_->misbehave(silent);
    ASSERT_TRUE(until([](TestShared& s) { return s.asked; }));
    std::string text;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        text = shared_->boxText;
    }
    EXPECT_EQ(text, "Timeout error in function net_sendrcv !\nStay connected ?");
    // lastRequest must stand still while the question is open.
    const unsigned long asked = requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(requests(), asked) << "the worker waits for the answer";
    answer(IDYES);
    // Nothing here takes the silence back, yet three more requests must follow the Yes; for the
    // second question the silence is asked for again.
    ASSERT_TRUE(until([&](TestShared& s) { return s.lastRequest >= asked + 3; })) << "Yes goes on";

    plc_->misbehave(silent);
    // Asking for !answered as well keeps the first question, already answered, from being taken
    // for the second.
    ASSERT_TRUE(until([](TestShared& s) { return s.asked && !s.answered; }));
    answer(IDNO);
    ASSERT_TRUE(until([](TestShared& s) { return s.endRequest && s.disconnectRequest; }));
}

TEST_F(WorkerRoad, AnOtherErrorIsToldWithTheFunctionThatFailed)
{
    // A mirror of 1024 bytes is longer than a frame of the slave link: the driver refuses it.
    connect(5);
    set([](TestShared& s) { s.running = true; });
    // The controller has not been told to misbehave; the error comes from the size of the request
    // alone.
    ASSERT_TRUE(until([](TestShared& s) { return s.asked; }));
    std::string text;
    UINT type = 0;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        text = shared_->boxText;
        type = shared_->boxType;
    }
    EXPECT_EQ(text, "Error 'EUNKNOWNERROR' (65535) in function net_sendrcv !");
    // Unlike the timeout this box offers no choice, and its answer leads to the end of the
    // requests.
    EXPECT_EQ(type, UINT(MB_OK | MB_ICONSTOP));
    answer(IDOK);
    ASSERT_TRUE(until([](TestShared& s) { return s.endRequest; }));
}

TEST_F(WorkerRoad, StoppingWhileAQuestionWaitsEndsTheWorker)
{
    connect(0);
    set([](TestShared& s) { s.running = true; });
    mztest::SimController::Misbehaviour silent;
    silent.kind = mztest::SimController::Misbehaviour::Kind::Silent;
    plc_->misbehave(silent);
    ASSERT_TRUE(until([](TestShared& s) { return s.asked; }));
    const auto start = std::chrono::steady_clock::now();
    // No answer is ever given, so the stop itself must wake the worker from its wait; otherwise
    // the join would never return.
    worker_->stopAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(worker_->started());
}

}  // namespace
