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
#include "driver/link/LinkHost.h"

namespace linktest {

struct Req {
  int id = 0;
  int socket = 0;
  bool sendReceive = false;
  std::array<uint8_t, frrlk::kDataAreaSize> data{};
  std::optional<frrlk::Sender> expected;
  bool done = false;
  uint16_t error = 0;
  std::vector<uint8_t> reply;
};
using ReqPtr = std::shared_ptr<Req>;

class FakeLinkHost : public frrlk::LinkHost {
 public:
  frrlk::LinkParams p;
  std::atomic<bool> stop{false};
  std::array<uint32_t, 11> counters{};
  std::vector<std::string> traces;
  uint32_t speedSet = 0;
  uint8_t localNetwork = 0, localStation = 0;
  frrlk::ModemState modem = frrlk::ModemState::None;
  bool purged = false, droppedInFlight = false;
  std::vector<frrlk::Sender> senders;

  // Queues a send (sendReceive false) or send-and-receive with its client data; returns
  // null when the preparation refused it (error in *refused).
  ReqPtr send(int socket, const std::vector<uint8_t>& clientData, bool sendReceive,
              uint16_t* refused = nullptr) {
    auto r = std::make_shared<Req>();
    r->id = ++ids_;
    r->socket = socket;
    r->sendReceive = sendReceive;
    std::copy(clientData.begin(), clientData.end(), r->data.begin());
    uint16_t e = p.linkType == 0
                     ? frrlk::prepareSlaveSend(r->data.data(), clientData.size(), p.addrMode)
                     : frrlk::prepareMasterSend(r->data.data(), clientData.size());
    if (refused) *refused = e;
    if (e != 0) return nullptr;
    r->expected = frrlk::expectedSender(clientData.data(), clientData.size());
    std::lock_guard<std::mutex> g(m_);
    sendQ_[socket].push_back(r);
    return r;
  }
  ReqPtr receive(int socket) {
    auto r = std::make_shared<Req>();
    r->id = ++ids_;
    r->socket = socket;
    std::lock_guard<std::mutex> g(m_);
    rcvQ_[socket].push_back(r);
    return r;
  }
  uint32_t failures(int socket) { return inFlight_[socket].failures; }
  bool isConnected(int s) const { return connected_[std::size_t(s)]; }
  bool traced(const std::string& part) const {
    for (auto& t : traces)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

  // LinkHost
  frrlk::LinkParams params() override { return p; }
  void setSpeed(uint32_t baud) override { speedSet = baud; p.speed = baud; }
  void setLocalStation(uint8_t n, uint8_t s) override { localNetwork = n; localStation = s; }
  void setModemState(frrlk::ModemState s) override { modem = s; }
  void setConnected(int s) override { connected_[std::size_t(s)] = true; }
  bool connected(int s) override { return connected_[std::size_t(s)]; }
  void count(frrlk::Counter c) override { ++counters[std::size_t(c)]; }
  void trace(const std::string& t) override { traces.push_back(t); }
  bool stopRequested() override { return stop.load(); }
  void waitForStop() override {
    while (!stop.load()) std::this_thread::yield();
  }
  void lockInFlight() override { m_.lock(); }
  void unlockInFlight() override { m_.unlock(); }
  bool hasSendWork(int s) override { return inFlight_[s].req || !sendQ_[s].empty(); }
  std::optional<frrlk::OutgoingFrame> frameToSend(int s) override {
    auto& f = inFlight_[s];
    if (!f.req) {
      if (sendQ_[s].empty()) return std::nullopt;
      f.req = sendQ_[s].front();
      sendQ_[s].pop_front();
      f.failures = 0;
    }
    return frrlk::preparedFrame(f.req->data.data());
  }
  void sendAcknowledged(int s) override {
    auto r = inFlight_[s].req;
    inFlight_[s] = {};
    if (r->sendReceive) rcvQ_[r->socket].push_back(r);
    else r->done = true;
  }
  bool sendNotAcknowledged(int s) override {
    auto& f = inFlight_[s];
    if (f.failures >= 5) {
      f.req->done = true;
      f.req->error = 20;
      f = {};
      return true;
    }
    ++f.failures;
    return false;
  }
  bool deliver(int s, const frrlk::Sender& from, const std::vector<uint8_t>& data) override {
    senders.push_back(from);
    auto& q = rcvQ_[s];
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (!frrlk::senderAccepted((*it)->expected, from)) continue;
      (*it)->reply = data;
      (*it)->done = true;
      q.erase(it);
      return true;
    }
    return false;
  }
  void purgePending() override { purged = true; }
  void dropInFlight() override { droppedInFlight = true; }

 private:
  struct InFlight {
    ReqPtr req;
    uint32_t failures = 0;
  };
  std::mutex m_;
  int ids_ = 0;
  std::map<int, std::deque<ReqPtr>> sendQ_, rcvQ_;
  std::map<int, InFlight> inFlight_;
  std::array<bool, 256> connected_{};
};

}  // namespace linktest
