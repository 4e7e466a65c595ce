#include "platform/datagram/dtgr5.h"

#include <cstddef>
#include <cstring>

#include "platform/datagram/AddressHeader.h"

namespace {

constexpr uint16_t kReady = 0x5A5A;  // a descriptor that went through default addressing
constexpr uint8_t kKindBase = 0xF0;  // the kind's high nibble as the driver writes it in replies
constexpr uint8_t kKindElements = 0x01;
constexpr uint8_t kKindFlag = 0x02;
constexpr uint8_t kLastMark = 0x08;
constexpr std::size_t kBaseHeader = 5;

bool stationOk(unsigned s) { return s < 64 || s == 254 || s == 255; }
bool networkOk(unsigned n) { return n < 128; }
// Gates 8 and 9 need the second element list, which requests of this library never carry.
bool gateOk(unsigned g) { return g <= 255 && g != 8 && g != 9; }

bool usable(const DTGR5_ADR* adr) { return adr && adr->mark == DTGR5_ADR_MARK && adr->ready == kReady; }

// The descriptor is the caller's: its fields are checked again before they are written.
bool encodable(const DTGR5_STATION& s) { return networkOk(s.network) && stationOk(s.station) && gateOk(s.gate); }

// Header of a descriptor; returns its length (at most 16 bytes).
std::size_t encodeHeader(const DTGR5_ADR& a, uint8_t* out)
{
    const DTGR5_STATION& s = a.source;
    const DTGR5_STATION& d = a.destination;
    auto nibbles = [](const DTGR5_STATION& st) {
        return uint8_t((st.network <= 15 ? st.network << 4 : 0) | (st.gate <= 15 ? st.gate : 0));
    };
    out[1] = s.station;
    out[2] = nibbles(s);
    out[3] = d.station;
    out[4] = nibbles(d);
    std::size_t pos = kBaseHeader;
    std::size_t last = 0;
    auto element = [&](uint8_t tag, const uint8_t* v, std::size_t width) {
        last = pos;
        out[pos++] = tag;
        for (std::size_t i = 0; i < width; ++i) out[pos++] = v[i];
    };
    if (s.gate > 15) element(0x01, &s.gate, 1);
    if (d.gate > 15) element(0x11, &d.gate, 1);
    if (s.network > 15) element(0x21, &s.network, 1);
    if (d.network > 15) element(0x31, &d.network, 1);
    if (d.gate == 5 && d.hasExtension) element(0x52, d.extension, 2);
    uint8_t kind = uint8_t(kKindBase | (a.kind & kKindFlag));
    if (pos > kBaseHeader) {
        kind |= kKindElements;
        out[last] |= kLastMark;
    }
    out[0] = kind;
    return pos;
}

// The header at the start of a received datagram, read as the driver reads it: its length,
// or 0 when it is malformed or runs past the end.
std::size_t headerLength(const uint8_t* d, std::size_t size)
{
    const frrlk::AddressHeader h = frrlk::parseAddressHeader(d, size);
    return h.valid ? h.length : 0;
}

// One decimal field of at most three digits; advances p past it.
bool number(const char*& p, unsigned& value)
{
    unsigned v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 3) return false;
        v = v * 10 + unsigned(*p++ - '0');
    }
    value = v;
    return digits > 0;
}

bool parseText(const char* text, DTGR5_STATION& out)
{
    if (!text) return false;
    // A text is read no further than the longest address could reach.
    std::size_t len = 0;
    while (len < DTGR5_TEXT_SIZE && text[len]) ++len;
    if (len == DTGR5_TEXT_SIZE) return false;
    unsigned f[5];
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == 5 || !number(p, f[count]) || f[count] > 255) return false;
        ++count;
        if (*p == 0) break;
        if (*p++ != '.') return false;
    }
    if (count != 3 && count != 5) return false;
    if (!networkOk(f[0]) || !stationOk(f[1]) || !gateOk(f[2])) return false;
    // Gate 5 is the one gate whose extension goes into the link address; it must be given.
    if ((f[2] == 5) != (count == 5)) return false;
    DTGR5_STATION s{};
    s.network = uint8_t(f[0]);
    s.station = uint8_t(f[1]);
    s.gate = uint8_t(f[2]);
    if (count == 5) {
        s.hasExtension = 1;
        s.extension[0] = uint8_t(f[3]);
        s.extension[1] = uint8_t(f[4]);
    }
    out = s;
    return true;
}

}  // namespace

