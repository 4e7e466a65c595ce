// Received datagrams and address texts are outside bytes. The first byte chooses the reader:
// even, the rest is a received datagram for dtgr5_extract; odd, it is an address text (cut at
// DTGR5_TEXT_SIZE and terminated) whose accepted form must read back to the same header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/datagram/dtgr5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t* rest = data + 1;
    const std::size_t n = size - 1;
    if ((data[0] & 1) == 0) {
        // A copy of exactly the received length, so that any read past it is seen.
        std::unique_ptr<uint8_t[]> received(new uint8_t[n ? n : 1]);
        if (n) std::memcpy(received.get(), rest, n);
        const uint8_t* out = nullptr;
        const int16_t got = dtgr5_extract(received.get(), int(n), nullptr, &out);
        if (got >= 0 && (out < received.get() || out + got != received.get() + n)) std::abort();
        if (got < 0 && out) std::abort();
        return 0;
    }
    char text[DTGR5_TEXT_SIZE + 1];
    const std::size_t len = n < DTGR5_TEXT_SIZE ? n : DTGR5_TEXT_SIZE;
    std::memcpy(text, rest, len);
    text[len] = 0;
    DTGR5_ADR a{};
    a.mark = DTGR5_ADR_MARK;
    if (dtgr5_init_def_adr(&a) < 0) std::abort();
    if (dtgr5_init_zeml_adr(DTGR5_FORM_TEXT, &a, text) < 0) return 0;
    // Round trip: the written form parses to the same destination and the same header.
    char written[DTGR5_TEXT_SIZE];
    if (dtgr5_str_zeml_adr(DTGR5_FORM_TEXT, &a, written) <= 0) std::abort();
    DTGR5_ADR b{};
    b.mark = DTGR5_ADR_MARK;
    dtgr5_init_def_adr(&b);
    if (dtgr5_init_zeml_adr(DTGR5_FORM_TEXT, &b, written) < 0) std::abort();
    uint8_t ha[DTGR5_HEADER_MAX], hb[DTGR5_HEADER_MAX];
    const int16_t la = dtgr5_build(ha, sizeof ha, &a, nullptr, 0);
    const int16_t lb = dtgr5_build(hb, sizeof hb, &b, nullptr, 0);
    if (la <= 0 || la != lb || std::memcmp(ha, hb, std::size_t(la)) != 0) std::abort();
    // And a header this library writes is one it reads.
    const uint8_t* out = nullptr;
    if (dtgr5_extract(ha, la, nullptr, &out) != 0) std::abort();
    return 0;
}
