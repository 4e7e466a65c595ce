/*
 * Decodes the address header at the front of a request into plain fields. The five fixed bytes are
 * read first, then tagged elements may overwrite the gates and networks or fill the extensions.
 * The read position and the mask of tags already met carry over from the first element list to the
 * second, which is read only when a gate is 8 or 9. Ranges are judged last, on the final values.
 */
#include "platform/datagram/AddressHeader.h"

namespace frrlk {

namespace {

// Both limits are offsets from the start of the header, not list lengths.
constexpr std::size_t kFirstListEnd = 20;
constexpr std::size_t kHeaderEnd = 26;
constexpr uint8_t kLastMark = 0x08;

bool stationOk(uint8_t s) { return s < 64 || s == 254 || s == 255; }

// Reads one list of elements from `pos`; false when the list is invalid.
bool readElements(const uint8_t* d, std::size_t size, std::size_t& pos, std::size_t limit, bool second,
                  AddressHeader& h, uint32_t& seen)
{
    for (;;) {
        if (pos >= size || pos >= limit) return false;
        const uint8_t raw = d[pos];
        // The last-element mark shares the tag byte, so it is masked off before matching: 0x29 is
        // tag 0x21 and ends the list.
        const uint8_t tag = raw & uint8_t(~kLastMark);
        std::size_t width = 0;
        int bit = -1;
        if (!second) {
            switch (tag) {
            case 0x01:
                width = 1;
                bit = 0;
                break;
            case 0x11:
                width = 1;
                bit = 1;
                break;
            case 0x21:
                width = 1;
                bit = 2;
                break;
            case 0x31:
                width = 1;
                bit = 3;
                break;
            case 0x42:
                width = 2;
                bit = 4;
                break;
            case 0x52:
                width = 2;
                bit = 5;
                break;
            default: return false;
            }
        } else {
            switch (tag) {
            case 0x62:
                width = 2;
                bit = 6;
                break;
            case 0x63:
                width = 3;
                bit = 7;
                break;
            case 0x72:
                width = 2;
                bit = 8;
                break;
            case 0x73:
                width = 3;
                bit = 9;
                break;
            case 0x82:
                width = 2;
                bit = 10;
                break;
            case 0x92:
                width = 2;
                bit = 11;
                break;
            default: return false;
            }
        }
        // Each tag may occur once. The bit belongs to the tag, not the field: 0x42 and 0x62 both
        // set srcExt, and the later one stands.
        if (seen & (1u << bit)) return false;
        seen |= 1u << bit;
        // An element may end exactly at the limit: with limit 20, a two-byte value tagged at 17
        // fits, at 18 it is refused.
        if (pos + 1 + width > size || pos + 1 + width > limit) return false;
        const uint8_t* v = d + pos + 1;
        switch (tag) {
        case 0x01: h.srcGate = v[0]; break;
        case 0x11: h.dstGate = v[0]; break;
        case 0x21: h.srcNetwork = v[0]; break;
        case 0x31: h.dstNetwork = v[0]; break;
        // Bytes 0x35 0x7A give parts 3, 5, 0x7A here, but 3, 0x7A, 5 under tag 0x62.
        case 0x42: h.srcExt = {uint8_t(v[0] >> 4), uint8_t(v[0] & 0x0F), v[1], true}; break;
        case 0x52: h.dstExt = {uint8_t(v[0] >> 4), uint8_t(v[0] & 0x0F), v[1], true}; break;
        case 0x62: h.srcExt = {uint8_t(v[0] >> 4), v[1], uint8_t(v[0] & 0x0F), true}; break;
        case 0x72: h.dstExt = {uint8_t(v[0] >> 4), v[1], uint8_t(v[0] & 0x0F), true}; break;
        case 0x63: h.srcExt = {v[0], v[1], v[2], true}; break;
        case 0x73: h.dstExt = {v[0], v[1], v[2], true}; break;
        // A 16-bit extension: its first byte as the second part, its second as the third.
        case 0x82: h.srcExt = {0, v[0], v[1], true}; break;
        case 0x92: h.dstExt = {0, v[0], v[1], true}; break;
        }
        // Advanced only past a whole element, so after a failure pos still marks the refused one.
        pos += 1 + width;
        if (raw & kLastMark) return true;
    }
}

}  // namespace

AddressHeader parseAddressHeader(const uint8_t* d, std::size_t size)
{
    AddressHeader h;
    if (size < 5) {
        h.length = size;
        return h;
    }
    h.kind = d[0];
    h.srcStation = d[1];
    h.srcNetwork = d[2] >> 4;
    h.srcGate = d[2] & 0x0F;
    h.dstStation = d[3];
    h.dstNetwork = d[4] >> 4;
    h.dstGate = d[4] & 0x0F;
    std::size_t pos = 5;
    bool ok = true;
    if (h.kind & 0x01) {
        uint32_t seen = 0;
        ok = readElements(d, size, pos, kFirstListEnd, false, h, seen);
        // Tested after the first list, because an element there may have replaced the gate from
        // the fixed bytes.
        const bool gate89 = h.srcGate == 8 || h.srcGate == 9 || h.dstGate == 8 || h.dstGate == 9;
        if (ok && gate89) ok = readElements(d, size, pos, kHeaderEnd, true, h, seen);
    }
    h.length = pos < size ? pos : size;
    // An element can carry a network up to 255, so the bound matters even though a nibble stops at
    // 15.
    h.valid = ok && h.srcNetwork < 128 && h.dstNetwork < 128 && stationOk(h.srcStation) && stationOk(h.dstStation);
    return h;
}

}  // namespace frrlk
