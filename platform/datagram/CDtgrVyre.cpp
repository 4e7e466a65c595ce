#include "platform/datagram/CDtgrVyre.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/ByteOrder.h"

namespace {

constexpr uint16_t kBadParameter = 18;    // a refused argument or call order
constexpr std::size_t kMaxOpenName = 75;  // what the network library accepts
constexpr int kMaxTimeoutMs = 32767;
// How long past its own time-out a pending exchange may take to end (the library's cancel).
constexpr int kSettleMarginMs = 2000;

static_assert(sizeof(NET_LOCAL_INFO) == NET_LOCAL_INFO_SIZE);

}  // namespace

CDtgrVyre::CDtgrVyre(void*) : shared_(new (std::nothrow) Shared), send_(new (std::nothrow) uint8_t[DTGR5_DATAGRAM_MAX])
{
    adr_.mark = DTGR5_ADR_MARK;
    dtgr5_init_def_adr(&adr_);
}

CDtgrVyre::~CDtgrVyre()
{
    if (open_) CloseDriver();
}

int CDtgrVyre::IsObjectOk() const { return shared_ && send_ ? 1 : 0; }

int16_t CDtgrVyre::fail(uint16_t error)
{
    error_ = error;
    return -1;
}

int16_t CDtgrVyre::failFromBlock() { return fail(shared_->ctl.error); }

int32_t CDtgrVyre::OpenDriver(const char* name)
{
    if (!IsObjectOk()) return fail(NET_E_NOMEMORY);
    if (open_ || !name) return fail(NET_E_OPEN);
    // The library upper-cases the name in place: it gets a copy, never the caller's text.
    char copy[kMaxOpenName + 1];
    std::size_t n = 0;
    while (n <= kMaxOpenName && name[n]) ++n;
    if (n > kMaxOpenName) return fail(NET_E_OPEN);
    std::memcpy(copy, name, n);
    copy[n] = 0;
    const int32_t h = net_open(copy, &shared_->ctl);
    if (h == -1) return failFromBlock();
    open_ = true;
    socket_ = -1;
    exchange_ = Exchange::None;
    sendLength_ = 0;
    info_ = NET_LOCAL_INFO{};
    dtgr5_init_def_adr(&adr_);  // the addresses of another opening do not carry over
    return h;
}

int16_t CDtgrVyre::ResetDriver(const void* parameters, int callerBytes)
{
    if (!open_) return fail(NET_E_OPEN);
    if (!parameters || callerBytes < 0 || exchange_ == Exchange::Pending) return fail(kBadParameter);
    const auto* p = static_cast<const uint8_t*>(parameters);
    const uint16_t length = le::getU16(p);
    if (length < 2 || length > NET_DATA_MAX) return fail(NET_E_LENGTH);
    std::vector<uint8_t> block(length, 0);
    const std::size_t given = std::size_t(callerBytes < 2 ? 2 : callerBytes);
    std::memcpy(block.data(), p, given < length ? given : length);
    const int16_t r = net_reset(block.data(), &shared_->ctl);
    if (r < 0) return failFromBlock();
    return r;
}

