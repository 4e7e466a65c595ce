/*
 * Works out the ranges an attribute definition allows: the limits of its value as shown to the
 * user, and the limits of its index, chosen by attribute type.
 */
#include "model/program/vqAttribute.h"

void vqAttribute::getTrueRangeForValue(int32_t& low, int32_t& high) const
{
    // A value of type 2 stored with the full range 0 to 65535 is shown as signed 16-bit.
    if (valueType_ == 2 && low_ == 0 && high_ == 65535) {
        low = -32768;
        high = 32767;
        return;
    }
    low = static_cast<int32_t>(low_);
    high = static_cast<int32_t>(high_);
}

void vqAttribute::getTrueRangeForValue(long& low, long& high) const
{
    // Going through 32 bits keeps the sign: a stored 4294934528 becomes -32768 even where long has
    // 64 bits.
    int32_t l = 0, h = 0;
    getTrueRangeForValue(l, h);
    low = l;
    high = h;
}

void vqAttribute::getAddrRange(int& first, int& last) const
{
    // Both limits are inclusive; types 101 to 108 count from 1, the other listed types from 0.
    switch (type_) {
    case 13:
        first = 0;
        last = 2;
        return;
    case 18:
        first = 0;
        last = 5;
        return;
    case 25:
    case 35:
    case 37:
        first = 0;
        last = 1;
        return;
    case 64:
        first = 0;
        last = 7;
        return;
    case 65:
    case 82:
    case 84:
    case 86:
    case 88:
    case 90:
    case 91:
        first = 0;
        last = 15;
        return;
    case 92:
        first = 0;
        last = 255;
        return;
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
        first = 1;
        last = 16;
        return;
    case 106:
        first = 1;
        last = 256;
        return;
    case 107:
        first = 1;
        last = 128;
        return;
    case 108:
        first = 1;
        last = 64;
        return;
    default:
        first = -1;
        last = -1;
        return;
    }
}
