// The interface of the tests' server module.
#pragma once

#include "platform/com/Com.h"

namespace comtest {

inline constexpr com::CLSID kCounterClsid{0x5A1E0001, 0x7C3D, 0x4E21, {0x9A, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

class ICounter : public com::IUnknown {
public:
    static constexpr com::IID iid{0x5A1E0002, 0x7C3D, 0x4E21, {0x9A, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
    // Adds step to the object's total and gives the total.
    virtual com::HRESULT Add(int step, int* total) = 0;
};

}  // namespace comtest
