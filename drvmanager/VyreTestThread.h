// The Test page's worker and what it shares with the page. The worker never touches a window:
// it writes the shared state under its lock, and its questions and messages wait in that state
// until the page's timer (on the user-interface thread) shows them and hands the answer back.
// Start and Stop are a pause at the worker's check points, ending is its stop flag.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "drvmanager/TestRequests.h"
#include "platform/datagram/dtgr5.h"
#include "platform/ui/uiTypes.h"

class CDtgrVyre;

namespace vyre {

// Everything the page and its worker both reach; each field under `lock`.
struct TestShared {
    std::mutex lock;
    std::condition_variable changed;

    // Written by the worker, read by the timer.
    bool disconnectRequest = false;  // disconnect at the next tick while running
    bool endRequest = false;         // the worker ended on an error: disconnect at the next tick
    int s6 = 0;
    unsigned long lastRequest = 0;
    std::string localAddress;
    NET_LOCAL_INFO localInfo{};
    unsigned stateTextId = 144;
    int state = 0;  // 0 disconnected, 1 connecting, 2 connected
    bool timerRunning = false;
    bool refreshRequest = false;

    // Set by the page.
    bool running = false;
    bool stop = false;
    bool rebuild = false;
    int requestType = 1;
    std::string remoteAddress = "0.254.0";
    int timeoutMs = 3000;

    // A box the worker asks for: asked, then shown by the page, then answered.
    bool asked = false;
    bool answered = false;
    std::string boxText;  // code page 936
    UINT boxType = 0;
    int answer = 0;

    // Sets the state text, and the connected state with "Connected".
    void setStateTextLocked(unsigned id);
};

class VyreTestThread {
public:
    VyreTestThread(std::shared_ptr<TestShared> shared, uint16_t langId);
    // Stops and joins the thread, then closes the driver.
    ~VyreTestThread();
    VyreTestThread(const VyreTestThread&) = delete;
    VyreTestThread& operator=(const VyreTestThread&) = delete;

    CDtgrVyre* dtgr() const { return dtgr_.get(); }
    bool makeDtgr();
    // Builds the request of the shared type; false when it cannot.
    bool buildRequest();
    // Starts the thread (made suspended: nothing runs until the first resume).
    void resume();
    // Sets the stop flag, wakes the worker and waits for its end.
    void stopAndJoin();
    bool started() const { return thread_.joinable(); }

private:
    void run();
    // Waits while paused; false once the stop flag is set.
    bool checkpoint();
    bool sleepFor(int ms);
    bool setDestination();
    // The worker's box; IDNO when the page stops the worker while it waits.
    int ask(const std::string& textCp936, UINT type);
    // false: the worker ends.
    bool failed(const char* function);
    bool checkReply(unsigned long n);
    void requestEnd(bool withDisconnect);
    std::string textOf(unsigned id) const;

    std::shared_ptr<TestShared> shared_;
    uint16_t lang_;
    std::unique_ptr<CDtgrVyre> dtgr_;
    TestRequest request_;
    int requestType_ = 0;
    std::thread thread_;
};

}  // namespace vyre
