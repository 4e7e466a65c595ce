#include "netlib/KernelTransport.h"

#include <poll.h>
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

#include "platform/kernel/DeviceProtocol.h"

namespace netlib {
namespace {

using Block = std::array<uint8_t, devproto::kBlockSize>;
using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

struct Reply {
    uint32_t result = 0;
    uint32_t bytes = 0;
    Block block{};
};

class DeviceConnection;
// The connection whose completion runs on this thread, so that a close from its own notice
// does not wait for itself.
thread_local const DeviceConnection* t_completing = nullptr;

// One open handle. There is no reader thread: whoever waits for a reply and finds nobody
// reading the socket reads it (one at a time), keeps its own reply and hands the others to
// their waiters, who take over the reading when it leaves. A lone caller thus reads its own
// reply straight off the socket. When the daemon goes away every waiter is woken at once.
class DeviceConnection {
public:
    explicit DeviceConnection(int fd) : fd_(fd) {}
    ~DeviceConnection() { ::close(fd_); }

    uint32_t newId()
    {
        uint32_t id = nextId_.fetch_add(1);
        if (id == 0) id = nextId_.fetch_add(1);
        std::lock_guard lk(mu_);
        waiting_[id];
        return id;
    }

    bool send(uint32_t code, uint32_t id, const Block& block)
    {
        std::lock_guard lk(writeMu_);
        return devproto::sendFrame(fd_, {devproto::kRequestMagic, code, id, uint32_t(block.size())}, block.data(),
                                   block.size());
    }

    // Waits for the reply of `id` until `deadline` (none: without limit). Returns nothing on
    // time-out or when the connection is gone (then `gone` is set).
    std::optional<Reply> wait(uint32_t id, Deadline deadline, bool* gone)
    {
        std::unique_lock lk(mu_);
        for (;;) {
            auto it = waiting_.find(id);
            if (it != waiting_.end() && it->second) {
                Reply r = std::move(*it->second);
                waiting_.erase(it);
                return r;
            }
            if (dead_) {
                if (gone) *gone = true;
                return std::nullopt;
            }
            if (deadline && Clock::now() >= *deadline) return std::nullopt;
            if (reading_) {
                if (deadline) {
                    cv_.wait_until(lk, *deadline);
                } else {
                    cv_.wait(lk);
                }
                continue;
            }
            reading_ = true;
            lk.unlock();
            uint32_t to = 0;
            Reply r;
            Read got = readFrame(deadline, &to, &r);
            lk.lock();
            reading_ = false;
            if (got == Read::Gone) {
                dead_ = true;
            } else if (got == Read::Frame) {
                auto w = waiting_.find(to);
                if (w != waiting_.end()) w->second = std::move(r);  // nobody waits: dropped
            }
            cv_.notify_all();  // a reply for another, or the reading is free to take
        }
    }

    // Takes a reply that has already arrived, without waiting.
    std::optional<Reply> take(uint32_t id)
    {
        std::lock_guard lk(mu_);
        auto it = waiting_.find(id);
        if (it != waiting_.end() && it->second) {
            Reply r = std::move(*it->second);
            waiting_.erase(it);
            return r;
        }
        return std::nullopt;
    }

    void forget(uint32_t id)
    {
        std::lock_guard lk(mu_);
        waiting_.erase(id);
    }

    // A completion thread of the library begins work on this connection; false once closed.
    bool enter()
    {
        std::lock_guard lk(mu_);
        if (closed_) return false;
        ++working_;
        return true;
    }
    void leave()
    {
        std::lock_guard lk(mu_);
        --working_;
        cv_.notify_all();
    }

    // Ends the connection: the daemon drops its requests, every waiter fails at once, and this
    // returns when the library's completions on it have written their blocks.
    void close()
    {
        std::unique_lock lk(mu_);
        closed_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        const int self = t_completing == this ? 1 : 0;
        cv_.wait(lk, [&] { return working_ <= self; });
    }

private:
    enum class Read { Frame, Quiet, Gone };

    // One reply frame, in one read when it is all there.
    Read readFrame(Deadline deadline, uint32_t* to, Reply* r)
    {
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            int n = ::poll(&p, 1, int(std::clamp<long long>(left, 0, 1 << 30)));
            if (n == 0 || (n < 0 && errno == EINTR)) return Read::Quiet;
            if (n < 0) return Read::Gone;
        }
        uint8_t frame[devproto::kFrameSize];
        if (!devproto::readAll(fd_, frame, sizeof frame)) return Read::Gone;
        devproto::Header h = devproto::decodeHeader(frame);
        if (h.magic != devproto::kReplyMagic) return Read::Gone;  // not our daemon: treat as gone
        *to = h.a;
        r->result = h.b;
        r->bytes = h.c;
        std::memcpy(r->block.data(), frame + devproto::kHeaderSize, r->block.size());
        return Read::Frame;
    }

