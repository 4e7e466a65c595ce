/*
 * Turns a GUID into its 38-character braced text and back. Both directions rely on the fixed
 * layout of that text: the parser checks length, braces and dashes first, then reads the
 * hexadecimal fields at constant offsets.
 */
#include <cstdio>
#include <cstring>

#include "platform/com/Com.h"

namespace com {

std::string StringFromGUID(const GUID& g)
{
    // 38 characters and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
                  unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hexField(const char* p, int digits, uint32_t* out)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    *out = v;
    return true;
}

}  // namespace

bool GUIDFromString(const char* text, GUID* g)
{
    if (!text || !g || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
    const char* p = text + 1;
    if (p[8] != '-' || p[13] != '-' || p[18] != '-' || p[23] != '-') return false;
    // Filled field by field and copied to *g only at the end, so a bad digit late in the text
    // cannot leave *g half written.
    GUID r;
    uint32_t v;
    if (!hexField(p, 8, &v)) return false;
    r.data1 = v;
    if (!hexField(p + 9, 4, &v)) return false;
    r.data2 = uint16_t(v);
    if (!hexField(p + 14, 4, &v)) return false;
    r.data3 = uint16_t(v);
    // Offsets from p, just past the opening brace; the jump from 21 to 24 steps over the dash at
    // 23.
    const int at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!hexField(p + at[i], 2, &v)) return false;
        r.data4[i] = uint8_t(v);
    }
    *g = r;
    return true;
}

}  // namespace com
