// The driver's one device ("FRRLK01", also "DIVAD01"): its state (DfrrlkExtension), the
// socket table with its per-socket request queues, the in-flight table shared with the link
// thread, the completion of queued requests, and the dispatch of every device control code.
//
// Locks, always taken in this order: the in-flight lock (InFlightLock, a binary semaphore),
// then the socket-table spin lock; a file's requestCompleted() runs under the socket-table
// lock. The counters are atomic.
//
// For the link (driver/link/): the device is the link's LinkHost (DfrrlkLink.h). The link
// thread reaches requests only through an InFlightLock and the calls that take one; a
// DfrrlkRequest* or a frame it is handed stays valid while it holds that lock, and it never
// keeps one across a release.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/DfrrlkLink.h"
#include "driver/DfrrlkParameters.h"
#include "driver/IoctlBlock.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/kernel/SpinLock.h"

namespace dfrrlk {

constexpr int kSocketCount = 256;
constexpr std::size_t kLocalInfoSize = 40;  // NET_LOCAL_INFO
constexpr std::size_t kCounterCount = 11;   // NET_SPY_COUNTERS
constexpr std::size_t kSpySize = 44;
constexpr uint32_t kMaxFailures = 5;  // a sixth failed transmission ends a request
constexpr uint8_t kFreeSocketsAtSetUp = 229;
constexpr uint32_t kMaxPendingPerFile = 1024;  // queued requests one client may hold

class DfrrlkExtension;

// The client file (one connection of the daemon): sockets and requests belong to it.
class DfrrlkFile {
public:
    virtual ~DfrrlkFile() = default;
    // A queued request of this file has ended; its block holds the outcome. Called with the
    // socket-table lock held: only hand the reply on, never block nor call the device.
    virtual void requestCompleted(const DfrrlkRequest& req) = 0;
};

// A queued request: send, receive or send-and-receive.
struct DfrrlkRequest {
    IoctlBlock block;            // the client's block, answered in place; also the work space
    uint32_t code = 0;           // NET_IOCTL_SEND, _RECEIVE or _SENDRCV
    uint32_t id = 0;             // the client's id of the call (what a cancel names)
    DfrrlkFile* file = nullptr;  // the connection that sent it
    bool pending = false;        // the driver still holds it (pendingRef not empty)

    int socket() const { return block.socket(); }
    bool isSendReceive() const { return code == NET_IOCTL_SENDRCV; }
};
using RequestPtr = std::shared_ptr<DfrrlkRequest>;

// The link's wake event: a notification event (manual reset) of the kernel layer, with the
// boolean timed wait the link steps on.
class WakeEvent : public kern::Event {
public:
    WakeEvent() : kern::Event(kern::EventType::Notification, false) {}
    // True when set within the time.
    bool waitFor(std::chrono::milliseconds d) { return wait(d) == kern::STATUS_SUCCESS; }
};

// Outcome of one device control call.
struct IoctlResult {
    uint32_t status = STATUS_SUCCESS;  // the call's own status (failure: a refused reset)
    uint32_t bytesReturned = 0;        // 98 plus the reply data
    bool pending = false;              // queued: the answer comes through requestCompleted
};

class DfrrlkDriver;

class DfrrlkExtension : public LinkHost {
public:
    DfrrlkExtension(DfrrlkDriver& driver, LinkProvider& links);
    ~DfrrlkExtension() override;  // stops a running link
    DfrrlkExtension(const DfrrlkExtension&) = delete;
    DfrrlkExtension& operator=(const DfrrlkExtension&) = delete;

    // ---- for the host (the daemon, tests) ----

    // DfrrlkDeviceControl: one call on block, answered in place. A queued request is copied
    // into the driver; its answer later goes to file.requestCompleted().
    IoctlResult deviceControl(DfrrlkFile& file, uint32_t code, uint32_t id, IoctlBlock& block);
    // Cleanup of a closed file: its pending requests are dropped without an answer, its
    // sockets detached, and the link stopped when it held the last attach.
    void cleanup(DfrrlkFile& file);
    // Plug-and-play start and stop: attaches are refused (error 10) until started.
    void setStarted(bool started) { started_ = started; }
    bool started() const { return started_; }
    // Removal: stops the link, closes the port.
    void remove();

