/*
 * Runs a single link device: clients attach to sockets and queue requests through deviceControl,
 * and a link thread transmits them and delivers replies. The first attach starts that thread and
 * the last detach stops it. A send moves from its socket's queue to an in-flight slot, then either
 * ends on acknowledgement or, when a reply is awaited, joins the receive queue. Locks nest in the
 * order linkLock_, InFlightLock, tableLock_, countersLock_; paramsLock_ is never held together
 * with the last three.
 */
#include "driver/DfrrlkDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/link/FrrlkSend.h"

namespace dfrrlk {

// ---------------------------------------------------------------- names

// ---------------------------------------------------------------- driver

DfrrlkDriver::DfrrlkDriver(std::string registryPath) : parametersKey_(parametersKeyPath(registryPath)) {}

ParametersRead DfrrlkDriver::readParameters() const { return readDfrrlkParameters(parametersKey_); }

std::unique_ptr<DfrrlkExtension> DfrrlkDriver::addDevice(LinkProvider& links)
{
    int expected = 0;
    // One device exists at a time: the exchange succeeds only while the count is 0, and the
    // device's destructor sets it back.
    if (!instances_.compare_exchange_strong(expected, 1)) return nullptr;
    auto dev = std::make_unique<DfrrlkExtension>(*this, links);
    // The parameters go in first because setUpTables reads the master or slave role and the slave
    // address range from them.
    dev->applyParameters(readParameters());
    dev->setUpTables();
    return dev;
}

// ---------------------------------------------------------------- device

DfrrlkExtension::DfrrlkExtension(DfrrlkDriver& driver, LinkProvider& links) : driver_(driver), links_(links) {}

DfrrlkExtension::~DfrrlkExtension()
{
    // The link thread must be gone before the driver's slot is freed, or a new device could be
    // added while the old link still runs.
    remove();
    driver_.instances_.store(0);
}

void DfrrlkExtension::applyParameters(const ParametersRead& read)
{
    std::lock_guard<std::mutex> g(paramsLock_);
    params_ = read.params;
    driver_.maxTimeout_.store(read.maxTimeout);
}

DfrrlkParameters DfrrlkExtension::parameters() const
{
    std::lock_guard<std::mutex> g(paramsLock_);
    return params_;
}

int32_t DfrrlkExtension::maxTimeout() const { return driver_.maxTimeout(); }

void DfrrlkExtension::setSpeed(int32_t baud)
{
    std::lock_guard<std::mutex> g(paramsLock_);
    params_.Speed = baud;
}

// The station is kept twice: in the record handed to clients, and in the two fields from which
// setUpTables refills that record after clearing it.
void DfrrlkExtension::setLocalStation(uint8_t network, uint8_t station)
{
    kern::SpinLockGuard g(tableLock_);
    localNetwork_ = network;
    localStation_ = station;
    localInfo_[2] = station;
    localInfo_[3] = network;
}

void DfrrlkExtension::setConnected(int socket, bool on)
{
    if (socket >= 0 && socket < kSocketCount) connected_[socket].store(on);
}
bool DfrrlkExtension::connected(int socket) const
{
    return socket >= 0 && socket < kSocketCount && connected_[socket].load();
}
void DfrrlkExtension::trace(const std::string& text)
{
    // The environment is looked at once, on the first call, so changing the variable later has no
    // effect.
    static const bool on = std::getenv("DFRRLK_TRACE") != nullptr;
    if (on) std::fprintf(stderr, "%s\n", text.c_str());
}

void DfrrlkExtension::waitForStop()
{
    while (!stopRequested()) {
        // startLink sets wake_ too, so a wake is not in itself a stop. The event is reset only
        // while no stop is requested, and the 200 ms limit makes the loop look at the stop flag
        // again even if a wake was lost to the reset.
        if (wake_.waitFor(std::chrono::milliseconds(200)) && !stopRequested()) wake_.reset();
    }
}

void DfrrlkExtension::clearConnected()
{
    for (auto& c : connected_) c.store(false);
}

uint32_t DfrrlkExtension::attachCount() const
{
    kern::SpinLockGuard g(tableLock_);
    return attachCount_;
}
uint8_t DfrrlkExtension::freeSockets() const
{
    kern::SpinLockGuard g(tableLock_);
    return localInfo_[6];
}
bool DfrrlkExtension::linkRunning() const { return linkRunning_.load(); }
std::array<uint8_t, kLocalInfoSize> DfrrlkExtension::localInfo() const
{
    kern::SpinLockGuard g(tableLock_);
    return localInfo_;
}

// Rebuilds every table from the current parameters. Queues are cleared without completing what
// they hold, so this may run only with no socket attached: addDevice calls it before handing the
// device out, and reset refuses while the attach count is not zero.
void DfrrlkExtension::setUpTables()
{
    DfrrlkParameters p = parameters();
    InFlightLock fl(*this);
    kern::SpinLockGuard g(tableLock_);
    const bool master = p.isMaster();
    localInfo_.fill(0);
    putU16(&localInfo_[0], master ? 0x0100 : 0x0103);
    localInfo_[2] = localStation_;
    localInfo_[3] = localNetwork_;
    putU16(&localInfo_[4], 262);
    localInfo_[6] = kFreeSocketsAtSetUp;
    const uint8_t tag[6] = {0x40, 0x56, 0x35, 0x4D, 0x40, 0x00};
    std::memcpy(&localInfo_[10], tag, sizeof tag);
    // A slave's sockets are numbered 100 plus the address. With base 1 and count 3 the loop below
    // opens sockets 101, 102 and 103; address 0 would give 100 and is passed over.
    socketBase_ = master ? 0 : 100;
    for (auto& s : sockets_) {
        s.owner = nullptr;
        s.flags = 0;
        s.option = 0;
        s.sendQueue.clear();
        s.receiveQueue.clear();
    }
    if (master) {
        for (int s = 1; s <= 3; ++s) sockets_[s].flags = 0x03;
    } else {
        const int32_t base = p.effectiveAdrBase(), nb = p.effectiveAdrNb();
        for (int32_t a = base; a < base + nb; ++a) {
            const int s = 100 + a;
            if (s > 100 && s < kSocketCount) sockets_[s].flags = 0x03;
        }
    }
    for (auto& e : inFlight_) e = InFlight{};
    pendingPerFile_.clear();
    kern::SpinLockGuard c(countersLock_);
    for (auto& n : counters_) n.store(0);
}

// ---------------------------------------------------------------- dispatch

IoctlResult DfrrlkExtension::deviceControl(DfrrlkFile& file, uint32_t code, uint32_t id, IoctlBlock& b)
{
    uint32_t reply = 0;
    switch (code) {
    case NET_IOCTL_ATTACH: attach(file, b); break;
    case NET_IOCTL_DETACH: detach(file, b); break;
    case NET_IOCTL_LOCALINFO: reply = localInformation(b); break;
    case NET_IOCTL_FLUSH: flush(file, b); break;
    case NET_IOCTL_SEND:
    case NET_IOCTL_RECEIVE:
    case NET_IOCTL_SENDRCV: return queueRequest(file, code, id, b);
    case NET_IOCTL_RESET: return reset(b);
    case NET_IOCTL_SPY: reply = spy(b); break;
    case NET_IOCTL_CANCEL: cancel(file, b); break;
    case NET_IOCTL_LINKTIMEOUT: reply = linkTimeOut(b); break;
    case NET_IOCTL_PARAMS: reply = parameterCommand(b); break;
    default: b.fail(NET_ERR_NOT_SUPPORTED); break;  // version information, query, unknown
    }
    // The call itself reports success even when the command failed; the failure is in the block,
    // which is why the block's size is always part of the returned length.
    return IoctlResult{STATUS_SUCCESS, uint32_t(kCtlBlockSize) + reply, false};
}

void DfrrlkExtension::attach(DfrrlkFile& file, IoctlBlock& b)
{
    if (b.attachOption() != 0) return b.fail(NET_ERR_ATTACH_OPTION);
    if (!started_) return b.fail(NET_ERR_STOPPED);
    // Held through the whole attach, so that starting the link here cannot overlap a detach,
    // cleanup or reset that stops it or rebuilds the tables.
    std::lock_guard<std::mutex> link(linkLock_);
    bool needStart = false;
    {
        kern::SpinLockGuard g(tableLock_);
        if (uint16_t e = attachSocket(file, b)) return b.fail(e);
        ++attachCount_;
        needStart = !linkRunning_;
    }
    // tableLock_ has been released by now because startLink takes it itself, through
    // setLocalStation.
    if (needStart && !startLink()) {
        // The link did not start: the socket and the attach are given back.
        kern::SpinLockGuard g(tableLock_);
        // attachSocket wrote the chosen index back into the block, so this names the real slot
        // even when the client asked for -1.
        Socket& s = sockets_[b.socket()];
        s.owner = nullptr;
        s.option = 0;
        ++localInfo_[6];
        --attachCount_;
        return b.fail(NET_ERR_NO_SOCKET);
    }
    b.succeed();
}

// Claims a socket; the caller holds tableLock_. A request for -1 takes the first unowned socket
// with flag 0x01, while a numbered one needs flag 0x02 and no owner. A refusal leaves the tables
// and the block as they were.
uint16_t DfrrlkExtension::attachSocket(DfrrlkFile& file, IoctlBlock& b)
{
    int s = b.socket();
    if (s == -1) {
        s = -1;
        for (int i = 0; i < kSocketCount; ++i)
            if ((sockets_[i].flags & 0x01) && !sockets_[i].owner) {
                s = i;
                break;
            }
        if (s < 0) return NET_ERR_NO_SOCKET;
    } else {
        if (s < 0) return NET_ERR_BAD_SOCKET;
        // Clients of a slave may give the bare address: with a base of 100, socket 1 becomes 101
        // and 101 stays as it is. For a master the base is 0 and nothing changes.
        if (s < socketBase_) s += socketBase_;
        if (s >= kSocketCount || !(sockets_[s].flags & 0x02)) return NET_ERR_BAD_SOCKET;
        if (sockets_[s].owner) return NET_ERR_ALREADY_ATTACHED;
    }
    sockets_[s].owner = &file;
    sockets_[s].option = b.attachOption();
    b.setSocket(int16_t(s));
    localInfo_[7] = uint8_t(s);
    --localInfo_[6];
    return 0;
}

void DfrrlkExtension::detach(DfrrlkFile& file, IoctlBlock& b)
{
    std::lock_guard<std::mutex> link(linkLock_);
    const int s = b.socket();
    {
        InFlightLock fl(*this);
        kern::SpinLockGuard g(tableLock_);
        if (s < 0 || s >= kSocketCount) return b.fail(NET_ERR_BAD_SOCKET);
        // Another client's socket is not attached as far as this one is concerned.
        if (sockets_[s].owner != &file) return b.fail(NET_ERR_NOT_ATTACHED);
        // The in-flight request is in neither queue, so detachSocket would miss it.
        dropInFlight(s, NET_ERR_DROPPED);
        detachSocket(s);
    }
    // Called after the inner locks are released: for the last attach it joins the link thread, and
    // that thread needs those locks to finish its work.
    releaseAttach();
    b.succeed();
}

uint16_t DfrrlkExtension::detachSocket(int s)
{
    flushSocket(s);
    sockets_[s].owner = nullptr;
    sockets_[s].option = 0;
    ++localInfo_[6];
    return 0;
}

// Ends all queued requests of a socket, receives before sends; the caller holds tableLock_. Both
// queues are emptied before the first completion, so requestCompleted finds nothing left on the
// socket.
void DfrrlkExtension::flushSocket(int s)
{
    Socket& so = sockets_[s];
    auto receive = std::move(so.receiveQueue);
    auto send = std::move(so.sendQueue);
    so.receiveQueue.clear();
    so.sendQueue.clear();
    for (auto& r : receive) completeLocked(r, NET_ERR_DROPPED);
    for (auto& r : send) completeLocked(r, NET_ERR_DROPPED);
}

void DfrrlkExtension::forgetPending(const DfrrlkFile* file)
{
    auto it = pendingPerFile_.find(file);
    // The entry is erased when its count reaches 0, so the map holds only clients with requests
    // outstanding and keeps no pointer to an idle file.
    if (it != pendingPerFile_.end() && --it->second == 0) pendingPerFile_.erase(it);
}

// Ends the request being transmitted and empties its slot, which also clears the failure count for
// the next one. The caller holds both InFlightLock and tableLock_.
void DfrrlkExtension::dropInFlight(int s, uint16_t error)
{
    InFlight& e = inFlight_[s];
    if (e.request) completeLocked(e.request, error);
    e = InFlight{};
}

// Writes a request's result into its block, lowers its client's pending count and notifies the
// file. The caller holds tableLock_, so requestCompleted runs under that lock. The pending flag
// makes a second completion do nothing, which keeps the count from being lowered twice.
void DfrrlkExtension::completeLocked(const RequestPtr& r, uint16_t error, const uint8_t* data, std::size_t len)
{
    if (!r || !r->pending) return;  // already ended
    r->pending = false;
    forgetPending(r->file);
    IoctlBlock& b = r->block;
    b.setPendingRef(0);
    b.setError(error);
    if (error != 0) {
        b.setStatus(-1);
    } else {
        len = std::min(len, kDataSize);
        if (data && len) std::memcpy(b.data(), data, len);
        b.setRcvLength(uint16_t(len));
        b.setStatus(0);
    }
    if (r->file) r->file->requestCompleted(*r);
}

uint32_t DfrrlkExtension::localInformation(IoctlBlock& b)
{
    const DfrrlkParameters p = parameters();
    const int s = b.socket();
    {
        kern::SpinLockGuard g(tableLock_);
        localInfo_[7] = uint8_t(s);
        localInfo_[8] = uint8_t(p.PortName);
        localInfo_[9] = speedCode(p.Speed);
        char text[24] = {};
        // The text is network, station and socket: right after the link starts, before any other
        // station is set, socket 1 reads "0.254.1". Three bytes need at most 11 characters, so the
        // 24-byte field keeps its terminator.
        std::snprintf(text, sizeof text, "%u.%u.%u", unsigned(localNetwork_), unsigned(localStation_),
                      unsigned(localInfo_[7]));
        std::memcpy(&localInfo_[16], text, sizeof text);
        std::memcpy(b.data(), localInfo_.data(), kLocalInfoSize);
    }
    if (modemState_.load() == ModemState::Failed) b.fail(NET_ERR_STOPPED);
    else if (!connected(s)) b.fail(NET_ERR_NO_CONNECTION);  // the record is returned all the same
    else b.succeed();
    return kLocalInfoSize;
}

void DfrrlkExtension::flush(DfrrlkFile& file, IoctlBlock& b)
{
    const int s = b.socket();
    InFlightLock fl(*this);
    kern::SpinLockGuard g(tableLock_);
    if (s < 0 || s >= kSocketCount || sockets_[s].owner != &file) return b.fail(NET_ERR_BAD_SOCKET);
    // Both links keep a request in flight; a flush drops it whatever the link.
    dropInFlight(s, NET_ERR_DROPPED);
    flushSocket(s);
    b.succeed();
}

// Checks a request, copies it and puts it in its socket's queue, answering STATUS_PENDING; a
// refusal is answered at once in the caller's block. Sends and send-and-receives both start in the
// send queue, and only a plain receive goes straight to the receive queue.
IoctlResult DfrrlkExtension::queueRequest(DfrrlkFile& file, uint32_t code, uint32_t id, IoctlBlock& b)
{
    const IoctlResult now{STATUS_SUCCESS, uint32_t(kCtlBlockSize), false};
    const int s = b.socket();
    {
        kern::SpinLockGuard g(tableLock_);
        // Socket -1 would wait in a queue that no link serves; another client's socket is not
        // this client's to use.
        if (s < 0 || s >= kSocketCount || sockets_[s].owner != &file) {
            b.fail(NET_ERR_BAD_SOCKET);
            return now;
        }
        // One client cannot make the driver hold requests without bound.
        auto it = pendingPerFile_.find(&file);
        if (it != pendingPerFile_.end() && it->second >= kMaxPendingPerFile) {
            b.fail(NET_ERR_NO_MEMORY);
            return now;
        }
    }
    const bool sends = code != NET_IOCTL_RECEIVE;
    // Each length is checked only where it is used: the send length for all but a plain receive,
    // the receive length for all but a plain send.
    if ((sends && b.sndLength() > kDataSize) || (code != NET_IOCTL_SEND && b.rcvLength() > kDataSize)) {
        b.fail(NET_ERR_LENGTH);
        return now;
    }
    auto r = std::make_shared<DfrrlkRequest>();
    r->block = b;
    r->code = code;
    r->id = id;
    r->file = &file;
    r->pending = true;
    r->block.setPendingRef(id);
    // Status -2 marks a request as waiting; completeLocked later replaces it with 0 or -1.
    r->block.setStatus(-2);
    r->block.setError(0);
    if (sends) {
        // The frame is prepared before queueing, without tableLock_, so a bad request is refused
        // to its caller and the link thread finds a frame ready to send.
        if (uint16_t e = links_.prepareSend(parameters(), *r)) {
            b = r->block;
            b.setPendingRef(0);
            b.fail(e);
            return now;
        }
    }
    kern::SpinLockGuard g(tableLock_);
    // Ownership is checked again because the lock was released meanwhile and the socket may have
    // been detached; a request queued now would sit on a socket its client no longer owns.
    if (sockets_[s].owner != &file) {
        b.fail(NET_ERR_BAD_SOCKET);
        return now;
    }
    ++pendingPerFile_[&file];
    (sends ? sockets_[s].sendQueue : sockets_[s].receiveQueue).push_back(std::move(r));
    return IoctlResult{STATUS_PENDING, 0, true};
}

IoctlResult DfrrlkExtension::reset(IoctlBlock& b)
{
    std::lock_guard<std::mutex> link(linkLock_);
    // linkLock_ stays held from this check to the end, so no attach can slip in before the tables
    // are rebuilt.
    if (attachCount() != 0) {
        b.fail(NET_ERR_OPEN);
        return IoctlResult{STATUS_UNSUCCESSFUL, uint32_t(kCtlBlockSize), false};
    }
    ParametersRead read = driver_.readParameters();
    if (read.addressesRefused) {
        b.fail(NET_ERR_BAD_VALUE);  // the parameters in force stay
    } else {
        applyParameters(read);
        setUpTables();
        b.succeed();
    }
    return IoctlResult{STATUS_SUCCESS, uint32_t(kCtlBlockSize), false};
}

uint32_t DfrrlkExtension::spy(IoctlBlock& b)
{
    if (b.rcvLength() != kSpySize) {
        b.fail(NET_ERR_LENGTH);
        return 0;
    }
    {
        // The lock keeps startLink and setUpTables from zeroing the counters halfway through the
        // copy.
        kern::SpinLockGuard g(countersLock_);
        for (std::size_t i = 0; i < kCounterCount; ++i) putU32(b.data() + 4 * i, counters_[i].load());
    }
    b.succeed();
    return kSpySize;
}

void DfrrlkExtension::cancel(DfrrlkFile& file, IoctlBlock& b)
{
    const uint32_t id = b.pendingRef();
    InFlightLock fl(*this);
    kern::SpinLockGuard g(tableLock_);
    b.setPendingRef(0);
    // Only this client's own requests: a cancel never reaches another's.
    for (auto& e : inFlight_) {
        if (e.request && e.request->file == &file && e.request->id == id && e.request->pending) {
            // This copy keeps the request alive once its slot is cleared. The error also tells the
            // client how far it got: NET_ERR_NO_ACK if transmission had begun, NET_ERR_CANCELLED
            // if it was still queued.
            RequestPtr r = e.request;
            e = InFlight{};
            completeLocked(r, NET_ERR_NO_ACK);
            return b.fail(NET_ERR_NO_ACK);
        }
    }
    for (auto& s : sockets_) {
        for (auto* q : {&s.sendQueue, &s.receiveQueue}) {
            auto it = std::find_if(q->begin(), q->end(),
                                   [&](const RequestPtr& r) { return r->file == &file && r->id == id && r->pending; });
            if (it != q->end()) {
                RequestPtr r = *it;
                q->erase(it);
                completeLocked(r, NET_ERR_CANCELLED);
                return b.fail(NET_ERR_CANCELLED);
            }
        }
    }
    b.fail(NET_ERR_CANCELLED);  // already ended: nothing else is touched
}

uint32_t DfrrlkExtension::linkTimeOut(IoctlBlock& b)
{
    if (b.rcvLength() < 2) {
        b.fail(NET_ERR_LENGTH);
        return 0;
    }
    const DfrrlkParameters p = parameters();
    // A setting of -1 means a default chosen by connection mode: 60 when ConnMode is not 0,
    // otherwise 30. Any other setting is returned as it is, cut to 16 bits.
    const uint16_t v = p.LinkTimeOut == -1 ? (p.ConnMode != 0 ? 60 : 30) : uint16_t(p.LinkTimeOut);
    putU16(b.data(), v);
    b.setRcvLength(2);
    b.succeed();
    return 2;
}

// Reads or changes one parameter, chosen by the 16-bit word at the start of the data. Changes
// reach params_ alone: they do not rebuild the socket tables, and the next successful reset
// replaces them with the parameters read anew.
uint32_t DfrrlkExtension::parameterCommand(IoctlBlock& b)
{
    // The caller's buffer is both the argument and the reply area, rcvLength bytes long.
    const std::size_t extent = std::min<std::size_t>(b.rcvLength(), kDataSize);
    if (extent < 2) {
        b.fail(NET_ERR_LENGTH);
        return 0;
    }
    uint8_t* d = b.data();
    const uint16_t sub = getU16(d);
    const uint8_t* arg = d + 2;
    const std::size_t argLen = extent - 2;
    uint8_t reply[kDataSize];
    std::size_t n = 0;  // reply bytes after the word

    // Reads a zero-terminated string from the argument. The terminator must lie within the
    // caller's bytes, and the text must fit the capacity for bufferBytes. The caller makes sure
    // that from is below argLen, since argLen - from would otherwise wrap around.
    auto text = [&](std::size_t from, std::string& out, std::size_t bufferBytes) -> uint16_t {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(arg + from, 0, argLen - from));
        if (!end) return NET_ERR_LENGTH;
        std::size_t len = std::size_t(end - (arg + from));
        if (len > textCapacity(bufferBytes)) return NET_ERR_LENGTH;
        out.assign(reinterpret_cast<const char*>(arg + from), len);
        return 0;
    };

