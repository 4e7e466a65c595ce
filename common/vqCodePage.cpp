#include "common/vqCodePage.h"

#include <cerrno>
#include <iconv.h>

namespace {

std::string convert(const char* to, const char* from, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Unknown or broken character: one "?" and resynchronise on the next byte.
            out += '?';
            ++src;
            --srcLeft;
            if (std::string(from) == "UTF-8")
                while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
                    ++src;
                    --srcLeft;
                }
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

namespace vqCodePage {

std::string fromUtf8(const std::string& utf8) { return convert("CP936", "UTF-8", utf8); }
std::string toUtf8(const std::string& cp936) { return convert("UTF-8", "CP936", cp936); }

size_t cutLength(const char* text, size_t len, size_t max)
{
    if (len <= max) return len;
    size_t i = 0;
    while (i < max) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t step = (c >= 0x81 && c <= 0xFE && i + 1 < len) ? 2 : 1;
        if (i + step > max) break;
        i += step;
    }
    return i;
}

}  // namespace vqCodePage
