// Where the driver core and a link (the slave link or the master link, driver/link/) meet.
//
// LinkHost is what a link needs of the core: the parameters, the counters and flags, and the
// in-flight table with the socket queues. The device (DfrrlkExtension) implements it; the
// link tests implement it over plain queues (driver/link/tests/FakeLinkHost.h).
// LinkBackend is one link as the core drives it, and LinkProvider makes the links of a build:
// the daemon hands the device the real ones, the core's tests a link that does nothing.
//
// Life of one link, driven by the device:
//   attach of the first socket: createLink(host) -> open() -> thread running run()
//   release of the last attach: the stop flag is set and the wake event signalled; the thread
//   is joined; close(); then the device drops whatever the link left in flight (both kinds).
// Before open() the device has set the local station 0.254, zeroed the counters, cleared the
// stop flag, the connected flags and the wake event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/DfrrlkParameters.h"

namespace dfrrlk {

struct DfrrlkRequest;

// The link counters (NET_SPY_COUNTERS), by their index in the counters record.
enum class Counter : std::size_t {
    Acked = 0,
    NotAcked = 1,
    GaveUp = 2,
    FramesReceived = 3,
    WriteFailed = 4,
    FramesAcked = 5,
    AckWriteFailed = 6,
    BadChecksum = 7,
    NoReceiver = 8,
    ReadFailed = 9,
};

enum class ModemState : int { None = 0, Dialling = 1, Failed = 2, Connected = 3 };

// The frame of a queued send as the send preparation left it in the request's block: the
// data length before doubling and the data as it goes on the wire (0x10 doubled). Valid
// while the in-flight lock is held.
struct OutgoingFrame {
    uint8_t length = 0;
    const uint8_t* wire = nullptr;
    std::size_t wireSize = 0;
};

// Who sent a frame, as its addresses say.
struct Sender {
    uint8_t network = 0;
    uint8_t station = 0;
};

class InFlightLock;

class LinkHost {
public:
    virtual ~LinkHost() = default;

    virtual DfrrlkParameters parameters() const = 0;
    virtual int32_t maxTimeout() const = 0;
    virtual void setSpeed(int32_t baud) = 0;  // speed detection or negotiation found another
    virtual void setLocalStation(uint8_t network, uint8_t station) = 0;
    virtual void setModemState(ModemState s) = 0;
    virtual void setConnected(int socket, bool on) = 0;
    virtual bool connected(int socket) const = 0;
    virtual void count(Counter c) = 0;
    virtual void trace(const std::string& text) = 0;
    // True once the link must end (the stop flag); checked between steps and in long waits.
    virtual bool stopRequested() const = 0;
    // Blocks until stopRequested() (a link that failed to start waits so).
    virtual void waitForStop() = 0;

    // The calls below take the in-flight lock as proof that it is held: the link holds it
    // over a whole exchange on the line.
    // Whether the socket has a request in flight or in its send queue.
    virtual bool hasTransmitWork(const InFlightLock&, int socket) const = 0;
    // The socket's in-flight request, else the first of its send queue, which then goes in
    // flight with a failure count of 0. Nothing when there is none.
    virtual std::optional<OutgoingFrame> frameToSend(const InFlightLock&, int socket) = 0;
    // The frame was acknowledged: the request leaves the in-flight table; a send-and-receive
    // waits on its socket's receive queue, a send completes.
    virtual void transmitAcknowledged(const InFlightLock&, int socket) = 0;
    // The frame was not acknowledged. True when the request gave up after its retries (it
    // then completed with error 20); false when it stays in flight.
    virtual bool transmitFailed(const InFlightLock&, int socket) = 0;
    // Hands a received frame's reply data to the first receive request of the socket that
    // expects this sender. False when none waits.
    virtual bool deliver(const InFlightLock&, int socket, const Sender& from, const std::vector<uint8_t>& data) = 0;

private:
    friend class InFlightLock;
    virtual void lockInFlight() = 0;
    virtual void unlockInFlight() = 0;
};

// Holds the host's in-flight lock for its scope.
class InFlightLock {
public:
    explicit InFlightLock(LinkHost& host) : host_(host) { host_.lockInFlight(); }
    ~InFlightLock() { host_.unlockInFlight(); }
    InFlightLock(const InFlightLock&) = delete;
    InFlightLock& operator=(const InFlightLock&) = delete;

private:
    LinkHost& host_;
};

class LinkBackend {
public:
    virtual ~LinkBackend() = default;
    // Opens the serial port for the link (link-start form), on the attaching client's thread,
    // before the link thread exists. False: the attach fails with 5 and is given back.
    virtual bool open() = 0;
    // The body of the link thread, slave or master by the host's LinkType. Returns as soon as
    // it sees the host's stopRequested() (blocking calls give up within their read time-out).
    virtual void run() = 0;
    // Closes the serial port, after run() has returned.
    virtual void close() = 0;
};

class LinkProvider {
public:
    virtual ~LinkProvider() = default;
    virtual std::unique_ptr<LinkBackend> createLink(LinkHost& host) = 0;
    // Send preparation of a send or send-and-receive, on the client's thread, before the
    // request is queued: builds the frame in the work space of req.block (data area from
    // offset 510; length before doubling at 2000, number of doubled bytes at 2010).
    // Returns 0 to queue the request, or a NET_ERROR code to complete it at once with that
    // code (0xFFFF: longer than the link accepts). Touches nothing but req.
    virtual uint16_t prepareSend(const DfrrlkParameters& p, DfrrlkRequest& req) = 0;
};

}  // namespace dfrrlk
