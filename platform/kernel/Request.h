// I/O requests and the client connections they belong to.
//
// A Connection stands for one client's open device (its file object): every request it
// sends is tied to it, so that cancel, flush and detach reach only that client's requests.
// A Request carries its code, the client's id for it and its buffer (the request block,
// answered in place), and ends exactly once:
//
//  - complete(status, information) ends it with the buffer as it is at that moment; the
//    connection's sink receives that reply once. Later completions are ignored (false).
//  - cancel() (the system's cancel: a cancel request, a closed connection, a time-out set
//    with setTimeout) marks it cancelled and runs its cancel routine, once, outside every
//    lock of this layer; the routine unlinks the request and completes it (usually with
//    STATUS_CANCELLED). A cancel of a request without a routine only marks it.
//
// The driver's part of the race: before it writes a reply into the buffer of a queued
// request it claims the request with clearCancelRoutine(). True: no cancel can run any more
// and its completion wins with its reply. False: a cancel has taken the routine, which will
// complete the request; the driver leaves the buffer alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Status.h"

namespace kern {

class Connection;
class Timer;

// Major functions, with the platform's numbers.
enum class Major : uint8_t {
  Create = 0,
  Close = 2,
  Read = 3,
  Write = 4,
  DeviceControl = 14,
  Cleanup = 18,
};

enum class CancelReason : uint8_t {
  None,
  Cancelled,       // cancel() from the client or the system
  Timeout,         // the time-out of setTimeout passed
  ConnectionClosed,
};

class Request : public std::enable_shared_from_this<Request> {
 public:
  using CancelRoutine = std::function<void(Request&)>;
  ~Request();

  uint32_t id() const { return id_; }
  Major major() const { return major_; }
  uint32_t code() const { return code_; }
  Connection& connection() const { return *conn_; }
  const std::shared_ptr<Connection>& connectionPtr() const { return conn_; }

  // The request's buffer (for a device control, the request block), read and written in
  // place by the driver.
  uint8_t* buffer() { return buffer_.data(); }
  const uint8_t* buffer() const { return buffer_.data(); }
  std::size_t bufferSize() const { return buffer_.size(); }

  // The dispatch will complete it later.
  void markPending();
  bool isPending() const;

  // Installs (or replaces) the cancel routine. False when the request has ended or was
  // cancelled already: the routine is not kept and the caller completes the request as
  // cancelled itself.
  bool setCancelRoutine(CancelRoutine routine);
  // Removes the routine and claims the request for completion: true unless a cancel has
  // taken the routine (see above) or the request has ended.
  bool clearCancelRoutine();
  bool isCancelled() const;
  CancelReason cancelReason() const;

  // Ends the request once; false when it had ended already. The reply is a copy of the
  // buffer as it is now.
  bool complete(NTSTATUS status, uint32_t information = 0);
  bool isCompleted() const;
  NTSTATUS status() const;
  uint32_t information() const;  // bytes returned
  // The buffer as it was when the request completed; read it once isCompleted() (or in the
  // sink), as complete() writes it.
  const std::vector<uint8_t>& reply() const;

  // The system's cancel. True when it ran the cancel routine.
  bool cancel(CancelReason reason = CancelReason::Cancelled);
  // Cancels the request (reason Timeout) when it has not ended after d on the current clock.
  void setTimeout(Duration d);

 private:
  friend class Connection;
  Request(std::shared_ptr<Connection> conn, uint32_t id, Major major, uint32_t code,
          std::vector<uint8_t> buffer);

  std::shared_ptr<Connection> conn_;
  uint32_t id_;
  Major major_;
  uint32_t code_;
  std::vector<uint8_t> buffer_;

  mutable std::mutex mu_;
  bool pending_ = false;
  bool completed_ = false;
  bool cancelled_ = false;
  bool routineTaken_ = false;  // a cancel owns the completion now
  CancelReason reason_ = CancelReason::None;
  CancelRoutine routine_;
  NTSTATUS status_ = STATUS_PENDING;
  uint32_t information_ = 0;
  std::vector<uint8_t> reply_;
  std::unique_ptr<Timer> timeout_;
};

// One client's open device.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Receives each completed request once, in the completing thread; replies of one
  // connection are handed over one at a time.
  using Sink = std::function<void(const Request&)>;

  static std::shared_ptr<Connection> create(Sink sink = {});
  ~Connection();

  // A new request of this client. Null when another request with the same id has not
  // ended yet (ids are unique among a connection's requests in flight).
  std::shared_ptr<Request> newRequest(uint32_t id, Major major, uint32_t code = 0,
                                      std::vector<uint8_t> buffer = {});
  // This connection's request with that id that has not ended, if any.
  std::shared_ptr<Request> find(uint32_t id) const;
  std::vector<std::shared_ptr<Request>> openRequests() const;

  // Cancels every request of this client that has not ended.
  void cancelAll(CancelReason reason = CancelReason::Cancelled);
  // No reply goes to the sink after this returns; the open requests are cancelled
  // (reason ConnectionClosed).
  void close();
  bool isClosed() const;

  // A number that tells connections apart in traces and tables.
  uint64_t serial() const { return serial_; }
  // Data of the driver's own about this client (its file object's context).
  void* context = nullptr;

 private:
  friend class Request;
  explicit Connection(Sink sink);
  void finished(Request& r);

  Sink sink_;
  uint64_t serial_;
  mutable std::mutex mu_;          // open_
  std::recursive_mutex sinkMu_;    // one reply at a time; close() waits for the one going out
  std::atomic<bool> closed_{false};
  std::map<uint32_t, std::weak_ptr<Request>> open_;
};

}  // namespace kern
