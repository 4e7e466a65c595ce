// A reference record of the tests: kind, addresses and the two value words.
#pragma once

#include <cstdint>

#include "plc/vqPlcRequests.h"

namespace {

inline plcx::ReferenceRecord rec(int kind, int x = 0, int y = 0, int z = 0, uint32_t w0 = 0, uint32_t w1 = 0)
{
    plcx::ReferenceRecord r;
    r.kind = kind;
    r.x = x;
    r.y = y;
    r.z = z;
    r.value[0] = w0;
    r.value[1] = w1;
    return r;
}

}  // namespace
