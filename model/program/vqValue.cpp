/*
 * Stores a value as eight bytes and converts between them, two 32-bit words and a signed reading
 * chosen by the type. Word access goes through word() and setWord(), which fix the byte order,
 * while buffer access copies the bytes as they lie. Storing words, bytes or bits leaves the type
 * alone, so the caller sets it separately where the signed reading matters.
 */
#include "model/program/vqValue.h"

#include <cstring>

vqValue::vqValue(unsigned int w0, unsigned int w1) { put(w0, w1); }

vqValue::vqValue(const unsigned char* bytes, int n)
{
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    if (bytes) std::memcpy(data_, bytes, static_cast<size_t>(n));
    // The type follows the limited length: 1, 2 and 5 bytes give 5, 6 and 7, any other length
    // gives 8.
    type_ = n == 1 ? 5 : n == 2 ? 6 : n == 5 ? 7 : 8;
}

vqValue& vqValue::operator=(unsigned int w0)
{
    setWord(0, w0);
    return *this;
}

unsigned char vqValue::operator==(const vqValue& o) const
{
    // The type counts too: equal bytes under different types are unequal.
    return std::memcmp(data_, o.data_, sizeof data_) == 0 && type_ == o.type_;
}

uint32_t vqValue::word(int i) const
{
    const unsigned char* p = data_ + 4 * i;
    // Assembled byte by byte, so the result does not depend on the host's byte order. The casts
    // keep the top byte's shift unsigned.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void vqValue::setWord(int i, uint32_t w)
{
    unsigned char* p = data_ + 4 * i;
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

void vqValue::get(unsigned int& w0) const { w0 = word(0); }

void vqValue::get(unsigned int& w0, unsigned int& w1) const
{
    w0 = word(0);
    w1 = word(1);
}

int vqValue::get(unsigned char* buffer, int n) const
{
    if (n < 0) n = 0;
    if (n > 8) n = 8;
    if (n > 0 && buffer) std::memcpy(buffer, data_, static_cast<size_t>(n));
    return n;
}

void vqValue::put(unsigned int w0) { setWord(0, w0); }

void vqValue::put(unsigned int w0, unsigned int w1)
{
    setWord(0, w0);
    setWord(1, w1);
}

void vqValue::put(const unsigned char* buffer, int n)
{
    if (n < 1 || !buffer) return;
    // Bytes beyond n keep their old content, unlike in the constructor from bytes.
    std::memcpy(data_, buffer, static_cast<size_t>(n > 8 ? 8 : n));
}

// Negative bit numbers are ignored like those of 16 and above.
void vqValue::setBit(int n)
{
    if (n >= 0 && n < 16) setWord(0, word(0) | (1u << n));
}

void vqValue::clrBit(int n)
{
    if (n >= 0 && n < 16) setWord(0, word(0) & ~(1u << n));
}

void vqValue::getTrue(int32_t& value, unsigned int& second) const
{
    uint32_t w0 = word(0);
    value = static_cast<int32_t>(w0);
    // For type 2 the sign is extended by hand: 65535 becomes -1 and 32768 becomes -32768. Type 3
    // keeps the low 16 bits, so 65535 stays 65535; other types take the whole word as signed.
    if (type_ == 3) value = static_cast<int32_t>(w0 & 0xFFFF);
    else if (type_ == 2 && w0 > 32767) value = static_cast<int32_t>(w0 | 0xFFFF0000u);
    second = word(1);
}

void vqValue::getTrue(long& value, unsigned int& second) const
{
    int32_t v = 0;
    getTrue(v, second);
    value = v;
}