    // ---- LinkHost: for the link thread ----

    DfrrlkParameters parameters() const override;
    int32_t maxTimeout() const override;
    // Speed detection and the master's negotiation record the speed found.
    void setSpeed(int32_t baud) override;
    // Local network and station of the local information.
    void setLocalStation(uint8_t network, uint8_t station) override;
    void setModemState(ModemState s) override { modemState_.store(s); }
    void setConnected(int socket, bool on) override;
    bool connected(int socket) const override;
    void count(Counter c) override { counters_[std::size_t(c)].fetch_add(1, std::memory_order_relaxed); }
    // Written to standard error when DFRRLK_TRACE is set; traces carry no behaviour.
    void trace(const std::string& text) override;
    bool stopRequested() const override { return stop_.load(); }
    void waitForStop() override;

    // True when the socket has a request in flight or in its send queue.
    bool hasTransmitWork(const InFlightLock&, int socket) const override;
    // The prepared frame of nextToTransmit's request.
    std::optional<OutgoingFrame> frameToSend(const InFlightLock&, int socket) override;
    // The in-flight request was acknowledged: a send completes with 0, a send-and-receive
    // moves to the receive queue of its socket.
    void transmitAcknowledged(const InFlightLock&, int socket) override;
    // The in-flight request was not acknowledged. After kMaxFailures failures it leaves the
    // in-flight table and completes with 20: returns true then.
    bool transmitFailed(const InFlightLock&, int socket) override;
    // To the first receive request that waits for this sender: a send-and-receive takes only
    // a frame from the station its own data addressed (or the link station 254).
    bool deliver(const InFlightLock&, int socket, const Sender& from, const std::vector<uint8_t>& data) override;

    // ---- the same, more closely, for tests and the host ----

    WakeEvent& wakeEvent() { return wake_; }
    ModemState modemState() const { return modemState_.load(); }
    void clearConnected();
    uint32_t counter(Counter c) const { return counters_[std::size_t(c)].load(std::memory_order_relaxed); }

    // Every call below needs the InFlightLock held by the caller.
    // The socket's in-flight request, else the first of its send queue, which goes in flight
    // with a failure count of 0. Null when there is none.
    DfrrlkRequest* nextToTransmit(const InFlightLock&, int socket);
    uint32_t failureCount(const InFlightLock&, int socket) const;
    // A frame for the socket: the first request of its receive queue gets header then data as
    // its reply and completes with 0. False when no receive waits (the frame is dropped).
    // A reply longer than that request's receive capacity completes it with 9.
    bool deliverFrame(const InFlightLock&, int socket, const uint8_t* header, std::size_t headerLen,
                      const uint8_t* data, std::size_t dataLen);
    // The same, to the first receive request for which accepts(request) holds (a send-and-
    // receive expecting an answer from a given station, say).
    bool deliverFrameTo(const InFlightLock&, int socket, const std::function<bool(const DfrrlkRequest&)>& accepts,
                        const uint8_t* header, std::size_t headerLen, const uint8_t* data, std::size_t dataLen);

    // ---- state, for tests and the host ----
    uint32_t attachCount() const;
    uint8_t freeSockets() const;
    bool linkRunning() const;
    bool portOpen() const { return portOpen_.load(); }
    std::array<uint8_t, kLocalInfoSize> localInfo() const;

private:
    friend class DfrrlkDriver;

    // The in-flight lock: a binary semaphore, not a spin lock, as the link holds it over a
    // whole exchange on the line.
    void lockInFlight() override { inFlightLock_.wait(); }
    void unlockInFlight() override { inFlightLock_.release(); }

    struct Socket {
        DfrrlkFile* owner = nullptr;
        uint8_t flags = 0;  // 0x01 chosen by an attach of any socket, 0x02 attachable by number
        uint16_t option = 0;
        std::deque<RequestPtr> sendQueue;
        std::deque<RequestPtr> receiveQueue;
    };
    struct InFlight {
        RequestPtr request;
        uint32_t failures = 0;
    };

