/*
 * Repeats one prepared test request through a datagram driver on a thread of its own and judges
 * each reply. The thread polls until the link is up, hands the driver the address and the request
 * bytes, then loops: wait while paused, rebuild if asked, send, check. Flags, texts and answers
 * pass through the shared state, with one condition variable for every wake-up. The driver object
 * must exist before the thread is started, because the loop uses it without a check.
 */
#include "drvmanager/VyreTestThread.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "drvmanager/VyreResources.h"
#include "platform/datagram/CDtgrVyre.h"

namespace vyre {

void TestShared::setStateTextLocked(unsigned id)
{
    // The caller already holds the lock, and std::mutex cannot be locked twice by one thread. Only
    // id 118 moves the state (to 2); with 117 or 119 it stays as it was.
    stateTextId = id;
    if (id == 118) state = 2;
    if (timerRunning) refreshRequest = true;
}

VyreTestThread::VyreTestThread(std::shared_ptr<TestShared> shared, uint16_t langId)
    : shared_(std::move(shared)), lang_(langId)
{}

VyreTestThread::~VyreTestThread()
{
    // The join comes first because run() uses the driver without a lock, so closing it earlier
    // would pull it from under a call.
    stopAndJoin();
    if (dtgr_) dtgr_->CloseDriver();
}

bool VyreTestThread::makeDtgr()
{
    dtgr_ = std::make_unique<CDtgrVyre>(nullptr);
    // The object is kept even when this is false, so a non-null dtgr() does not prove success.
    return dtgr_->IsObjectOk() != 0;
}

std::string VyreTestThread::textOf(unsigned id) const { return textCp936(id, lang_); }

bool VyreTestThread::buildRequest()
{
    int type;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        type = shared_->requestType;
    }
    // Building into a local leaves the previous request and its type paired when the build fails.
    // Both members have no lock, so once the thread runs only that thread may call this.
    TestRequest r;
    if (!buildTestRequest(type, &r)) return false;
    request_ = std::move(r);
    requestType_ = type;
    return true;
}

void VyreTestThread::resume()
{
    // A thread that has returned from run() stays joinable until it is joined, so a later call
    // only wakes and never starts a second run.
    if (!thread_.joinable()) thread_ = std::thread([this]() { run(); });
    shared_->changed.notify_all();
}