    uint16_t err = 0;
    {
        std::lock_guard<std::mutex> g(paramsLock_);
        DfrrlkParameters& p = params_;
        switch (sub) {
        case 0: reply[n++] = speedCode(p.Speed); break;
        case 1:
            if (argLen < 1) err = NET_ERR_LENGTH;
            else if (arg[0] > 9) err = NET_ERR_BAD_VALUE;
            else p.Speed = speedOfCode(arg[0]);
            break;
        case 2:
            // The mode byte is followed by the number without a terminator, so its length follows
            // from the returned size: "123" gives 4 bytes after the word, 6 in all.
            reply[n++] = uint8_t(p.ConnMode);
            for (char c : p.ModemNumber) reply[n++] = uint8_t(c);
            break;
        case 3: {
            std::string number;
            if (argLen < 2) err = NET_ERR_LENGTH;
            else if (!(err = text(1, number, kModemNumberBytes))) {
                p.ConnMode = arg[0];
                p.ModemNumber = number;
            }
            break;
        }
        case 4:
            for (char c : p.ModemHayes) reply[n++] = uint8_t(c);
            break;
        case 5: {
            std::string hayes;
            if (argLen < 1) err = NET_ERR_LENGTH;
            else if (!(err = text(0, hayes, kModemHayesBytes))) p.ModemHayes = hayes;
            break;
        }
        case 6: reply[n++] = uint8_t(p.PortName); break;
        case 7:
            if (argLen < 1) err = NET_ERR_LENGTH;
            else if (arg[0] >= 5) err = NET_ERR_BAD_VALUE;
            else p.PortName = arg[0];
            break;
        case 8:
        case 9:
        case 10:
        case 11: err = NET_ERR_NOT_SUPPORTED; break;
        case 12:
            reply[n++] = uint8_t(p.AdrBase);
            reply[n++] = uint8_t(p.AdrNb);
            break;
        case 13:
            if (argLen < 2) err = NET_ERR_LENGTH;
            // Addresses past the socket table would make the link index beyond it.
            else if (!slaveAddressesFit(arg[0], arg[1])) err = NET_ERR_BAD_VALUE;
            else {
                p.AdrBase = arg[0];
                p.AdrNb = arg[1];
            }
            break;
        default: err = NET_ERR_BAD_VALUE; break;
        }
    }
    // The reply is gathered in a local array and copied only after this check, so a buffer that is
    // too small gets an error and no partial reply. Commands that change a value add nothing, and
    // their reply is the 2-byte word alone.
    if (!err && 2 + n > extent) err = NET_ERR_LENGTH;  // the reply must fit the caller's buffer
    if (err) {
        b.fail(err);
        return 0;
    }
    std::memcpy(d + 2, reply, n);
    b.setRcvLength(uint16_t(2 + n));
    b.succeed();
    return uint32_t(2 + n);
}

