#include "driver/link/FrrlkSend.h"

#include <cstring>

#include "driver/link/FrrlkFrame.h"

namespace frrlk {

using dfrrlk::OutgoingFrame;
using dfrrlk::Sender;

namespace {

uint16_t writeWork(uint8_t* data, const uint8_t* frame, std::size_t length)
{
    Bytes wire;
    wire.reserve(length * 2);
    const std::size_t doubled = stuff(frame, length, wire);
    std::memcpy(data + kWorkFrame, wire.data(), wire.size());
    data[kWorkLength] = uint8_t(length);
    data[kWorkDoubled] = uint8_t(doubled);
    return kPrepared;
}

}  // namespace

uint16_t prepareSlaveSend(uint8_t* data, std::size_t sndLength, uint32_t addrMode)
{
    if (sndLength >= 255) return kErrTooLong;
    AddressHeader h = parseAddressHeader(data, sndLength);
    // An invalid header is still framed with what could be read; one cut short is not.
    if (sndLength < 5 || h.length > sndLength) return kErrLength;
    uint8_t frame[kLinkAddressSize + 255];
    const LinkAddress a = linkAddressFor(h, addrMode);
    std::memcpy(frame, a.data(), a.size());
    const std::size_t body = sndLength - h.length;
    std::memcpy(frame + kLinkAddressSize, data + h.length, body);
    return writeWork(data, frame, kLinkAddressSize + body);
}

uint16_t prepareMasterSend(uint8_t* data, std::size_t sndLength)
{
    if (sndLength > kMaxFrameData) return kErrTooLong;
    if (sndLength < 5) return kErrLength;
    uint8_t frame[kMaxFrameData];
    std::memcpy(frame, data, sndLength);
    return writeWork(data, frame, sndLength);
}

OutgoingFrame preparedFrame(const uint8_t* data)
{
    OutgoingFrame f;
    f.length = data[kWorkLength];
    f.wire = data + kWorkFrame;
    f.wireSize = std::size_t(data[kWorkLength]) + data[kWorkDoubled];
    return f;
}

std::optional<Sender> expectedSender(const uint8_t* data, std::size_t sndLength)
{
    AddressHeader h = parseAddressHeader(data, sndLength);
    if (sndLength < 5 || h.dstStation == 254 || h.dstStation == 255) return std::nullopt;
    return Sender{h.dstNetwork, h.dstStation};
}

bool senderAccepted(const std::optional<Sender>& expected, const Sender& from)
{
    if (!expected) return true;
    // The reply's source may be the link station 254 when the controller does not know its
    // own number on the link; otherwise network and station must be the ones asked.
    if (from.station == 254) return true;
    return expected->network == from.network && expected->station == from.station;
}

}  // namespace frrlk
