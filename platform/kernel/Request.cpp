/*
 * Lets completion, cancel and time-out race from different threads while a request still ends
 * once. The flags under the request's lock decide the winner; complete() then hands the request to
 * its connection, which frees the id and calls the sink. Requests own their connection, and the
 * connection's table holds them weakly, so there is no ownership cycle. A connection's lock may be
 * held while a request's is taken, never the reverse.
 */
#include "platform/kernel/Request.h"

#include <atomic>

#include "platform/kernel/KernelObjects.h"

namespace kern {

// ---- Request ----

Request::Request(std::shared_ptr<Connection> conn, uint32_t id, Major major, uint32_t code,
                 std::vector<uint8_t> buffer)
    : conn_(std::move(conn)), id_(id), major_(major), code_(code), buffer_(std::move(buffer)) {}

Request::~Request() = default;

void Request::markPending() {
  std::lock_guard<std::mutex> g(mu_);
  // Another thread may have completed the request before the dispatch gets here; it must not turn
  // pending again.
  if (!completed_) pending_ = true;
}

bool Request::isPending() const {
  std::lock_guard<std::mutex> g(mu_);
  return pending_;
}

bool Request::setCancelRoutine(CancelRoutine routine) {
  std::lock_guard<std::mutex> g(mu_);
  if (completed_ || cancelled_) return false;
  routine_ = std::move(routine);
  return true;
}

bool Request::clearCancelRoutine() {
  std::lock_guard<std::mutex> g(mu_);
  // Tests routineTaken_ and not cancelled_: a cancel that found no routine only left a mark, so
  // the driver can still claim the request.
  if (completed_ || routineTaken_) return false;
  routine_ = nullptr;
  return true;
}

bool Request::isCancelled() const {
  std::lock_guard<std::mutex> g(mu_);
  return cancelled_;
}

CancelReason Request::cancelReason() const {
  std::lock_guard<std::mutex> g(mu_);
  return reason_;
}

bool Request::complete(NTSTATUS status, uint32_t information) {
  Timer* timeout = nullptr;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (completed_) return false;
    completed_ = true;
    pending_ = false;
    status_ = status;
    information_ = information;
    // A copy, so later writes to the buffer do not reach the reply.
    reply_ = buffer_;
    routine_ = nullptr;
    timeout = timeout_.get();  // kept until the request goes: its callback may be running
  }
  // Called without mu_, which the time-out callback takes in cancel().
  if (timeout) timeout->cancel();
  conn_->finished(*this);
  return true;
}

bool Request::isCompleted() const {
  std::lock_guard<std::mutex> g(mu_);
  return completed_;
}

NTSTATUS Request::status() const {
  std::lock_guard<std::mutex> g(mu_);
  return status_;
}

uint32_t Request::information() const {
  std::lock_guard<std::mutex> g(mu_);
  return information_;
}

const std::vector<uint8_t>& Request::reply() const {
  std::lock_guard<std::mutex> g(mu_);
  return reply_;  // written once, before completed_ is seen set
}

bool Request::cancel(CancelReason reason) {
  CancelRoutine routine;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (completed_ || cancelled_) return false;
    cancelled_ = true;
    reason_ = reason;
    if (!routine_) return false;
    routine = std::move(routine_);
    routine_ = nullptr;
    routineTaken_ = true;
  }
  // Run without the lock, since the routine is expected to call complete(), which takes it again.
  routine(*this);
  return true;
}

void Request::setTimeout(Duration d) {
  Timer* timer = nullptr;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (completed_) return;
    if (!timeout_) timeout_ = std::make_unique<Timer>();
    timer = timeout_.get();
  }
  // A strong reference would form a cycle, as the request owns the timer that keeps this callback.
  std::weak_ptr<Request> self = weak_from_this();
  timer->set(d, [self] {
    if (auto r = self.lock()) r->cancel(CancelReason::Timeout);
  });
}

// ---- Connection ----

namespace {
std::atomic<uint64_t> gSerial{0};
}

Connection::Connection(Sink sink) : sink_(std::move(sink)), serial_(++gSerial) {}

Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::create(Sink sink) {
  return std::shared_ptr<Connection>(new Connection(std::move(sink)));
}

std::shared_ptr<Request> Connection::newRequest(uint32_t id, Major major, uint32_t code,
                                                std::vector<uint8_t> buffer) {
  std::lock_guard<std::mutex> g(mu_);
  if (auto it = open_.find(id); it != open_.end()) {
    // An ended request can still be listed until finished() removes it; its id is free for use
    // already.
    if (auto other = it->second.lock(); other && !other->isCompleted()) return nullptr;
  }
  std::shared_ptr<Request> r(new Request(shared_from_this(), id, major, code, std::move(buffer)));
  open_[id] = r;
  return r;
}

std::shared_ptr<Request> Connection::find(uint32_t id) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  auto r = it->second.lock();
  if (!r || r->isCompleted()) return nullptr;
  return r;
}

std::vector<std::shared_ptr<Request>> Connection::openRequests() const {
  std::vector<std::shared_ptr<Request>> out;
  std::lock_guard<std::mutex> g(mu_);
  for (const auto& [id, w] : open_) {
    if (auto r = w.lock(); r && !r->isCompleted()) out.push_back(std::move(r));
  }
  return out;
}

void Connection::cancelAll(CancelReason reason) {
  // Works on a snapshot taken under mu_, because a cancel routine that completes its request comes
  // back through finished(), which needs that lock.
  for (const auto& r : openRequests()) r->cancel(reason);
}

void Connection::close() {
  {
    // Waits for a reply going out in another thread. The mutex is recursive so that a sink may
    // itself call close(). Closing comes before cancelling, which keeps the cancelled replies from
    // the sink.
    std::lock_guard<std::recursive_mutex> g(sinkMu_);
    closed_ = true;
  }
  cancelAll(CancelReason::ConnectionClosed);
}

bool Connection::isClosed() const { return closed_.load(); }

void Connection::finished(Request& r) {
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = open_.find(r.id());
    if (it != open_.end()) {
      auto held = it->second.lock();
      // The id may have gone to a newer request since this one was marked completed; that entry
      // must stay.
      if (!held || held.get() == &r) open_.erase(it);
    }
  }
  // mu_ is released by now, so the sink can call newRequest() or find().
  std::lock_guard<std::recursive_mutex> g(sinkMu_);
  if (!closed_ && sink_) sink_(r);
}

}  // namespace kern
