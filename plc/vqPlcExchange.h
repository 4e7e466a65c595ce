// The request exchange: the one link a process keeps to a controller through the network
// library, one request and its checked reply at a time (with up to three tries), and a second,
// asynchronous path that leaves one request in flight. All state is module-wide and is used
// from one thread. When the target flag is clear, requests go to the offline emulation
// instead of the link.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/datagram/dtgr5.h"

namespace plcx {

// Link results.
enum LinkResult : int {
    LinkOk = 0,
    LinkNoMemory = 100,
    LinkOpenFailed = 101,
    LinkBuildFailed = 102,
    LinkTimeout = 103,
    LinkFailure = 104,
    LinkBadReply = 105,
};

// Request results other than a controller's reason byte.
enum RequestResult : uint8_t {
    RequestOk = 0,
    RequestUnexpected = 80,
    RequestTimeout = 82,
    RequestRefused = 83,  // refusal without a usable reason
    RequestLinkFailed = 100,
    RequestWriteUnexpected = 253,
};

constexpr int kRequestMax = 128;  // request bytes, and the reply buffer the caller gives
constexpr int kBufferSize = 256;  // datagram buffers
constexpr int kDeviceNameMax = 8;
constexpr int kAddressMax = 131;
constexpr uint8_t kAcknowledge = 0xFE;
constexpr uint8_t kRefusal = 0xFD;
constexpr uint8_t kSubRequest = 0x90;
constexpr uint8_t kObjectWrite = 0x83;
constexpr uint8_t kReplyOffset = 0x30;

// What the offline emulation will implement: it answers a request from the local image,
// overwriting the request buffer (kRequestMax bytes) with its reply (code at byte 0, byte 1
// zero, data from byte 2), sets the reply's length and returns a request result.
class vqPlcEmulation {
public:
    virtual ~vqPlcEmulation() = default;
    virtual uint8_t Answer(uint8_t* request, int length, int* replyLength) = 0;
};

// Installs the emulation (null: none); returns the one it replaces. Without one, a request to
// the local image fails with RequestLinkFailed: there is nothing to answer it.
vqPlcEmulation* SetPlcEmulation(vqPlcEmulation* emulation);

// Target flag: true sends requests to the controller, false to the local image (initially).
void SetTargetPlc(bool plc);
bool IsTargetPlc();

// The target flag set for the life of the object, and put back as it was.
class TargetSwitch {
public:
    explicit TargetSwitch(bool plc) : was_(IsTargetPlc()) { SetTargetPlc(plc); }
    ~TargetSwitch() { SetTargetPlc(was_); }
    TargetSwitch(const TargetSwitch&) = delete;
    TargetSwitch& operator=(const TargetSwitch&) = delete;

private:
    bool was_;
};

// Destination address text, used for every datagram when it is built ("0.254.0" at first).
// A text longer than kAddressMax characters is refused and leaves the address as it was.
const char* ReadAddress();
bool WriteAddress(const char* text);

// How long the exchange waits: the wait limit of each poll loop and the network library's
// own time-out of a request (both 7000 ms unless a caller sets them, e.g. a test).
struct LinkTimes {
    int waitLimitMs = 7000;
    int16_t libraryTimeoutMs = 7000;
};
void SetLinkTimes(const LinkTimes& times);
LinkTimes GetLinkTimes();

// Called with the name of each network-library call the exchange makes ("open", "attach",
// "ioctl", "localinfo", "sendrcv", "query", "flush", "close"); null: none.
void SetLinkTrace(std::function<void(const char* call)> trace);

int LinkOpen(const char* deviceName);
int LinkClose();
bool IsLinkOpen();
// One synchronous exchange: the reply data of the datagram into replyData (at most maximum
// bytes); *replyLength is their count, -1 on a bad reply.
int LinkExchange(const uint8_t* request, int length, uint8_t* replyData, int maximum, int* replyLength);
void LinkFlush();
int LinkSendAsync(const uint8_t* request, int length);
// *done is 0 while the reply is still on its way; then the reply is read as by LinkExchange.
int LinkReceiveAsync(int* done, uint8_t* replyData, int maximum, int* replyLength);
void LinkFlushAsync();

// One attempt with the reply check; reply is kRequestMax bytes. *replyLength (optional)
// counts the reply from its code on, 0 on a failure.
uint8_t ExchangeRequest(const uint8_t* request, int length, uint8_t* reply, int* replyLength = nullptr);
// Up to three attempts, flushing the link after each failed one; a refusal is not retried.
uint8_t TransactPlc(const uint8_t* request, int length, uint8_t* reply, int* replyLength = nullptr);
// By the target flag: TransactPlc, or the emulation (which overwrites request). Either way
// *replyLength is the index of the reply's last byte.
uint8_t SendRequest(uint8_t* request, int length, uint8_t* reply, int* replyLength = nullptr);

// The checks a received reply datagram goes through before anything of it is used; no link
// needed. The reply data into replyData: a malformed datagram, no data, more than maximum or
// a sender other than `to` gives LinkBadReply with *replyLength -1.
int ReadReplyDatagram(const uint8_t* datagram, int length, const DTGR5_STATION& to, uint8_t* replyData, int maximum,
                      int* replyLength);
// The request result of a reply laid out for the caller (code at byte 0, byte 1 zero, data
// from byte 2; replyLength counting from the code).
uint8_t CheckReply(const uint8_t* request, int length, const uint8_t* reply, int replyLength);

}  // namespace plcx
