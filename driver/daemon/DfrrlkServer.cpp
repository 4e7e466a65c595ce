#include "driver/daemon/DfrrlkServer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/kernel/DeviceProtocol.h"

namespace dfrrlk {

namespace {

using Frame = std::vector<uint8_t>;

Frame replyFrame(uint32_t id, uint32_t result, uint32_t bytes, const uint8_t* block)
{
    Frame f(devproto::kHeaderSize + devproto::kBlockSize);
    devproto::encodeHeader(devproto::Header{devproto::kReplyMagic, id, result, bytes}, f.data());
    std::memcpy(f.data() + devproto::kHeaderSize, block, devproto::kBlockSize);
    return f;
}

}  // namespace

// One client connection: the client file of the device.
class DfrrlkConnection : public DfrrlkFile {
public:
    static constexpr std::size_t kMaxOutbox = 256;

    DfrrlkConnection(DfrrlkExtension& dev, int fd) : dev_(dev), fd_(fd)
    {
        writer_ = std::thread([this] { writeLoop(); });
        try {
            reader_ = std::thread([this] { readLoop(); });
        } catch (...) {
            {
                std::lock_guard<std::mutex> g(m_);
                readerDone_ = true;
            }
            cv_.notify_one();
            writer_.join();
            throw;
        }
    }
    ~DfrrlkConnection() override
    {
        close();
        if (reader_.joinable()) reader_.join();
        if (writer_.joinable()) writer_.join();
        ::close(fd_);
    }

    // Wakes the reader (the connection then ends and is cleaned up).
    void close() { ::shutdown(fd_, SHUT_RDWR); }
    bool finished() const { return finished_.load(); }

    void requestCompleted(const DfrrlkRequest& req) override
    {
        push(replyFrame(req.id, STATUS_SUCCESS, 0, req.block.bytes()));
    }

private:
    struct Outgoing {
        Frame frame;
        std::size_t sent = 0;  // what a first attempt already wrote
    };

    // A reply with nothing queued ahead of it goes out from the thread that made it (the link's,
    // or the reader's), without waking the writer; one attempt that never blocks, so a client
    // that does not read cannot hold up the link. What the socket does not take waits for the
    // writer, in order: only one thread writes at a time (`writing_`).
    void push(Frame f)
    {
        std::unique_lock<std::mutex> g(m_);
        if (!out_.empty() || writing_ || broken_) {
            out_.push_back(Outgoing{std::move(f), 0});
            g.unlock();
            cv_.notify_all();
            return;
        }
        writing_ = true;
        g.unlock();
        ssize_t n;
        do {
            n = ::send(fd_, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        const bool failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        g.lock();
        writing_ = false;
        if (failed) {
            breakOff();
        } else if (std::size_t(std::max<ssize_t>(n, 0)) < f.size()) {
            out_.push_front(Outgoing{std::move(f), std::size_t(std::max<ssize_t>(n, 0))});
        }
        g.unlock();
        cv_.notify_all();
    }

    // The client cannot be written to: the reader ends and cleans up. Called under m_.
    void breakOff()
    {
        broken_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }

    void readLoop()
    {
        uint8_t head[devproto::kHeaderSize];
        for (;;) {
            {
                // A client that does not read its replies is not read from either.
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [this] { return out_.size() < kMaxOutbox || broken_; });
                if (broken_) break;
            }
            if (!devproto::readAll(fd_, head, sizeof head)) break;
            const devproto::Header h = devproto::decodeHeader(head);
            // A frame that cannot be framed ends the connection: there is no way to resynchronise.
            if (h.magic != devproto::kRequestMagic || h.c > devproto::kBlockSize) break;
            IoctlBlock block;
            if (!devproto::readAll(fd_, block.bytes(), h.c)) break;
            if (h.c != devproto::kBlockSize) {
                push(replyFrame(h.b, STATUS_INVALID_BUFFER_SIZE, 0, block.bytes()));
                continue;
            }
            const IoctlResult r = dev_.deviceControl(*this, h.a, h.b, block);
            if (!r.pending) push(replyFrame(h.b, r.status, r.bytesReturned, block.bytes()));
        }
        // However the client went (closed, killed), its sockets and requests go with it.
        dev_.cleanup(*this);
        {
            std::lock_guard<std::mutex> g(m_);
            readerDone_ = true;
        }
        cv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
    }

    void writeLoop()
    {
        for (;;) {
            Outgoing o;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [this] { return (!out_.empty() && !writing_) || (out_.empty() && readerDone_); });
                if (out_.empty()) break;
                o = std::move(out_.front());
                out_.pop_front();
                if (broken_) continue;
                writing_ = true;
            }
            cv_.notify_all();
            const bool ok = devproto::writeAll(fd_, o.frame.data() + o.sent, o.frame.size() - o.sent);
            {
                std::lock_guard<std::mutex> g(m_);
                writing_ = false;
                if (!ok) breakOff();
            }
            cv_.notify_all();
        }
        finished_.store(true);
    }