void VyreTestThread::stopAndJoin()
{
    {
        // The caller must not hold the lock here or during the join. Setting the flag under it
        // means a worker about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->stop = true;
    }
    shared_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool VyreTestThread::checkpoint()
{
    std::unique_lock<std::mutex> g(shared_->lock);
    shared_->changed.wait(g, [this]() { return shared_->stop || shared_->running; });
    return !shared_->stop;
}

bool VyreTestThread::sleepFor(int ms)
{
    std::unique_lock<std::mutex> g(shared_->lock);
    // wait_for gives the predicate's value, so a full sleep returns true and a stop returns false
    // at once. Other notifications do not shorten the sleep.
    return !shared_->changed.wait_for(g, std::chrono::milliseconds(ms), [this]() { return shared_->stop; });
}

int VyreTestThread::ask(const std::string& textCp936, UINT type)
{
    std::unique_lock<std::mutex> g(shared_->lock);
    shared_->boxText = textCp936;
    shared_->boxType = type;
    // Cleared before the question is raised, so an answer left from an earlier box cannot be taken
    // for this one.
    shared_->answered = false;
    shared_->asked = true;
    // The wait releases the lock, which lets the page read the box and write its answer.
    shared_->changed.wait(g, [this]() { return shared_->stop || shared_->answered; });
    const int answer = shared_->answered ? shared_->answer : IDNO;
    shared_->asked = shared_->answered = false;
    return answer;
}

void VyreTestThread::requestEnd(bool withDisconnect)
{
    std::lock_guard<std::mutex> g(shared_->lock);
    // Raised in both cases; the argument only adds endRequest, as failed() asks for.
    shared_->disconnectRequest = true;
    if (withDisconnect) shared_->endRequest = true;
}

bool VyreTestThread::setDestination()
{
    std::string remote;
    {
        // The address is copied out because ask() takes the same lock.
        std::lock_guard<std::mutex> g(shared_->lock);
        remote = shared_->remoteAddress;
    }
    char buffer[512];
    if (dtgr_->SetDestAddr(remote.c_str(), 1) < 0) {
        std::snprintf(buffer, sizeof buffer, textOf(134).c_str(), remote.c_str());
        ask(buffer, MB_OK | MB_ICONSTOP);
        requestEnd(false);
        return false;
    }
    if (dtgr_->Build(request_.bytes.data(), int(request_.bytes.size()), nullptr) < 0) {
        ask(textOf(135), MB_OK | MB_ICONSTOP);
        requestEnd(false);
        return false;
    }
    return true;
}

bool VyreTestThread::failed(const char* function)
{
    const uint16_t e = dtgr_->GetDriverError();
    char buffer[512];
    const unsigned question = e == 13 ? 136 : e == 19 ? 137 : e == 20 ? 138 : 0;
    if (question) {
        std::snprintf(buffer, sizeof buffer, textOf(question).c_str(), function);
        // Yes lets run() go on with the next number; the failed one never reaches lastRequest.
        if (ask(std::string(buffer) + "\n" + textOf(170), MB_YESNO | MB_ICONEXCLAMATION) == IDYES) return true;
        requestEnd(true);
        return false;
    }
    // The message names the function that failed.
    std::snprintf(buffer, sizeof buffer, textOf(139).c_str(), netErrorName(e), unsigned(e), function);
    ask(buffer, MB_OK | MB_ICONSTOP);
    requestEnd(true);
    return false;
}

bool VyreTestThread::checkReply(unsigned long n)
{
    dtgr_->GetRcvDtgr();
    dtgr_->GetRcvDtgrLen();
    int16_t length = 0;
    const uint8_t* data = dtgr_->GetRcvData(&length);
    // Judged against the type that was built, since the page may have chosen another in the
    // meantime.
    const ReplyCheck c = checkTestReply(requestType_, request_, data, length);
    char buffer[512];
    switch (c.verdict) {
    case ReplyVerdict::NoData:
    case ReplyVerdict::BadCode:
        if (c.verdict == ReplyVerdict::NoData) std::snprintf(buffer, sizeof buffer, textOf(171).c_str(), n);
        else std::snprintf(buffer, sizeof buffer, textOf(141).c_str(), n, unsigned(c.code));
        if (ask(std::string(buffer) + "\n" + textOf(170), MB_YESNO | MB_ICONEXCLAMATION) == IDYES) return true;
        requestEnd(false);
        return false;
    case ReplyVerdict::ReadOk: {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->s6 = c.s6;
        shared_->lastRequest = n;
        return true;
    }
    case ReplyVerdict::MirrorOk: {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->lastRequest = n;
        return true;
    }
    case ReplyVerdict::MirrorBad:
        std::snprintf(buffer, sizeof buffer, textOf(142).c_str(), n, unsigned(c.code));
        ask(buffer, MB_OK | MB_ICONSTOP);
        requestEnd(false);
        return false;
    }
    return false;
}

void VyreTestThread::run()
{
    if (!sleepFor(40)) return;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->setStateTextLocked(117);
    }
    for (;;) {
        if (dtgr_->WaitConnection(0) == 0) {
            std::lock_guard<std::mutex> g(shared_->lock);
            shared_->setStateTextLocked(118);
            break;
        }
        // Error 17 alone keeps the poll going, every 20 ms; another error ends the worker.
        if (dtgr_->GetDriverError() != 17) {
            std::lock_guard<std::mutex> g(shared_->lock);
            shared_->setStateTextLocked(119);
            shared_->disconnectRequest = true;
            return;
        }
        // The link is still being set up.
        if (!sleepFor(20)) return;
    }
    dtgr_->SetLocalAddr(1);
    {
        const NET_LOCAL_INFO* info = dtgr_->GetLocalInfo();
        std::lock_guard<std::mutex> g(shared_->lock);
        if (info) {
            shared_->localInfo = *info;
            // strnlen bounds the copy if the address fills its field without a terminator.
            shared_->localAddress.assign(info->address, strnlen(info->address, sizeof info->address));
        }
        if (shared_->timerRunning) shared_->refreshRequest = true;
    }
    if (!setDestination()) return;
    dtgr_->SetMessage(0, 0, 0, 0);
    for (unsigned long n = 0;; ++n) {
        if (!checkpoint()) return;
        bool rebuild;
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            // Read and cleared under one lock, so a change made later is seen on the next pass.
            rebuild = shared_->rebuild;
            shared_->rebuild = false;
        }
        if (rebuild) {
            if (!buildRequest()) {
                ask(textOf(166), MB_OK | MB_ICONSTOP);
                requestEnd(false);
                return;
            }
            // A new request reaches the driver only through the Build call in here.
            if (!setDestination()) return;
        }
        int timeout;
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            timeout = shared_->timeoutMs;
        }
        const int16_t sent = dtgr_->SendReceive(timeout, -1);
        if (sent == -1) {
            if (!failed("net_sendrcv")) return;
            continue;
        }
        if (sent == -2) {
            int16_t q;
            // -2 means the reply is still pending, so it is polled every 5 ms and a stop is
            // noticed between polls.
            while ((q = dtgr_->Query(0)) == -2)
                if (!sleepFor(5)) return;
            if (q == -1) {
                if (!failed("net_query")) return;
                continue;
            }
        }
        if (!checkReply(n)) return;
    }
}

}  // namespace vyre
