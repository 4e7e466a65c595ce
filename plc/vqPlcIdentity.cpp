#include "plc/vqPlcIdentity.h"

#include <string>

void vqPlcIdent::SetValue(const unsigned char* reply)
{
    range_ = reply[1];
    version_ = reply[2];
    const int n = reply[3] > kNameMax ? kNameMax : reply[3];
    // Only 23 name bytes follow the length inside the reply; a longer name takes those.
    const int held = n < kReplySize - 4 ? n : kReplySize - 4;
    name_ = std::string(reinterpret_cast<const char*>(reply + 4), std::size_t(held)).c_str();
    // A name longer than 18 characters puts these beyond the reply: they read 0 then.
    auto at = [&](int k) -> uint32_t { return k < kReplySize ? reply[k] : 0u; };
    skill_ = at(6 + n);
    type_ = at(7 + n);
    reference_ = at(8 + n);
}

LEDSTATE vqPlcState::led(unsigned char byte, unsigned first)
{
    if (ExtractBit(byte, first + 1)) return LedBlink;
    return ExtractBit(byte, first) ? LedOn : LedOff;
}

void vqPlcState::SetValue(const unsigned char* r)
{
    ledRun_ = led(r[0], 0);
    ledErr_ = led(r[0], 2);
    ledIO_ = led(r[0], 4);
    ledCom_ = led(r[0], 6);
    const struct {
        int byte;
        unsigned bit;
    } at[16] = {{1, 0},  {1, 4},  {1, 5},  {1, 7},  {1, 3},  {11, 2}, {11, 1}, {11, 3},
                {11, 4}, {11, 5}, {11, 6}, {12, 2}, {12, 1}, {12, 3}, {12, 4}, {12, 5}};
    for (int i = 0; i < 16; ++i) f_[i] = ExtractBit(r[at[i].byte], at[i].bit);
}