// ---------------------------------------------------------------- cleanup, removal

void DfrrlkExtension::cleanup(DfrrlkFile& file)
{
    // Removes all trace of a closing client. Its requests are taken out first, without notifying
    // the file, so that detachSocket finds none left to complete through it.
    std::lock_guard<std::mutex> link(linkLock_);
    int owned = 0;
    {
        InFlightLock fl(*this);
        kern::SpinLockGuard g(tableLock_);
        // The connection is gone: its requests end without an answer.
        auto drop = [&](const RequestPtr& r) {
            if (r && r->file == &file) {
                r->pending = false;
                return true;
            }
            return false;
        };
        // The whole count goes at once, since the dropped requests do not pass through
        // completeLocked, which would lower it one by one.
        pendingPerFile_.erase(&file);
        for (auto& e : inFlight_)
            if (drop(e.request)) e = InFlight{};
        for (auto& s : sockets_) {
            for (auto* q : {&s.sendQueue, &s.receiveQueue})
                q->erase(std::remove_if(q->begin(), q->end(), drop), q->end());
        }
        for (int i = 0; i < kSocketCount; ++i) {
            if (sockets_[i].owner == &file) {
                detachSocket(i);
                ++owned;
            }
        }
    }
    // One release for each socket owned, made outside the inner locks because the last one may
    // stop the link and join its thread.
    for (int i = 0; i < owned; ++i) releaseAttach();
}