bool CDtgrVyre::settle()
{
    NET_CTL_BLOCK& ctl = shared_->ctl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_ + kSettleMarginMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (net_query(&ctl, 0) != -2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int16_t CDtgrVyre::CloseDriver()
{
    if (!open_) return fail(NET_E_OPEN);
    if (exchange_ == Exchange::Pending && !settle()) {
        // The library's completion thread may still write the block and the receive area: they
        // are left to it rather than freed under it. The object has no buffers afterwards.
        (void)shared_.release();
        open_ = false;
        socket_ = -1;
        exchange_ = Exchange::None;
        return fail(NET_E_WAIT);
    }
    NET_CTL_BLOCK& ctl = shared_->ctl;
    ctl.mode = 0;
    if (socket_ >= 0) net_detach(socket_, &ctl);
    const int16_t r = net_close(ctl.handle, &ctl);
    open_ = false;
    socket_ = -1;
    exchange_ = Exchange::None;
    sendLength_ = 0;
    if (r < 0) return failFromBlock();
    return 0;
}

int16_t CDtgrVyre::AttachSocket(int16_t socket, int16_t option)
{
    if (!open_) return fail(NET_E_OPEN);
    if (socket_ >= 0) return fail(NET_E_ATTACHED);
    if (exchange_ == Exchange::Pending) return fail(kBadParameter);
    const int16_t s = net_attach(socket, option, &shared_->ctl);
    if (s == -1) return failFromBlock();
    socket_ = s;
    return s;
}

int16_t CDtgrVyre::WaitConnection(int waitMs)
{
    if (!open_) return fail(NET_E_OPEN);
    if (socket_ < 0) return fail(NET_E_NOTATTACHED);
    if (waitMs < 0 || exchange_ == Exchange::Pending) return fail(kBadParameter);
    NET_CTL_BLOCK& ctl = shared_->ctl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    uint8_t record[NET_LOCAL_INFO_SIZE];
    for (;;) {
        ctl.socket = socket_;  // the driver answers for the block's socket
        std::memset(record, 0, sizeof record);
        const int16_t r = net_localinfo(record, &ctl);
        // A refusal for want of a connection still carries the record.
        if (r == 0 || ctl.error == NET_E_NOCONNECTION) {
            std::memcpy(&info_, record, sizeof info_);
            // Callers copy the texts as C strings: they end inside the record whatever came.
            info_.addressVersion[sizeof info_.addressVersion - 1] = 0;
            info_.address[sizeof info_.address - 1] = 0;
        }
        if (r == 0) {
            error_ = 0;
            return 0;
        }
        if (ctl.error != NET_E_NOCONNECTION || std::chrono::steady_clock::now() >= deadline) return failFromBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int16_t CDtgrVyre::SetLocalAddr(int16_t form)
{
    if (form != DTGR5_FORM_TEXT) return fail(kBadParameter);
    if (info_.version == 0) return fail(NET_E_NOCONNECTION);  // no record read yet
    if (dtgr5_init_srce_adr(&adr_, &info_) < 0) return fail(kBadParameter);
    return 0;
}

int16_t CDtgrVyre::SetDestAddr(const char* text, int16_t form)
{
    const int16_t r = dtgr5_init_zeml_adr(form, &adr_, text);
    if (r < 0) fail(kBadParameter);
    return r;
}

int16_t CDtgrVyre::Build(const void* data, int length, void* reserved)
{
    if (!IsObjectOk()) return fail(NET_E_NOMEMORY);
    sendLength_ = 0;
    if (reserved) return fail(kBadParameter);
    const int16_t r = dtgr5_build(send_.get(), DTGR5_DATAGRAM_MAX, &adr_, data, length);
    if (r < 0) {
        fail(r == DTGR5_E_LENGTH ? uint16_t(NET_E_LENGTH) : kBadParameter);
        return r;
    }
    sendLength_ = r;
    return r;
}

int16_t CDtgrVyre::SetMessage(uint32_t window, uint32_t message, uint16_t wParam, uint32_t lParam)
{
    if (exchange_ == Exchange::Pending) return fail(kBadParameter);
    // Kept here and put into the block by each exchange: net_open clears the block.
    notice_ = Notice{window, message, wParam, lParam};
    return 0;
}

int16_t CDtgrVyre::finish(int16_t status)
{
    NET_CTL_BLOCK& ctl = shared_->ctl;
    if (status == -1) {
        exchange_ = Exchange::Failed;
        return failFromBlock();
    }
    // The library copies no more than the receive area; a longer count would be read past it.
    if (ctl.rcvLength > DTGR5_DATAGRAM_MAX) {
        exchange_ = Exchange::Failed;
        return fail(NET_E_LENGTH);
    }
    receivedLength_ = ctl.rcvLength;
    exchange_ = Exchange::Done;
    return status;
}

int16_t CDtgrVyre::SendReceive(int timeoutMs, int16_t socket)
{
    if (!open_) return fail(NET_E_OPEN);
    if (exchange_ == Exchange::Pending) return fail(kBadParameter);
    if (socket == -1) socket = socket_;
    if (socket < 0) return fail(NET_E_NOTATTACHED);
    if (sendLength_ <= 0) return fail(NET_E_LENGTH);
    if (timeoutMs < 1 || timeoutMs > kMaxTimeoutMs) return fail(kBadParameter);
    NET_CTL_BLOCK& ctl = shared_->ctl;
    timeoutMs_ = timeoutMs;
    receivedLength_ = 0;
    if (notice_.window == 0) net_SetCallback(0, 0, &ctl);
    else net_SetMessage(notice_.window, notice_.message, notice_.wParam, notice_.lParam, &ctl);
    const int16_t r = net_sendrcv(socket, send_.get(), int16_t(sendLength_), shared_->received,
                                  int16_t(DTGR5_DATAGRAM_MAX), int16_t(timeoutMs), &ctl);
    if (r == -2) {
        if (ctl.mode == 2 || ctl.mode == 4) {
            exchange_ = Exchange::Pending;
            return -2;
        }
        // Waited inline and still pending: the driver dropped the request and nothing will come.
        exchange_ = Exchange::Failed;
        return fail(NET_E_DROPPED);
    }
    const int16_t status = finish(r == -1 ? -1 : 0);
    return status < 0 ? status : int16_t(receivedLength_);
}

int16_t CDtgrVyre::Query(int16_t wait)
{
    switch (exchange_) {
    case Exchange::None: return fail(NET_E_QUERYMODE);
    case Exchange::Done: return 0;
    case Exchange::Failed: return -1;
    case Exchange::Pending: break;
    }
    // Refused here: the library leaves a pending block as it is, so its refusal names no error.
    if (wait != 0 && wait != -1) return fail(NET_E_ARGUMENT);
    const int16_t r = net_query(&shared_->ctl, wait);
    if (r == -2) return -2;
    return finish(r);
}

const uint8_t* CDtgrVyre::GetRcvDtgr() const { return exchange_ == Exchange::Done ? shared_->received : nullptr; }

int16_t CDtgrVyre::GetRcvDtgrLen() const { return exchange_ == Exchange::Done ? int16_t(receivedLength_) : 0; }

const uint8_t* CDtgrVyre::GetRcvData(int16_t* length)
{
    if (!length) return nullptr;
    *length = 0;
    if (exchange_ != Exchange::Done) return nullptr;
    const uint8_t* data = nullptr;
    const int16_t n = dtgr5_extract(shared_->received, receivedLength_, nullptr, &data);
    if (n <= 0) return nullptr;
    *length = n;
    return data;
}
