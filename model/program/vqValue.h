// vqValue: the value of one datum: eight bytes (two little-endian 32-bit words) and a
// value type, the codes of the catalogue's value types.
#pragma once

#include <cstdint>

class vqValue {
public:
    vqValue() : vqValue(0, 0) {}
    vqValue(unsigned int w0, unsigned int w1);
    // n is limited to 1..8; the bytes beyond n are cleared.
    vqValue(const unsigned char* bytes, int n);
    vqValue(const vqValue& other) = default;
    vqValue& operator=(const vqValue& other) = default;
    vqValue& operator=(unsigned int w0);

    unsigned char operator==(const vqValue& o) const;
    unsigned char operator!=(const vqValue& o) const { return !(*this == o); }

    void get(unsigned int& w0) const;
    void get(unsigned int& w0, unsigned int& w1) const;
    // n limited to 0..8; the number of bytes copied.
    int get(unsigned char* buffer, int n) const;
    void put(unsigned int w0);
    void put(unsigned int w0, unsigned int w1);
    void put(const unsigned char* buffer, int n);

    void setType(int type) { type_ = static_cast<int32_t>(type); }
    int getType() const { return type_; }
    void setBit(int n);
    void clrBit(int n);
    // The first word read by the type (signed or unsigned 16-bit word), and the second word.
    void getTrue(int32_t& value, unsigned int& second) const;
    void getTrue(long& value, unsigned int& second) const;

private:
    uint32_t word(int i) const;
    void setWord(int i, uint32_t w);

    unsigned char data_[8] = {};
    int32_t type_ = 2;
};