void DfrrlkExtension::remove()
{
    std::lock_guard<std::mutex> link(linkLock_);
    if (linkRunning_) {
        {
            kern::SpinLockGuard g(tableLock_);
            // With the count at 0 and the link stopped below, a later detach finds linkRunning_
            // false and does not stop it a second time.
            attachCount_ = 0;
        }
        stopLink();
    }
}

// ---------------------------------------------------------------- link start and stop

bool DfrrlkExtension::startLink()
{
    auto link = links_.createLink(*this);
    if (!link) return false;
    setLocalStation(0, 254);
    {
        kern::SpinLockGuard c(countersLock_);
        for (auto& n : counters_) n.store(0);
    }
    // These are leftovers of the previous run: a stop flag still set by stopLink would tell the
    // new link thread to stop at once.
    stop_.store(false);
    wake_.reset();
    clearConnected();
    modemState_.store(ModemState::None);
    if (!link->open()) return false;
    portOpen_.store(true);
    // The link is stored before the thread starts because the thread runs it through link_. If the
    // thread cannot start, the port is closed and the link released again, leaving the device as
    // if never started.
    link_ = std::move(link);
    if (!kern::NT_SUCCESS(linkThread_.start([this] { link_->run(); }, "dfrrlk-link"))) {
        link_->close();
        link_.reset();
        portOpen_.store(false);
        return false;
    }
    linkRunning_.store(true);
    wake_.set();
    return true;
}

