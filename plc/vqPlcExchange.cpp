#include "plc/vqPlcExchange.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/vqProgressSteps.h"
#include "netlib/wnodrix2.h"
#include "platform/datagram/AddressHeader.h"

namespace plcx {

namespace {

constexpr int16_t kPending = -2;
constexpr int16_t kFailed = -1;
constexpr int16_t kFlushAll = 3;
constexpr uint16_t kModePolling = 2;
constexpr int kAttempts = 3;

enum AsyncState { AsyncIdle = 0, AsyncInFlight = 1, AsyncPutAside = 2 };

struct Link {
    NET_CTL_BLOCK ctl;
    NET_CTL_BLOCK asideCtl;
    NET_LOCAL_INFO info;
    uint8_t send[kBufferSize];
    uint8_t receive[kBufferSize];
    uint8_t asideReceive[kBufferSize];
};

char g_device[kDeviceNameMax + 1] = {};
char g_address[kAddressMax + 1] = "0.254.0";
Link* g_link = nullptr;
int16_t g_socket = -1;
int g_async = AsyncIdle;
bool g_targetPlc = false;
// The station the datagram in flight went to: its reply must come from there.
DTGR5_STATION g_sentTo = {};
DTGR5_STATION g_asyncTo = {};
LinkTimes g_times;
vqPlcEmulation* g_emulation = nullptr;
std::function<void(const char*)> g_trace;

void trace(const char* call)
{
    if (g_trace) g_trace(call);
}

using Clock = std::chrono::steady_clock;

bool expired(Clock::time_point start) { return Clock::now() - start > std::chrono::milliseconds(g_times.waitLimitMs); }

int16_t query()
{
    trace("query");
    return net_query(&g_link->ctl, 0);
}

// Between two polls the thread sleeps on the completion, never past the wait limit, so that a
// slow reply costs no processor time.
void waitForCompletion(Clock::time_point start)
{
    const auto left = std::chrono::milliseconds(g_times.waitLimitMs + 1) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (left.count() <= 0) return;
    trace("wait");
    net_QueryWait(&g_link->ctl, int32_t(left.count()));
}

void flush()
{
    trace("flush");
    net_flush(g_socket, kFlushAll, &g_link->ctl);
}

// A failed request or completion: time-out or link failure by the library's error word.
int failure()
{
    const uint16_t error = g_link->ctl.error;
    flush();
    return error == NET_E_NOMEMORY || error == NET_E_CANCELLED ? LinkTimeout : LinkFailure;
}

void closeDevice()
{
    trace("close");
    net_close(g_link->ctl.handle, &g_link->ctl);
    g_link->ctl.handle = -1;
}

int freeLink(int result)
{
    delete g_link;
    g_link = nullptr;
    g_socket = -1;
    return result;
}

// Builds the datagram for the current address into the send buffer; its length, or -1.
int build(const uint8_t* request, int length, DTGR5_STATION& to)
{
    if (!request || length < 1 || length > kRequestMax) return -1;
    DTGR5_ADR adr{};
    adr.mark = DTGR5_ADR_MARK;
    if (dtgr5_init_def_adr(&adr) < 0) return -1;
    if (dtgr5_init_srce_adr(&adr, &g_link->info) < 0) return -1;
    if (dtgr5_init_zeml_adr(DTGR5_FORM_TEXT, &adr, g_address) < 0) return -1;
    const int16_t n = dtgr5_build(g_link->send, kBufferSize, &adr, request, length);
    if (n < 0) return -1;
    to = adr.destination;
    return n;
}

int sendReceive(int datagramLength)
{
    g_link->ctl.mode = kModePolling;
    trace("sendrcv");
    return net_sendrcv(g_socket, g_link->send, int16_t(datagramLength), g_link->receive, kBufferSize,
                       g_times.libraryTimeoutMs, &g_link->ctl);
}

int receivedLength()
{
    const int n = g_link->ctl.rcvLength;
    return n < kBufferSize ? n : kBufferSize;
}

}  // namespace

vqPlcEmulation* SetPlcEmulation(vqPlcEmulation* emulation)
{
    vqPlcEmulation* previous = g_emulation;
    g_emulation = emulation;
    return previous;
}

void SetTargetPlc(bool plc) { g_targetPlc = plc; }
bool IsTargetPlc() { return g_targetPlc; }

const char* ReadAddress() { return g_address; }

bool WriteAddress(const char* text)
{
    if (!text) return false;
    const std::size_t n = std::strlen(text);
    if (n > std::size_t(kAddressMax)) return false;
    std::memcpy(g_address, text, n + 1);
    return true;
}

void SetLinkTimes(const LinkTimes& times) { g_times = times; }
LinkTimes GetLinkTimes() { return g_times; }
void SetLinkTrace(std::function<void(const char*)> t) { g_trace = std::move(t); }

int LinkOpen(const char* deviceName)
{
    // A second open would leak the first link and its device.
    if (g_link) return LinkOpenFailed;
    g_async = AsyncIdle;
    std::memset(g_device, 0, sizeof g_device);
    if (deviceName) std::strncpy(g_device, deviceName, kDeviceNameMax);

    g_link = new (std::nothrow) Link{};
    if (!g_link) return LinkNoMemory;
    g_link->ctl.handle = -1;

    trace("open");
    g_link->ctl.handle = net_open(g_device, &g_link->ctl);
    if (g_link->ctl.handle == -1) return freeLink(LinkOpenFailed);

    trace("attach");
    g_socket = net_attach(-1, 0, &g_link->ctl);
    if (g_socket == -1) {
        closeDevice();
        return freeLink(LinkOpenFailed);
    }

    uint8_t word[2] = {};
    trace("ioctl");
    if (net_ioctl(64, word, 2, &g_link->ctl) == -1) {
        closeDevice();
        return freeLink(LinkOpenFailed);
    }
    const int timeoutSeconds = int16_t(uint16_t(word[0] | word[1] << 8));

    const auto start = Clock::now();
    for (;;) {
        trace("localinfo");
        if (net_localinfo(&g_link->info, &g_link->ctl) != -1) break;
        if (g_link->ctl.error != NET_E_NOCONNECTION || Clock::now() - start > std::chrono::seconds(timeoutSeconds)) {
            closeDevice();
            return freeLink(LinkOpenFailed);
        }
        // The link is still starting: ask again soon, without spinning a core on it; the
        // open-communication bar, if any, moves meanwhile.
        OpenCommStepIt();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return LinkOk;
}

int LinkClose()
{
    if (!g_link) return LinkOk;
    if (g_async == AsyncInFlight) {
        // The library writes the block and the receive buffer when the reply comes: it must
        // be done with them before they are freed.
        const auto start = Clock::now();
        while (query() == kPending && !expired(start)) waitForCompletion(start);
    }
    if (g_link->ctl.handle != -1) closeDevice();
    g_async = AsyncIdle;
    return freeLink(LinkOk);
}

bool IsLinkOpen() { return g_link != nullptr; }

int ReadReplyDatagram(const uint8_t* datagram, int length, const DTGR5_STATION& to, uint8_t* replyData, int maximum,
                      int* replyLength)
{
    if (replyLength) *replyLength = -1;
    if (!datagram || length < 0 || !replyData) return LinkBadReply;
    const uint8_t* data = nullptr;
    const int16_t n = dtgr5_extract(datagram, length, nullptr, &data);
    if (n <= 0 || n > maximum || !data) return LinkBadReply;
    // A station on the link answers for itself; the shorthand stations (254, 255) are
    // answered by whoever the driver reaches through them.
    if (to.station < 64) {
        const frrlk::AddressHeader h = frrlk::parseAddressHeader(datagram, std::size_t(length));
        const uint8_t network = h.srcNetwork;
        if (!h.valid || h.srcStation != to.station || network != to.network) return LinkBadReply;
    }
    std::memcpy(replyData, data, std::size_t(n));
    if (replyLength) *replyLength = n;
    return LinkOk;
}

int LinkExchange(const uint8_t* request, int length, uint8_t* replyData, int maximum, int* replyLength)
{
    if (replyLength) *replyLength = -1;
    if (!g_link) return LinkFailure;
    if (g_async == AsyncInFlight) {
        // A list read is still on its way: its reply is kept for LinkReceiveAsync.
        const auto start = Clock::now();
        int16_t s;
        while ((s = query()) == kPending) {
            if (expired(start)) {
                g_async = AsyncIdle;
                return LinkTimeout;
            }
            waitForCompletion(start);
        }
        g_link->asideCtl = g_link->ctl;
        std::memcpy(g_link->asideReceive, g_link->receive, kBufferSize);
        g_async = AsyncPutAside;
    }

    const int n = build(request, length, g_sentTo);
    if (n < 0) return LinkBuildFailed;
    if (sendReceive(n) == kFailed) return failure();

    const auto start = Clock::now();
    int16_t s;
    for (;;) {
        if (expired(start)) {
            flush();
            return LinkTimeout;
        }
        s = query();
        EepromStepIt();
        if (s != kPending) break;
        // With an EEPROM bar the step itself paused and let the windows repaint.
        if (!HasProgressBar(ProgressEeprom)) waitForCompletion(start);
    }
    if (s == kFailed) return failure();
    return ReadReplyDatagram(g_link->receive, receivedLength(), g_sentTo, replyData, maximum, replyLength);
}

void LinkFlush()
{
    if (g_link) flush();
}

int LinkSendAsync(const uint8_t* request, int length)
{
    // A second request on the block in flight would lose the first one's reply.
    if (!g_link || g_async != AsyncIdle) return LinkFailure;
    const int n = build(request, length, g_asyncTo);
    if (n < 0) return LinkBuildFailed;
    if (sendReceive(n) == kFailed) return failure();
    g_async = AsyncInFlight;
    return LinkOk;
}

int LinkReceiveAsync(int* done, uint8_t* replyData, int maximum, int* replyLength)
{
    if (done) *done = 0;
    if (replyLength) *replyLength = -1;
    if (!g_link) return LinkTimeout;
    int16_t s = 0;
    if (g_async == AsyncInFlight) {
        s = query();
        if (s == kPending) return LinkOk;
    } else if (g_async == AsyncPutAside) {
        g_link->ctl = g_link->asideCtl;
        std::memcpy(g_link->receive, g_link->asideReceive, kBufferSize);
    } else {
        return LinkTimeout;
    }
    g_async = AsyncIdle;
    if (s == kFailed) return failure();
    const int r = ReadReplyDatagram(g_link->receive, receivedLength(), g_asyncTo, replyData, maximum, replyLength);
    if (r == LinkOk && done) *done = 1;
    return r;
}

void LinkFlushAsync()
{
    if (!g_link) return;
    if (g_async == AsyncInFlight) {
        const auto start = Clock::now();
        while (query() == kPending && !expired(start)) waitForCompletion(start);
    }
    flush();
    g_async = AsyncIdle;
}

uint8_t CheckReply(const uint8_t* request, int length, const uint8_t* reply, int replyLength)
{
    if (!request || length < 1 || !reply || replyLength < 1) return RequestLinkFailed;
    const uint8_t code = reply[0];
    const uint8_t asked = request[0];
    const bool sub = asked == kSubRequest && length >= 3;
    if (code == kAcknowledge) return RequestOk;
    // Before the echo: a code whose echo would read 0xFD is still refused.
    if (code == kRefusal) {
        // A refusal is never a success, even when its reason byte reads 0.
        if (sub && replyLength >= 3 && reply[2] == request[2] && reply[3] != 0) return reply[3];
        return RequestRefused;
    }
    if (code == uint8_t(asked + kReplyOffset)) {
        // A sub-request's reply starts with its sub-code and a status byte: one without them,
        // or with another sub-code, belongs to some other request.
        if (asked == kSubRequest && (!sub || replyLength < 3 || reply[2] != request[2])) return RequestUnexpected;
        return RequestOk;
    }
    return asked == kObjectWrite ? RequestWriteUnexpected : RequestUnexpected;
}

uint8_t ExchangeRequest(const uint8_t* request, int length, uint8_t* reply, int* replyLength)
{
    if (replyLength) *replyLength = 0;
    if (!reply) return RequestLinkFailed;
    int n = -1;
    const int r = LinkExchange(request, length, reply + 1, kRequestMax - 1, &n);
    if (r != LinkOk) {
        // Nothing of a failed exchange may read as a reply.
        std::memset(reply, 0, kRequestMax);
        return r == LinkTimeout ? RequestTimeout : RequestLinkFailed;
    }
    reply[0] = reply[1];
    reply[1] = 0;
    // Bytes past this reply are not left over from an earlier one.
    std::memset(reply + 1 + n, 0, std::size_t(kRequestMax - 1 - n));
    const uint8_t result = CheckReply(request, length, reply, n);
    if (result == RequestOk && replyLength) *replyLength = n;
    return result;
}

uint8_t TransactPlc(const uint8_t* request, int length, uint8_t* reply, int* replyLength)
{
    uint8_t result = RequestLinkFailed;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = ExchangeRequest(request, length, reply, replyLength);
        if (result != RequestUnexpected && result != RequestTimeout && result != RequestLinkFailed) break;
        LinkFlush();
    }
    return result;
}

uint8_t SendRequest(uint8_t* request, int length, uint8_t* reply, int* replyLength)
{
    if (replyLength) *replyLength = 0;
    if (g_targetPlc) return TransactPlc(request, length, reply, replyLength);
    if (!g_emulation || !request || !reply) return RequestLinkFailed;
    int n = 0;
    const uint8_t result = g_emulation->Answer(request, length, &n);
    if (result != RequestOk) return result;
    if (n < 2 || n > kRequestMax) return RequestLinkFailed;
    std::memcpy(reply, request, std::size_t(n));
    std::memset(reply + n, 0, std::size_t(kRequestMax - n));
    // The answerer counts its reply from byte 0; the link's count leaves out the zero after the
    // code, so that a length check means the same on both paths.
    if (replyLength) *replyLength = n - 1;
    return result;
}

}  // namespace plcx
