// One client of a protocol driver through the network library: its device, one socket, the
// datagram of its request and the reply datagram. Results follow the network library: -1 a
// failure (GetDriverError gives its NET_ERROR code), -2 pending.
//
// An object is used by one thread at a time; at most one exchange is outstanding on it.
#pragma once

#include <cstdint>
#include <memory>

#include "netlib/wnodrix2.h"
#include "platform/datagram/dtgr5.h"

class CDtgrVyre {
public:
    explicit CDtgrVyre(void* parent = nullptr);
    ~CDtgrVyre();
    CDtgrVyre(const CDtgrVyre&) = delete;
    CDtgrVyre& operator=(const CDtgrVyre&) = delete;

    // Nonzero when the object got its buffers.
    int IsObjectOk() const;

    // Opens the driver of that open name (not changed: the library upper-cases a copy). The
    // handle, or -1; an object holds one driver at a time.
    int32_t OpenDriver(const char* name);
    // Resets the driver with a parameter block whose first word is its length in bytes.
    // `callerBytes` is how many bytes of that block the caller holds (0: the word alone); the
    // rest goes out as zeros, so nothing past the caller's bytes is read. Never attaches a
    // socket: the driver refuses a reset while any socket is attached (error 2).
    int16_t ResetDriver(const void* parameters, int callerBytes);
    // Ends a pending exchange, detaches the socket and closes the driver. 0, or -1.
    int16_t CloseDriver();

    // Attaches `socket` (-1: any free one) with `option`; one socket per object.
    int16_t AttachSocket(int16_t socket, int16_t option);
    // Local information of the socket: 0 once the link is connected. While the driver answers
    // 17 (the link is still starting) it is asked again for up to `waitMs` milliseconds.
    int16_t WaitConnection(int waitMs);
    uint16_t GetDriverError() const { return error_; }
    // The record read by the last WaitConnection that reached the driver (zeros before).
    const NET_LOCAL_INFO* GetLocalInfo() const { return &info_; }

    // The request's source from the local information (form 1).
    int16_t SetLocalAddr(int16_t form);
    // The request's destination from an address text (form 1); negative when refused.
    int16_t SetDestAddr(const char* text, int16_t form);
    // Builds the datagram of up to DTGR5_DATA_MAX request bytes; `reserved` must be null. The
    // datagram's length, or negative (a failed build leaves nothing to send).
    int16_t Build(const void* data, int length, void* reserved);

    // Completion of the exchanges from now on, opened driver or not: window 0 makes them
    // synchronous (SendReceive returns the outcome); with any other window the exchange is
    // pending, polled with Query, and the network library posts its message on completion.
    int16_t SetMessage(uint32_t window, uint32_t message, uint16_t wParam, uint32_t lParam);
    // Sends the datagram on `socket` (-1: the attached one) and receives the reply within
    // timeoutMs (1 to 32767: a pending exchange always ends). -1, -2, or the reply's length.
    int16_t SendReceive(int timeoutMs, int16_t socket);
    // Outcome of the exchange: -2 while pending, -1 on failure, else done (0).
    int16_t Query(int16_t wait);

    // The reply datagram of a finished exchange (null, 0 otherwise).
    const uint8_t* GetRcvDtgr() const;
    int16_t GetRcvDtgrLen() const;
    // The reply data (reply code first) inside the reply datagram, its length in *length; null
    // when there is none.
    const uint8_t* GetRcvData(int16_t* length);

private:
    enum class Exchange { None, Pending, Done, Failed };
    // What the library's completion thread writes while an exchange is pending.
    struct Shared {
        NET_CTL_BLOCK ctl{};
        uint8_t received[DTGR5_DATAGRAM_MAX];
    };

    struct Notice {
        uint32_t window = 0;
        uint32_t message = 0;
        uint16_t wParam = 0;
        uint32_t lParam = 0;
    };

    int16_t fail(uint16_t error);
    int16_t failFromBlock();
    int16_t finish(int16_t status);
    // Waits for a pending exchange to end; false when it did not within its time-out.
    bool settle();

    std::unique_ptr<Shared> shared_;
    std::unique_ptr<uint8_t[]> send_;
    bool open_ = false;
    int16_t socket_ = -1;
    uint16_t error_ = 0;
    NET_LOCAL_INFO info_{};
    DTGR5_ADR adr_{};
    int sendLength_ = 0;
    int timeoutMs_ = 0;
    Notice notice_;
    Exchange exchange_ = Exchange::None;
    int receivedLength_ = 0;
};