// Gives back one attach and stops the link when none remain. Its callers hold linkLock_, so no
// attach can start the link between the count reaching 0 and the stop.
void DfrrlkExtension::releaseAttach()
{
    if (!linkRunning_) return;
    bool last = false;
    {
        kern::SpinLockGuard g(tableLock_);
        if (attachCount_ > 0) --attachCount_;
        last = attachCount_ == 0;
    }
    if (last) stopLink();
}

void DfrrlkExtension::stopLink()
{
    // The flag is set before the event, so a thread woken by it already sees the stop request.
    stop_.store(true);
    wake_.set();
    // Joined rather than waiting on an event: the thread may have ended long before.
    linkThread_.join();
    // Closed only after the join, as the thread may be using the link until run returns.
    if (link_) link_->close();
    link_.reset();
    portOpen_.store(false);
    linkRunning_.store(false);
    modemState_.store(ModemState::None);
    purgePending();
}

void DfrrlkExtension::purgePending()
{
    InFlightLock fl(*this);
    kern::SpinLockGuard g(tableLock_);
    for (int s = 0; s < kSocketCount; ++s) {
        dropInFlight(s, NET_ERR_DROPPED);
        auto& q = sockets_[s].receiveQueue;
        if (!q.empty()) {
            RequestPtr r = q.front();
            q.pop_front();
            completeLocked(r, NET_ERR_DROPPED);
        }
    }
}