    // Set-up of the socket table, in-flight table and counters from params_.
    void setUpTables();
    void applyParameters(const ParametersRead& read);

    // Device control codes.
    void attach(DfrrlkFile& file, IoctlBlock& b);
    void detach(DfrrlkFile& file, IoctlBlock& b);
    uint32_t localInformation(IoctlBlock& b);
    void flush(DfrrlkFile& file, IoctlBlock& b);
    IoctlResult queueRequest(DfrrlkFile& file, uint32_t code, uint32_t id, IoctlBlock& b);
    IoctlResult reset(IoctlBlock& b);
    uint32_t spy(IoctlBlock& b);
    void cancel(DfrrlkFile& file, IoctlBlock& b);
    uint32_t linkTimeOut(IoctlBlock& b);
    uint32_t parameterCommand(IoctlBlock& b);

    // Socket table, under tableLock_.
    uint16_t attachSocket(DfrrlkFile& file, IoctlBlock& b);
    uint16_t detachSocket(int socket);
    void flushSocket(int socket);
    void completeLocked(const RequestPtr& r, uint16_t error, const uint8_t* data = nullptr, std::size_t len = 0);
    void dropInFlight(int socket, uint16_t error);  // in-flight lock and table lock held
    void forgetPending(const DfrrlkFile* file);     // table lock held

    // Link start and stop.
    bool startLink();
    void releaseAttach();  // FrrlkDetach
    void stopLink();
    void purgePending();

    DfrrlkDriver& driver_;
    LinkProvider& links_;

    mutable std::mutex paramsLock_;
    DfrrlkParameters params_;
    uint8_t localNetwork_ = 0;
    uint8_t localStation_ = 0;

    mutable kern::SpinLock tableLock_;
    std::array<uint8_t, kLocalInfoSize> localInfo_{};
    std::array<Socket, kSocketCount> sockets_;
    uint16_t socketBase_ = 100;

    kern::SpinLock countersLock_;
    std::array<std::atomic<uint32_t>, kCounterCount> counters_{};

    std::atomic<bool> portOpen_{false};
    std::atomic<bool> started_{false};
    uint32_t attachCount_ = 0;                                        // under tableLock_
    std::unordered_map<const DfrrlkFile*, uint32_t> pendingPerFile_;  // under tableLock_

    kern::Semaphore inFlightLock_{1, 1};
    std::array<InFlight, kSocketCount> inFlight_;

    // The link thread; attach and release of attaches are serialised by linkLock_. A mutex,
    // not a spin lock: it is held while the port opens and while the link thread is joined.
    std::mutex linkLock_;
    std::unique_ptr<LinkBackend> link_;
    kern::SystemThread linkThread_;
    std::atomic<bool> linkRunning_{false};
    std::atomic<bool> stop_{false};
    std::atomic<ModemState> modemState_{ModemState::None};
    std::array<std::atomic<bool>, kSocketCount> connected_{};
    WakeEvent wake_;
};

// The driver: driver-wide state and the one device instance.
class DfrrlkDriver {
public:
    // registryPath: the driver's path under HKEY_LOCAL_MACHINE (its Parameters key is derived).
    explicit DfrrlkDriver(std::string registryPath = std::string(kDriverRegistryPath));

    // AddDevice: null when a device already exists (the first stays as it is).
    std::unique_ptr<DfrrlkExtension> addDevice(LinkProvider& links);
    // Reads the parameters (device creation and reset).
    ParametersRead readParameters() const;
    int32_t maxTimeout() const { return maxTimeout_.load(); }
    const std::string& parametersKey() const { return parametersKey_; }
    int instances() const { return instances_.load(); }

private:
    friend class DfrrlkExtension;
    std::string parametersKey_;
    std::atomic<int32_t> maxTimeout_{5000};
    std::atomic<int> instances_{0};
};

// Device names (what a name may be is devproto::isValidOpenName's rule).
constexpr std::string_view kDeviceName = "FRRLK01";
constexpr std::string_view kDeviceAlias = "DIVAD01";

}  // namespace dfrrlk
