#include "common/vqCodePage.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One converter per direction and thread, opened on first use: the editors convert every
// text they draw, and opening a converter costs far more than a short conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return cd_;
    }

private:
    iconv_t cd_;
};

bool ascii(const std::string& in)
{
    for (unsigned char c : in)
        if (c >= 0x80) return false;
    return true;
}

std::string convert(bool fromUtf8, const std::string& in)
{
    // Both code pages write ASCII as it is.
    if (ascii(in)) return in;
    thread_local Converter toCp936("CP936", "UTF-8");
    thread_local Converter toUtf8("UTF-8", "CP936");
    Converter& converter = fromUtf8 ? toCp936 : toUtf8;
    if (!converter.ok()) return in;
    iconv_t cd = converter.get();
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
            if (fromUtf8)
                while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
                    ++src;
                    --srcLeft;
                }
        }
    }
    return out;
}

}  // namespace

namespace vqCodePage {

std::string fromUtf8(const std::string& utf8) { return convert(true, utf8); }
std::string toUtf8(const std::string& cp936) { return convert(false, cp936); }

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