// ---------------------------------------------------------------- for the link thread

DfrrlkRequest* DfrrlkExtension::nextToTransmit(const InFlightLock&, int socket)
{
    if (socket < 0 || socket >= kSocketCount) return nullptr;
    InFlight& e = inFlight_[socket];
    // A request stays in its slot until it is acknowledged, fails for good or is dropped, so
    // repeated calls return the same one. The plain pointer is valid only while the caller holds
    // InFlightLock, under which slots are cleared.
    if (e.request) return e.request.get();
    kern::SpinLockGuard g(tableLock_);
    auto& q = sockets_[socket].sendQueue;
    if (q.empty()) return nullptr;
    e.request = q.front();
    e.failures = 0;
    q.pop_front();
    return e.request.get();
}

bool DfrrlkExtension::hasTransmitWork(const InFlightLock&, int socket) const
{
    if (socket < 0 || socket >= kSocketCount) return false;
    if (inFlight_[socket].request) return true;
    kern::SpinLockGuard g(tableLock_);
    return !sockets_[socket].sendQueue.empty();
}

void DfrrlkExtension::transmitAcknowledged(const InFlightLock&, int socket)
{
    if (socket < 0 || socket >= kSocketCount) return;
    kern::SpinLockGuard g(tableLock_);
    InFlight& e = inFlight_[socket];
    RequestPtr r = std::move(e.request);
    e = InFlight{};
    if (!r || !r->pending) return;
    // An acknowledged send-and-receive is only half done: it stays pending, still counted against
    // its client, and waits in the receive queue until a reply is delivered.
    if (r->isSendReceive()) {
        const int s = r->socket();
        if (s >= 0 && s < kSocketCount) {
            sockets_[s].receiveQueue.push_back(std::move(r));
            return;
        }
    }
    completeLocked(r, 0);
}

