// The wire form of one device control call between a client (the network library) and the
// driver daemon. A device ("FRRLK01", "DIVAD01") is a local stream socket in the device
// folder; every call is one request frame and, later, one reply frame with the same id.
// Replies of queued requests may come back in any order, so a client matches them by id.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/ByteOrder.h"

namespace devproto {

constexpr std::size_t kBlockSize = 2150;  // NET_IOCTL_BLOCK
constexpr std::size_t kHeaderSize = 16;
constexpr uint32_t kRequestMagic = 0x51524644;  // "DFRQ"
constexpr uint32_t kReplyMagic = 0x50524644;    // "DFRP"
constexpr std::size_t kFrameSize = kHeaderSize + kBlockSize;
constexpr std::size_t kMaxOpenName = 75;  // the device path once had room for no more

// Request frame: magic, code, id, block length (always kBlockSize), then the block.
// Reply frame:   magic, id, result (0: the call went through; otherwise it failed outright,
//                as a refused reset does), bytes returned, then the block as the driver left it.
// The id is chosen by the client, unique among its connection's calls in flight. A cancel
// (code 0x8000202D) names the request to cancel by that id in the block's pendingRef field
// (offset 48); the daemon looks it up among the same connection's requests only.
struct Header {
    uint32_t magic = 0;
    uint32_t a = 0;  // request: code;  reply: id
    uint32_t b = 0;  // request: id;    reply: result
    uint32_t c = 0;  // request: length; reply: bytes returned
};

using le::getU32;
using le::putU32;
inline void encodeHeader(const Header& h, uint8_t out[kHeaderSize])
{
    putU32(out, h.magic);
    putU32(out + 4, h.a);
    putU32(out + 8, h.b);
    putU32(out + 12, h.c);
}
inline Header decodeHeader(const uint8_t in[kHeaderSize])
{
    return Header{getU32(in), getU32(in + 4), getU32(in + 8), getU32(in + 12)};
}

// A device's open name: upper-case letters, digits and "_", 1 to kMaxOpenName characters, so
// that nothing in a name reaches another path.
inline bool isValidOpenName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxOpenName) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Reads exactly n bytes; false at the end of the stream or on an error (EINTR is retried).
inline bool readAll(int fd, void* to, std::size_t n)
{
    auto* p = static_cast<uint8_t*>(to);
    while (n) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}

// Sends every byte of the pieces (used up on the way), in one system call when the socket takes
// them all; a peer that went away fails the call instead of raising SIGPIPE.
inline bool writeAll(int fd, iovec* iov, int count)
{
    for (;;) {
        while (count > 0 && iov->iov_len == 0) {
            ++iov;
            --count;
        }
        if (count == 0) return true;
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = std::size_t(count);
        ssize_t w = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        std::size_t done = std::size_t(w);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
}

inline bool writeAll(int fd, const void* p, std::size_t n)
{
    iovec v{const_cast<void*>(p), n};
    return writeAll(fd, &v, 1);
}

// One frame: the header and a block of n bytes, in one call.
inline bool sendFrame(int fd, const Header& h, const uint8_t* block, std::size_t n)
{
    uint8_t head[kHeaderSize];
    encodeHeader(h, head);
    iovec v[2] = {{head, sizeof head}, {const_cast<uint8_t*>(block), n}};
    return writeAll(fd, v, 2);
}

// The folder of the device sockets: $DFRRLK_DIR when set (tests give each daemon its own),
// else $XDG_RUNTIME_DIR/dfrrlk, else a per-user folder under the temporary folder.
inline std::string deviceDir()
{
    if (const char* d = std::getenv("DFRRLK_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return std::string(x) + "/dfrrlk";
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/dfrrlk-" + std::to_string(getuid());
}

// Creates the folder 0700 when missing; refuses one that another user owns or others can open.
inline bool ensureDeviceDir(const std::string& dir, std::string* why = nullptr)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = "cannot create " + dir;
        return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (why) *why = dir + " is not a folder";
        return false;
    }
    if (st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        if (why) *why = dir + " belongs to another user or is open to others";
        return false;
    }
    return true;
}

inline std::string devicePath(const std::string& openName) { return deviceDir() + "/" + openName; }

}  // namespace devproto
