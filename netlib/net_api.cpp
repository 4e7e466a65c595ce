// The exported net_ functions: argument checks, the control block fields each one sets, and
// the choice of transport recorded in `flags`.
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "netlib/KernelTransport.h"
#include "netlib/NetBlock.h"
#include "netlib/ProcTransport.h"
#include "netlib/wnodrix2.h"
#include "platform/kernel/DeviceProtocol.h"
#include "platform/ui/ModuleVersion.h"

// Each call fills the control block fields the driver reads, then describes the exchange in a
// Request: the code, the buffers and which answer field may be written back. That Request goes to
// issue, which picks the transport from the block's flags. Immediate calls read their status
// straight after; send, receive and sendrcv go through issueQueued and may return -2, after which
// net_query or net_QueryWait follows the block to its final status. The block is shared with the
// completion during that time, so it must stay alive and its result fields belong to the
// completion.
MZ_MODULE_VERSION("MZVERSION 1\nFIXED 2.0.0.0 0\n040904E4 FileDescription=Network messaging library\n"
                  "040904E4 FileVersion=2.00\n040904E4 ProductName=WNODRIX2\n");

namespace netlib {

namespace {
// Atomic because the hook may be exchanged on one thread while another loads it in notify.
std::atomic<NET_NOTIFY_HOOK> g_hook{nullptr};

using devproto::kMaxOpenName;

// Upper-cases the caller's name in place, as callers expect, without faulting on text that is
// not writable: the bytes go through the kernel, which refuses a read-only page cleanly.
void upperInPlace(char* name, const std::string& upper)
{
    // A name that is already upper case, or empty, needs no write at all. The comparison reads
    // upper.size() bytes of name, so the caller must have measured that many.
    if (std::memcmp(name, upper.data(), upper.size()) == 0) return;
    // iovec has no const form; this side is only read by the call, so the cast changes nothing.
    iovec local{const_cast<char*>(upper.data()), upper.size()};
    // The result is ignored on purpose: when the page refuses the write the caller's text stays as
    // it was, and net_open goes on with its own upper-case copy.
    iovec remote{name, upper.size()};
    (void)process_vm_writev(getpid(), &local, 1, &remote, 1, 0);
}

// Mode 3 and values above 4 are refused before a queued call sends anything.
bool isQueuedMode(uint16_t mode) { return mode == 0 || mode == 1 || mode == 2 || mode == 4; }

std::shared_ptr<Completion> issue(const Request& r)
{
    // net_close tests the same bit, so flags must survive from open to close or the handle would
    // go to the wrong transport.
    if (r.ctl->flags & 0x10) return procIssue(r);
    return kernelIssue(r);
}

// Issues a queued request and, in modes 2 and 4, lets its completion thread go once the
// pending status has been read.
int16_t issueQueued(Request& r)
{
    r.queued = true;
    std::shared_ptr<Completion> c = issue(r);
    // The status is read before resume because the completion may store a final one as soon as it
    // runs; this way a pending request reports -2 even when its reply is already there. An empty
    // completion has nothing to resume, and the status is the result.
    int16_t status = readStatus(r.ctl);
    if (c) c->resume();
    return status;
}

// -1 becomes 0xFFFFFFFF and other values are taken as unsigned 16 bits: -2 gives 65534, 7000 stays
// 7000.
uint32_t queuedTimeout(int16_t t) { return t == -1 ? 0xFFFFFFFFu : uint32_t(uint16_t(t)); }
}  // namespace

void notify(const Notice& n)
{
    // One load into a local, so a hook cleared between the test and the call cannot turn into a
    // call through null.
    NET_NOTIFY_HOOK hook = g_hook.load();
    if (!hook || n.target == 0) return;
    if (n.mode == 2 || n.mode == 4) hook(n.mode, n.target, n.message, n.wParam, n.lParam);
}

}  // namespace netlib

using namespace netlib;