bool DfrrlkExtension::transmitFailed(const InFlightLock&, int socket)
{
    if (socket < 0 || socket >= kSocketCount) return false;
    kern::SpinLockGuard g(tableLock_);
    InFlight& e = inFlight_[socket];
    if (!e.request) return false;
    // The first kMaxFailures failures are only counted and return false, so the request is sent
    // again; the next one ends it with NET_ERR_NO_ACK and returns true.
    if (e.failures >= kMaxFailures) {
        RequestPtr r = std::move(e.request);
        e = InFlight{};
        completeLocked(r, NET_ERR_NO_ACK);
        return true;
    }
    ++e.failures;
    return false;
}

uint32_t DfrrlkExtension::failureCount(const InFlightLock&, int socket) const
{
    if (socket < 0 || socket >= kSocketCount) return 0;
    return inFlight_[socket].failures;
}

std::optional<OutgoingFrame> DfrrlkExtension::frameToSend(const InFlightLock& l, int socket)
{
    DfrrlkRequest* r = nextToTransmit(l, socket);
    if (!r) return std::nullopt;
    return frrlk::preparedFrame(r->block.data());
}

bool DfrrlkExtension::deliver(const InFlightLock& l, int socket, const Sender& from, const std::vector<uint8_t>& data)
{
    // A send-and-receive's own data (still at the start of its block, the frame being built
    // from offset 510) says which station it waits for.
    auto accepts = [&from](const DfrrlkRequest& r) {
        // A plain receive takes data from any station, so one queued ahead of a send-and-receive
        // gets the frame first.
        if (!r.isSendReceive()) return true;
        return frrlk::senderAccepted(frrlk::expectedSender(r.block.data(), r.block.sndLength()), from);
    };
    return deliverFrameTo(l, socket, accepts, nullptr, 0, data.data(), data.size());
}

