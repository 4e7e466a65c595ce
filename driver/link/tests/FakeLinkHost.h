// A driver core for link tests: per-socket send and receive queues of requests prepared as
// the real send preparation does, the in-flight table, counters and flags.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/link/FrrlkSend.h"
#include "driver/DfrrlkLink.h"

namespace linktest {

// Stands in for the driver core by moving shared requests between queues. A send is prepared,
// queued by socket, and moved to the in-flight table when the link asks for a frame. An
// acknowledgement finishes it or, for a send-and-receive, moves it to the receive queue, where
// deliver fills in the reply. Repeated failures end it with an error instead. Tests keep the
// returned pointer and read done, error and reply from it.
struct Req {
    int id = 0;
    int socket = 0;
    bool sendReceive = false;
    std::array<uint8_t, frrlk::kDataAreaSize> data{};
    std::optional<dfrrlk::Sender> expected;
    bool done = false;
    uint16_t error = 0;
    std::vector<uint8_t> reply;
};
using ReqPtr = std::shared_ptr<Req>;

class FakeLinkHost : public dfrrlk::LinkHost {
public:
    dfrrlk::DfrrlkParameters p;
    int32_t maxTimeoutMs = 5000;
    // Atomic because a test may set it while the link runs in another thread.
    std::atomic<bool> stop{false};
    // Indexed by the Counter value, so the size must cover the highest one.
    std::array<uint32_t, 11> counters{};
    std::vector<std::string> traces;
    int32_t speedSet = 0;
    uint8_t localNetwork = 0, localStation = 0;
    dfrrlk::ModemState modem = dfrrlk::ModemState::None;
    std::vector<dfrrlk::Sender> senders;

    // Queues a send (sendReceive false) or send-and-receive with its client data; returns
    // null when the preparation refused it (error in *refused).
    ReqPtr send(int socket, const std::vector<uint8_t>& clientData, bool sendReceive, uint16_t* refused = nullptr)
    {
        auto r = std::make_shared<Req>();
        r->id = ++ids_;
        r->socket = socket;
        r->sendReceive = sendReceive;
        // The client data must fit in kDataAreaSize, as the copy goes by the length of clientData.
        std::copy(clientData.begin(), clientData.end(), r->data.begin());
        // Preparation works in place on the request's own data, which frameToSend later reads.
        uint16_t e = !p.isMaster() ? frrlk::prepareSlaveSend(r->data.data(), clientData.size(), uint32_t(p.AddrMode))
                                   : frrlk::prepareMasterSend(r->data.data(), clientData.size());
        if (refused) *refused = e;
        if (e != 0) return nullptr;
        // Taken from the client data as given, since r->data has been through the preparation by
        // now.
        r->expected = frrlk::expectedSender(clientData.data(), clientData.size());
        std::lock_guard<std::mutex> g(m_);
        sendQ_[socket].push_back(r);
        return r;
    }
    // A plain receive leaves expected empty, while a send-and-receive carries the sender it waits
    // for.
    ReqPtr receive(int socket)
    {
        auto r = std::make_shared<Req>();
        r->id = ++ids_;
        r->socket = socket;
        std::lock_guard<std::mutex> g(m_);
        rcvQ_[socket].push_back(r);
        return r;
    }
    // Zero when nothing is in flight, as the count is cleared together with the request.
    uint32_t failures(int socket) { return inFlight_[socket].failures; }
    bool isConnected(int s) const { return connected_[std::size_t(s)]; }
    bool traced(const std::string& part) const
    {
        for (auto& t : traces)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    // LinkHost
    dfrrlk::DfrrlkParameters parameters() const override { return p; }
    int32_t maxTimeout() const override { return maxTimeoutMs; }
    void setSpeed(int32_t baud) override
    {
        speedSet = baud;
        // Written back so that the next parameters() call returns the speed now in use.
        p.Speed = baud;
    }
    void setLocalStation(uint8_t n, uint8_t s) override
    {
        localNetwork = n;
        localStation = s;
    }
    void setModemState(dfrrlk::ModemState s) override { modem = s; }
    void setConnected(int s, bool on) override { connected_[std::size_t(s)] = on; }
    bool connected(int s) const override { return connected_[std::size_t(s)]; }
    void count(dfrrlk::Counter c) override { ++counters[std::size_t(c)]; }
    void trace(const std::string& t) override { traces.push_back(t); }
    bool stopRequested() const override { return stop.load(); }
    void waitForStop() override
    {
        while (!stop.load()) std::this_thread::yield();
    }
    bool hasTransmitWork(const dfrrlk::InFlightLock&, int s) const override
    {
        // A request in flight counts as work even with an empty queue; otherwise an unacknowledged
        // frame would not be sent again.
        auto f = inFlight_.find(s);
        auto q = sendQ_.find(s);
        return (f != inFlight_.end() && f->second.req) || (q != sendQ_.end() && !q->second.empty());
    }
    std::optional<dfrrlk::OutgoingFrame> frameToSend(const dfrrlk::InFlightLock&, int s) override
    {
        auto& f = inFlight_[s];
        // The queue moves on only when the slot is free, so a repeat returns the same request and
        // keeps its failure count.
        if (!f.req) {
            if (sendQ_[s].empty()) return std::nullopt;
            f.req = sendQ_[s].front();
            sendQ_[s].pop_front();
            f.failures = 0;
        }
        return frrlk::preparedFrame(f.req->data.data());
    }
    void transmitAcknowledged(const dfrrlk::InFlightLock&, int s) override
    {
        // The pointer is copied before the slot is cleared, which would otherwise drop the request
        // still needed below.
        auto r = inFlight_[s].req;
        inFlight_[s] = {};
        if (r->sendReceive) rcvQ_[r->socket].push_back(r);
        else r->done = true;
    }
    bool transmitFailed(const dfrrlk::InFlightLock&, int s) override
    {
        auto& f = inFlight_[s];
        // The first five failures leave the request in flight for another try; the sixth ends it
        // with error 20 and frees the slot.
        if (f.failures >= 5) {
            f.req->done = true;
            f.req->error = 20;
            f = {};
            return true;
        }
        ++f.failures;
        return false;
    }
    bool deliver(const dfrrlk::InFlightLock&, int s, const dfrrlk::Sender& from,
                 const std::vector<uint8_t>& data) override
    {
        // Recorded before the search, so a test also sees senders whose frame found no receiver.
        senders.push_back(from);
        auto& q = rcvQ_[s];
        // The oldest request that accepts the sender gets the data; those passed over keep their
        // place.
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (!frrlk::senderAccepted((*it)->expected, from)) continue;
            (*it)->reply = data;
            (*it)->done = true;
            // The erase invalidates the iterator, so the loop must be left at once.
            q.erase(it);
            return true;
        }
        return false;
    }

private:
    // This is the mutex that send and receive take. It is not recursive, so a thread holding it
    // through here must not call them.
    void lockInFlight() override { m_.lock(); }
    void unlockInFlight() override { m_.unlock(); }

    // A null req marks a free slot.
    struct InFlight {
        ReqPtr req;
        uint32_t failures = 0;
    };
    std::mutex m_;
    int ids_ = 0;
    std::map<int, std::deque<ReqPtr>> sendQ_, rcvQ_;
    std::map<int, InFlight> inFlight_;
    // Indexed directly by socket number, which must stay within 0 to 255.
    std::array<bool, 256> connected_{};
};

}  // namespace linktest