    int fd_;
    std::mutex writeMu_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<uint32_t, std::optional<Reply>> waiting_;
    bool reading_ = false;
    bool dead_ = false;
    bool closed_ = false;
    int working_ = 0;
    std::atomic<uint32_t> nextId_{1};
};

std::mutex g_tableMu;
std::map<int32_t, std::shared_ptr<DeviceConnection>> g_connections;
int32_t g_nextHandle = 0x100;

std::shared_ptr<DeviceConnection> find(int32_t handle)
{
    std::lock_guard lk(g_tableMu);
    auto it = g_connections.find(handle);
    return it == g_connections.end() ? nullptr : it->second;
}

Block makeBlock(const Request& r)
{
    Block b{};
    encodeBlock(*r.ctl, b.data());
    if (r.send && r.sendLength) std::memcpy(b.data() + NET_CTL_BLOCK_SIZE, r.send, r.sendLength);
    return b;  // offset 2146 (the caller's block address) stays 0: no address leaves the process
}

class QueuedRequest : public Completion {
public:
    QueuedRequest(std::shared_ptr<DeviceConnection> c, const Request& r, uint32_t id, Block b)
        : conn_(std::move(c)), req_(r), id_(id), timeout_(r.ctl->timeout), notice_(noticeOf(*r.ctl)), block_(b)
    {}

    // Mode 2 and 4: the completion runs on a thread of the library, counted by the connection.
    bool onThread() { return threaded_ = conn_->enter(); }

    void complete() override
    {
        if (threaded_) t_completing = conn_.get();
        if (finish()) notify(notice_);
        if (threaded_) {
            t_completing = nullptr;
            conn_->leave();
        }
    }

private:
    // False when nothing is reported (the request was dropped).
    bool finish()
    {
        Deadline deadline;
        if (timeout_ != 0xFFFFFFFFu) deadline = Clock::now() + std::chrono::milliseconds(timeout_);
        bool gone = false;
        std::optional<Reply> reply = conn_->wait(id_, deadline, &gone);
        if (!reply && !gone) reply = cancel(&gone);
        if (!reply) {
            // The daemon went away (or the handle closed) while we waited: fail now rather than stay
            // pending for ever.
            conn_->forget(id_);
            fail(req_.ctl, NET_E_WAIT);
            return true;
        }
        if (reply->result != 0) {
            fail(req_.ctl, NET_E_DEVICE);
            return true;
        }
        NET_CTL_BLOCK answer;
        decodeBlock(reply->block.data(), answer);
        if (answer.status == -2 || (answer.status == -1 && answer.error == NET_E_DROPPED))
            return false;  // dropped by a flush, a detach or the end of the link: nothing is reported
        reportReply(req_, answer, reply->block.data(), answer.rcvLength);
        return true;
    }

    // The time-out passed: ask the daemon to cancel the request, naming it by its id. If its own
    // reply comes first it wins and keeps its data.
    std::optional<Reply> cancel(bool* gone)
    {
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
    uint32_t timeout_;
    Notice notice_;
    Block block_;
    bool threaded_ = false;
};

}  // namespace

int32_t kernelOpen(const std::string& openName)
{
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

bool kernelClose(int32_t handle)
{
    std::shared_ptr<DeviceConnection> conn;
    {
        std::lock_guard lk(g_tableMu);
        auto it = g_connections.find(handle);
        if (it == g_connections.end()) return false;
        conn = std::move(it->second);
        g_connections.erase(it);
    }
    conn->close();
    return true;
}

std::shared_ptr<Completion> kernelIssue(const Request& r)
{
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
        storeError(r.ctl, 0);
        publishStatus(r.ctl, -2);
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
            conn->forget(id);
            fail(r.ctl, NET_E_DEVICE);
            return nullptr;
        }
        NET_CTL_BLOCK answer;
        decodeBlock(reply->block.data(), answer);
        std::size_t data = reply->bytes > NET_CTL_BLOCK_SIZE ? reply->bytes - NET_CTL_BLOCK_SIZE : 0;
        if (answer.status != 0) data = 0;
        // The rest of the block stays the caller's.
        if (r.answers & kAnswerSocket) r.ctl->socket = answer.socket;
        if (r.answers & kAnswerSndLength) r.ctl->sndLength = answer.sndLength;
        Request copy = r;
        if (answer.status != 0) copy.receive = nullptr;
        reportReply(copy, answer, reply->block.data(), data);
        return nullptr;
    }
    auto q = std::make_shared<QueuedRequest>(conn, r, id, b);
    if (r.ctl->mode == 2 || r.ctl->mode == 4) {
        if (!q->onThread()) {  // closed meanwhile by another thread
            conn->forget(id);
            fail(r.ctl, NET_E_DEVICE);
            return nullptr;
        }
        r.ctl->thread = id;
        Completion::startThread(q);
        return q;
    }
    r.ctl->thread = 0;
    q->complete();
    return nullptr;
}

}  // namespace netlib