bool DfrrlkExtension::deliverFrame(const InFlightLock& l, int socket, const uint8_t* header, std::size_t headerLen,
                                   const uint8_t* data, std::size_t dataLen)
{
    return deliverFrameTo(l, socket, nullptr, header, headerLen, data, dataLen);
}

// Gives a frame to the first receive in the queue that accepts it, or simply the first when there
// is no test. False means nobody was waiting and the frame is still the caller's; true means a
// request was ended, even if only with a length error.
bool DfrrlkExtension::deliverFrameTo(const InFlightLock&, int socket,
                                     const std::function<bool(const DfrrlkRequest&)>& accepts, const uint8_t* header,
                                     std::size_t headerLen, const uint8_t* data, std::size_t dataLen)
{
    if (socket < 0 || socket >= kSocketCount) return false;
    kern::SpinLockGuard g(tableLock_);
    auto& q = sockets_[socket].receiveQueue;
    auto it = accepts ? std::find_if(q.begin(), q.end(), [&](const RequestPtr& r) { return accepts(*r); }) : q.begin();
    if (it == q.end()) return false;
    RequestPtr r = *it;
    // Taken out of the queue before the length check, so a frame that is too long uses up the
    // request: 6 header bytes and 120 of data against a capacity of 100 end it with
    // NET_ERR_LENGTH, and nothing is cut to fit.
    q.erase(it);
    const std::size_t total = headerLen + dataLen;
    // The reply goes no further than the receive capacity the client gave.
    if (total > r->block.rcvLength() || total > kDataSize) {
        completeLocked(r, NET_ERR_LENGTH);
        return true;
    }
    uint8_t reply[kDataSize];
    if (headerLen) std::memcpy(reply, header, headerLen);
    if (dataLen) std::memcpy(reply + headerLen, data, dataLen);
    completeLocked(r, 0, reply, total);
    return true;
}

}  // namespace dfrrlk
