// The 2150-byte request block of one device control call (NET_IOCTL_BLOCK): a copy of the
// client's 98-byte control block, then 2048 bytes of data. The driver reads and answers it in
// place, field by field, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ByteOrder.h"

namespace dfrrlk {

constexpr std::size_t kCtlBlockSize = 98;  // NET_CTL_BLOCK
constexpr std::size_t kDataSize = 2048;
constexpr std::size_t kIoctlBlockSize = 2150;  // NET_IOCTL_BLOCK

// Offsets of the control-block fields the driver reads or writes.
namespace off {
constexpr std::size_t socket = 4;
constexpr std::size_t mode = 6;
constexpr std::size_t status = 8;
constexpr std::size_t error = 10;
constexpr std::size_t rcvLength = 16;
constexpr std::size_t sndLength = 18;
constexpr std::size_t timeout = 36;
constexpr std::size_t flushType = 44;
constexpr std::size_t attachOption = 46;
constexpr std::size_t pendingRef = 48;
constexpr std::size_t data = kCtlBlockSize;
constexpr std::size_t callerBlock = 2146;
}  // namespace off

// Device control codes: 0x80002001 + 4 * n.
enum : uint32_t {
    NET_IOCTL_VERSIONINFO = 0x80002001,
    NET_IOCTL_ATTACH = 0x80002005,
    NET_IOCTL_DETACH = 0x80002009,
    NET_IOCTL_LOCALINFO = 0x8000200D,
    NET_IOCTL_FLUSH = 0x80002011,
    NET_IOCTL_SEND = 0x80002015,
    NET_IOCTL_RECEIVE = 0x80002019,
    NET_IOCTL_SENDRCV = 0x8000201D,
    NET_IOCTL_QUERY = 0x80002021,
    NET_IOCTL_RESET = 0x80002025,
    NET_IOCTL_SPY = 0x80002029,
    NET_IOCTL_CANCEL = 0x8000202D,
    NET_IOCTL_LINKTIMEOUT = 0x80002101,
    NET_IOCTL_PARAMS = 0x80002195,
};

// NET_ERROR codes the driver writes.
enum : uint16_t {
    NET_ERR_OPEN = 1,
    NET_ERR_DEVICE = 2,
    NET_ERR_NOT_ATTACHED = 3,
    NET_ERR_BAD_SOCKET = 4,
    NET_ERR_NO_SOCKET = 5,
    NET_ERR_ALREADY_ATTACHED = 6,
    NET_ERR_ATTACH_OPTION = 8,
    NET_ERR_LENGTH = 9,
    NET_ERR_STOPPED = 10,
    NET_ERR_NO_MEMORY = 11,
    NET_ERR_CANCELLED = 13,
    NET_ERR_NO_CONNECTION = 17,
    NET_ERR_BAD_VALUE = 18,
    NET_ERR_NO_ACK = 20,
    NET_ERR_NOT_SUPPORTED = 25,
    NET_ERR_DROPPED = 26,
    NET_ERR_TOO_LONG = 0xFFFF,
};

// Completion statuses of a device call, with the platform's values.
enum : uint32_t {
    STATUS_SUCCESS = 0,
    STATUS_PENDING = 0x103,
    STATUS_UNSUCCESSFUL = 0xC0000001,
    STATUS_INVALID_USER_BUFFER = 0xC00000E8,
    STATUS_CANCELLED = 0xC0000120,
    STATUS_INVALID_BUFFER_SIZE = 0xC0000206,
};

using le::getU16;
using le::getU32;
using le::putU16;
using le::putU32;

// The request block with typed access to the fields the driver uses.
class IoctlBlock {
public:
    IoctlBlock() { bytes_.fill(0); }

    uint8_t* bytes() { return bytes_.data(); }
    const uint8_t* bytes() const { return bytes_.data(); }
    static constexpr std::size_t size() { return kIoctlBlockSize; }

    // The data area (2048 bytes from offset 98).
    uint8_t* data() { return bytes_.data() + off::data; }
    const uint8_t* data() const { return bytes_.data() + off::data; }

    int16_t socket() const { return int16_t(getU16(at(off::socket))); }
    void setSocket(int16_t s) { putU16(at(off::socket), uint16_t(s)); }
    int16_t status() const { return int16_t(getU16(at(off::status))); }
    void setStatus(int16_t s) { putU16(at(off::status), uint16_t(s)); }
    uint16_t error() const { return getU16(at(off::error)); }
    void setError(uint16_t e) { putU16(at(off::error), e); }
    uint16_t rcvLength() const { return getU16(at(off::rcvLength)); }
    void setRcvLength(uint16_t n) { putU16(at(off::rcvLength), n); }
    uint16_t sndLength() const { return getU16(at(off::sndLength)); }
    void setSndLength(uint16_t n) { putU16(at(off::sndLength), n); }
    uint32_t timeout() const { return getU32(at(off::timeout)); }
    uint16_t flushType() const { return getU16(at(off::flushType)); }
    uint16_t attachOption() const { return getU16(at(off::attachOption)); }
    void setAttachOption(uint16_t o) { putU16(at(off::attachOption), o); }
    uint32_t pendingRef() const { return getU32(at(off::pendingRef)); }
    void setPendingRef(uint32_t r) { putU32(at(off::pendingRef), r); }

    // status -1 with the error code.
    void fail(uint16_t e)
    {
        setStatus(-1);
        setError(e);
    }
    // status 0, error 0.
    void succeed()
    {
        setStatus(0);
        setError(0);
    }

private:
    uint8_t* at(std::size_t o) { return bytes_.data() + o; }
    const uint8_t* at(std::size_t o) const { return bytes_.data() + o; }
    std::array<uint8_t, kIoctlBlockSize> bytes_;
};

}  // namespace dfrrlk