extern "C" {

int16_t dtgr5_init_def_adr(DTGR5_ADR* adr)
{
    if (!adr) return DTGR5_E_ARGUMENT;
    if (adr->mark != DTGR5_ADR_MARK) return DTGR5_E_DESCRIPTOR;
    adr->ready = kReady;
    adr->kind = 0;
    adr->source = DTGR5_STATION{0, 254, 0, 0, {0, 0}};
    adr->destination = adr->source;
    return 0;
}

int16_t dtgr5_init_srce_adr(DTGR5_ADR* adr, const void* info)
{
    if (!info) return DTGR5_E_ARGUMENT;
    if (!usable(adr)) return DTGR5_E_DESCRIPTOR;
    const auto* r = static_cast<const uint8_t*>(info);
    const uint8_t station = r[2], network = r[3], socket = r[7];
    if (!networkOk(network) || !stationOk(station) || !gateOk(socket)) return DTGR5_E_ADDRESS;
    adr->source = DTGR5_STATION{network, station, socket, 0, {0, 0}};
    return 0;
}

int16_t dtgr5_init_zeml_adr(int16_t form, DTGR5_ADR* adr, const char* text)
{
    if (form != DTGR5_FORM_TEXT || !text) return DTGR5_E_ARGUMENT;
    if (!usable(adr)) return DTGR5_E_DESCRIPTOR;
    DTGR5_STATION s;
    if (!parseText(text, s)) return DTGR5_E_ADDRESS;
    adr->destination = s;
    return 0;
}

int16_t dtgr5_build(void* out, int outSize, const DTGR5_ADR* adr, const void* data, int length)
{
    if (!out || outSize < 0 || length < 0 || (length > 0 && !data)) return DTGR5_E_ARGUMENT;
    if (!usable(adr)) return DTGR5_E_DESCRIPTOR;
    if (!encodable(adr->source) || !encodable(adr->destination)) return DTGR5_E_ADDRESS;
    if (length > DTGR5_DATA_MAX) return DTGR5_E_LENGTH;
    uint8_t header[DTGR5_HEADER_MAX];
    const std::size_t h = encodeHeader(*adr, header);
    if (h + std::size_t(length) > std::size_t(outSize)) return DTGR5_E_LENGTH;
    auto* o = static_cast<uint8_t*>(out);
    std::memcpy(o, header, h);
    if (length > 0) std::memmove(o + h, data, std::size_t(length));
    return int16_t(h + std::size_t(length));
}

int16_t dtgr5_extract(const void* received, int length, void* reserved, const uint8_t** data)
{
    if (data) *data = nullptr;
    if (!received || !data || reserved || length < 0) return DTGR5_E_ARGUMENT;
    const auto* r = static_cast<const uint8_t*>(received);
    // Only the bytes that can hold a header are looked at before the header is known.
    const std::size_t h = headerLength(r, std::size_t(length));
    if (h == 0) return DTGR5_E_FORMAT;
    const std::size_t n = std::size_t(length) - h;
    if (n > DTGR5_DATA_MAX) return DTGR5_E_LENGTH;
    *data = r + h;
    return int16_t(n);
}

int16_t dtgr5_str_zeml_adr(int16_t form, const DTGR5_ADR* adr, char* text)
{
    if (form != DTGR5_FORM_TEXT || !text) return DTGR5_E_ARGUMENT;
    if (!usable(adr)) return DTGR5_E_DESCRIPTOR;
    const DTGR5_STATION& d = adr->destination;
    unsigned f[5] = {d.network, d.station, d.gate, d.extension[0], d.extension[1]};
    const int count = d.hasExtension ? 5 : 3;
    char buf[DTGR5_TEXT_SIZE];
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (i) buf[pos++] = '.';
        char digits[3];
        int nd = 0;
        unsigned v = f[i];
        do {
            digits[nd++] = char('0' + v % 10);
            v /= 10;
        } while (v && nd < 3);
        while (nd) buf[pos++] = digits[--nd];
    }
    buf[pos] = 0;
    std::memcpy(text, buf, pos + 1);
    return int16_t(pos);
}

}  // extern "C"
