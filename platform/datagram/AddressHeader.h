// The address header that leads a request's data from a client, as the link driver reads it
// and the datagram library writes it: five bytes (kind, source station, source network and
// gate, destination station, destination network and gate), then, when the kind's bit 0 says
// so, lists of elements for gates and networks above 15 and for extensions. One reader, so the
// driver and its clients can never disagree on where the data starts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frrlk {

// An address extension in three parts (high nibble, low nibble, byte in the simplest form).
struct Extension {
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
    bool present = false;
};

// The client's address header at the start of a request's data.
struct AddressHeader {
    uint8_t kind = 0;
    uint8_t srcStation = 0, srcNetwork = 0, srcGate = 0;
    uint8_t dstStation = 0, dstNetwork = 0, dstGate = 0;
    Extension srcExt, dstExt;
    std::size_t length = 0;  // offset of the first byte after the header
    bool valid = false;      // false: fields hold what could be read up to `length`
};

// Parses the header at the start of data. A header that runs past the end of the data is
// invalid with length clipped to the data.
AddressHeader parseAddressHeader(const uint8_t* data, std::size_t size);

}  // namespace frrlk
