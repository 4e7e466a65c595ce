// Send preparation: a queued send's frame is built once, in the work space of its own
// request block's data area, so the link thread needs no allocation to send it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "driver/DfrrlkLink.h"

namespace frrlk {

constexpr std::size_t kDataAreaSize = 2048;
constexpr std::size_t kWorkFrame = 510;     // the frame data as sent, 0x10 doubled
constexpr std::size_t kWorkLength = 2000;   // the frame length before doubling
constexpr std::size_t kWorkDoubled = 2010;  // the number of doubled bytes

// Result codes of the preparation (the request's error when not 0).
constexpr uint16_t kPrepared = 0;
constexpr uint16_t kErrLength = 9;        // no room for the data or the header
constexpr uint16_t kErrTooLong = 0xFFFF;  // more than a frame's length byte can say

// Slave link: the six-byte link address from the client's address header, then the data
// after the header. Refuses 255 bytes or more (0xFFFF) and data shorter than its header (9).
uint16_t prepareSlaveSend(uint8_t* data, std::size_t sndLength, uint32_t addrMode);
// Master link: the client's data unchanged. Refuses more than 255 bytes (0xFFFF), and data
// shorter than its address header (9).
uint16_t prepareMasterSend(uint8_t* data, std::size_t sndLength);

// The prepared frame of a data area.
dfrrlk::OutgoingFrame preparedFrame(const uint8_t* data);

// Who must answer a send whose client data starts at `data`: its destination network and
// station. Nothing when any station may (the link station 254, everyone 255).
std::optional<dfrrlk::Sender> expectedSender(const uint8_t* data, std::size_t sndLength);
bool senderAccepted(const std::optional<dfrrlk::Sender>& expected, const dfrrlk::Sender& from);

}  // namespace frrlk
