/*
 * Sends request blocks to the daemon over a Unix socket and matches the replies to their calls by
 * id. submit numbers and sends a frame, readReply takes one frame off the socket into replies_,
 * and wait picks its own out of there, so several calls can be open at once and be answered in any
 * order. call joins the two for the simple case, and attach builds on call. connect has to succeed
 * first; without it submit returns 0.
 */
#include "tests/support/DeviceClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "platform/kernel/DeviceProtocol.h"

namespace mztest {

namespace {

uint16_t u16(const Block& b, std::size_t o) { return le::getU16(b.data() + o); }
void put16(Block& b, std::size_t o, uint16_t v) { le::putU16(b.data() + o, v); }
void put32(Block& b, std::size_t o, uint32_t v) { le::putU32(b.data() + o, v); }

}  // namespace

int16_t BlockView::status(const Block& b) { return int16_t(u16(b, 8)); }
uint16_t BlockView::error(const Block& b) { return u16(b, 10); }
int16_t BlockView::socket(const Block& b) { return int16_t(u16(b, 4)); }
uint16_t BlockView::rcvLength(const Block& b) { return u16(b, 16); }
std::vector<uint8_t> BlockView::data(const Block& b, std::size_t n)
{
    // 2048 bytes from offset 98 end at 2146, inside the 2150 of the block.
    if (n > 2048) n = 2048;
    return std::vector<uint8_t>(b.begin() + 98, b.begin() + 98 + std::ptrdiff_t(n));
}

// Fields not set here stay zero. The length at offset 18 is that of send as given, while the copy
// stops at 2048 bytes.
Block makeBlock(int16_t socket, const std::vector<uint8_t>& send, uint16_t rcvCapacity, uint32_t timeoutMs)
{
    Block b{};
    put16(b, 4, uint16_t(socket));
    put16(b, 16, rcvCapacity);
    put16(b, 18, uint16_t(send.size()));
    put32(b, 36, timeoutMs);
    std::copy_n(send.begin(), std::min<std::size_t>(send.size(), 2048), b.begin() + 98);
    return b;
}

DeviceClient::~DeviceClient() { close(); }

bool DeviceClient::connect(const std::string& path, std::string* why)
{
    close();
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path must be shorter than sun_path so that its terminating null still fits.
    if (fd_ < 0 || path.size() >= sizeof a.sun_path) {
        if (why) *why = "no socket";
        close();
        return false;
    }
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (why) *why = std::string("connect: ") + std::strerror(errno);
        close();
        return false;
    }
    // A frame that stops half-way fails the read after this long instead of hanging the test.
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return true;
}

void DeviceClient::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

uint32_t DeviceClient::submit(uint32_t code, const Block& block)
{
    if (fd_ < 0) return 0;
    // Ids start at 1, which leaves 0 free to mean failure.
    const uint32_t id = nextId_++;
    const devproto::Header h{devproto::kRequestMagic, code, id, uint32_t(devproto::kBlockSize)};
    if (!devproto::sendFrame(fd_, h, block.data(), block.size())) return 0;
    return id;
}

bool DeviceClient::readReply(int timeoutMs)
{
    pollfd pf{fd_, POLLIN, 0};
    // timeoutMs limits the wait for the first bytes; the rest of the frame is under the socket's
    // own receive time-out.
    if (::poll(&pf, 1, timeoutMs) <= 0) return false;
    uint8_t frame[devproto::kFrameSize];
    if (!devproto::readAll(fd_, frame, sizeof frame)) return false;
    devproto::Header hd = devproto::decodeHeader(frame);
    if (hd.magic != devproto::kReplyMagic) return false;
    Reply r;
    r.result = hd.b;
    r.bytes = hd.c;
    std::memcpy(r.block.data(), frame + devproto::kHeaderSize, r.block.size());
    // Kept under the id the daemon sent back, which may belong to a call other than the one being
    // waited for.
    replies_[hd.a] = r;
    return true;
}

std::optional<DeviceClient::Reply> DeviceClient::wait(uint32_t id, int timeoutMs)
{
    // A fixed end time, so replies to other calls do not lengthen the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looked up before the time is checked: a reply that has already been read is returned
        // even with a time-out of 0.
        auto it = replies_.find(id);
        if (it != replies_.end()) {
            Reply r = it->second;
            // A reply is handed out once; waiting again for the same id runs into the time-out.
            replies_.erase(it);
            return r;
        }
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !readReply(left)) return std::nullopt;
    }
}

std::optional<DeviceClient::Reply> DeviceClient::call(uint32_t code, const Block& block, int timeoutMs)
{
    uint32_t id = submit(code, block);
    if (!id) return std::nullopt;
    return wait(id, timeoutMs);
}

int DeviceClient::attach(int16_t socket)
{
    auto r = call(kAttach, makeBlock(socket));
    // -2 stands for no reply. A refused attach gives the negated error, so error 5 becomes -5.
    if (!r) return -2;
    if (BlockView::status(r->block) != 0) return -int(BlockView::error(r->block));
    return BlockView::socket(r->block);
}

}  // namespace mztest
