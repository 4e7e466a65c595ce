#include "netlib/KernelTransport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/kernel/DeviceProtocol.h"

namespace netlib {
namespace {

using Block = std::array<uint8_t, devproto::kBlockSize>;

struct Reply {
  uint32_t result = 0;
  uint32_t bytes = 0;
  Block block{};
};

bool writeAll(int fd, const uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

bool readAll(int fd, uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

// One open handle. A reader thread takes every reply frame and hands it to whoever waits for
// its id; when the daemon goes away every waiter is woken at once.
class DeviceConnection {
 public:
  explicit DeviceConnection(int fd) : fd_(fd) {
    reader_ = std::thread([this] { readLoop(); });
  }
  ~DeviceConnection() {
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }

  uint32_t newId() {
    uint32_t id = nextId_.fetch_add(1);
    if (id == 0) id = nextId_.fetch_add(1);
    std::lock_guard lk(mu_);
    waiting_[id];
    return id;
  }

  bool send(uint32_t code, uint32_t id, const Block& block) {
    uint8_t header[devproto::kHeaderSize];
    devproto::encodeHeader({devproto::kRequestMagic, code, id, uint32_t(block.size())}, header);
    std::lock_guard lk(writeMu_);
    return writeAll(fd_, header, sizeof header) && writeAll(fd_, block.data(), block.size());
  }

  // Waits for the reply of `id` until `deadline` (none: without limit). Returns nothing on
  // time-out or when the connection is gone (then `gone` is set).
  std::optional<Reply> wait(uint32_t id, std::optional<std::chrono::steady_clock::time_point> deadline,
                            bool* gone) {
    std::unique_lock lk(mu_);
    auto ready = [&] { return dead_ || (waiting_.count(id) && waiting_[id].has_value()); };
    if (deadline) {
      cv_.wait_until(lk, *deadline, ready);
    } else {
      cv_.wait(lk, ready);
    }
    auto it = waiting_.find(id);
    if (it != waiting_.end() && it->second) {
      Reply r = std::move(*it->second);
      waiting_.erase(it);
      return r;
    }
    if (gone) *gone = dead_;
    return std::nullopt;
  }

  // Takes a reply that has already arrived, without waiting.
  std::optional<Reply> take(uint32_t id) {
    std::lock_guard lk(mu_);
    auto it = waiting_.find(id);
    if (it != waiting_.end() && it->second) {
      Reply r = std::move(*it->second);
      waiting_.erase(it);
      return r;
    }
    return std::nullopt;
  }

  void forget(uint32_t id) {
    std::lock_guard lk(mu_);
    waiting_.erase(id);
  }

 private:
  void readLoop() {
    for (;;) {
      uint8_t header[devproto::kHeaderSize];
      Reply r;
      if (!readAll(fd_, header, sizeof header)) break;
      devproto::Header h = devproto::decodeHeader(header);
      if (h.magic != devproto::kReplyMagic) break;  // not our daemon: treat as gone
      if (!readAll(fd_, r.block.data(), r.block.size())) break;
      r.result = h.b;
      r.bytes = h.c;
      std::lock_guard lk(mu_);
      auto it = waiting_.find(h.a);
      if (it != waiting_.end()) {  // a reply nobody waits for any more is dropped
        it->second = std::move(r);
        cv_.notify_all();
      }
    }
    std::lock_guard lk(mu_);
    dead_ = true;
    cv_.notify_all();
  }

  int fd_;
  std::thread reader_;
  std::mutex writeMu_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<uint32_t, std::optional<Reply>> waiting_;
  bool dead_ = false;
  std::atomic<uint32_t> nextId_{1};
};

std::mutex g_tableMu;
std::map<int32_t, std::shared_ptr<DeviceConnection>> g_connections;
int32_t g_nextHandle = 0x100;

std::shared_ptr<DeviceConnection> find(int32_t handle) {
  std::lock_guard lk(g_tableMu);
  auto it = g_connections.find(handle);
  return it == g_connections.end() ? nullptr : it->second;
}

Block makeBlock(const Request& r) {
  Block b{};
  encodeBlock(*r.ctl, b.data());
  if (r.send && r.sendLength) std::memcpy(b.data() + NET_CTL_BLOCK_SIZE, r.send, r.sendLength);
  return b;  // offset 2146 (the caller's block address) stays 0: no address leaves the process
}

// Copies the driver's answer back over the caller's block and receive area, status last.
void report(const Request& r, const Block& b, std::size_t dataLength) {
  NET_CTL_BLOCK answer;
  decodeBlock(b.data(), answer);
  int16_t kept = answer.status;
  if (kept != -1 && r.receive) {
    std::size_t n = std::min({dataLength, r.receiveCapacity, std::size_t(NET_DATA_MAX)});
    std::memcpy(r.receive, b.data() + NET_CTL_BLOCK_SIZE, n);
  }
  answer.status = -2;
  *r.ctl = answer;
  publishStatus(r.ctl, kept);
}

class QueuedRequest : public Completion {
 public:
  QueuedRequest(std::shared_ptr<DeviceConnection> c, const Request& r, uint32_t id, Block b)
      : conn_(std::move(c)), req_(r), id_(id), block_(b) {}

  void complete() override {
    uint32_t timeout = req_.ctl->timeout;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout != 0xFFFFFFFFu)
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    bool gone = false;
    std::optional<Reply> reply = conn_->wait(id_, deadline, &gone);
    if (!reply && !gone) reply = cancel(&gone);
    if (!reply) {
      // The daemon went away while we waited: fail now rather than stay pending for ever.
      conn_->forget(id_);
      req_.ctl->error = NET_E_WAIT;
      publishStatus(req_.ctl, -1);
      notify(*req_.ctl);
      return;
    }
    if (reply->result != 0) {
      req_.ctl->error = NET_E_DEVICE;
      publishStatus(req_.ctl, -1);
      notify(*req_.ctl);
      return;
    }
    NET_CTL_BLOCK answer;
    decodeBlock(reply->block.data(), answer);
    if (answer.status == -2 || (answer.status == -1 && answer.error == NET_E_DROPPED))
      return;  // dropped by a flush, a detach or the end of the link: nothing is reported
    report(req_, reply->block, answer.rcvLength);
    notify(*req_.ctl);
  }

 private:
  // The time-out passed: ask the daemon to cancel the request, naming it by its id. If its own
  // reply comes first it wins and keeps its data.
  std::optional<Reply> cancel(bool* gone) {
    Block c = block_;
    putU32(c.data() + 48, id_);
    uint32_t cancelId = conn_->newId();
    if (!conn_->send(NET_IOCTL_CANCEL, cancelId, c)) {
      conn_->forget(cancelId);
      *gone = true;
      return std::nullopt;
    }
    std::optional<Reply> outcome = conn_->wait(cancelId, std::nullopt, gone);
    if (std::optional<Reply> own = conn_->take(id_)) return own;
    conn_->forget(id_);
    if (outcome && outcome->result == 0) {
      NET_CTL_BLOCK answer;
      decodeBlock(outcome->block.data(), answer);
      if (answer.status == 0) {  // the request had ended before the cancel reached it
        answer.status = -1;
        answer.error = NET_E_CANCELLED;
        encodeBlock(answer, outcome->block.data());
      }
    }
    return outcome;
  }

  std::shared_ptr<DeviceConnection> conn_;
  Request req_;
  uint32_t id_;
  Block block_;
};

}  // namespace

int32_t kernelOpen(const std::string& openName) {
  std::string path = devproto::devicePath(openName);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  auto conn = std::make_shared<DeviceConnection>(fd);
  std::lock_guard lk(g_tableMu);
  int32_t h = g_nextHandle++;
  if (g_nextHandle <= 0) g_nextHandle = 0x100;
  g_connections[h] = std::move(conn);
  return h;
}

bool kernelClose(int32_t handle) {
  std::shared_ptr<DeviceConnection> conn;
  {
    std::lock_guard lk(g_tableMu);
    auto it = g_connections.find(handle);
    if (it == g_connections.end()) return false;
    conn = std::move(it->second);
    g_connections.erase(it);
  }
  return true;  // the connection closes when its last pending request lets go of it
}

std::shared_ptr<Completion> kernelIssue(const Request& r) {
  if (r.sendLength > NET_DATA_MAX || r.receiveCapacity > NET_DATA_MAX) {
    fail(r.ctl, NET_E_LENGTH);
    return nullptr;
  }
  std::shared_ptr<DeviceConnection> conn = find(r.ctl->handle);
  if (!conn) {
    fail(r.ctl, NET_E_DEVICE);
    return nullptr;
  }
  if (r.queued) {
    r.ctl->error = 0;
    r.ctl->status = -2;
  }
  Block b = makeBlock(r);
  uint32_t id = conn->newId();
  if (!conn->send(r.code, id, b)) {
    conn->forget(id);
    fail(r.ctl, NET_E_DEVICE);
    return nullptr;
  }
  if (!r.queued) {
    bool gone = false;
    std::optional<Reply> reply = conn->wait(id, std::nullopt, &gone);
    if (!reply || reply->result != 0) {
      fail(r.ctl, NET_E_DEVICE);
      return nullptr;
    }
    NET_CTL_BLOCK answer;
    decodeBlock(reply->block.data(), answer);
    std::size_t data = reply->bytes > NET_CTL_BLOCK_SIZE ? reply->bytes - NET_CTL_BLOCK_SIZE : 0;
    if (answer.status != 0) data = 0;
    Request copy = r;
    if (answer.status != 0) copy.receive = nullptr;
    report(copy, reply->block, data);
    return nullptr;
  }
  auto q = std::make_shared<QueuedRequest>(conn, r, id, b);
  if (r.ctl->mode == 2 || r.ctl->mode == 4) {
    r.ctl->thread = id;
    Completion::startThread(q);
    return q;
  }
  r.ctl->thread = 0;
  q->complete();
  return nullptr;
}

}  // namespace netlib