extern "C" {

void net_SetNotifyHook(NET_NOTIFY_HOOK hook) { g_hook.store(hook); }

int16_t net_SetCallback(uint32_t value1, uint32_t value2, NET_CTL_BLOCK* ctl)
{
    // Mode 0 makes queued calls wait inline, and notify passes nothing to the hook in that mode.
    ctl->mode = 0;
    ctl->target = value1;
    ctl->lParam = value2;
    return 0;
}

int16_t net_SetMessage(uint32_t window, uint32_t message, uint16_t wParam, uint32_t lParam, NET_CTL_BLOCK* ctl)
{
    ctl->target = window;
    ctl->message = message;
    ctl->wParam = wParam;
    ctl->lParam = lParam;
    ctl->mode = 2;
    return 0;
}

int16_t net_SetThreadMessage(uint32_t thread, uint32_t message, uint16_t wParam, uint32_t lParam, NET_CTL_BLOCK* ctl)
{
    net_SetMessage(thread, message, wParam, lParam, ctl);
    // Must follow net_SetMessage, which has just stored mode 2.
    ctl->mode = 4;
    return 0;
}

int32_t net_open(char* name, NET_CTL_BLOCK* ctl)
{
    auto refuse = [ctl] {
        // The whole block is wiped first, so a failed open also loses the mode, target and flags
        // the caller had set.
        std::memset(ctl, 0, sizeof *ctl);
        ctl->error = NET_E_OPEN;
        ctl->status = -1;
        return -1;
    };
    if (!name) return refuse();
    // Reading stops one byte past the limit, which is enough to tell an over-long name without
    // running through the rest of it.
    std::size_t len = strnlen(name, kMaxOpenName + 1);
    std::string upper(name, len);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (len <= kMaxOpenName) upperInPlace(name, upper);
    // Tested on the upper-case copy, so "qub05" gives index 5 as well. "QUB10" does not match and
    // goes on as a device name.
    if (upper.size() == 5 && upper.compare(0, 4, "QUB0") == 0 && std::isdigit(uint8_t(upper[4])))
        return procOpen(upper[4] - '0', ctl);
    // Only plain device names: nothing in a name may reach another path.
    if (!devproto::isValidOpenName(upper)) return refuse();
    int32_t h = kernelOpen(upper);
    if (h == -1) return refuse();
    // Clearing the flags steers later calls to the kernel transport. It also resets the mode to 0,
    // so message settings must be made after the open.
    std::memset(ctl, 0, sizeof *ctl);
    ctl->handle = h;
    return h;
}

int16_t net_close(int32_t handle, NET_CTL_BLOCK* ctl)
{
    if (ctl->flags & 0x10) return procClose(handle, ctl);
    if (!kernelClose(handle)) {
        fail(ctl, NET_E_OPEN);
        return -1;
    }
    return 0;
}

int16_t net_attach(int16_t socket, int16_t option, NET_CTL_BLOCK* ctl)
{
    ctl->socket = socket;
    ctl->attachOption = uint16_t(option);
    // kAnswerSocket lets the driver's socket replace the one stored above: passing -1 can come
    // back as, say, 7.
    Request r{NET_IOCTL_ATTACH, false, nullptr, 0, nullptr, 0, ctl, kAnswerSocket};
    issue(r);
    return readStatus(ctl) == -1 ? -1 : ctl->socket;
}

int16_t net_detach(int16_t socket, NET_CTL_BLOCK* ctl)
{
    ctl->socket = socket;
    Request r{NET_IOCTL_DETACH, false, nullptr, 0, nullptr, 0, ctl};
    issue(r);
    return readStatus(ctl);
}

int16_t net_flush(int16_t socket, int16_t type, NET_CTL_BLOCK* ctl)
{
    // Types 1 to 3 are accepted; 0 and 4 are refused before the socket field is touched.
    if (type < 1 || type > 3) {
        fail(ctl, NET_E_ARGUMENT);
        return -1;
    }
    ctl->socket = socket;
    ctl->flushType = uint16_t(type);
    Request r{NET_IOCTL_FLUSH, false, nullptr, 0, nullptr, 0, ctl};
    issue(r);
    return readStatus(ctl);
}

int16_t net_localinfo(void* info, NET_CTL_BLOCK* ctl)
{
    auto* p = static_cast<uint8_t*>(info);
    // The same area is input and output and its size is fixed, so info must have room for
    // NET_LOCAL_INFO_SIZE bytes.
    Request r{NET_IOCTL_LOCALINFO, false, p, NET_LOCAL_INFO_SIZE, p, NET_LOCAL_INFO_SIZE, ctl, kAnswerRcvLength};
    issue(r);
    return readStatus(ctl);
}

int16_t net_send(int16_t socket, const void* buffer, int16_t length, int16_t timeout, NET_CTL_BLOCK* ctl)
{
    if (!isQueuedMode(ctl->mode)) {
        fail(ctl, NET_E_MODE);
        return -1;
    }
    ctl->socket = socket;
    // The block carries just a 0 or 1 for the buffer's presence; the address itself travels in the
    // Request.
    ctl->sndBuffer = buffer ? 1 : 0;
    ctl->sndLength = uint16_t(length);
    ctl->rcvBuffer = 0;
    storeRcvLength(ctl, 0);
    ctl->timeout = queuedTimeout(timeout);
    Request r{NET_IOCTL_SEND,  true, static_cast<const uint8_t*>(buffer), uint16_t(length), nullptr, 0, ctl,
              kAnswerRcvLength};
    int16_t s = issueQueued(r);
    return s < 0 ? s : int16_t(ctl->sndLength);
}

int16_t net_receive(int16_t socket, void* buffer, int16_t capacity, int16_t timeout, NET_CTL_BLOCK* ctl)
{
    if (!isQueuedMode(ctl->mode)) {
        fail(ctl, NET_E_MODE);
        return -1;
    }
    ctl->socket = socket;
    ctl->sndBuffer = 0;
    ctl->sndLength = 0;
    ctl->rcvBuffer = buffer ? 1 : 0;
    storeRcvLength(ctl, uint16_t(capacity));
    ctl->timeout = queuedTimeout(timeout);
    Request r{NET_IOCTL_RECEIVE,  true, nullptr,         0, static_cast<uint8_t*>(buffer),
              uint16_t(capacity), ctl,  kAnswerRcvLength};
    int16_t s = issueQueued(r);
    return s < 0 ? s : int16_t(loadRcvLength(ctl));
}

int16_t net_sendrcv(int16_t socket, const void* send, int16_t sendLength, void* receive, int16_t capacity,
                    int16_t timeout, NET_CTL_BLOCK* ctl)
{
    if (!isQueuedMode(ctl->mode)) {
        fail(ctl, NET_E_MODE);
        return -1;
    }
    ctl->socket = socket;
    ctl->sndBuffer = send ? 1 : 0;
    ctl->sndLength = uint16_t(sendLength);
    ctl->rcvBuffer = receive ? 1 : 0;
    storeRcvLength(ctl, uint16_t(capacity));
    ctl->timeout = queuedTimeout(timeout);
    Request r{NET_IOCTL_SENDRCV,
              true,
              static_cast<const uint8_t*>(send),
              uint16_t(sendLength),
              static_cast<uint8_t*>(receive),
              uint16_t(capacity),
              ctl,
              kAnswerRcvLength};
    int16_t s = issueQueued(r);
    // This is the length the driver reported, not the bytes copied: a reply of 100 into a capacity
    // of 10 returns 100 while 10 bytes are written.
    return s < 0 ? s : int16_t(loadRcvLength(ctl));
}

int16_t net_query(NET_CTL_BLOCK* ctl, int16_t wait)
{
    if (wait != -1 && wait != 0) {
        // A pending block belongs to its completion until the final status: a refusal written
        // over -2 would read as the end of the request while the reply is still to come.
        if (readStatus(ctl) != -2) fail(ctl, NET_E_ARGUMENT);
        return -1;
    }
    if (ctl->mode != 2 && ctl->mode != 4) {
        if (readStatus(ctl) != -2) fail(ctl, NET_E_QUERYMODE);
        return -1;
    }
    // -1 sleeps until the status is no longer -2, and 0 returns the present status at once.
    return wait == -1 ? waitWhilePending(ctl) : readStatus(ctl);
}

int16_t net_QueryWait(NET_CTL_BLOCK* ctl, int32_t milliseconds)
{
    if (ctl->mode != 2 && ctl->mode != 4) {
        if (readStatus(ctl) != -2) fail(ctl, NET_E_QUERYMODE);
        return -1;
    }
    // When the time runs out first the result is -2 and the request stays pending.
    return waitWhilePendingFor(ctl, milliseconds);
}

int16_t net_reset(void* parameters, NET_CTL_BLOCK* ctl)
{
    auto* p = static_cast<uint8_t*>(parameters);
    // The area begins with its own length, low byte first: {4, 0, ...} gives 4. At least two bytes
    // must be readable; null counts as length 0.
    uint16_t len = p ? uint16_t(p[0] | p[1] << 8) : 0;
    ctl->sndBuffer = p ? 1 : 0;
    ctl->sndLength = len;
    // The length of the answer comes back in sndLength here, unlike the calls that use rcvLength.
    Request r{NET_IOCTL_RESET, false, p, len, p, len, ctl, kAnswerSndLength};
    issue(r);
    int16_t s = readStatus(ctl);
    return s < 0 ? s : int16_t(ctl->sndLength);
}

int16_t net_ioctl(uint16_t function, void* buffer, int16_t length, NET_CTL_BLOCK* ctl)
{
    auto* p = static_cast<uint8_t*>(buffer);
    uint16_t len = uint16_t(length);
    storeRcvLength(ctl, len);
    ctl->rcvBuffer = p ? 1 : 0;
    // Without a buffer both sizes are 0, although rcvLength in the block still holds the caller's
    // length.
    Request r{NET_IOCTL_CODE(function), false, p, p ? len : std::size_t(0), p, p ? len : std::size_t(0), ctl,
              kAnswerRcvLength};
    issue(r);
    int16_t s = readStatus(ctl);
    return s < 0 ? s : int16_t(loadRcvLength(ctl));
}

int16_t net_spy(void* buffer, NET_CTL_BLOCK* ctl)
{
    auto* p = static_cast<uint8_t*>(buffer);
    ctl->rcvBuffer = p ? 1 : 0;
    // The capacity comes from rcvLength, which the caller sets before the call and the answer may
    // overwrite, so it has to be set again for the next one.
    Request r{NET_IOCTL_SPY, false, nullptr, 0, p, p ? loadRcvLength(ctl) : std::size_t(0), ctl, kAnswerRcvLength};
    issue(r);
    return readStatus(ctl);
}

}  // extern "C"

namespace {
// Closing every driver-process index when the library goes away lets the driver process
// forget this client.
struct Unload {
    ~Unload() { netlib::procUnloadAll(); }
} g_unload;
}  // namespace