    DfrrlkExtension& dev_;
    int fd_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Outgoing> out_;
    bool writing_ = false;
    bool readerDone_ = false;
    bool broken_ = false;
    std::atomic<bool> finished_{false};
    std::thread writer_;
    std::thread reader_;
};

DfrrlkServer::DfrrlkServer(DfrrlkExtension& dev) : dev_(dev)
{
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
}

DfrrlkServer::~DfrrlkServer()
{
    for (int fd : listeners_) ::close(fd);
    for (const auto& p : paths_) ::unlink(p.c_str());
    reap(true);
    for (int fd : wakePipe_)
        if (fd >= 0) ::close(fd);
}

bool DfrrlkServer::listen(const std::string& dir, const std::vector<std::string>& names, std::string* why)
{
    std::vector<std::string> temps, finals;
    for (const std::string& name : names) {
        if (!devproto::isValidOpenName(name)) {
            if (why) *why = "bad device name " + name;
            return false;
        }
        const std::string path = dir + "/" + name;
        // Each socket is made under a name of its own and renamed into place once every one
        // listens, so a client never finds a device that refuses it.
        const std::string temp = dir + "/." + name + "." + std::to_string(getpid());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (temp.size() >= sizeof addr.sun_path) {
            if (why) *why = "device path too long: " + path;
            return false;
        }
        std::memcpy(addr.sun_path, temp.c_str(), temp.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (why) *why = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        // We hold the pid lock, so a socket file left here is a dead daemon's.
        ::unlink(temp.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(temp.c_str(), 0600) != 0 ||
            ::listen(fd, 64) != 0) {
            if (why) *why = "cannot listen on " + path + ": " + std::strerror(errno);
            ::unlink(temp.c_str());
            ::close(fd);
            for (const std::string& t : temps) ::unlink(t.c_str());
            return false;
        }
        listeners_.push_back(fd);
        paths_.push_back(path);
        temps.push_back(temp);
        finals.push_back(path);
    }
    // The first device appears last: whoever waits for it finds all the others there.
    for (std::size_t i = temps.size(); i-- > 0;) {
        if (::rename(temps[i].c_str(), finals[i].c_str()) != 0) {
            if (why) *why = "cannot listen on " + finals[i] + ": " + std::strerror(errno);
            for (const std::string& t : temps) ::unlink(t.c_str());
            return false;
        }
    }
    return true;
}

void DfrrlkServer::serve()
{
    std::vector<pollfd> fds;
    for (int fd : listeners_) fds.push_back(pollfd{fd, POLLIN, 0});
    fds.push_back(pollfd{wakePipe_[0], POLLIN, 0});
    while (!stopping_) {
        for (auto& p : fds) p.revents = 0;
        int n = ::poll(fds.data(), fds.size(), 1000);
        if (n < 0 && errno != EINTR) break;
        if (stopping_) break;
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                // Out of descriptors: give the others time to close rather than spin.
                if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
                continue;
            }
            try {
                auto conn = std::make_unique<DfrrlkConnection>(dev_, c);
                std::lock_guard<std::mutex> g(connLock_);
                connections_.push_back(std::move(conn));
            } catch (const std::system_error&) {
                ::close(c);  // no thread for it: the client sees its connection closed
            }
        }
        reap(false);
    }
    for (int fd : listeners_) ::close(fd);
    listeners_.clear();
    for (const auto& p : paths_) ::unlink(p.c_str());
    paths_.clear();
    reap(true);
}

void DfrrlkServer::reap(bool all)
{
    std::list<std::unique_ptr<DfrrlkConnection>> done;
    {
        std::lock_guard<std::mutex> g(connLock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->finished()) {
                done.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : done) c->close();
    done.clear();  // joins each connection's threads
}

void DfrrlkServer::stop()
{
    if (stopping_.exchange(true)) return;
    if (wakePipe_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &b, 1);
    }
}

}  // namespace dfrrlk
