// The output word of a drum bit (".BIT0" to ".BIT15"): which output %Q0.k, %Q1.k or internal bit
// %Mk the bit drives. The configuration tables, the drum dialog and the source export decode
// the same words, so the rules live here once.
#pragma once

#include <cstdint>
#include <string>

namespace config {

// The number (0 to 7) of the lowest set bit among bits 0 to 7 of mask; 0 when none is set.
inline int BitNumberOfMask(uint32_t mask)
{
    for (int b = 0; b < 8; ++b)
        if (mask & (1u << b)) return b;
    return 0;
}

inline uint32_t maskOfBit(int bit) { return 1u << (static_cast<unsigned>(bit) & 7u); }

// %Q module.output, module 0 or 1, output 0 to 9.
inline uint16_t drumOutputWordQ(int module, int output)
{
    uint32_t w = 0x2000u | maskOfBit(output % 8);
    if (module == 1) w |= 0x0200u;
    if (output <= 7) w |= 0x0100u;
    return static_cast<uint16_t>(w);
}

// %M bit, 0 to 127.
inline uint16_t drumOutputWordM(int bit)
{
    return static_cast<uint16_t>(0x8000u | ((static_cast<uint32_t>(bit) / 8u & 0x0Fu) << 8) | maskOfBit(bit % 8));
}

// The output as the tables and the dialog show it: "" for 0, "%M12", "%Q1.3". A word that is
// neither (no bit 15 nor bit 13) shows as its value in hexadecimal, so that it is never taken
// for an output and the dialog leaves it alone.
inline std::string drumOutputText(uint32_t w)
{
    w &= 0xFFFFu;
    if (w == 0) return std::string();
    const int low = BitNumberOfMask(w & 0xFFu);
    if (w & 0x8000u) return "%M" + std::to_string(((w >> 8) & 0x0Fu) * 8u + static_cast<unsigned>(low));
    if (w & 0x2000u)
        return std::string("%Q") + ((w & 0x0200u) ? "1" : "0") + "." + std::to_string((w & 0x0100u) ? low : low + 8);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex = "16#";
    for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(w >> shift) & 0xFu];
    return hex;
}

}  // namespace config
